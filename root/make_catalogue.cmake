# Writes the shipped template catalogue: report_templates.xml holding the template "Complete"
# twice, as an HTML report (no export options: the dialog counts that as HTML) and as a text
# report; the type of both is complete.xml with its line breaks dropped. An installed root
# directory is read-only, so the catalogue must be there before the first start.
#   cmake -DCOMPLETE=<complete.xml> -DOUTPUT=<report_templates.xml> -P make_catalogue.cmake
file(READ "${COMPLETE}" type)
string(REPLACE "\r" "" type "${type}")
string(REPLACE "\n" "" type "${type}")
# Attribute text: the markup characters become references.
string(REPLACE "&" "&amp;" type "${type}")
string(REPLACE "<" "&lt;" type "${type}")
string(REPLACE ">" "&gt;" type "${type}")
string(REPLACE "\"" "&quot;" type "${type}")
# One line of the New Report dialog holds each: about 80 characters.
set(description "Visitors and visits, robots, pages, entry pages, referring sites, countries")
set(text_description "Every section as plain text, for mail and terminals")
file(WRITE "${OUTPUT}"
    "<?xml version=\"1.0\"?>\n"
    "<Profiles xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
    "<Profile Name=\"Complete\" Description=\"${description}\" WorkDir=\"\" Template=\"templates\" ReportDir=\"\" TypeName=\"${type}\">"
    "<TimeRange xsi:nil=\"true\"/><ImportOptions xsi:nil=\"true\"/><ExportOptions xsi:nil=\"true\"/>"
    "</Profile>"
    "<Profile Name=\"Complete\" Description=\"${text_description}\" WorkDir=\"\" Template=\"templates\" ReportDir=\"\" TypeName=\"${type}\">"
    "<TimeRange xsi:nil=\"true\"/><ImportOptions xsi:nil=\"true\"/>"
    "<ExportOptions Title=\"\"><FormatOptions Format=\"ffText\"/><URLLocation xsi:nil=\"true\"/></ExportOptions>"
    "</Profile></Profiles>\n")
