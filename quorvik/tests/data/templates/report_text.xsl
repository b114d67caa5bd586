<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text" encoding="UTF-8"/>
  <xsl:template match="/ReportData">Requests: <xsl:value-of select="Summary/@Requests"/>
<xsl:text>&#10;</xsl:text>
  </xsl:template>
</xsl:stylesheet>
