// Type libraries: reading descriptions, registration, names to identifiers, and Invoke calling a
// real C++ interface through its vtable.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/bstr.h"
#include "platform/com_error.h"
#include "platform/com_ptr.h"
#include "platform/guid.h"
#include "win32/registry.h"
#include "win32/typeinfo.h"
#include "platform/variant.h"
#include "testing/temp_registry.h"

namespace {

constexpr GUID libid_test = make_guid("5B0C4C11-7A52-4A2E-9C3B-0E2D6F1A7C01");
constexpr CLSID clsid_calc = make_guid("5B0C4C11-7A52-4A2E-9C3B-0E2D6F1A7C03");

// Declares a dual interface whose six methods follow IUnknown's three and IDispatch's four vtable
// entries. That places get_total at slot 7 and fail at slot 12, which is where calc_description
// puts them. The description's slot numbers must keep matching this declaration order.
struct ICalc : IDispatch {
    static constexpr IID iid = make_guid("5B0C4C11-7A52-4A2E-9C3B-0E2D6F1A7C02");
    virtual HRESULT get_total(LONG* total) noexcept = 0;
    virtual HRESULT put_total(LONG total) noexcept = 0;
    virtual HRESULT combine(
        BSTR text, VARIANT index, double factor, VARIANT_BOOL flag, DATE when, BSTR* result) noexcept = 0;
    virtual HRESULT get_self(ICalc** self) noexcept = 0;
    virtual HRESULT put_peer(ICalc* peer) noexcept = 0;
    virtual HRESULT fail() noexcept = 0;

protected:
    // The protected destructor stops anyone from deleting an object through an ICalc pointer.
    // Lifetime belongs to whoever owns the concrete object, here the test's stack.
    ~ICalc() = default;
};

// The description that the fixture writes to disk for every test. It declares three types (ICalc,
// DEvents and the coclass Calc), which is the count that describes_its_types expects. Members are
// listed in vtable order, and the put and get of total share dispid 1.
constexpr const char* calc_description = R"(# a small library for the tests
library TestLib {5B0C4C11-7A52-4A2E-9C3B-0E2D6F1A7C01} 1.2

interface ICalc {5B0C4C11-7A52-4A2E-9C3B-0E2D6F1A7C02}
    get     total    dispid=1  slot=7   (retval long total)
    put     total    dispid=1  slot=8   (in long total)
    method  combine  dispid=2  slot=9   (in bstr text, in variant index, in double factor, in bool flag, in date when, retval bstr result)
    get     self     dispid=3  slot=10  (retval ICalc self)
    putref  peer     dispid=4  slot=11  (in ICalc peer)
    method  fail     dispid=5  slot=12  ()
end
dispinterface DEvents {5B0C4C11-7A52-4A2E-9C3B-0E2D6F1A7C04}
    method  ping     dispid=1  (in bstr text)
end
coclass Calc {5B0C4C11-7A52-4A2E-9C3B-0E2D6F1A7C03} ICalc DEvents
)";

// Turns any variant into text for the result string that combine builds. Conversion failure yields
// "<no text>" instead of an error, so combine always produces a result.
std::u16string text_of(const VARIANT& value)
{
    variant_t text;
    // VARIANT_ALPHABOOL makes booleans convert to words rather than to numeric text.
    if (FAILED(VariantChangeType(text.put(), &value, VARIANT_ALPHABOOL, VT_BSTR)))
        return u"<no text>";
    return std::u16string(bstr_t::view_of(text.get().bstrVal));
}

// Records what reaches its slots; lives on the test's stack.
class calc_t final : public ICalc {
public:
    // Every recognised interface returns the same ICalc-cast pointer and counts one reference. The
    // tests can therefore compare pointers and reference counts directly.
    HRESULT QueryInterface(REFIID iid, void** out) noexcept override
    {
        *out = nullptr;
        if (iid == IUnknown::iid || iid == IDispatch::iid || iid == ICalc::iid) {
            *out = static_cast<ICalc*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() noexcept override { return ++references; }
    // Release only counts down and never deletes, because the object lives on the stack. The
    // references field lets tests check that Invoke gave back every reference it took.
    ULONG Release() noexcept override { return --references; }
    HRESULT GetTypeInfoCount(UINT*) noexcept override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) noexcept override
    {
        return E_NOTIMPL;
    }

    HRESULT get_total(LONG* out) noexcept override
    {
        *out = total;
        return S_OK;
    }
    HRESULT put_total(LONG value) noexcept override
    {
        total = value;
        return S_OK;
    }
    HRESULT combine(
        BSTR text, VARIANT index, double factor, VARIANT_BOOL flag, DATE when, BSTR* result) noexcept override
    {
        // Builds text|index/kind|factor|flag|when. The kind shows whether index arrived as text or
        // as a number, so the tests can see what a variant parameter received. When is passed to
        // variant_t as a plain double, which is why the expected strings show it as a number such
        // as 2.25.
        std::u16string out = std::u16string(bstr_t::view_of(text)) + u"|" + text_of(index) + u"/"
            + std::u16string(index.vt == VT_BSTR ? u"text" : u"number") + u"|" + text_of(variant_t(factor).get()) + u"|"
            + (flag ? u"yes" : u"no") + u"|" + text_of(variant_t(when).get());
        *result = make_bstr(out).release();
        return S_OK;
    }
    HRESULT get_self(ICalc** self) noexcept override
    {
        // A retval interface is returned with a reference added, as COM out-parameters require.
        AddRef();
        *self = this;
        return S_OK;
    }
    HRESULT put_peer(ICalc* value) noexcept override
    {
        // Stores the pointer without AddRef. The reference-count check in
        // objects_travel_as_dispatch_interfaces relies on this, since any reference Invoke adds
        // must come back by itself.
        peer = value;
        return S_OK;
    }
    HRESULT fail() noexcept override
    {
        // Records error information before failing, so Invoke can either move it into an EXCEPINFO
        // or leave it for take_error_info, depending on what the caller supplied.
        set_error_info({ u"the calculation failed", u"Calc.fail", ICalc::iid, u"calc.hlp", 7 });
        return E_FAIL;
    }

    LONG total { 0 };
    ICalc* peer { nullptr };
    // Starts at 1 to stand for the owner's reference. A count back at 1 after a call means nothing
    // leaked.
    ULONG references { 1 };
};

// An object that is not an ICalc.
class stranger_t final : public IUnknown {
public:
    // Answers only for IUnknown, so any attempt to obtain ICalc or IDispatch from it fails with
    // E_NOINTERFACE.
    HRESULT QueryInterface(REFIID iid, void** out) noexcept override
    {
        *out = iid == IUnknown::iid ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // Fixed counts are enough because the object sits on the stack and is never freed through
    // Release.
    ULONG AddRef() noexcept override { return 2; }
    ULONG Release() noexcept override { return 1; }
};

class typelib_test : public ::testing::Test {
protected:
    typelib_test()
    {
        // The description file is placed beside the temporary registry's path. Each test therefore
        // gets its own file, and the file is rewritten in full before anything loads it.
        file = registry.path().parent_path() / "TestLib.tlb.txt";
        write(calc_description);
        // Must run after write, because calc_info loads the file just written. If loading fails,
        // info stays null and the EXPECT inside load reports it.
        info = calc_info();
    }

    void write(const std::string& text)
    {
        std::ofstream stream(file, std::ios::trunc);
        stream << text;
    }

    com_ptr<ITypeLib> load()
    {
        com_ptr<ITypeLib> library;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void. On failure the caller receives a null pointer.
        EXPECT_EQ(LoadTypeLib(to_utf16(file.string()).c_str(), library.put()), S_OK);
        return library;
    }

    com_ptr<ITypeInfo> calc_info()
    {
        com_ptr<ITypeInfo> info;
        auto library = load();
        if (library) {
            EXPECT_EQ(library->GetTypeInfoOfGuid(ICalc::iid, info.put()), S_OK);
        }
        return info;
    }

    // Calls ICalc through the type information, with calc as the target object. Passing a non-null
    // named pointer marks exactly one named argument; property puts use it with
    // DISPID_PROPERTYPUT.
    HRESULT invoke(DISPID id, WORD flags, std::vector<variant_t> arguments, VARIANT* result = nullptr,
        EXCEPINFO* exception = nullptr, UINT* arg_error = nullptr, DISPID* named = nullptr)
    {
        // Automation passes arguments last first.
        std::vector<VARIANT> raw;
        // Raw holds bitwise copies whose strings and interfaces still belong to arguments. Because
        // arguments is a by-value parameter, it stays alive until Invoke returns.
        for (auto it = arguments.rbegin(); it != arguments.rend(); ++it)
            raw.push_back(it->get());
        DISPPARAMS params { raw.data(), named, static_cast<UINT>(raw.size()), named ? 1u : 0u };
        return info->Invoke(static_cast<ICalc*>(&calc), id, flags, &params, result, exception, arg_error);
    }

    temp_registry registry;
    std::filesystem::path file;
    calc_t calc;
    com_ptr<ITypeInfo> info;
};

TEST_F(typelib_test, names_map_to_identifiers_ignoring_case)
{
    struct name_case {
        const char16_t* name;
        DISPID id;
    };
    // Each name must map to its dispid whatever its case. 99 is preset so a lookup that leaves id
    // unwritten is caught.
    const name_case cases[] = { { u"total", 1 }, { u"TOTAL", 1 }, { u"Combine", 2 }, { u"peer", 4 } };
    for (const auto& c : cases) {
        LPOLESTR names[] = { const_cast<LPOLESTR>(c.name) };
        DISPID id = 99;
        EXPECT_EQ(info->GetIDsOfNames(names, 1, &id), S_OK) << to_utf8(c.name);
        EXPECT_EQ(id, c.id) << to_utf8(c.name);
    }

    LPOLESTR unknown[] = { const_cast<LPOLESTR>(u"totals") };
    DISPID id = 99;
    // A name that only extends a real one ("totals") is not matched, and the slot is set to
    // DISPID_UNKNOWN.
    EXPECT_EQ(info->GetIDsOfNames(unknown, 1, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);

    LPOLESTR with_parameters[]
        = { const_cast<LPOLESTR>(u"combine"), const_cast<LPOLESTR>(u"FACTOR"), const_cast<LPOLESTR>(u"nothing") };
    DISPID ids[3] {};
    // Names after the first are parameters of combine and map to their zero-based positions. One
    // unknown parameter makes the whole call report DISP_E_UNKNOWNNAME, but the known entries are
    // still filled in.
    EXPECT_EQ(info->GetIDsOfNames(with_parameters, 3, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(ids[1], 2); // third argument
    EXPECT_EQ(ids[2], DISPID_UNKNOWN);
}

TEST_F(typelib_test, property_put_and_get_reach_their_slots)
{
    DISPID put_id = DISPID_PROPERTYPUT;
    // The value arrives as text with a leading space and is converted to the long parameter, so "
    // 42" stores 42.
    EXPECT_EQ(invoke(1, DISPATCH_PROPERTYPUT, { variant_t(u" 42") }, nullptr, nullptr, nullptr, &put_id), S_OK);
    EXPECT_EQ(calc.total, 42);

    variant_t result;
    // A get may be flagged as method-or-get, as script callers often do. The retval comes back as
    // VT_I4.
    EXPECT_EQ(invoke(1, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, result.put()), S_OK);
    EXPECT_EQ(result.type(), VT_I4);
    EXPECT_EQ(result.get().lVal, 42);
}

TEST_F(typelib_test, arguments_arrive_converted_and_in_order)
{
    variant_t result;
    // Arguments in call order: text, index, factor, flag, when. "1.5" becomes the double 1.5,
    // LONG(1) becomes a true VARIANT_BOOL and therefore "yes", and the long 3 reaches the variant
    // index unchanged, so it reports "number".
    ASSERT_EQ(invoke(2, DISPATCH_METHOD,
                  { variant_t(u"first"), variant_t(LONG(3)), variant_t(u"1.5"), variant_t(LONG(1)), variant_t(2.25) },
                  result.put()),
        S_OK);
    ASSERT_EQ(result.type(), VT_BSTR);
    EXPECT_EQ(bstr_t::view_of(result.get().bstrVal), u"first|3/number|1.5|yes|2.25");

    // A variant parameter receives the variant as it came: text stays text.
    ASSERT_EQ(
        invoke(2, DISPATCH_METHOD,
            { variant_t(LONG(7)), variant_t(u"3"), variant_t(-2.0), variant_t(false), variant_t(0.5) }, result.put()),
        S_OK);
    // Here -2.0 prints as -2 and false as "no". The text "3" stays a BSTR in the variant
    // parameter.
    EXPECT_EQ(bstr_t::view_of(result.get().bstrVal), u"7|3/text|-2|no|0.5");
}

TEST_F(typelib_test, objects_travel_as_dispatch_interfaces)
{
    variant_t self;
    ASSERT_EQ(invoke(3, DISPATCH_PROPERTYGET, {}, self.put()), S_OK);
    ASSERT_EQ(self.type(), VT_DISPATCH);
    // An interface-typed retval travels as VT_DISPATCH, and the pointer is the object's own.
    EXPECT_EQ(self.get().pdispVal, static_cast<IDispatch*>(static_cast<ICalc*>(&calc)));

    calc_t other;
    // A putref with an IDispatch argument is converted to ICalc before put_peer sees it.
    EXPECT_EQ(invoke(4, DISPATCH_PROPERTYPUTREF, { variant_t(static_cast<IDispatch*>(&other)) }), S_OK);
    EXPECT_EQ(calc.peer, static_cast<ICalc*>(&other));
    EXPECT_EQ(other.references, 1u) << "the argument's reference was not given back";
    // An empty variant reaches the interface parameter as a null pointer, and a plain put is
    // accepted for the putref member here.
    EXPECT_EQ(invoke(4, DISPATCH_PROPERTYPUT, { variant_t() }), S_OK);
    EXPECT_EQ(calc.peer, nullptr);

    // The only argument is an IUnknown that refuses ICalc. Invoke must report a type mismatch and
    // name rgvarg[0] as the culprit.
    stranger_t stranger;
    VARIANT unknown;
    VariantInit(&unknown);
    unknown.vt = VT_UNKNOWN;
    unknown.punkVal = &stranger;
    UINT arg_error = 99;
    DISPPARAMS params { &unknown, nullptr, 1, 0 };
    EXPECT_EQ(
        info->Invoke(static_cast<ICalc*>(&calc), 4, DISPATCH_PROPERTYPUTREF, &params, nullptr, nullptr, &arg_error),
        DISP_E_TYPEMISMATCH);
    EXPECT_EQ(arg_error, 0u);
}

TEST_F(typelib_test, refused_calls_leave_the_object_alone)
{
    DISPID named = 0;
    struct refusal {
        const char* what;
        DISPID id;
        WORD flags;
        std::vector<variant_t> arguments;
        DISPID* named;
        HRESULT expected;
    };
    // Each refusal names a reason: an unknown dispid, a put of a method, a method call of a
    // property, wrong argument counts, a named argument other than DISPID_PROPERTYPUT (here dispid
    // 0), text that is not a number, and 1e12, which exceeds the long range.
    const refusal cases[] = {
        { "unknown dispid", 77, DISPATCH_METHOD, {}, nullptr, DISP_E_MEMBERNOTFOUND },
        { "put of a method", 5, DISPATCH_PROPERTYPUT, { variant_t(LONG(1)) }, nullptr, DISP_E_MEMBERNOTFOUND },
        { "method call of a property", 1, DISPATCH_METHOD, {}, nullptr, DISP_E_MEMBERNOTFOUND },
        { "too many arguments", 1, DISPATCH_PROPERTYPUT, { variant_t(LONG(1)), variant_t(LONG(2)) }, nullptr,
            DISP_E_BADPARAMCOUNT },
        { "too few arguments", 2, DISPATCH_METHOD, { variant_t(u"a") }, nullptr, DISP_E_BADPARAMCOUNT },
        { "named argument", 1, DISPATCH_PROPERTYPUT, { variant_t(LONG(1)) }, &named, DISP_E_NONAMEDARGS },
        { "text for a number", 1, DISPATCH_PROPERTYPUT, { variant_t(u"many") }, nullptr, DISP_E_TYPEMISMATCH },
        { "number too large", 1, DISPATCH_PROPERTYPUT, { variant_t(1e12) }, nullptr, DISP_E_OVERFLOW },
    };
    // A marker value that every refused call must leave untouched, proving that Invoke refuses
    // before reaching the slot.
    calc.total = 5;
    for (const auto& c : cases) {
        EXPECT_EQ(invoke(c.id, c.flags, c.arguments, nullptr, nullptr, nullptr, c.named), c.expected) << c.what;
        EXPECT_EQ(calc.total, 5) << c.what;
    }

    UINT arg_error = 99;
    EXPECT_EQ(invoke(2, DISPATCH_METHOD,
                  { variant_t(u"a"), variant_t(LONG(1)), variant_t(u"x"), variant_t(true), variant_t(1.0) }, nullptr,
                  nullptr, &arg_error),
        DISP_E_TYPEMISMATCH);
    // With five arguments the reversed index of the third is 5-1-2 = 2, so both orderings give the
    // same value here.
    EXPECT_EQ(arg_error, 2u) << "the factor is the third argument, rgvarg[2]";
}

TEST_F(typelib_test, a_failed_call_fills_the_exception_from_the_error_information)
{
    EXCEPINFO exception {};
    // When an EXCEPINFO is supplied, the method's HRESULT is moved into scode and Invoke itself
    // returns DISP_E_EXCEPTION.
    EXPECT_EQ(invoke(5, DISPATCH_METHOD, {}, nullptr, &exception), DISP_E_EXCEPTION);
    EXPECT_EQ(exception.scode, E_FAIL);
    EXPECT_EQ(bstr_t::view_of(exception.bstrDescription), u"the calculation failed");
    EXPECT_EQ(bstr_t::view_of(exception.bstrSource), u"Calc.fail");
    EXPECT_EQ(bstr_t::view_of(exception.bstrHelpFile), u"calc.hlp");
    EXPECT_EQ(exception.dwHelpContext, 7u);
    // The strings in the EXCEPINFO belong to the caller and must be freed here.
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrHelpFile);
    EXPECT_FALSE(take_error_info().has_value()) << "the record moved into the exception";

    // Without a place for the exception the caller gets the code and keeps the record.
    EXPECT_EQ(invoke(5, DISPATCH_METHOD, {}), E_FAIL);
    auto record = take_error_info();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->description, u"the calculation failed");
}

TEST_F(typelib_test, describes_its_types)
{
    auto library = load();
    ASSERT_TRUE(library);
    // The three types are ICalc, DEvents and Calc, in the description's order.
    EXPECT_EQ(library->GetTypeInfoCount(), 3u);

    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->typekind, TKIND_INTERFACE);
    EXPECT_EQ(attributes->cFuncs, 6);
    EXPECT_EQ(attributes->wMajorVerNum, 1);
    EXPECT_EQ(attributes->wMinorVerNum, 2);
    info->ReleaseTypeAttr(attributes);

    FUNCDESC* function = nullptr;
    // Index 2 counts functions in declaration order (get total, put total, combine), so this is
    // combine. Its six parameters include the retval.
    ASSERT_EQ(info->GetFuncDesc(2, &function), S_OK);
    EXPECT_EQ(function->memid, 2);
    EXPECT_EQ(function->invkind, INVOKE_FUNC);
    // The vtable offset is the slot number times the pointer size. Slot 9 on a 64-bit build gives
    // 72.
    EXPECT_EQ(function->oVft, static_cast<SHORT>(9 * sizeof(void*)));
    EXPECT_EQ(function->cParams, 6);
    info->ReleaseFuncDesc(function);

    BSTR names[3] {};
    UINT count = 0;
    // Names come back as the member name followed by its parameters. With room for 3, that is
    // combine, text and index.
    ASSERT_EQ(info->GetNames(2, names, 3, &count), S_OK);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(bstr_t::view_of(names[0]), u"combine");
    EXPECT_EQ(bstr_t::view_of(names[2]), u"index");
    for (auto* name : names)
        SysFreeString(name);

    com_ptr<ITypeInfo> coclass;
    ASSERT_EQ(library->GetTypeInfoOfGuid(clsid_calc, coclass.put()), S_OK);
    ASSERT_EQ(coclass->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->typekind, TKIND_COCLASS);
    // The coclass lists ICalc and DEvents. The first one listed is flagged as the default
    // interface.
    EXPECT_EQ(attributes->cImplTypes, 2);
    coclass->ReleaseTypeAttr(attributes);
    HREFTYPE href = 0;
    INT flags = 0;
    ASSERT_EQ(coclass->GetRefTypeOfImplType(0, &href), S_OK);
    EXPECT_EQ(coclass->GetImplTypeFlags(0, &flags), S_OK);
    EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT);
    com_ptr<ITypeInfo> main;
    ASSERT_EQ(coclass->GetRefTypeInfo(href, main.put()), S_OK);
    BSTR name = nullptr;
    ASSERT_EQ(main->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(bstr_t::view_of(name), u"ICalc");
    SysFreeString(name);

    com_ptr<ITypeInfo> missing;
    EXPECT_EQ(library->GetTypeInfoOfGuid(make_guid("5B0C4C11-7A52-4A2E-9C3B-0E2D6F1A7CFF"), missing.put()),
        TYPE_E_ELEMENTNOTFOUND);
}

TEST_F(typelib_test, registration_is_found_by_version_and_locale_and_removed)
{
    auto library = load();
    ASSERT_TRUE(library);
    // Registration refuses a relative path with E_INVALIDARG, so only an absolute file path can be
    // recorded.
    EXPECT_EQ(RegisterTypeLib(library.get(), u"relative/TestLib.tlb.txt", nullptr), E_INVALIDARG);
    ASSERT_EQ(RegisterTypeLib(library.get(), to_utf16(file.string()).c_str(), nullptr), S_OK);

    struct lookup {
        WORD major, minor;
        LCID locale;
        HRESULT expected;
    };
    // The library registers as 1.2 in the neutral locale. A request for a lower or equal minor
    // version within major 1 is served, while 1.3 and any other major version are not.
    const lookup lookups[] = { { 1, 2, 0, S_OK }, { 1, 0, 0, S_OK }, // a newer minor version serves
        { 1, 2, 1033, S_OK }, // the neutral locale serves
        { 1, 3, 0, TYPE_E_LIBNOTREGISTERED }, { 2, 0, 0, TYPE_E_LIBNOTREGISTERED } };
    for (const auto& l : lookups) {
        com_ptr<ITypeLib> found;
        EXPECT_EQ(LoadRegTypeLib(libid_test, l.major, l.minor, l.locale, found.put()), l.expected)
            << l.major << "." << l.minor << " locale " << l.locale;
        EXPECT_EQ(bool(found), l.expected == S_OK);
    }

    char text[256];
    DWORD size = sizeof text;
    // Registration also writes, for each interface, a TypeLib value that points back at the
    // library's identifier.
    ASSERT_EQ(RegGetValueA(HKEY_CLASSES_ROOT, "Interface\\{5B0C4C11-7A52-4A2E-9C3B-0E2D6F1A7C02}\\TypeLib", nullptr,
                  RRF_RT_REG_SZ, nullptr, text, &size),
        ERROR_SUCCESS);
    EXPECT_STREQ(text, "{5B0C4C11-7A52-4A2E-9C3B-0E2D6F1A7C01}");

    // Unregistering removes both the Interface and the TypeLib keys. A second attempt then reports
    // the library as not registered.
    EXPECT_EQ(UnRegisterTypeLib(libid_test, 1, 2, 0, SYS_WIN64), S_OK);
    com_ptr<ITypeLib> gone;
    EXPECT_EQ(LoadRegTypeLib(libid_test, 1, 2, 0, gone.put()), TYPE_E_LIBNOTREGISTERED);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Interface\\{5B0C4C11-7A52-4A2E-9C3B-0E2D6F1A7C02}", 0, KEY_READ, &key),
        ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "TypeLib\\{5B0C4C11-7A52-4A2E-9C3B-0E2D6F1A7C01}", 0, KEY_READ, &key),
        ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(UnRegisterTypeLib(libid_test, 1, 2, 0, SYS_WIN64), TYPE_E_LIBNOTREGISTERED);
}

TEST_F(typelib_test, a_registered_file_that_went_missing_cannot_load)
{
    auto library = load();
    ASSERT_EQ(RegisterTypeLib(library.get(), to_utf16(file.string()).c_str(), nullptr), S_OK);
    // Registration stays behind after the file is deleted, but loading through it must fail. The
    // error text names the missing file.
    std::filesystem::remove(file);
    com_ptr<ITypeLib> found;
    EXPECT_EQ(LoadRegTypeLib(libid_test, 1, 2, 0, found.put()), TYPE_E_CANTLOADLIBRARY);
    auto record = take_error_info();
    ASSERT_TRUE(record.has_value());
    EXPECT_NE(to_utf8(record->description).find("TestLib.tlb.txt"), std::string::npos);
}

TEST_F(typelib_test, malformed_descriptions_name_their_line)
{
    const std::string head = "library TestLib {5B0C4C11-7A52-4A2E-9C3B-0E2D6F1A7C01} 1.0\n";
    const std::string open = head + "interface ICalc {5B0C4C11-7A52-4A2E-9C3B-0E2D6F1A7C02}\n";
    struct malformed {
        std::string text;
        const char* expected; // part of the message
    };
    // Each case rewrites the description file with one defect. The expected message fragment
    // includes the line number where the format reports it. Slots below 7 belong to IUnknown and
    // IDispatch, which is why "slot 3 lies among" is refused.
    const malformed cases[] = {
        { "interface ICalc {5B0C4C11-7A52-4A2E-9C3B-0E2D6F1A7C02}\n", "line 1: the \"library\" line must come first" },
        { head + "library Again {5B0C4C11-7A52-4A2E-9C3B-0E2D6F1A7C09} 1.0\n", "line 2: a second" },
        { "library TestLib 5B0C4C11 1.0\n", "line 1: \"5B0C4C11\" is not a braced identifier" },
        { "library TestLib {5B0C4C11-7A52-4A2E-9C3B-0E2D6F1A7C01} one\n", "is not a version" },
        { open + "    get total dispid=1 slot=7 (retval long total)\n", "line 2: interface ICalc has no \"end\"" },
        { open + "    get total dispid=1 slot=3 (retval long total)\nend\n", "line 3: slot 3 lies among" },
        { open + "    get total dispid=1 slot=7 (retval lng total)\nend\n", "line 3: unknown type \"lng\"" },
        { open + "    get total dispid=1 slot=7 (in long total)\nend\n", "a property get needs a retval" },
        { open + "    put total dispid=1 slot=7 (retval long total)\nend\n", "a property put takes its value" },
        { open + "    method a dispid=1 slot=7 (retval long x, in long y)\nend\n",
            "retval parameter must be the last" },
        { open + "    method a dispid=1 slot=7 ()\n    method b dispid=2 slot=7 ()\nend\n",
            "line 4: slot 7 is also a" },
        { open + "    method a dispid=1 slot=7 ()\n    method b dispid=1 slot=8 ()\nend\n", "dispid 1 is also a" },
        { open + "    method a dispid=1 slot=7 ()\n    get a dispid=1 slot=8 (retval long a)\nend\n",
            "both a method and a property" },
        { open + "    call a dispid=1 slot=7 ()\nend\n", "unknown operation kind \"call\"" },
        { open + "    method a id=1 slot=7 ()\nend\n", "expected dispid=<number>" },
        // A line that ends early (here cut by a comment) is refused, not read beyond its end.
        { open + "    put name dispid=1 # slot=8 (in bstr name)\nend\n", "line 3: expected slot=<number>" },
        { open + "    method a dispid=1 slot=7 (out long a)\nend\n", "unknown direction \"out\"" },
        { open + "end\ninterface ICalc {5B0C4C11-7A52-4A2E-9C3B-0E2D6F1A7C05}\nend\n",
            "line 4: \"ICalc\" is declared twice" },
        { open + "end\ninterface IOther {5B0C4C11-7A52-4A2E-9C3B-0E2D6F1A7C02}\nend\n", "is used twice" },
        { open
                + "    method a dispid=1 slot=7 ()\nend\n"
                  "interface IMore {5B0C4C11-7A52-4A2E-9C3B-0E2D6F1A7C06} extends ICalc\n"
                  "    method m dispid=9 slot=7 ()\nend\n",
            "line 6: slot 7 belongs to the base interface" },
        { open + "end\ncoclass Calc {5B0C4C11-7A52-4A2E-9C3B-0E2D6F1A7C03} INothing\n",
            "unknown interface \"INothing\"" },
        { head + "end\n", "\"end\" outside an interface" },
    };
    for (const auto& c : cases) {
        write(c.text);
        com_ptr<ITypeLib> library;
        // A malformed description fails with TYPE_E_INVDATAREAD and leaves error information whose
        // description carries the message.
        EXPECT_EQ(LoadTypeLib(to_utf16(file.string()).c_str(), library.put()), TYPE_E_INVDATAREAD) << c.text;
        auto record = take_error_info();
        ASSERT_TRUE(record.has_value()) << c.text;
        EXPECT_NE(to_utf8(record->description).find(c.expected), std::string::npos)
            << to_utf8(record->description) << "\nexpected: " << c.expected;
    }

    com_ptr<ITypeLib> library;
    // A file that does not exist gives TYPE_E_CANTLOADLIBRARY rather than a parse error.
    EXPECT_EQ(LoadTypeLib(u"/nonexistent/TestLib.tlb.txt", library.put()), TYPE_E_CANTLOADLIBRARY);
}

} // namespace
