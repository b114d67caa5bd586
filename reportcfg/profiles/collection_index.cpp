/*
 * Decides whether a collection index VARIANT is a name or a position and extracts it.
 */
#include "profiles/collection_index.h"

#include "platform/bstr.h"
#include "platform/com_error.h"

namespace reportcfg {

std::optional<std::u16string_view> index_name(const VARIANT& index)
{
    if (index.vt == VT_BSTR)
        return bstr_t::view_of(index.bstrVal);
    // A null string pointer reads as an absent name, which the collections compare as empty.
    if (index.vt == (VT_BSTR | VT_BYREF))
        return bstr_t::view_of(index.pbstrVal ? *index.pbstrVal : nullptr);
    return std::nullopt;
}

std::size_t index_position(const VARIANT& index, std::size_t count)
{
    VARIANT converted;
    VariantInit(&converted);
    if (HRESULT hr = VariantChangeType(&converted, &index, 0, VT_I4); FAILED(hr))
        throw com_error(hr);
    // Casting through ULONG turns a negative index into a large one, so -1 becomes 4294967295 and
    // fails the count check instead of reaching an item.
    auto position = static_cast<std::size_t>(static_cast<ULONG>(converted.lVal));
    if (position >= count)
        throw com_error(E_FAIL, "vector");
    return position;
}

} // namespace reportcfg
