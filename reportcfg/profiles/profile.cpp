/*
 * Implements one profile. Its text fields are read and written through shared helpers that run
 * inside guarded with IProfile as the error interface, and its object fields hold the caller's
 * objects by reference. Load and save map all of them to the attributes and the three child
 * elements of a Profile element. Reference counting is forwarded to the owning Profiles
 * collection, while a local count tells the collection when a detached profile may be destroyed.
 * The reports collection is built on the first request and reused afterwards.
 */
#include "profiles/profile.h"

#include "persist/xml_value.h"
#include "platform/bstr.h"
#include "profiles/profiles.h"
#include "profiles/reports.h"

namespace reportcfg {

namespace {

// The text getters and setters differ only in the field and the operation's name.
HRESULT get_text(const char* operation, const std::u16string& field, BSTR* result) noexcept
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    // The copy is made inside guarded, so an allocation failure becomes an error result rather
    // than an exception escaping a noexcept method.
    return guarded(operation, IProfile::iid, [&] { *result = make_bstr(field).release(); });
}

HRESULT put_text(const char* operation, std::u16string& field, BSTR value) noexcept
{
    return guarded(operation, IProfile::iid, [&] { field = bstr_t::view_of(value); });
}

// The copied com_ptr adds the reference that detach hands to the caller; an absent object yields a
// null pointer together with S_OK.
template <class I> HRESULT get_object(const com_ptr<I>& field, I** result) noexcept
{
    if (!result)
        return E_POINTER;
    *result = com_ptr<I>(field).detach();
    return S_OK;
}

} // namespace

// The owner is held as a plain pointer, not a counted reference; the profile's references on it
// are taken in add_ref_impl.
profile_t::profile_t(Profiles& owner, std::u16string name)
    : owner(&owner)
    , name(std::move(name))
{
}

profile_t::~profile_t() = default;

// Each reference is counted twice: once locally for is_referenced, and once on the collection,
// whose count is the one returned.
ULONG profile_t::add_ref_impl() noexcept
{
    ++client_references;
    return static_cast<IProfiles*>(owner)->AddRef();
}

ULONG profile_t::release_impl() noexcept
{
    // The collection may destroy this profile in forget(); only the saved pointer is used after.
    Profiles* collection = owner;
    // For example, with a detached profile holding one client reference, the count drops to 0,
    // forget destroys this object, and the final Release goes through the saved pointer.
    if (--client_references == 0)
        collection->forget(this);
    return static_cast<IProfiles*>(collection)->Release();
}

// The caller receives a new reference to the collection, not to this profile.
HRESULT profile_t::get_profiles(IProfiles** result) noexcept
{
    if (!result)
        return E_POINTER;
    *result = com_ptr<IProfiles>(owner).detach();
    return S_OK;
}

HRESULT profile_t::get_reports(IReports** result) noexcept
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    return guarded("get_reports", IProfile::iid, [&] {
        // Built on the first request from the current report text, then reused by every later
        // call.
        if (!reports)
            reports = reports_t::create(*this, report);
        *result = com_ptr<IReports>(reports.get()).detach();
    });
}

HRESULT profile_t::get_name(BSTR* result) noexcept
{
    return get_text("get_name", name, result);
}
HRESULT profile_t::put_name(BSTR value) noexcept
{
    return put_text("put_name", name, value);
}
HRESULT profile_t::get_description(BSTR* result) noexcept
{
    return get_text("get_description", description, result);
}
HRESULT profile_t::put_description(BSTR value) noexcept
{
    return put_text("put_description", description, value);
}
HRESULT profile_t::put_work_dir(BSTR value) noexcept
{
    return put_text("put_work_dir", work_dir, value);
}
HRESULT profile_t::get_work_dir(BSTR* result) noexcept
{
    return get_text("get_work_dir", work_dir, result);
}
HRESULT profile_t::put_template_(BSTR value) noexcept
{
    return put_text("put_template_", template_name, value);
}
HRESULT profile_t::get_template_(BSTR* result) noexcept
{
    return get_text("get_template_", template_name, result);
}
HRESULT profile_t::put_report(BSTR value) noexcept
{
    return put_text("put_report", report, value);
}
HRESULT profile_t::get_report(BSTR* result) noexcept
{
    return get_text("get_report", report, result);
}
HRESULT profile_t::put_type(BSTR value) noexcept
{
    return put_text("put_type", type, value);
}
HRESULT profile_t::get_type(BSTR* result) noexcept
{
    return get_text("get_type", type, result);
}

// The object setters keep the caller's object itself: later changes through the caller's own
// reference are the profile's changes.
HRESULT profile_t::put_time_range(ITimeRange* value) noexcept
{
    // A null value clears the object, and the next save writes that child as nil.
    time_range = com_ptr<ITimeRange>(value);
    return S_OK;
}

HRESULT profile_t::get_time_range(ITimeRange** result) noexcept
{
    return get_object(time_range, result);
}

HRESULT profile_t::put_import_options(IImportOptions* value) noexcept
{
    import_options = com_ptr<IImportOptions>(value);
    return S_OK;
}

HRESULT profile_t::get_import_options(IImportOptions** result) noexcept
{
    return get_object(import_options, result);
}

HRESULT profile_t::put_export_options(IExportOptions* value) noexcept
{
    export_options = com_ptr<IExportOptions>(value);
    return S_OK;
}

HRESULT profile_t::get_export_options(IExportOptions** result) noexcept
{
    return get_object(export_options, result);
}

HRESULT profile_t::GetClassID(CLSID* id) noexcept
{
    if (!id)
        return E_POINTER;
    *id = CLSID {}; // a profile has no class of its own
    return S_OK;
}

HRESULT profile_t::GetTagName(BSTR* result) noexcept
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    // The same name that Profiles::Load searches for and Profiles::Save writes for each profile.
    return guarded("GetTagName", IPersistXML::iid, [&] { *result = make_bstr(u"Profile").release(); });
}

HRESULT profile_t::load(xml::element_t* element) noexcept
{
    return guarded("load", IPersistXML::iid, [&] {
        if (!element)
            throw com_error(E_POINTER);
        // The element is serialised only when debug output is on, since trace_text builds the
        // whole text.
        if (debug_output_enabled())
            trace() << "loading profile" << trace_text(*element) << "\n" << std::flush;
        // Each value is assigned as soon as it is read: a failure further on leaves what came
        // before it loaded.
        name = read_text_attribute(*element, u"Name");
        description = read_text_attribute(*element, u"Description");
        work_dir = read_text_attribute(*element, u"WorkDir");
        template_name = read_text_attribute(*element, u"Template");
        report = read_text_attribute(*element, u"ReportDir");
        type = read_text_attribute(*element, u"TypeName");
        // Each of the three children must be present, possibly nil; a missing TimeRange element
        // fails with E_POINTER and leaves the two options unchanged.
        time_range = load_child<ITimeRange>(*element, u"TimeRange", CLSID_TimeRange);
        // The import options class must be registered, or the failure names its class identifier
        // and this element.
        import_options = load_child<IImportOptions>(*element, u"ImportOptions", CLSID_ImportOptions);
        export_options = load_child<IExportOptions>(*element, u"ExportOptions", CLSID_ExportOptions);
    });
}

HRESULT profile_t::save(xml::element_t* element) noexcept
{
    return guarded("save", IPersistXML::iid, [&] {
        if (!element)
            throw com_error(E_POINTER);
        // Empty texts are still written, as empty attributes, and they load back as empty just as
        // absent ones would.
        write_text_attribute(*element, u"Name", name);
        write_text_attribute(*element, u"Description", description);
        write_text_attribute(*element, u"WorkDir", work_dir);
        write_text_attribute(*element, u"Template", template_name);
        write_text_attribute(*element, u"ReportDir", report);
        write_text_attribute(*element, u"TypeName", type);
        // Each child element is appended even when its object is absent, so that load always finds
        // the three elements it requires.
        save_child(*element, u"TimeRange", time_range.get());
        save_child(*element, u"ImportOptions", import_options.get());
        save_child(*element, u"ExportOptions", export_options.get());
    });
}

} // namespace reportcfg
