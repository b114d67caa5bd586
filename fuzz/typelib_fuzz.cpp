// The type library description reader through LoadTypeLib, then every type, operation and name
// of a library it accepts, as a dispatch client walks them.
#include <string>
#include <vector>

#include "common/utf.h"
#include "fuzz_support.h"
#include "platform/bstr.h"
#include "platform/com_error.h"
#include "platform/com_ptr.h"
#include "win32/typeinfo.h"

namespace {

void walk(ITypeInfo* info)
{
    TYPEATTR* attributes = nullptr;
    if (FAILED(info->GetTypeAttr(&attributes)))
        fuzz::fail("GetTypeAttr failed on a type the library lists");
    for (UINT f = 0; f < attributes->cFuncs; ++f) {
        FUNCDESC* function = nullptr;
        if (FAILED(info->GetFuncDesc(f, &function)))
            fuzz::fail("GetFuncDesc failed within cFuncs");
        BSTR names[16] {};
        UINT count = 0;
        if (SUCCEEDED(info->GetNames(function->memid, names, 16, &count))) {
            std::vector<bstr_t> owned;
            for (UINT n = 0; n < count; ++n)
                owned.push_back(bstr_t::adopt(names[n]));
            // Every name a type gives back is found again by that name.
            if (!owned.empty()) {
                MEMBERID id = 0;
                LPOLESTR asked[] = { owned.front().get() };
                if (FAILED(info->GetIDsOfNames(asked, 1, &id)))
                    fuzz::fail("GetIDsOfNames does not find " + owned.front().utf8());
            }
        }
        info->ReleaseFuncDesc(function);
    }
    for (UINT i = 0; i < attributes->cImplTypes; ++i) {
        HREFTYPE reference = 0;
        com_ptr<ITypeInfo> implemented;
        if (SUCCEEDED(info->GetRefTypeOfImplType(i, &reference)))
            info->GetRefTypeInfo(reference, implemented.put());
    }
    info->ReleaseTypeAttr(attributes);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::set_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto path = to_utf16(fuzz::write_input("library.tlb.txt", data, size).string());
    com_ptr<ITypeLib> library;
    if (FAILED(LoadTypeLib(path.c_str(), library.put()))) {
        take_error_info();
        return 0;
    }
    UINT count = library->GetTypeInfoCount();
    for (UINT i = 0; i < count; ++i) {
        // An extern interface is counted but known by identity only: it gives no type information.
        com_ptr<ITypeInfo> info;
        if (SUCCEEDED(library->GetTypeInfo(i, info.put())))
            walk(info.get());
    }
    take_error_info();
    return 0;
}
