/*
 * Lists the two creatable classes, each with its name, class id and creation function, in a static
 * array.
 */
#include "frame/class_table.h"

#include "logparser/logparser.h"
#include "reportcfg/classes.h"

namespace logparser {

std::span<const component_class> class_table()
{
    static const component_class entries[] = {
        { "LogParser", &CLSID_LogParser, &create_parser },
        { "ImportOptions", &CLSID_ImportOptions, &create_import_options },
    };
    return entries;
}

} // namespace logparser
