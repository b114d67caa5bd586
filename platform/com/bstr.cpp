// Automation strings and the task allocator.
#include <cstdlib>
#include <cstring>

#include "win32/oleauto.h"

namespace {

// The byte count sits in the four bytes before the characters.
std::uint32_t* header_of(BSTR text) { return reinterpret_cast<std::uint32_t*>(text) - 1; }

} // namespace

// Lays out one malloc block as a 32-bit byte count, the characters and a zero character, and
// returns a pointer past the count. The length is in characters, so 3 characters store 6 bytes.
// Byte counts above 0xFFFFFFF0 give null.
extern "C" BSTR SysAllocStringLen(LPCOLESTR text, UINT length)
{
    std::size_t bytes = std::size_t(length) * sizeof(OLECHAR);
    if (bytes > 0xFFFFFFF0u)
        return nullptr;
    auto* block = static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t) + bytes + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    block[0] = static_cast<std::uint32_t>(bytes);
    auto* chars = reinterpret_cast<BSTR>(block + 1);
    // Null text gives `length` zero characters.
    if (text)
        std::memcpy(chars, text, bytes);
    else
        std::memset(chars, 0, bytes);
    chars[length] = u'\0';
    return chars;
}

extern "C" BSTR SysAllocString(LPCOLESTR text)
{
    // Null text gives a null string, not an empty one.
    if (!text)
        return nullptr;
    UINT length = 0;
    while (text[length])
        ++length;
    return SysAllocStringLen(text, length);
}

extern "C" void SysFreeString(BSTR text)
{
    if (text)
        std::free(header_of(text));
}

// The length comes from the header, so zero characters inside the text still count; a null string
// has length 0.
extern "C" UINT SysStringByteLen(BSTR text) { return text ? *header_of(text) : 0; }

extern "C" UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

// A zero size is raised to one byte, so a null result only ever means failure.
extern "C" void* CoTaskMemAlloc(std::size_t size) { return std::malloc(size ? size : 1); }

// A zero size keeps a one-byte block instead of freeing it.
extern "C" void* CoTaskMemRealloc(void* block, std::size_t size) { return std::realloc(block, size ? size : 1); }

extern "C" void CoTaskMemFree(void* block) { std::free(block); }
