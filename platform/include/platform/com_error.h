// Failures at interfaces: com_error carries a result code with its error record, check() turns
// a failed call back into one, and guarded() turns any failure into a result code plus the
// thread's error information.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "common/export.h"
#include "win32/oleauto.h"

// The error record an object supplies with a failed call.
struct error_record {
    std::u16string description;
    std::u16string source;
    GUID iid {};
    std::u16string help_file;
    DWORD help_context { 0 };
};

class PLATFORM_API com_error : public std::runtime_error {
public:
    // A bare result code, without description.
    explicit com_error(HRESULT code);
    com_error(HRESULT code, std::string_view description_utf8);
    com_error(HRESULT code, error_record record);
    // Defined in the platform library, so its type information exists once in a process.
    ~com_error() override;

    HRESULT code() const noexcept { return code_; }
    const error_record& record() const noexcept { return record_; }
    bool has_description() const noexcept { return has_record; }

private:
    HRESULT code_ { E_FAIL };
    error_record record_;
    bool has_record { false };
};

// Takes the thread's current error information, if any, and clears it.
PLATFORM_API std::optional<error_record> take_error_info();
// Makes `record` the thread's error information (an all-zero iid is left unset).
PLATFORM_API void set_error_info(const error_record& record);

// Throws com_error for a failed result, with the description of the thread's error information.
PLATFORM_API void throw_com_error(HRESULT hr);
inline HRESULT check(HRESULT hr)
{
    if (FAILED(hr))
        throw_com_error(hr);
    return hr;
}

// The exception-to-result guard of every interface operation. `source` names the operation
// ("TimeRange.calculate", "get_name"); `iid` is its interface. A com_error gives its code and
// record, using its own source and iid when set; any other exception gives E_FAIL with its
// message ("bad allocation" for memory). Error information is set for the thread either way.
PLATFORM_API HRESULT report_exception(const char* source, REFIID iid) noexcept;

template <class Body>
HRESULT guarded(const char* source, REFIID iid, Body&& body) noexcept
{
    try {
        body();
        return S_OK;
    } catch (...) {
        return report_exception(source, iid);
    }
}

// Refuses a missing [out] place with E_POINTER and clears the target.
template <class T>
T* require_out(T* out)
{
    if (!out)
        throw com_error(E_POINTER);
    if constexpr (std::is_pointer_v<T>)
        *out = nullptr;
    else if constexpr (std::is_same_v<T, VARIANT>)
        VariantInit(out);
    return out;
}
