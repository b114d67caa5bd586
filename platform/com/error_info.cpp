// Error information: the error record object and the calling thread's current record.
#include <atomic>
#include <new>
#include <string>

#include "platform/bstr.h"
#include "platform/com_error.h"
#include "platform/com_ptr.h"
#include "platform/counted_object.h"

namespace {

// One object serves both to build a record, through the Set methods, and to read it back, through
// the Get methods. Both sides work on the single record field.
class error_info_t final : public counted_object<IErrorInfo, ICreateErrorInfo> {
public:

    HRESULT GetGUID(GUID* guid) noexcept override { return give(guid, record.iid); }
    // Each call allocates a new BSTR for the caller to free. The allocation is sized from the
    // string, so embedded nulls are kept.
    HRESULT GetSource(BSTR* source) noexcept override { return give_text(source, record.source); }
    HRESULT GetDescription(BSTR* description) noexcept override { return give_text(description, record.description); }
    HRESULT GetHelpFile(BSTR* help_file) noexcept override { return give_text(help_file, record.help_file); }
    HRESULT GetHelpContext(DWORD* context) noexcept override { return give(context, record.help_context); }

    HRESULT SetGUID(REFGUID guid) noexcept override
    {
        record.iid = guid;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR source) noexcept override { return take_text(record.source, source); }
    HRESULT SetDescription(LPOLESTR description) noexcept override { return take_text(record.description, description); }
    HRESULT SetHelpFile(LPOLESTR help_file) noexcept override { return take_text(record.help_file, help_file); }
    HRESULT SetHelpContext(DWORD context) noexcept override
    {
        record.help_context = context;
        return S_OK;
    }

private:
    // Copies the value out, returning E_POINTER for a null destination.
    template <class T>
    static HRESULT give(T* out, const T& value) noexcept
    {
        if (!out)
            return E_POINTER;
        *out = value;
        return S_OK;
    }
    static HRESULT give_text(BSTR* out, const std::u16string& value) noexcept
    {
        if (!out)
            return E_POINTER;
        *out = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
        // A null result from SysAllocStringLen is the only failure and is reported as
        // E_OUTOFMEMORY.
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    // A null text is stored as empty. The assignment may throw bad_alloc, which is turned into
    // E_OUTOFMEMORY because the interface methods are noexcept.
    static HRESULT take_text(std::u16string& field, LPOLESTR value) noexcept
    {
        try {
            field = value ? value : u"";
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

    error_record record;
};

// At most one pending record per thread. GetErrorInfo hands it out and leaves the slot empty.
thread_local com_ptr<IErrorInfo> current_error;

// A text field whose getter fails keeps its default. The GUID and help context are written
// straight into the record whatever those calls return.
error_record read_record(IErrorInfo* info)
{
    error_record record;
    bstr_t text;
    if (SUCCEEDED(info->GetDescription(text.put())))
        record.description = text.str();
    if (SUCCEEDED(info->GetSource(text.put())))
        record.source = text.str();
    if (SUCCEEDED(info->GetHelpFile(text.put())))
        record.help_file = text.str();
    info->GetGUID(&record.iid);
    info->GetHelpContext(&record.help_context);
    return record;
}

} // namespace

extern "C" HRESULT CreateErrorInfo(ICreateErrorInfo** info)
{
    if (!info)
        return E_INVALIDARG;
    auto* object = new (std::nothrow) error_info_t();
    if (!object)
        return E_OUTOFMEMORY;
    // The caller receives the object holding the reference taken here.
    object->AddRef();
    *info = object;
    return S_OK;
}

extern "C" HRESULT SetErrorInfo(ULONG, IErrorInfo* info)
{
    // Replaces the thread's pending record; passing null clears it.
    current_error = com_ptr<IErrorInfo>(info);
    return S_OK;
}

extern "C" HRESULT GetErrorInfo(ULONG, IErrorInfo** info)
{
    if (!info)
        return E_INVALIDARG;
    *info = current_error.detach();
    return *info ? S_OK : S_FALSE;
}

// Consumes the thread's record. Any result other than S_OK, including S_FALSE for no record, gives
// nullopt.
std::optional<error_record> take_error_info()
{
    com_ptr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK)
        return std::nullopt;
    return read_record(info.get());
}

void set_error_info(const error_record& record)
{
    com_ptr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(create.put())))
        return;
    // Copies are made because the Set methods take non-const LPOLESTR.
    std::u16string description = record.description, source = record.source, help = record.help_file;
    // The description is always set, even when empty. The source and GUID are set only when
    // present, and the help context only together with a help file.
    create->SetDescription(description.data());
    if (!source.empty())
        create->SetSource(source.data());
    if (!(record.iid == GUID_NULL))
        create->SetGUID(record.iid);
    if (!help.empty()) {
        create->SetHelpFile(help.data());
        create->SetHelpContext(record.help_context);
    }
    // When CreateErrorInfo fails, nothing is set and any earlier record on the thread stays.
    SetErrorInfo(0, create.query<IErrorInfo>().get());
}
