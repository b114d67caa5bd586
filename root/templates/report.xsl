<?xml version="1.0" encoding="UTF-8"?>
<!--
  Stage 1 of an HTML report: the report data becomes a page of XHTML fragments, in no namespace
  (the page stylesheets put them into the XHTML namespace). Pictures and the style sheet are
  referred to by name only; the report program points them into the report's companion folder.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="xml" encoding="UTF-8" indent="no"/>

  <xsl:decimal-format name="report" grouping-separator="," decimal-separator="."/>

  <xsl:template match="/ReportData">
    <html lang="en">
      <head>
        <title><xsl:value-of select="@Title"/> – <xsl:value-of select="@Profile"/></title>
        <link rel="stylesheet" type="text/css" href="report.css"/>
      </head>
      <body class="report">
        <div class="masthead">
          <img class="logo" src="logo.svg" alt="" width="44" height="44"/>
          <div class="heading">
            <p class="kicker">Brimvale Analyzer<xsl:if test="string(@Profile)"> · <xsl:value-of select="@Profile"/></xsl:if></p>
            <h1><xsl:value-of select="@Title"/></h1>
            <p class="period"><xsl:call-template name="period"/></p>
          </div>
        </div>
        <xsl:for-each select="Note">
          <p class="note"><xsl:value-of select="."/></p>
        </xsl:for-each>
        <xsl:apply-templates select="Summary"/>
        <xsl:choose>
          <!-- Nothing was counted: one message instead of a page of empty tables (unless a note
               says why, and a history's month totals may still be shown). -->
          <xsl:when test="Summary/@Requests = 0 and not(Note)">
            <p class="no-requests">No requests in this period</p>
          </xsl:when>
          <xsl:otherwise>
            <div class="contents">
              <h2 class="contents-title">Contents</h2>
              <ol>
                <xsl:for-each select="Section">
                  <li><a href="#{@Id}"><xsl:value-of select="@Title"/></a></li>
                </xsl:for-each>
              </ol>
            </div>
            <div class="sections">
              <xsl:apply-templates select="Section"/>
            </div>
          </xsl:otherwise>
        </xsl:choose>
        <div class="footer">
          <p>Made by Brimvale Analyzer on <xsl:call-template name="timestamp"><xsl:with-param name="value" select="@Generated"/></xsl:call-template>
            from <xsl:value-of select="format-number(Summary/@LogFiles, '#,##0', 'report')"/>
            <xsl:choose><xsl:when test="Summary/@LogFiles = 1"> log file.</xsl:when><xsl:otherwise> log files.</xsl:otherwise></xsl:choose></p>
        </div>
      </body>
    </html>
  </xsl:template>

  <!-- The key figures, as cards above the sections. -->
  <xsl:template match="Summary">
    <div class="figures">
      <xsl:call-template name="figure"><xsl:with-param name="label">Requests</xsl:with-param><xsl:with-param name="value" select="@Requests"/></xsl:call-template>
      <xsl:call-template name="figure"><xsl:with-param name="label">Visitors</xsl:with-param><xsl:with-param name="value" select="@Visitors"/></xsl:call-template>
      <xsl:call-template name="figure"><xsl:with-param name="label">Unique hosts</xsl:with-param><xsl:with-param name="value" select="@UniqueHosts"/></xsl:call-template>
      <div class="figure">
        <p class="figure-value"><xsl:call-template name="size"><xsl:with-param name="bytes" select="@Bytes"/></xsl:call-template></p>
        <p class="figure-label">Data sent</p>
        <p class="figure-note"><xsl:value-of select="format-number(@Bytes, '#,##0', 'report')"/> bytes</p>
      </div>
      <xsl:call-template name="figure">
        <xsl:with-param name="label">Failed requests</xsl:with-param>
        <xsl:with-param name="value" select="@FailedRequests"/>
        <xsl:with-param name="note">
          <xsl:if test="@Requests &gt; 0"><xsl:value-of select="format-number(100 * @FailedRequests div @Requests, '0.0', 'report')"/> % of all</xsl:if>
        </xsl:with-param>
      </xsl:call-template>
      <xsl:call-template name="figure"><xsl:with-param name="label">Malformed lines</xsl:with-param><xsl:with-param name="value" select="@MalformedLines"/></xsl:call-template>
    </div>
  </xsl:template>

  <xsl:template name="figure">
    <xsl:param name="label"/>
    <xsl:param name="value"/>
    <xsl:param name="note"/>
    <div class="figure">
      <p class="figure-value"><xsl:value-of select="format-number($value, '#,##0', 'report')"/></p>
      <p class="figure-label"><xsl:value-of select="$label"/></p>
      <xsl:if test="string($note)"><p class="figure-note"><xsl:value-of select="$note"/></p></xsl:if>
    </div>
  </xsl:template>

  <xsl:template match="Section">
    <div class="section" id="{@Id}">
      <xsl:if test="@Id = 'Summary'"><xsl:attribute name="class">section summary</xsl:attribute></xsl:if>
      <h2><xsl:value-of select="@Title"/></h2>
      <xsl:if test="Table/@Total &gt; count(Table/Row) and Table/@Items">
        <p class="top-count">Top <xsl:value-of select="format-number(count(Table/Row), '#,##0', 'report')"/> of <xsl:value-of select="format-number(Table/@Total, '#,##0', 'report')"/><xsl:text> </xsl:text><xsl:value-of select="Table/@Items"/></p>
      </xsl:if>
      <xsl:apply-templates select="Chart"/>
      <xsl:apply-templates select="Table"/>
    </div>
  </xsl:template>

  <!-- A chart with its title, which names what it counts; the picture has more pixels than the
       size it is shown at, so it stays sharp on dense screens and paper. -->
  <xsl:template match="Chart">
    <div class="chart">
      <p class="chart-title"><xsl:value-of select="@Title"/></p>
      <img src="{@File}" alt="{@Title}" width="{@Width}" height="{@Height}"/>
    </div>
  </xsl:template>

  <xsl:template match="Table">
    <xsl:choose>
      <xsl:when test="Row">
        <div class="table">
          <table>
            <thead>
              <tr>
                <xsl:for-each select="Column">
                  <th scope="col" class="{@Type}"><xsl:value-of select="@Name"/></th>
                </xsl:for-each>
              </tr>
            </thead>
            <tbody>
              <xsl:apply-templates select="Row"/>
            </tbody>
          </table>
        </div>
      </xsl:when>
      <xsl:otherwise>
        <p class="empty">Nothing to show for this period.</p>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template match="Row">
    <tr>
      <xsl:for-each select="Cell">
        <xsl:variable name="position" select="position()"/>
        <xsl:call-template name="cell">
          <xsl:with-param name="value" select="."/>
          <xsl:with-param name="type" select="../../Column[$position]/@Type"/>
        </xsl:call-template>
      </xsl:for-each>
    </tr>
  </xsl:template>

  <!-- The summary is one row with a column per figure: shown a figure a line. -->
  <xsl:template match="Section[@Id = 'Summary']/Table[count(Row) = 1]">
    <div class="table">
      <table>
        <thead>
          <tr><th scope="col" class="text">Figure</th><th scope="col" class="integer">Value</th></tr>
        </thead>
        <tbody>
          <xsl:for-each select="Column">
            <xsl:variable name="position" select="position()"/>
            <tr>
              <td class="text"><xsl:value-of select="@Name"/></td>
              <xsl:call-template name="cell">
                <xsl:with-param name="value" select="../Row/Cell[$position]"/>
                <xsl:with-param name="type" select="@Type"/>
              </xsl:call-template>
            </tr>
          </xsl:for-each>
        </tbody>
      </table>
    </div>
  </xsl:template>

  <!-- One cell, shown as its column's type says: grouped integers, byte counts in units, shares
       with their bar, times as date and clock with their offset, text as it is. -->
  <xsl:template name="cell">
    <xsl:param name="value"/>
    <xsl:param name="type"/>
    <xsl:choose>
      <xsl:when test="$type = 'integer' and string(number($value)) != 'NaN'">
        <td class="integer"><xsl:value-of select="format-number($value, '#,##0', 'report')"/></td>
      </xsl:when>
      <!-- A byte count in the unit that suits it; the exact figure shows on hover. -->
      <xsl:when test="$type = 'bytes' and string(number($value)) != 'NaN'">
        <td class="bytes" title="{format-number($value, '#,##0', 'report')} bytes"><xsl:call-template name="size"><xsl:with-param name="bytes" select="$value"/></xsl:call-template></td>
      </xsl:when>
      <xsl:when test="$type = 'percent' and string(number($value)) != 'NaN'">
        <td class="percent">
          <span class="bar" style="--share: {$value}"><xsl:text> </xsl:text></span>
          <span class="share"><xsl:value-of select="format-number($value, '0.0', 'report')"/> %</span>
        </td>
      </xsl:when>
      <xsl:when test="$type = 'time'">
        <td class="time"><xsl:call-template name="timestamp"><xsl:with-param name="value" select="$value"/><xsl:with-param name="seconds" select="true()"/></xsl:call-template></td>
      </xsl:when>
      <!-- A day ("2015-05-17") is never broken at its hyphens. -->
      <xsl:when test="string-length($value) = 10 and translate($value, '0123456789', '##########') = '####-##-##'">
        <td class="text date"><xsl:value-of select="$value"/></td>
      </xsl:when>
      <xsl:otherwise>
        <td class="text"><xsl:value-of select="$value"/></td>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- "2015-05-17T10:05:00+00:00" as "2015-05-17 10:05"; other texts as they are. -->
  <xsl:template name="timestamp">
    <xsl:param name="value"/>
    <xsl:param name="seconds" select="false()"/>
    <xsl:choose>
      <xsl:when test="contains($value, 'T') and $seconds"><xsl:value-of select="concat(substring-before($value, 'T'), ' ', substring(substring-after($value, 'T'), 1, 8), ' ', substring(substring-after($value, 'T'), 9))"/></xsl:when>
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

  <!-- A byte count in the largest binary unit that keeps it at 1 or more, with one decimal. A
       count that would round up to "1,024.0" of a unit is shown as 1.0 of the next one. -->
  <xsl:template name="size">
    <xsl:param name="bytes"/>
    <xsl:choose>
      <xsl:when test="$bytes &gt;= 1099458937651.2"><xsl:value-of select="format-number($bytes div 1099511627776, '#,##0.0', 'report')"/> TiB</xsl:when>
      <xsl:when test="$bytes &gt;= 1073689395.2"><xsl:value-of select="format-number($bytes div 1073741824, '#,##0.0', 'report')"/> GiB</xsl:when>
      <xsl:when test="$bytes &gt;= 1048524.8"><xsl:value-of select="format-number($bytes div 1048576, '#,##0.0', 'report')"/> MiB</xsl:when>
      <xsl:when test="$bytes &gt;= 1024"><xsl:value-of select="format-number($bytes div 1024, '#,##0.0', 'report')"/> KiB</xsl:when>
      <xsl:otherwise><xsl:value-of select="format-number($bytes, '#,##0', 'report')"/> bytes</xsl:otherwise>
    </xsl:choose>
  </xsl:template>
</xsl:stylesheet>
