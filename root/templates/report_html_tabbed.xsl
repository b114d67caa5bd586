<?xml version="1.0" encoding="UTF-8"?>
<!--
  Stage 3 of an HTML report, tabbed page: as the single page, with the two behaviour scripts
  that turn the sections into tabs. Without scripts every section shows, one after another.
  References into the companion folder are written relative to the page, so the page and its
  folder can be moved, served or sent on together; the behaviour scripts are copied into that
  folder too.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform" xmlns="http://www.w3.org/1999/xhtml">
  <xsl:output method="xml" encoding="UTF-8" omit-xml-declaration="yes" indent="no"
              doctype-public="-//W3C//DTD XHTML 1.0 Strict//EN"
              doctype-system="http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd"/>

  <!-- The behaviour scripts. The report program writes the template folder in front of each
       name; the page refers to their copies in its companion folder, beside its style sheet. -->
  <xsl:variable name="tabstrip">tabstrip.htc</xsl:variable>
  <xsl:variable name="multipage">multipage.htc</xsl:variable>
  <xsl:variable name="companion-file" select="(//link[translate(@rel, 'STYLESHET', 'stylesheet') = 'stylesheet']/@href | //img/@src)[1]"/>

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
      <xsl:call-template name="behaviour"><xsl:with-param name="file" select="$tabstrip"/></xsl:call-template>
      <xsl:call-template name="behaviour"><xsl:with-param name="file" select="$multipage"/></xsl:call-template>
    </head>
  </xsl:template>

  <xsl:template match="body">
    <body class="{@class} tabbed">
      <xsl:apply-templates select="node()"/>
    </body>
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

  <xsl:template name="behaviour">
    <xsl:param name="file"/>
    <xsl:variable name="copy">
      <xsl:call-template name="folder"><xsl:with-param name="path" select="$companion-file"/></xsl:call-template>
      <xsl:text>/</xsl:text>
      <xsl:call-template name="last-component"><xsl:with-param name="path" select="$file"/></xsl:call-template>
    </xsl:variable>
    <script type="text/javascript">
      <xsl:attribute name="src">
        <xsl:call-template name="relative"><xsl:with-param name="path" select="string($copy)"/></xsl:call-template>
      </xsl:attribute>
      <xsl:text> </xsl:text>
    </script>
  </xsl:template>

  <!-- A path without its last component ("" for a bare name). -->
  <xsl:template name="folder">
    <xsl:param name="path"/>
    <xsl:if test="contains($path, '/')">
      <xsl:value-of select="substring-before($path, '/')"/>
      <xsl:if test="contains(substring-after($path, '/'), '/')">
        <xsl:text>/</xsl:text>
        <xsl:call-template name="folder"><xsl:with-param name="path" select="substring-after($path, '/')"/></xsl:call-template>
      </xsl:if>
    </xsl:if>
  </xsl:template>

  <xsl:template name="last-component">
    <xsl:param name="path"/>
    <xsl:choose>
      <xsl:when test="contains($path, '/')">
        <xsl:call-template name="last-component"><xsl:with-param name="path" select="substring-after($path, '/')"/></xsl:call-template>
      </xsl:when>
      <xsl:otherwise><xsl:value-of select="$path"/></xsl:otherwise>
    </xsl:choose>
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
