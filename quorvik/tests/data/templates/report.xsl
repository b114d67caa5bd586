<?xml version="1.0"?>
<!-- Fragments in no namespace: a style sheet link and one picture per chart. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="xml" encoding="UTF-8"/>
  <xsl:template match="/ReportData">
    <html><head><link rel="stylesheet" href="report.css"/></head>
      <body><p><xsl:value-of select="Summary/@Requests"/></p>
        <xsl:for-each select="Section/Chart"><img src="{@File}" alt="{@Title}"/></xsl:for-each>
      </body></html>
  </xsl:template>
</xsl:stylesheet>
