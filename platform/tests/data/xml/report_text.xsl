<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text"/>
  <xsl:template match="/Report"><xsl:value-of select="@title"/>: <xsl:value-of select="count(Row)"/> rows</xsl:template>
</xsl:stylesheet>
