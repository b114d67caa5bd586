<?xml version="1.0" encoding="UTF-8"?>
<!--
  The text report: every section as a table with aligned columns, at most 100 characters wide,
  for a terminal or a mail. Numbers are right-aligned with thousands separators; a text too long
  for its column ends in "...".
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
                xmlns:exsl="http://exslt.org/common" xmlns:math="http://exslt.org/math"
                xmlns:str="http://exslt.org/strings" extension-element-prefixes="exsl math str">
  <xsl:output method="text" encoding="UTF-8"/>

  <xsl:decimal-format name="report" grouping-separator="," decimal-separator="."/>

  <xsl:variable name="line-width" select="100"/>
  <xsl:variable name="gap" select="'  '"/>
  <xsl:variable name="newline" select="'&#10;'"/>

  <xsl:template match="/ReportData">
    <xsl:call-template name="heading">
      <xsl:with-param name="text" select="@Title"/>
      <xsl:with-param name="rule" select="'='"/>
    </xsl:call-template>
    <xsl:if test="string(@Profile)">
      <xsl:value-of select="concat('Profile:    ', @Profile, $newline)"/>
    </xsl:if>
    <xsl:text>Period:     </xsl:text>
    <xsl:call-template name="period"/>
    <xsl:value-of select="$newline"/>
    <xsl:text>Generated:  </xsl:text>
    <xsl:call-template name="timestamp"><xsl:with-param name="value" select="@Generated"/></xsl:call-template>
    <xsl:value-of select="$newline"/>
    <xsl:for-each select="Note">
      <xsl:value-of select="concat('Note:       ', ., $newline)"/>
    </xsl:for-each>
    <xsl:choose>
      <xsl:when test="Summary/@Requests = 0 and not(Note)">
        <xsl:value-of select="concat($newline, 'No requests in this period', $newline)"/>
      </xsl:when>
      <xsl:otherwise><xsl:apply-templates select="Section"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template match="Section">
    <xsl:value-of select="$newline"/>
    <xsl:value-of select="$newline"/>
    <xsl:call-template name="heading">
      <xsl:with-param name="text" select="@Title"/>
      <xsl:with-param name="rule" select="'-'"/>
    </xsl:call-template>
    <xsl:if test="Table/@Total &gt; count(Table/Row) and Table/@Items">
      <xsl:value-of select="concat('Top ', format-number(count(Table/Row), '#,##0', 'report'), ' of ', format-number(Table/@Total, '#,##0', 'report'), ' ', Table/@Items, $newline)"/>
    </xsl:if>
    <xsl:value-of select="$newline"/>
    <xsl:apply-templates select="Table"/>
  </xsl:template>

  <xsl:template name="heading">
    <xsl:param name="text"/>
    <xsl:param name="rule"/>
    <xsl:value-of select="concat($text, $newline, str:padding(string-length($text), $rule), $newline)"/>
  </xsl:template>

  <xsl:template match="Table[not(Row)]">
    <xsl:value-of select="concat('Nothing to show for this period.', $newline)"/>
  </xsl:template>

  <xsl:template match="Table">
    <xsl:variable name="columns" select="Column"/>
    <!-- Every cell as it is shown. -->
    <xsl:variable name="shown-tree">
      <xsl:for-each select="Row">
        <r><xsl:for-each select="Cell"><c><xsl:apply-templates select="." mode="shown"/></c></xsl:for-each></r>
      </xsl:for-each>
    </xsl:variable>
    <xsl:variable name="shown" select="exsl:node-set($shown-tree)/r"/>
    <!-- Each column's natural width: its widest cell or header. -->
    <xsl:variable name="natural-tree">
      <xsl:for-each select="$columns">
        <xsl:variable name="i" select="position()"/>
        <xsl:variable name="lengths-tree">
          <l><xsl:value-of select="string-length(@Name)"/></l>
          <xsl:for-each select="$shown/c[$i]"><l><xsl:value-of select="string-length(.)"/></l></xsl:for-each>
        </xsl:variable>
        <w text="{@Type = 'text'}"><xsl:value-of select="math:max(exsl:node-set($lengths-tree)/l)"/></w>
      </xsl:for-each>
    </xsl:variable>
    <xsl:variable name="natural" select="exsl:node-set($natural-tree)/w"/>
    <!-- Numbers keep their width; text columns share what is left of the line. -->
    <xsl:variable name="fixed" select="sum($natural[@text = 'false']) + string-length($gap) * (count($natural) - 1)"/>
    <xsl:variable name="text-count" select="count($natural[@text = 'true'])"/>
    <xsl:variable name="room" select="$line-width - $fixed"/>
    <xsl:variable name="share" select="floor($room div $text-count)"/>
    <xsl:variable name="widths-tree">
      <xsl:for-each select="$natural">
        <xsl:choose>
          <xsl:when test="@text = 'false'"><w align="right"><xsl:value-of select="."/></w></xsl:when>
          <xsl:when test="sum($natural[@text = 'true']) &lt;= $room or . &lt;= $share"><w align="left"><xsl:value-of select="."/></w></xsl:when>
          <xsl:when test="$share &lt; 8"><w align="left">8</w></xsl:when>
          <xsl:otherwise><w align="left"><xsl:value-of select="$share"/></w></xsl:otherwise>
        </xsl:choose>
      </xsl:for-each>
    </xsl:variable>
    <xsl:variable name="widths" select="exsl:node-set($widths-tree)/w"/>

    <!-- Header, rule, rows. -->
    <xsl:variable name="header-tree">
      <r><xsl:for-each select="$columns"><c><xsl:value-of select="@Name"/></c></xsl:for-each></r>
    </xsl:variable>
    <xsl:call-template name="line">
      <xsl:with-param name="cells" select="exsl:node-set($header-tree)/r/c"/>
      <xsl:with-param name="widths" select="$widths"/>
    </xsl:call-template>
    <xsl:for-each select="$widths">
      <xsl:if test="position() &gt; 1"><xsl:value-of select="$gap"/></xsl:if>
      <xsl:value-of select="str:padding(., '-')"/>
    </xsl:for-each>
    <xsl:value-of select="$newline"/>
    <xsl:for-each select="$shown">
      <xsl:call-template name="line">
        <xsl:with-param name="cells" select="c"/>
        <xsl:with-param name="widths" select="$widths"/>
      </xsl:call-template>
    </xsl:for-each>
  </xsl:template>

  <!-- One line of a table; the last column carries no trailing blanks. -->
  <xsl:template name="line">
    <xsl:param name="cells"/>
    <xsl:param name="widths"/>
    <xsl:variable name="text-tree">
      <xsl:for-each select="$cells">
        <xsl:variable name="i" select="position()"/>
        <xsl:variable name="width" select="number($widths[$i])"/>
        <xsl:variable name="value">
          <xsl:choose>
            <xsl:when test="string-length(.) &gt; $width"><xsl:value-of select="concat(substring(., 1, $width - 3), '...')"/></xsl:when>
            <xsl:otherwise><xsl:value-of select="."/></xsl:otherwise>
          </xsl:choose>
        </xsl:variable>
        <xsl:if test="$i &gt; 1"><xsl:value-of select="$gap"/></xsl:if>
        <xsl:variable name="padding" select="str:padding($width - string-length($value), ' ')"/>
        <xsl:choose>
          <xsl:when test="$widths[$i]/@align = 'right'"><xsl:value-of select="concat($padding, $value)"/></xsl:when>
          <xsl:otherwise><xsl:value-of select="concat($value, $padding)"/></xsl:otherwise>
        </xsl:choose>
      </xsl:for-each>
    </xsl:variable>
    <xsl:call-template name="trim-end"><xsl:with-param name="text" select="string($text-tree)"/></xsl:call-template>
    <xsl:value-of select="$newline"/>
  </xsl:template>

  <xsl:template name="trim-end">
    <xsl:param name="text"/>
    <xsl:choose>
      <xsl:when test="substring($text, string-length($text)) = ' '">
        <xsl:call-template name="trim-end"><xsl:with-param name="text" select="substring($text, 1, string-length($text) - 1)"/></xsl:call-template>
      </xsl:when>
      <xsl:otherwise><xsl:value-of select="$text"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- A cell as its column's type shows it: grouped integers, shares with a percent sign, times
       as date and clock, text as it is. -->
  <xsl:template match="Cell" mode="shown">
    <xsl:variable name="position" select="count(preceding-sibling::Cell) + 1"/>
    <xsl:variable name="type" select="../../Column[$position]/@Type"/>
    <xsl:choose>
      <xsl:when test="($type = 'integer' or $type = 'bytes') and string(number(.)) != 'NaN'"><xsl:value-of select="format-number(., '#,##0', 'report')"/></xsl:when>
      <xsl:when test="$type = 'percent' and string(number(.)) != 'NaN'"><xsl:value-of select="format-number(., '0.0', 'report')"/> %</xsl:when>
      <xsl:when test="$type = 'time'"><xsl:call-template name="timestamp"><xsl:with-param name="value" select="."/></xsl:call-template></xsl:when>
      <xsl:otherwise><xsl:value-of select="translate(., '&#9;&#10;&#13;', '   ')"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- The summary is one row with a column per figure: shown a figure a line. -->
  <xsl:template match="Section[@Id = 'Summary']/Table[count(Row) = 1]">
    <xsl:variable name="lengths-tree">
      <l>6</l>
      <xsl:for-each select="Column"><l><xsl:value-of select="string-length(@Name)"/></l></xsl:for-each>
    </xsl:variable>
    <xsl:variable name="width" select="math:max(exsl:node-set($lengths-tree)/l)"/>
    <xsl:value-of select="concat('Figure', str:padding($width - 6, ' '), $gap, 'Value', $newline)"/>
    <xsl:value-of select="concat(str:padding($width, '-'), $gap, '-----', $newline)"/>
    <xsl:for-each select="Row/Cell">
      <xsl:variable name="position" select="position()"/>
      <xsl:variable name="name" select="string(../../Column[$position]/@Name)"/>
      <xsl:variable name="value"><xsl:apply-templates select="." mode="shown"/></xsl:variable>
      <xsl:call-template name="trim-end">
        <xsl:with-param name="text" select="concat($name, str:padding($width - string-length($name), ' '), $gap, $value)"/>
      </xsl:call-template>
      <xsl:value-of select="$newline"/>
    </xsl:for-each>
  </xsl:template>

  <xsl:template name="timestamp">
    <xsl:param name="value"/>
    <xsl:choose>
      <xsl:when test="contains($value, 'T')"><xsl:value-of select="concat(substring-before($value, 'T'), ' ', substring(substring-after($value, 'T'), 1, 5))"/></xsl:when>
      <xsl:otherwise><xsl:value-of select="$value"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template name="period">
    <xsl:choose>
      <xsl:when test="string(@From) and string(@To)">From <xsl:call-template name="timestamp"><xsl:with-param name="value" select="@From"/></xsl:call-template> to <xsl:call-template name="timestamp"><xsl:with-param name="value" select="@To"/></xsl:call-template></xsl:when>
      <xsl:when test="string(@From)">From <xsl:call-template name="timestamp"><xsl:with-param name="value" select="@From"/></xsl:call-template> on</xsl:when>
      <xsl:when test="string(@To)">Up to <xsl:call-template name="timestamp"><xsl:with-param name="value" select="@To"/></xsl:call-template></xsl:when>
      <xsl:otherwise>All requests in the logs</xsl:otherwise>
    </xsl:choose>
    <xsl:if test="string(Summary/@FirstRequest)">: <xsl:call-template name="timestamp"><xsl:with-param name="value" select="Summary/@FirstRequest"/></xsl:call-template> to <xsl:call-template name="timestamp"><xsl:with-param name="value" select="Summary/@LastRequest"/></xsl:call-template></xsl:if>
  </xsl:template>
</xsl:stylesheet>
