<?xml version="1.0" encoding="UTF-8"?>
<!--
  Stage 3 of an HTML report, single page: the connected fragments become an XHTML 1.0 page.
  References into the companion folder are written relative to the page, so the page and its
  folder can be moved or sent on together.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform" xmlns="http://www.w3.org/1999/xhtml">
  <xsl:output method="xml" encoding="UTF-8" omit-xml-declaration="yes" indent="no"
              doctype-public="-//W3C//DTD XHTML 1.0 Strict//EN"
              doctype-system="http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd"/>

  <xsl:template match="html">
    <html xml:lang="{@lang}" lang="{@lang}">
      <xsl:apply-templates select="node()"/>
    </html>
  </xsl:template>

  <xsl:template match="head">
    <head>
      <meta http-equiv="Content-Type" content="text/html; charset=UTF-8"/>
      <meta name="viewport" content="width=device-width, initial-scale=1"/>
      <meta name="color-scheme" content="light dark"/>
      <xsl:apply-templates select="node()"/>
      <!-- The report's logo is the page's icon too: a browser then asks the server for no other. -->
      <xsl:for-each select="(//img[@class = 'logo'])[1]">
        <link rel="icon">
          <xsl:attribute name="href"><xsl:call-template name="relative"><xsl:with-param name="path" select="@src"/></xsl:call-template></xsl:attribute>
        </link>
      </xsl:for-each>
    </head>
  </xsl:template>

  <xsl:template match="*">
    <xsl:element name="{local-name()}" namespace="http://www.w3.org/1999/xhtml">
      <xsl:apply-templates select="@*|node()"/>
    </xsl:element>
  </xsl:template>

  <xsl:template match="img/@src|link/@href">
    <xsl:attribute name="{local-name()}">
      <xsl:call-template name="relative"><xsl:with-param name="path" select="."/></xsl:call-template>
    </xsl:attribute>
  </xsl:template>

  <xsl:template match="@*|text()|processing-instruction()">
    <xsl:copy/>
  </xsl:template>

  <!-- The last two components of a path: "<report>.files/<name>". -->
  <xsl:template name="relative">
    <xsl:param name="path"/>
    <xsl:choose>
      <xsl:when test="contains(substring-after($path, '/'), '/')">
        <xsl:call-template name="relative"><xsl:with-param name="path" select="substring-after($path, '/')"/></xsl:call-template>
      </xsl:when>
      <xsl:when test="starts-with($path, '/')"><xsl:value-of select="substring($path, 2)"/></xsl:when>
      <xsl:otherwise><xsl:value-of select="$path"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>
</xsl:stylesheet>
