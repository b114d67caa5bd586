<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="xml" encoding="UTF-8"/>
  <xsl:template match="/">
    <page kind="tabbed"><script src="tabstrip.htc"/><script src="multipage.htc"/>
      <note>later mentions stay: tabstrip.htc multipage.htc</note>
      <xsl:copy-of select="*"/></page>
  </xsl:template>
</xsl:stylesheet>
