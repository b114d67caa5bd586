// IPersistXML: how every configuration object writes itself into, and reads itself from, one
// XML element.
#pragma once

#include "platform/com.h"

namespace xml {
class element_t;
}

struct IPersistXML : IPersist {
    static constexpr IID iid = make_guid("66F0B5D2-10F5-4769-8FB1-F6D88249C634");
    // The element name the object is written under when its parent does not fix it.
    virtual HRESULT GetTagName(BSTR* name) noexcept = 0;
    // Replaces the persisted state with what the element holds; a failure can leave the object
    // partly loaded. The element is borrowed for the call.
    virtual HRESULT load(xml::element_t* element) noexcept = 0;
    // Writes the persisted state into an element the caller created and placed in its document.
    virtual HRESULT save(xml::element_t* element) noexcept = 0;

protected:
    ~IPersistXML() = default;
};
