<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="parts/row.xsl"/>
  <xsl:output method="xml" encoding="ISO-8859-1"/>
  <xsl:template match="/Report">
    <table title="{@title}"><xsl:apply-templates select="Row"/></table>
  </xsl:template>
</xsl:stylesheet>
