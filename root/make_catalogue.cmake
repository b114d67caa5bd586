# Writes the shipped template catalogue: report_templates.xml holding the one template
# "Complete", whose type is complete.xml with its line breaks dropped. An installed root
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
set(description "Visitors and visits, people and robots, hours, pages, entry pages, hosts, browsers, referrers and referring sites, robots, countries, status codes and bandwidth")
file(WRITE "${OUTPUT}"
    "<?xml version=\"1.0\"?>\n"
    "<Profiles xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
    "<Profile Name=\"Complete\" Description=\"${description}\" WorkDir=\"\" Template=\"templates\" ReportDir=\"\" TypeName=\"${type}\">"
    "<TimeRange xsi:nil=\"true\"/><ImportOptions xsi:nil=\"true\"/><ExportOptions xsi:nil=\"true\"/>"
    "</Profile></Profiles>\n")
