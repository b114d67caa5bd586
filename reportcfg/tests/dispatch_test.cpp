// Dispatch clients reach the component's dual interfaces by name through the registered type
// library QuorvikLib; without it dispatch reports why while the vtables keep working.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <vector>

#include "platform/dispatch.h"
#include "platform/registry_key.h"
#include "platform/variant.h"
#include "reportcfg/iformatoptions.h"
#include "reportcfg/iprofiles.h"
#include "reportcfg/iprotectedurl.h"
#include "reportcfg/itimerange.h"
#include "support/component_fixture.h"

namespace {

// The vtable byte offset of a virtual member function: the Itanium ABI stores it plus one in
// the pointer to member.
template <class Member> long vtable_offset(Member member)
{
    // Under that ABI a pointer to a member function is two ptrdiff_t words; any other layout stops
    // compilation here.
    static_assert(sizeof(Member) == 2 * sizeof(std::ptrdiff_t));
    std::ptrdiff_t parts[2];
    std::memcpy(parts, &member, sizeof parts);
    // The first word holds the byte offset plus one: on a 64-bit build a function in the eighth
    // vtable slot sits at byte 56 and is stored as 57, which gives back 56.
    return static_cast<long>(parts[0] - 1);
}

// One operation as C++ lays it out: interface, name as the library spells it, invoke kind and
// vtable byte offset.
struct slot_case {
    const IID& iid;
    const char* name;
    INVOKEKIND kind;
    long offset;
};

// The offset is always taken from the compiled member pointer, never typed in by hand.
#define SLOT(I, name, kind, function)                                                                                  \
    slot_case                                                                                                          \
    {                                                                                                                  \
        I::iid, name, kind, vtable_offset(&I::function)                                                                \
    }

// Every operation of every dual interface, as the C++ declarations lay them out.
const std::vector<slot_case>& declared_slots()
{
    constexpr auto get = INVOKE_PROPERTYGET, put = INVOKE_PROPERTYPUT, putref = INVOKE_PROPERTYPUTREF,
                   method = INVOKE_FUNC;
    // Built once on first use. A property's get and put share a name and differ only in kind, so
    // the name alone does not identify an entry.
    static const std::vector<slot_case> slots {
        SLOT(ITimeRange, "id", get, get_id),
        SLOT(ITimeRange, "id", put, put_id),
        SLOT(ITimeRange, "start", get, get_start),
        SLOT(ITimeRange, "start", put, put_start),
        SLOT(ITimeRange, "end", get, get_end),
        SLOT(ITimeRange, "end", put, put_end),
        SLOT(ITimeRange, "calculate", method, calculate),
        SLOT(IFormatOptions, "format", put, put_format),
        SLOT(IFormatOptions, "format", get, get_format),
        SLOT(IHtmlFormatOptions, "tabbed", put, put_tabbed),
        SLOT(IHtmlFormatOptions, "tabbed", get, get_tabbed),
        SLOT(IHtmlFormatOptions, "second_flag", put, put_second_flag),
        SLOT(IHtmlFormatOptions, "second_flag", get, get_second_flag),
        SLOT(IProtectedURL, "url", get, get_url),
        SLOT(IProtectedURL, "url", put, put_url),
        SLOT(IProtectedURL, "user_name", get, get_user_name),
        SLOT(IProtectedURL, "user_name", put, put_user_name),
        SLOT(IProtectedURL, "password", get, get_password),
        SLOT(IProtectedURL, "password", put, put_password),
        SLOT(IProtectedURL, "clone", method, clone),
        SLOT(ISmtpAccount, "server", get, get_server),
        SLOT(ISmtpAccount, "server", put, put_server),
        SLOT(ISmtpAccount, "from", get, get_from),
        SLOT(ISmtpAccount, "from", put, put_from),
        SLOT(ISmtpAccount, "reply_to", get, get_reply_to),
        SLOT(ISmtpAccount, "reply_to", put, put_reply_to),
        SLOT(ISmtpAccount, "reset", method, reset),
        SLOT(IExportOptions, "title", get, get_title),
        SLOT(IExportOptions, "title", put, put_title),
        SLOT(IExportOptions, "format_options", putref, put_format_options),
        SLOT(IExportOptions, "format_options", get, get_format_options),
        SLOT(IExportOptions, "urllocation", putref, put_urllocation),
        SLOT(IExportOptions, "urllocation", get, get_urllocation),
        SLOT(IProfiles, "item", method, item),
        SLOT(IProfiles, "count", get, get_count),
        SLOT(IProfiles, "new_enum", get, get_new_enum),
        SLOT(IProfiles, "add", method, add),
        SLOT(IProfiles, "remove", method, remove),
        SLOT(IProfile, "profiles", get, get_profiles),
        SLOT(IProfile, "reports", get, get_reports),
        SLOT(IProfile, "name", get, get_name),
        SLOT(IProfile, "name", put, put_name),
        SLOT(IProfile, "description", get, get_description),
        SLOT(IProfile, "description", put, put_description),
        SLOT(IProfile, "work_dir", put, put_work_dir),
        SLOT(IProfile, "work_dir", get, get_work_dir),
        SLOT(IProfile, "template", put, put_template_),
        SLOT(IProfile, "template", get, get_template_),
        SLOT(IProfile, "report", put, put_report),
        SLOT(IProfile, "report", get, get_report),
        SLOT(IProfile, "type", put, put_type),
        SLOT(IProfile, "type", get, get_type),
        SLOT(IProfile, "time_range", putref, put_time_range),
        SLOT(IProfile, "time_range", get, get_time_range),
        SLOT(IProfile, "import_options", putref, put_import_options),
        SLOT(IProfile, "import_options", get, get_import_options),
        SLOT(IProfile, "export_options", putref, put_export_options),
        SLOT(IProfile, "export_options", get, get_export_options),
        SLOT(IReports, "profile", get, get_profile),
        SLOT(IReports, "item", method, item),
        SLOT(IReports, "count", get, get_count),
        SLOT(IReports, "add", method, add),
        SLOT(IReports, "remove", method, remove),
        SLOT(IReports, "new_enum", get, get_new_enum),
        SLOT(IReport, "name", get, get_name),
        SLOT(IReport, "name", put, put_name),
        SLOT(IReport, "profile", get, get_profile),
        SLOT(IReport, "folder", get, get_folder),
        SLOT(IReport, "date", get, get_date),
    };
    return slots;
}

#undef SLOT

std::string library_file()
{
    // A textual type library description in the source tree, used by every dispatch test below.
    return source_path("root/QuorvikLib.tlb.txt").string();
}

class dispatch_test : public component_test {
protected:
    // ASSERT inside a void helper returns only from the helper, so a failure here does not stop
    // the calling test.
    void register_type_library()
    {
        com_ptr<ITypeLib> library;
        ASSERT_EQ(LoadTypeLib(to_utf16(library_file()).c_str(), library.put()), S_OK);
        // Registered under its own path, so later lookups by library id find this file.
        ASSERT_EQ(RegisterTypeLib(library.get(), to_utf16(library_file()).c_str(), nullptr), S_OK);
    }
    void unregister_type_library()
    {
        // Removes the registration by library id, major and minor version, locale 0 and the 64-bit
        // system kind.
        EXPECT_EQ(UnRegisterTypeLib(LIBID_QuorvikLib, QuorvikLib_major, QuorvikLib_minor, 0, SYS_WIN64), S_OK);
    }

    static DISPID id_of(IDispatch* object, const char16_t* name, HRESULT expected = S_OK)
    {
        LPOLESTR names[] = { const_cast<LPOLESTR>(name) };
        DISPID id = 12345;
        // The expected result is checked here, so a caller expecting a failure such as
        // DISP_E_UNKNOWNNAME calls id_of and ignores the id it returns.
        EXPECT_EQ(object->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), expected) << to_utf8(name);
        return id;
    }

    // Calls by name; arguments in their natural order.
    static HRESULT call(IDispatch* object, const char16_t* name, WORD flags, std::vector<variant_t> arguments,
        VARIANT* result = nullptr, EXCEPINFO* exception = nullptr)
    {
        // The dispatch id is looked up again on every call, so each call also exercises
        // GetIDsOfNames.
        return invoke_dispatch(object, id_of(object, name), flags, arguments, result, exception, nullptr);
    }
};

// Checks both directions: each described function must be declared in C++ at the same vtable
// offset, and the number described must equal the number declared.
TEST(quorvik_lib, every_slot_matches_the_interface_declarations)
{
    com_ptr<ITypeLib> library;
    ASSERT_EQ(LoadTypeLib(to_utf16(library_file()).c_str(), library.put()), S_OK);

    std::map<std::string, long> declared; // "{iid} name kind" to offset
    // The key joins interface, name and kind, because a property's get and put share the same
    // name.
    auto key = [](const IID& iid, const std::string& name, INVOKEKIND kind) {
        return guid_to_string(iid) + " " + name + " " + std::to_string(kind);
    };
    std::vector<IID> interfaces;
    for (const auto& slot : declared_slots()) {
        declared[key(slot.iid, slot.name, slot.kind)] = slot.offset;
        // Interfaces are collected once each, in first-seen order, so each is looked up in the
        // library only once.
        if (std::find(interfaces.begin(), interfaces.end(), slot.iid) == interfaces.end())
            interfaces.push_back(slot.iid);
    }

    std::size_t described = 0;
    for (const IID& iid : interfaces) {
        com_ptr<ITypeInfo> info;
        ASSERT_EQ(library->GetTypeInfoOfGuid(iid, info.put()), S_OK) << guid_to_string(iid);
        TYPEATTR* attributes = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
        // Each interface must be marked dual, since callers reach it both through the vtable and
        // by dispatch.
        EXPECT_EQ(attributes->wTypeFlags & TYPEFLAG_FDUAL, TYPEFLAG_FDUAL);
        for (UINT index = 0; index < attributes->cFuncs; ++index) {
            FUNCDESC* function = nullptr;
            ASSERT_EQ(info->GetFuncDesc(index, &function), S_OK);
            BSTR name = nullptr;
            UINT count = 0;
            // Only the first name, the function's own, is asked for; parameter names are not
            // needed.
            ASSERT_EQ(info->GetNames(function->memid, &name, 1, &count), S_OK);
            std::string text = bstr_t::adopt(name).utf8();
            auto found = declared.find(key(iid, text, function->invkind));
            if (found == declared.end())
                ADD_FAILURE() << guid_to_string(iid) << " describes " << text << " that C++ does not declare";
            else
                EXPECT_EQ(function->oVft, found->second) << guid_to_string(iid) << " " << text;
            // Every described function is counted, matched or not. With no unmatched ones, a total
            // below the declared count means some declared operation has no description.
            ++described;
            // Each function description is released inside the loop, and the type attributes after
            // it.
            info->ReleaseFuncDesc(function);
        }
        info->ReleaseTypeAttr(attributes);
    }
    EXPECT_EQ(described, declared_slots().size()) << "operations declared in C++ but not described";
}

TEST(quorvik_lib, describes_the_parser_events_and_the_classes)
{
    com_ptr<ITypeLib> library;
    ASSERT_EQ(LoadTypeLib(to_utf16(library_file()).c_str(), library.put()), S_OK);
    com_ptr<ITypeInfo> events;
    ASSERT_EQ(library->GetTypeInfoOfGuid(make_guid("57B638C4-9AE0-4F9B-96FD-938A8D91B3BB"), events.put()), S_OK);
    const char16_t* event_names[]
        = { u"on_task", u"on_sub_task", u"on_sub_percent", u"on_information", u"on_warning", u"on_error" };
    // Ids run from 1 to 6 in the order of event_names, so on_warning must be 5.
    for (DISPID expected = 1; expected <= 6; ++expected) {
        LPOLESTR names[] = { const_cast<LPOLESTR>(event_names[expected - 1]) };
        DISPID id = 0;
        // ITypeInfo's GetIDsOfNames takes no interface id or locale, unlike the IDispatch one.
        EXPECT_EQ(events->GetIDsOfNames(names, 1, &id), S_OK);
        EXPECT_EQ(id, expected) << to_utf8(event_names[expected - 1]);
    }

    const std::pair<CLSID, IID> classes[] = {
        { CLSID_URLLocation, IProtectedURL::iid },
        { CLSID_SMTPLocation, ISmtpAccount::iid },
        { CLSID_TimeRange, ITimeRange::iid },
        { CLSID_FormatOptions, IFormatOptions::iid },
        { CLSID_HtmlFormatOptions, IHtmlFormatOptions::iid },
        { CLSID_ExportOptions, IExportOptions::iid },
        { CLSID_Profiles, IProfiles::iid },
    };
    for (const auto& [clsid, iid] : classes) {
        com_ptr<ITypeInfo> coclass, main;
        ASSERT_EQ(library->GetTypeInfoOfGuid(clsid, coclass.put()), S_OK) << guid_to_string(clsid);
        HREFTYPE href = 0;
        // The first implemented interface, at index 0, is taken as the class's main one, and its
        // attributes give the guid to compare.
        ASSERT_EQ(coclass->GetRefTypeOfImplType(0, &href), S_OK);
        ASSERT_EQ(coclass->GetRefTypeInfo(href, main.put()), S_OK);
        TYPEATTR* attributes = nullptr;
        ASSERT_EQ(main->GetTypeAttr(&attributes), S_OK);
        EXPECT_EQ(attributes->guid, iid) << guid_to_string(clsid);
        main->ReleaseTypeAttr(attributes);
    }
}

// First of its suite: the component keeps type information it found for as long as it stays
// loaded, and a test program loads it once.
TEST_F(dispatch_test, without_the_type_library_dispatch_reports_why)
{
    // No library is registered at this point, so the object exists but its dispatch side finds no
    // type information.
    auto range = create_instance<ITimeRange>(CLSID_TimeRange);
    ASSERT_TRUE(range);
    UINT count = 0;
    EXPECT_EQ(range->GetTypeInfoCount(&count), S_OK);
    // The count stays 1 without the library: it says that type information is offered, not that it
    // loads.
    EXPECT_EQ(count, 1u);

    // Each dispatch operation answers "not implemented", as callers testing for it expect, and
    // keeps the loader's reason in the error information.
    com_ptr<ITypeInfo> info;
    LPOLESTR names[] = { const_cast<LPOLESTR>(u"id") };
    DISPID id = 0;
    DISPPARAMS none {};
    // A fresh vector is built on each use. Its lambdas capture by reference, so they write into
    // the test's own info, id and none.
    const auto dispatch_calls = [&] {
        return std::vector<std::pair<const char*, std::function<HRESULT()>>> {
            { "GetTypeInfo", [&] { return range->GetTypeInfo(0, 0, info.put()); } },
            { "GetIDsOfNames", [&] { return range->GetIDsOfNames(GUID_NULL, names, 1, 0, &id); } },
            { "Invoke",
                [&] {
                    // Dispatch id 1 as a property get with no arguments, and with no result or
                    // exception slots.
                    return range->Invoke(1, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, nullptr, nullptr, nullptr);
                } },
        };
    };
    const auto expect_not_implemented = [&](std::string_view reason) {
        for (const auto& [name, call] : dispatch_calls()) {
            // Taken first to clear any record left by an earlier call, so the record read
            // afterwards comes from this call.
            take_error_info();
            EXPECT_EQ(call(), E_NOTIMPL) << name;
            auto record = take_error_info();
            ASSERT_TRUE(record) << name;
            const std::string description = to_utf8(record->description);
            // rfind at position 0 returns 0 only when the description starts with the prefix.
            EXPECT_EQ(description.rfind("the type library QuorvikLib cannot be loaded: ", 0), 0u)
                << name << ": " << description;
            EXPECT_NE(description.find(reason), std::string::npos) << name << ": " << description;
        }
    };
    expect_not_implemented("0x8002801d"); // TYPE_E_LIBNOTREGISTERED, when the loader gives no words
    // The vtable path needs no library: put_id and get_id still round-trip.
    EXPECT_EQ(range->put_id(trLastWeek), S_OK);
    LONG kind = 0;
    EXPECT_EQ(range->get_id(&kind), S_OK);
    EXPECT_EQ(kind, trLastWeek);

    // Class information keeps the loader's own code.
    auto class_info = range.query<IProvideClassInfo>();
    ASSERT_TRUE(class_info);
    // Unlike the dispatch calls, GetClassInfo returns the loader's code itself rather than
    // E_NOTIMPL.
    EXPECT_EQ(class_info->GetClassInfo(info.put()), TYPE_E_LIBNOTREGISTERED);

    // A registered description that no longer reads: the loader's description is kept.
    auto broken = std::filesystem::temp_directory_path() / ("QuorvikLib-" + std::to_string(getpid()) + ".tlb.txt");
    // A valid copy is registered first, so the registration points at a file that is then cut
    // down.
    std::filesystem::copy_file(library_file(), broken, std::filesystem::copy_options::overwrite_existing);
    {
        com_ptr<ITypeLib> library;
        ASSERT_EQ(LoadTypeLib(to_utf16(broken.string()).c_str(), library.put()), S_OK);
        ASSERT_EQ(RegisterTypeLib(library.get(), to_utf16(broken.string()).c_str(), nullptr), S_OK);
    }
    // The file keeps only an opening fragment, so the library stays registered under the same id
    // but no longer parses.
    std::ofstream(broken, std::ios::trunc) << "library {";
    com_ptr<ITypeLib> unreadable;
    // A direct load gives the loader's own code and description, which the component must pass on
    // unchanged.
    EXPECT_EQ(LoadTypeLib(to_utf16(broken.string()).c_str(), unreadable.put()), TYPE_E_INVDATAREAD);
    auto loader = take_error_info();
    ASSERT_TRUE(loader);
    ASSERT_FALSE(loader->description.empty());
    expect_not_implemented(to_utf8(loader->description));
    // The registration is removed before the file, so nothing is left that names a missing file.
    unregister_type_library();
    std::filesystem::remove(broken);

    // A failed lookup is not remembered: registering the library makes dispatch work at once,
    // and the type information found is kept even when the registration goes away again.
    register_type_library();
    // Right after registering, id resolves to 1. After unregistering, start still resolves to 2,
    // because the component keeps the type information it found.
    EXPECT_EQ(id_of(range.get(), u"id"), 1);
    unregister_type_library();
    EXPECT_EQ(id_of(range.get(), u"start"), 2);
    // Class information is looked up each time, so once the registration is gone it fails again.
    EXPECT_EQ(class_info->GetClassInfo(info.put()), TYPE_E_LIBNOTREGISTERED) << "class information loads afresh";
}

TEST_F(dispatch_test, time_range_by_name)
{
    register_type_library();
    auto range = create_instance<ITimeRange>(CLSID_TimeRange);
    ASSERT_TRUE(range);
    UINT count = 0;
    EXPECT_EQ(range->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);

    // The name matches regardless of case ("ID"), and the text "7" is converted to the property's
    // type; the vtable read shows that it became trLastDay.
    EXPECT_EQ(call(range.get(), u"ID", DISPATCH_PROPERTYPUT, { variant_t(u"7") }), S_OK);
    LONG kind = 0;
    EXPECT_EQ(range->get_id(&kind), S_OK);
    EXPECT_EQ(kind, trLastDay);

    EXPECT_EQ(call(range.get(), u"Calculate", DISPATCH_METHOD, {}), S_OK);
    variant_t start;
    // Both method and property-get flags are passed, and the property get is served.
    EXPECT_EQ(call(range.get(), u"start", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, start.put()), S_OK);
    DATE direct = 0;
    EXPECT_EQ(range->get_start(&direct), S_OK);
    ASSERT_EQ(start.type(), VT_DATE);
    EXPECT_EQ(start.get().date, direct);
    EXPECT_EQ(direct, std::floor(direct)) << "the last day starts at midnight";

    // The .5 is noon in DATE's day count, and it must read back unchanged.
    EXPECT_EQ(call(range.get(), u"end", DISPATCH_PROPERTYPUT, { variant_t(45000.5) }), S_OK);
    variant_t end;
    EXPECT_EQ(call(range.get(), u"end", DISPATCH_PROPERTYGET, {}, end.put()), S_OK);
    EXPECT_EQ(end.get().date, 45000.5);

    id_of(range.get(), u"nothing", DISP_E_UNKNOWNNAME);
    // Text that does not convert to the numeric type fails with a type mismatch, not a generic
    // failure.
    EXPECT_EQ(call(range.get(), u"id", DISPATCH_PROPERTYPUT, { variant_t(u"many") }), DISP_E_TYPEMISMATCH);
}

TEST_F(dispatch_test, class_information_names_the_class)
{
    register_type_library();
    auto range = create_instance<ITimeRange>(CLSID_TimeRange);
    ASSERT_TRUE(range);
    auto class_info = range.query<IProvideClassInfo>();
    ASSERT_TRUE(class_info);
    com_ptr<ITypeInfo> info;
    ASSERT_EQ(class_info->GetClassInfo(info.put()), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->typekind, TKIND_COCLASS);
    EXPECT_EQ(attributes->guid, CLSID_TimeRange);
    info->ReleaseTypeAttr(attributes);
    EXPECT_EQ(class_info->GetClassInfo(nullptr), E_POINTER);

    com_ptr<ITypeInfo> interface_info;
    // GetTypeInfo describes the interface, while GetClassInfo above described the class.
    ASSERT_EQ(range->GetTypeInfo(0, 0, interface_info.put()), S_OK);
    ASSERT_EQ(interface_info->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->guid, ITimeRange::iid);
    interface_info->ReleaseTypeAttr(attributes);
}

} // namespace

namespace {

TEST_F(dispatch_test, options_by_name_with_objects_inheritance_and_failures)
{
    register_type_library();
    auto html = create_instance<IHtmlFormatOptions>(CLSID_HtmlFormatOptions);
    auto export_options = create_instance<IExportOptions>(CLSID_ExportOptions);
    auto smtp = create_instance<ISmtpAccount>(CLSID_SMTPLocation);
    ASSERT_TRUE(html && export_options && smtp);

    // Operations of the base interface are reached through the derived one.
    variant_t format;
    // format belongs to the base options interface, yet it is found by name through the HTML
    // object, where it reads ffHtml.
    EXPECT_EQ(call(html.get(), u"format", DISPATCH_PROPERTYGET, {}, format.put()), S_OK);
    EXPECT_EQ(format.get().lVal, ffHtml);
    // The text "true" is converted to VARIANT_BOOL and reads back as VARIANT_TRUE through the
    // vtable.
    EXPECT_EQ(call(html.get(), u"tabbed", DISPATCH_PROPERTYPUT, { variant_t(u"true") }), S_OK);
    VARIANT_BOOL tabbed = VARIANT_FALSE;
    EXPECT_EQ(html->get_tabbed(&tabbed), S_OK);
    EXPECT_EQ(tabbed, VARIANT_TRUE);
    // URL belongs to the base interface and is given in a different case than declared, yet it is
    // found through the SMTP account.
    EXPECT_EQ(call(smtp.get(), u"URL", DISPATCH_PROPERTYPUT, { variant_t(u"smtp://mail.example") }), S_OK);
    EXPECT_EQ(call(smtp.get(), u"server", DISPATCH_PROPERTYPUT, { variant_t(u"mail.example") }), S_OK);
    bstr_t url;
    EXPECT_EQ(smtp->get_url(url.put()), S_OK);
    EXPECT_EQ(url.view(), u"smtp://mail.example");

    // An object-valued property: put by reference, read back as the same object.
    EXPECT_EQ(call(export_options.get(), u"format_options", DISPATCH_PROPERTYPUTREF, { variant_t(html.get()) }), S_OK);
    variant_t kept;
    EXPECT_EQ(call(export_options.get(), u"format_options", DISPATCH_PROPERTYGET, {}, kept.put()), S_OK);
    ASSERT_EQ(kept.type(), VT_DISPATCH);
    EXPECT_EQ(kept.get().pdispVal, static_cast<IDispatch*>(html.get()));

    // A method whose result is a new object.
    variant_t copy;
    // clone returns a new object, and its server must equal the one set on the original.
    EXPECT_EQ(call(smtp.get(), u"clone", DISPATCH_METHOD, {}, copy.put()), S_OK);
    ASSERT_EQ(copy.type(), VT_DISPATCH);
    variant_t server;
    EXPECT_EQ(call(copy.get().pdispVal, u"server", DISPATCH_PROPERTYGET, {}, server.put()), S_OK);
    EXPECT_EQ(bstr_t::view_of(server.get().bstrVal), u"mail.example");

    // A failing call: the object's error information comes back in EXCEPINFO.
    EXCEPINFO exception {};
    // The HTML object refuses text format. Dispatch turns that into DISP_E_EXCEPTION and puts the
    // object's own HRESULT in scode.
    EXPECT_EQ(call(html.get(), u"format", DISPATCH_PROPERTYPUT, { variant_t(LONG(ffText)) }, nullptr, &exception),
        DISP_E_EXCEPTION);
    EXPECT_EQ(exception.scode, E_FAIL);
    auto record = take_exception_info(exception);
    EXPECT_EQ(record.description, u"error format");
    EXPECT_EQ(record.source, u"HtmlFormatOptions.put_format");
}

} // namespace

namespace {

// What a script does with a profiles file: everything by name but the file operations, which
// IPersistFile serves.
TEST_F(dispatch_test, profiles_by_name_add_item_save_and_read_back)
{
    register_type_library();
    // The profiles file names its schema in the root directory.
    registry_key_t::create(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer")
        .write_string("RootDirectory", source_path("root").string());

    auto profiles = create_instance<IProfiles>(CLSID_Profiles);
    ASSERT_TRUE(profiles);

    variant_t added;
    // Each add returns the new profile as a dispatch object in added.
    ASSERT_EQ(call(profiles.get(), u"add", DISPATCH_METHOD, { variant_t(u"Weekly") }, added.put()), S_OK);
    ASSERT_EQ(added.type(), VT_DISPATCH);
    // profile borrows the pointer held by added, so it is used only before the next add overwrites
    // added.
    IDispatch* profile = added.get().pdispVal;
    EXPECT_EQ(call(profile, u"name", DISPATCH_PROPERTYPUT, { variant_t(u"Weekly visits") }), S_OK);
    EXPECT_EQ(call(profile, u"report", DISPATCH_PROPERTYPUT, { variant_t(u"/srv/reports/weekly.xml") }), S_OK);
    ASSERT_EQ(call(profiles.get(), u"add", DISPATCH_METHOD, { variant_t(u"Daily") }, added.put()), S_OK);

    variant_t count;
    EXPECT_EQ(call(profiles.get(), u"count", DISPATCH_PROPERTYGET, {}, count.put()), S_OK);
    // Both adds count, so the collection holds two profiles.
    EXPECT_EQ(count.get().lVal, 2);

    // The file is written next to the registry store file used by the fixture.
    auto file = registry.path().parent_path() / "profiles.quorvik";
    // File operations go through IPersistFile, not dispatch. TRUE asks the object to remember this
    // file as its current one.
    ASSERT_EQ(profiles.query<IPersistFile>()->Save(to_utf16(file.string()).c_str(), TRUE), S_OK);

    auto loaded = create_instance<IProfiles>(CLSID_Profiles);
    // A second, fresh collection reads the file, so every value checked below comes from the saved
    // text.
    ASSERT_EQ(loaded.query<IPersistFile>()->Load(to_utf16(file.string()).c_str(), STGM_READ), S_OK);
    struct lookup {
        variant_t index;
        const char16_t* name;
    };
    // Lookup by "Weekly visits" finds the profile by its new name, not the one given to add.
    // Position 0 is the first added and 1 the second, so order survives saving.
    const lookup lookups[] = { { variant_t(u"Weekly visits"), u"Weekly visits" },
                               { variant_t(LONG(0)), u"Weekly visits" },
                               { variant_t(LONG(1)), u"Daily" } };
    for (auto const& l : lookups) {
        variant_t found;
        ASSERT_EQ(call(loaded.get(), u"item", DISPATCH_METHOD, { l.index }, found.put()), S_OK) << to_utf8(l.name);
        variant_t name;
        EXPECT_EQ(call(found.get().pdispVal, u"name", DISPATCH_PROPERTYGET, {}, name.put()), S_OK);
        EXPECT_EQ(bstr_t::view_of(name.get().bstrVal), l.name);
    }
    variant_t first, report;
    ASSERT_EQ(call(loaded.get(), u"item", DISPATCH_METHOD, { variant_t(LONG(0)) }, first.put()), S_OK);
    EXPECT_EQ(call(first.get().pdispVal, u"report", DISPATCH_PROPERTYGET, {}, report.put()), S_OK);
    // The report path set by name before saving reads back unchanged after loading.
    EXPECT_EQ(bstr_t::view_of(report.get().bstrVal), u"/srv/reports/weekly.xml");

    EXCEPINFO exception {};
    variant_t missing;
    // An unknown name fails inside the object. Dispatch returns DISP_E_EXCEPTION, and the
    // description and source come from the object's error information.
    EXPECT_EQ(call(loaded.get(), u"item", DISPATCH_METHOD, { variant_t(u"Monthly") }, missing.put(), &exception),
              DISP_E_EXCEPTION);
    auto record = take_exception_info(exception);
    EXPECT_EQ(record.description, u"unknown profile");
    EXPECT_EQ(record.source, u"Profiles.item");
}

} // namespace
