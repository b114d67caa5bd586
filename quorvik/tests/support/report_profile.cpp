/*
 * Builds a report profile from real component objects created by class id through COM, and reads a
 * profile's report and template back as UTF-16 text. Every HRESULT goes through check.
 */
#include "support/report_profile.h"

#include "platform/bstr.h"
#include "platform/com_error.h"
#include "reportcfg/classes.h"

namespace {

template <class I> com_ptr<I> create(REFCLSID clsid)
{
    com_ptr<I> object;
    check(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, I::iid, object.put_void()));
    return object;
}

} // namespace

com_ptr<IProfile> make_report_profile(const report_profile_settings& settings)
{
    auto profiles = create<IProfiles>(CLSID_Profiles);
    com_ptr<IProfile> profile;
    check(profiles->add(make_bstr(settings.name).get(), profile.put()));
    check(profile->put_report(make_bstr(settings.report).get()));
    check(profile->put_template_(make_bstr(settings.template_folder).get()));

    com_ptr<IFormatOptions> format;
    // HTML options carry the tabbed flag; the format number is set afterwards on either kind, so
    // plain FormatOptions can still be given format 2.
    if (settings.html_options) {
        auto html = create<IHtmlFormatOptions>(CLSID_HtmlFormatOptions);
        check(html->put_tabbed(settings.tabbed ? VARIANT_TRUE : VARIANT_FALSE));
        format = html;
    } else {
        format = create<IFormatOptions>(CLSID_FormatOptions);
    }
    check(format->put_format(settings.format));
    auto location = create<IProtectedURL>(CLSID_URLLocation);
    check(location->put_url(make_bstr(settings.url).get()));
    auto options = create<IExportOptions>(CLSID_ExportOptions);
    check(options->put_format_options(format.get()));
    check(options->put_urllocation(location.get()));
    // The format options and URL location are attached to the export options before these go to
    // the profile.
    check(profile->put_export_options(options.get()));
    return profile;
}

std::u16string report_of(IProfile* profile)
{
    bstr_t report;
    check(profile->get_report(report.put()));
    return report.str();
}

std::u16string template_of(IProfile* profile)
{
    bstr_t folder;
    check(profile->get_template_(folder.put()));
    return folder.str();
}
