// The object runtime: loading component libraries, and its value types: GUID texts, automation
// strings, variant conversions, dates, error information, and the shared Windows error and text
// conversions.
#include <gtest/gtest.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/debug_stream.h"
#include "common/utf.h"
#include "common/win32_error.h"
#include "platform/bstr.h"
#include "platform/com_error.h"
#include "platform/guid.h"
#include "platform/registry_key.h"
#include "platform/variant.h"
#include "testing/temp_registry.h"

namespace {

// One class id, used by every test below; its text forms are checked in the guid test.
constexpr GUID profiles_clsid = make_guid("CD543417-83A2-4DF0-A785-D39DECC31EA6");

// A registered library that cannot be loaded: the result says which failure, the error
// information says why, in the loader's own words.
TEST(runtime, a_library_that_does_not_load_says_why)
{
    temp_registry registry;
    // The test's own files go beside the temporary store's file.
    auto folder = registry.path().parent_path();
    auto not_a_library = folder / "not_a_library.so";
    // The file exists but holds text, so the loader finds it and fails to load it.
    std::ofstream(not_a_library) << "text";
    struct load_case {
        std::string path;
        std::string reason; // part of the loader's text
    };
    // The first path does not exist; the second exists but is no library, and for it the loader's
    // text is expected to name the file.
    const load_case cases[] = {
        { (folder / "missing.so").string(), "No such file" },
        { not_a_library.string(), "not_a_library.so" },
    };
    for (auto const& c : cases) {
        // Each case rewrites the unnamed value under InprocServer32, which holds the path the
        // runtime loads for the class.
        registry_key_t::create(HKEY_CLASSES_ROOT, "CLSID\\" + guid_to_string(profiles_clsid) + "\\InprocServer32")
            .write_string("", c.path);
        IUnknown* object = nullptr;
        // Both failures give the same result; they differ only in the error information.
        EXPECT_EQ(
            CoCreateInstance(profiles_clsid, nullptr, CLSCTX_ALL, IUnknown::iid, reinterpret_cast<void**>(&object)),
            CO_E_DLLNOTFOUND)
            << c.path;
        EXPECT_EQ(object, nullptr);
        // Taking the record clears it, so each case sees only its own.
        auto record = take_error_info();
        ASSERT_TRUE(record) << c.path;
        std::string description = to_utf8(record->description);
        // The description must hold "cannot load " with the path and also the loader's reason.
        EXPECT_NE(description.find("cannot load " + c.path), std::string::npos) << description;
        EXPECT_NE(description.find(c.reason), std::string::npos) << description;
    }
}

// A store that cannot be read says nothing about whether a class is registered: creation fails
// with the store's own failure, naming the store, never as a class that is not registered.
TEST(runtime, a_damaged_store_fails_as_a_store_failure)
{
    // The first creation succeeds, showing the class is registered in this store, so the later
    // failure can come only from the switched store.
    temp_registry registry { "libreportcfg.so" };
    IUnknown* object = nullptr;
    ASSERT_EQ(
        CoCreateInstance(profiles_clsid, nullptr, CLSCTX_ALL, IUnknown::iid, reinterpret_cast<void**>(&object)), S_OK);
    object->Release();

    auto damaged = registry.path().parent_path() / "damaged.db";
    // 8192 bytes of text, which is no SQLite database, so opening the store fails as a damaged
    // store.
    std::ofstream(damaged) << std::string(8192, 'x');
    // The store's file is read anew at each call, so the next lookup goes to the damaged file.
    setenv("BRIMVALE_REGISTRY", damaged.c_str(), 1);
    // The Windows code is wrapped as an HRESULT, not turned into a class-not-registered result.
    EXPECT_EQ(CoCreateInstance(profiles_clsid, nullptr, CLSCTX_ALL, IUnknown::iid, reinterpret_cast<void**>(&object)),
        HRESULT_FROM_WIN32(ERROR_BADDB));
    EXPECT_EQ(object, nullptr);
    auto record = take_error_info();
    ASSERT_TRUE(record);
    // The lookup's own words, then the sentence registry_store_failure gives for ERROR_BADDB.
    EXPECT_EQ(to_utf8(record->description),
        "cannot look up the class {CD543417-83A2-4DF0-A785-D39DECC31EA6}: the registry store " + damaged.string()
            + " is damaged or not a registry store");
    // Points the variable back at the temporary store for the tests that follow.
    setenv("BRIMVALE_REGISTRY", registry.path().c_str(), 1);
}

TEST(guid, formats_and_parses_both_cases)
{
    EXPECT_EQ(guid_to_string(profiles_clsid), "{CD543417-83A2-4DF0-A785-D39DECC31EA6}");
    EXPECT_EQ(guid_to_lower_string(profiles_clsid), "{cd543417-83a2-4df0-a785-d39decc31ea6}");
    // Lower case and a text without braces are both accepted.
    EXPECT_EQ(parse_guid("{cd543417-83a2-4df0-a785-d39decc31ea6}"), profiles_clsid);
    EXPECT_EQ(parse_guid("CD543417-83A2-4DF0-A785-D39DECC31EA6"), profiles_clsid);
    // Rejected: an empty text, a missing closing brace, a wrong separator and a letter that is no
    // hex digit.
    for (const char* bad : { "", "{CD543417-83A2-4DF0-A785-D39DECC31EA6", "{CD543417+83A2-4DF0-A785-D39DECC31EA6}",
             "{CD543417-83A2-4DF0-A785-D39DECC31EAG}" })
        EXPECT_FALSE(parse_guid(bad)) << bad;

    OLECHAR text[39];
    // The text is 38 characters plus the terminator, so a 38-character buffer fails with 0 and a
    // 39-character one returns 39, the terminator counted.
    EXPECT_EQ(StringFromGUID2(profiles_clsid, text, 38), 0) << "one short of the terminator";
    ASSERT_EQ(StringFromGUID2(profiles_clsid, text, 39), 39);
    CLSID back {};
    EXPECT_EQ(CLSIDFromString(text, &back), S_OK);
    EXPECT_EQ(back, profiles_clsid);
}

TEST(bstr, carries_its_byte_length_and_embedded_nuls)
{
    // Three characters with a NUL in the middle; the length passed keeps all three.
    const char16_t text[] = u"a\0b";
    BSTR raw = SysAllocStringLen(text, 3);
    EXPECT_EQ(SysStringLen(raw), 3u);
    // Six bytes: three UTF-16 units of two bytes each.
    EXPECT_EQ(SysStringByteLen(raw), 6u);
    // The four bytes before the string hold its byte length, not its character count.
    EXPECT_EQ(*reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(raw) - 4), 6u);
    // A terminator follows the counted characters.
    EXPECT_EQ(raw[3], u'\0');
    SysFreeString(raw);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(bstr_t().view(), u"") << "an absent string reads as empty";
    EXPECT_EQ(make_bstr("Grüße").view(), u"Grüße");
}

TEST(variant, converts_between_the_types_automation_uses)
{
    struct conversion {
        variant_t from;
        VARTYPE to;
        HRESULT result;
        std::u16string as_text; // the converted value, read back as text
    };
    // Spaces around a number are skipped; 99999999999 does not fit in 32 bits and overflows;
    // doubles round half to even, so 2.5 gives 2 and 3.5 gives 4; true reads as -1; an empty
    // variant gives 0 or an empty text.
    const conversion cases[] = {
        { variant_t(u"42"), VT_I4, S_OK, u"42" },
        { variant_t(u" 7 "), VT_I4, S_OK, u"7" },
        { variant_t(u"x1"), VT_I4, DISP_E_TYPEMISMATCH, u"" },
        { variant_t(u"99999999999"), VT_I4, DISP_E_OVERFLOW, u"" },
        { variant_t(u"2.5"), VT_R8, S_OK, u"2.5" },
        { variant_t(2.5), VT_I4, S_OK, u"2" }, // half to even
        { variant_t(3.5), VT_I4, S_OK, u"4" },
        { variant_t(LONG(-3)), VT_BSTR, S_OK, u"-3" },
        { variant_t(true), VT_I4, S_OK, u"-1" },
        { variant_t(u"True"), VT_BOOL, S_OK, u"-1" },
        { variant_t(u"0"), VT_BOOL, S_OK, u"0" },
        { variant_t(), VT_I4, S_OK, u"0" },
        { variant_t(), VT_BSTR, S_OK, u"" },
    };
    for (auto const& c : cases) {
        variant_t out;
        HRESULT hr = VariantChangeType(out.put(), &c.from.get(), 0, c.to);
        EXPECT_EQ(hr, c.result) << "to " << c.to << " expecting " << to_utf8(c.as_text);
        // A failed conversion leaves nothing to read back, so its expected text is unused.
        if (FAILED(hr))
            continue;
        EXPECT_EQ(out.type(), c.to);
        variant_t text;
        // Each result is turned back into text, so every case is compared the same way.
        ASSERT_EQ(VariantChangeType(text.put(), &out.get(), 0, VT_BSTR), S_OK);
        EXPECT_EQ(bstr_t::view_of(text.get().bstrVal), c.as_text);
    }

    // A reference is followed.
    LONG referenced = 12;
    // A by-reference variant holds a pointer to the LONG; the conversion reads the value through
    // it.
    VARIANT by_reference {};
    by_reference.vt = VT_I4 | VT_BYREF;
    by_reference.plVal = &referenced;
    variant_t out;
    ASSERT_EQ(VariantChangeType(out.put(), &by_reference, 0, VT_BSTR), S_OK);
    EXPECT_EQ(bstr_t::view_of(out.get().bstrVal), u"12");
}

TEST(date, counts_days_from_the_end_of_1899)
{
    struct date_case {
        SYSTEMTIME time;
        DATE date;
    };
    // Fields run year, month, day of week, day, hour, minute, second, millisecond. 1900-01-01
    // 12:00 is two days and a half after the zero day; a negative date keeps a forward time of
    // day, so -1.25 is one day back at 06:00. The last two cases are the first and last days the
    // type covers.
    const date_case cases[] = {
        { { 1899, 12, 0, 30, 0, 0, 0, 0 }, 0.0 },
        { { 1900, 1, 0, 1, 12, 0, 0, 0 }, 2.5 },
        { { 1899, 12, 0, 29, 6, 0, 0, 0 }, -1.25 },
        { { 100, 1, 0, 1, 0, 0, 0, 0 }, DATE_MIN },
        { { 9999, 12, 0, 31, 0, 0, 0, 0 }, DATE_MAX },
    };
    for (auto const& c : cases) {
        DATE date = 0;
        ASSERT_TRUE(SystemTimeToVariantTime(&c.time, &date)) << c.date;
        EXPECT_DOUBLE_EQ(date, c.date);
        SYSTEMTIME back {};
        // The round trip checks only year, day and hour.
        ASSERT_TRUE(VariantTimeToSystemTime(date, &back));
        EXPECT_EQ(back.wYear, c.time.wYear);
        EXPECT_EQ(back.wDay, c.time.wDay);
        EXPECT_EQ(back.wHour, c.time.wHour);
    }
    // 2023 is no leap year, so 29 February is refused.
    SYSTEMTIME bad { 2023, 2, 0, 29, 0, 0, 0, 0 };
    DATE date = 0;
    EXPECT_FALSE(SystemTimeToVariantTime(&bad, &date));
    SYSTEMTIME sunday {};
    ASSERT_TRUE(VariantTimeToSystemTime(45459.0, &sunday)); // 2024-06-16
    // Day of week 0 is Sunday.
    EXPECT_EQ(sunday.wDayOfWeek, 0);
}

TEST(error_info, the_guard_turns_exceptions_into_codes_and_records)
{
    constexpr IID some_iid = make_guid("37D40444-CFD7-46A6-BBF6-3B0E1242716E");
    // guarded runs the function, catches what it throws and returns the code, recording the
    // description with the source and interface given here.
    EXPECT_EQ(guarded("TimeRange.load", some_iid, [] { throw com_error(E_FAIL, "unknown id"); }), E_FAIL);
    auto record = take_error_info();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->description, u"unknown id");
    EXPECT_EQ(record->source, u"TimeRange.load");
    EXPECT_EQ(record->iid, some_iid);
    EXPECT_FALSE(take_error_info()) << "taking the record clears it";

    // Exceptions that carry no code give E_FAIL with their own text.
    EXPECT_EQ(guarded("get_name", some_iid, [] { throw std::bad_alloc(); }), E_FAIL);
    EXPECT_EQ(take_error_info()->description, u"bad allocation");
    EXPECT_EQ(guarded("get_name", some_iid, [] { throw win32_error(2); }), E_FAIL);
    // A Windows error's text holds its number and the system message on two lines.
    EXPECT_EQ(to_utf8(take_error_info()->description), "win32 error 2\nThe system cannot find the file specified.");

    // A record with its own source keeps it.
    error_record inner;
    inner.description = u"from the child";
    inner.source = u"TimeRange.save";
    // A record that names its own source keeps it instead of the guard's name.
    EXPECT_EQ(guarded("Profiles.Save", some_iid, [&] { throw com_error(E_INVALIDARG, inner); }), E_INVALIDARG);
    EXPECT_EQ(take_error_info()->source, u"TimeRange.save");

    // check throws for a failing code, and the guard returns that same code.
    EXPECT_EQ(guarded("x", some_iid, [] { check(E_POINTER); }), E_POINTER);
    try {
        // check takes up the record set just before it, instead of making one of its own.
        set_error_info(inner);
        check(E_FAIL);
        FAIL();
    } catch (const com_error& error) {
        EXPECT_EQ(error.record().description, u"from the child") << "check() keeps the callee's description";
    }
}

TEST(win32_error, text_has_the_number_and_the_message_when_there_is_one)
{
    EXPECT_STREQ(win32_error(5).what(), "win32 error 5\nAccess is denied.");
    EXPECT_STREQ(win32_error(1804).what(), "win32 error 1804\nThe specified datatype is invalid.");
    // A number with no system message gives only the number.
    EXPECT_STREQ(win32_error(424242).what(), "win32 error 424242");
}

TEST(utf, converts_both_ways_and_replaces_invalid_sequences)
{
    // Two-, three- and four-byte sequences; the last becomes a surrogate pair.
    EXPECT_EQ(to_utf16("Grüße €𝄞"), u"Grüße €𝄞");
    EXPECT_EQ(to_utf8(u"Grüße €𝄞"), "Grüße €𝄞");
    // The literal is split so that "b" is not read as more hex digits of the escape.
    EXPECT_EQ(to_utf16("a\xff"
                       "b"),
        u"a\uFFFDb");
    // Each byte of a bad sequence becomes its own replacement character: two bytes, two
    // replacements.
    EXPECT_EQ(to_utf16("\xe2\x82"), u"\uFFFD\uFFFD") << "a truncated sequence";
    EXPECT_EQ(to_utf16("\xc0\xaf"), u"\uFFFD\uFFFD") << "an overlong form";
    // The lone surrogate becomes U+FFFD in UTF-8.
    EXPECT_EQ(to_utf8(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd") << "a lone surrogate";
}

TEST(debug_stream, writes_at_line_ends_and_when_the_buffer_fills)
{
    // The process id in the name keeps concurrent runs apart.
    auto file = std::filesystem::temp_directory_path() / ("brimvale-debug-" + std::to_string(getpid()));
    std::filesystem::remove(file);
    // BRIMVALE_DEBUG names the file debug output goes to.
    setenv("BRIMVALE_DEBUG", file.c_str(), 1);
    auto contents = [&] {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    {
        debug_stream_t stream;
        stream << "partial";
        EXPECT_EQ(contents(), "") << "nothing before the line ends";
        stream << " line\n";
        EXPECT_EQ(contents(), "partial line\n");
        // Of the 170 characters, a full buffer of 160 is written at once and 10 stay until the
        // stream ends.
        stream << std::string(170, 'x');
        EXPECT_EQ(contents().size(), std::string("partial line\n").size() + 160) << "a full buffer is written";
    }
    EXPECT_EQ(contents().size(), std::string("partial line\n").size() + 170) << "the rest at the end";
    unsetenv("BRIMVALE_DEBUG");
    std::filesystem::remove(file);
}

// The benchmark reads stage marks of a run as "stage:NAME SECONDS" on the monotonic clock, to
// compare with when it started the process.
TEST(debug_stream, stage_marks_carry_the_monotonic_clock)
{
    auto file = std::filesystem::temp_directory_path() / ("brimvale-stages-" + std::to_string(getpid()));
    std::filesystem::remove(file);
    // With the variable unset this mark must go nowhere; the check after the loop confirms it.
    unsetenv("BRIMVALE_DEBUG");
    debug_stage("unseen");
    setenv("BRIMVALE_DEBUG", file.c_str(), 1);
    timespec before {}, after {};
    clock_gettime(CLOCK_MONOTONIC, &before);
    debug_stage("merge");
    clock_gettime(CLOCK_MONOTONIC, &after);
    unsetenv("BRIMVALE_DEBUG");
    std::ifstream in(file);
    std::string line;
    ASSERT_TRUE(std::getline(in, line)) << "a mark is written";
    ASSERT_TRUE(line.starts_with("stage:merge ")) << line;
    // Skips the 12 characters of "stage:merge " to read the seconds.
    double at = std::stod(line.substr(12));
    // The mark must fall between two readings of the monotonic clock, with a microsecond of slack
    // for the rounding of printed seconds.
    EXPECT_GE(at, static_cast<double>(before.tv_sec) + before.tv_nsec / 1e9 - 1e-6) << line;
    EXPECT_LE(at, static_cast<double>(after.tv_sec) + after.tv_nsec / 1e9 + 1e-6) << line;
    // Only the mark made while output was on may be in the file.
    EXPECT_FALSE(std::getline(in, line)) << "nothing written while debug output was off: " << line;
    std::filesystem::remove(file);
}

} // namespace
