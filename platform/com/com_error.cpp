// com_error, check() and the exception-to-result guard.
#include "platform/com_error.h"

#include <cstdio>
#include <new>

#include "common/utf.h"

namespace {

// The description in UTF-8, or the code as eight hex digits when it is empty: code 5 gives "error
// 0x00000005".
std::string describe(HRESULT code, const std::u16string& description)
{
    if (!description.empty())
        return to_utf8(description);
    char text[32];
    std::snprintf(text, sizeof text, "error 0x%08x", static_cast<unsigned>(code));
    return text;
}

error_record described(std::string_view description_utf8)
{
    error_record record;
    record.description = to_utf16(description_utf8);
    return record;
}

} // namespace

com_error::com_error(HRESULT code) : std::runtime_error(describe(code, {})), code_(code) { }

// The description goes through the record constructor, so this error also carries a record.
com_error::com_error(HRESULT code, std::string_view description_utf8) : com_error(code, described(description_utf8))
{
}

com_error::com_error(HRESULT code, error_record record)
    : std::runtime_error(describe(code, record.description))
    , code_(code)
    , record_(std::move(record))
    , has_record(true)
{
}

com_error::~com_error() = default;

void throw_com_error(HRESULT hr)
{
    // Error info that take_error_info() supplies travels with the exception; otherwise only the
    // code does.
    if (auto record = take_error_info())
        throw com_error(hr, std::move(*record));
    throw com_error(hr);
}

// Must run inside a catch handler: the bare `throw` rethrows the exception being handled. A
// com_error keeps its code and record, and every other exception gives E_FAIL with a description.
// The source and iid fill only what the record lacks, and any failure while building or storing
// the record returns E_OUTOFMEMORY.
HRESULT report_exception(const char* source, REFIID iid) noexcept
{
    try {
        error_record record;
        HRESULT code = E_FAIL;
        try {
            throw;
        } catch (const com_error& error) {
            code = error.code();
            record = error.record();
        } catch (const std::bad_alloc&) {
            record.description = u"bad allocation";
        } catch (const std::exception& error) {
            record.description = to_utf16(error.what());
        } catch (...) {
            record.description = u"unknown exception";
        }
        if (record.source.empty() && source)
            record.source = to_utf16(source);
        if (record.iid == GUID_NULL)
            record.iid = iid;
        set_error_info(record);
        return code;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
