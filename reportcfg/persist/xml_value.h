// The value encodings every configuration object shares in its XML element: text and boolean
// attributes, absent child objects (xsi:nil) and nested child objects.
#pragma once

#include <string>
#include <string_view>

#include "platform/com_error.h"
#include "platform/com_ptr.h"
#include "platform/xml.h"
#include "reportcfg/ipersistxml.h"

namespace reportcfg {

// The attribute's value, or empty text when it is absent.
std::u16string read_text_attribute(const xml::element_t& element, std::u16string_view name);
// Empty text gives an attribute with an empty value.
void write_text_attribute(xml::element_t& element, std::u16string_view name, std::u16string_view text);
// Exactly "true" is true; an absent attribute fails with "neither VT_BOOL or VT_BSTR".
bool read_bool_attribute(const xml::element_t& element, std::u16string_view name);
void write_bool_attribute(xml::element_t& element, std::u16string_view name, bool value);

// Whether xsi:nil is exactly "true". A missing element fails with E_POINTER.
bool is_nil(const xml::element_t* element);
// A new last child carrying xsi:nil="true".
xml::element_t append_child_element(xml::element_t& parent, std::u16string_view name);
// Writes the object into `element` (dropping xsi:nil), or marks it nil when there is none.
void save_child_object(xml::element_t& element, IUnknown* object);
// Appends the child element and saves the object into it: children appear in the order
// their parent's save writes them, and an absent child still leaves its element behind.
void save_child(xml::element_t& parent, std::u16string_view name, IUnknown* object);

// The first descendant named `name` (document order), loaded into a new object of `clsid`, or
// none when it is nil. No such descendant fails with E_POINTER.
com_ptr<IUnknown> load_child_object(const xml::element_t& parent, std::u16string_view name, REFCLSID clsid);

template <class I>
com_ptr<I> load_child(const xml::element_t& parent, std::u16string_view name, REFCLSID clsid)
{
    auto object = load_child_object(parent, name, clsid);
    if (!object)
        return {};
    auto typed = object.template query<I>();
    if (!typed)
        throw com_error(E_NOINTERFACE);
    return typed;
}

// The element being loaded as text, for the load traces.
std::string trace_text(const xml::element_t& element);

} // namespace reportcfg
