#include "output/report_location.h"

#include "platform/bstr.h"
#include "platform/com_error.h"
#include "platform/com_ptr.h"
#include "run/front_end.h"

void decide_report_file(IProfile* profile, QWidget* owner)
{
    com_ptr<IExportOptions> options;
    check(profile->get_export_options(options.put()));
    if (!options)
        throw com_error(E_POINTER, "the profile has no export options, so it names no report file (error 0x80004003)");
    com_ptr<IProtectedURL> location;
    check(options->get_urllocation(location.put()));
    if (!location)
        throw com_error(E_POINTER,
            "the profile's export options have no URL location, so they name no report file (error 0x80004003)");
    bstr_t url;
    check(location->get_url(url.put()));
    if (!url.empty()) {
        // The URL is the report file remembered for good; a profile that names no report of its
        // own (one written by hand, say) makes its report there.
        bstr_t report;
        check(profile->get_report(report.put()));
        if (report.empty())
            check(profile->put_report(url.get()));
        return;
    }

    bstr_t name;
    check(profile->get_name(name.put()));
    const auto chosen = front_end().ask_report_file(name.utf8(), owner);
    if (!chosen)
        throw com_error(E_FAIL, "No report file name specified");
    const bstr_t path = make_bstr(chosen->path);
    if (chosen->dont_ask_again)
        check(location->put_url(path.get()));
    check(profile->put_report(path.get()));
}
