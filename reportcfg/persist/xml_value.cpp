/*
 * Implements the shared XML encodings. Attributes go through the element's own accessors, and an
 * absent object is marked with xsi:nil. A child object is created from its class identifier and
 * then filled or written through its IPersistXML load or save. Every failure is thrown as
 * com_error, and errors from creating a child name both the class and the element.
 */
#include "persist/xml_value.h"

#include <cstdio>

#include "common/utf.h"
#include "platform/com_error.h"
#include "platform/guid.h"

namespace reportcfg {

namespace {

// Used both to mark a child as nil and to test for the mark, so the two always agree on its
// spelling.
constexpr std::u16string_view nil_attribute = u"xsi:nil";

com_ptr<IPersistXML> persist_of(IUnknown* object)
{
    // The interface is queried through a temporary reference; an object without IPersistXML can be
    // neither saved nor loaded.
    auto persist = com_ptr<IUnknown>(object).query<IPersistXML>();
    if (!persist)
        throw com_error(E_NOINTERFACE);
    return persist;
}

// A child object that cannot be created: which class, for which element, and why, since the
// class may be one of another product (the import options) that is missing or broken.
[[noreturn]] void throw_creation_error(HRESULT hr, REFCLSID clsid, std::u16string_view element)
{
    std::string reason;
    // A description from the pending error record is preferred to either of the generic reasons.
    if (auto record = take_error_info(); record && !record->description.empty())
        reason = to_utf8(record->description);
    else if (hr == REGDB_E_CLASSNOTREG)
        reason = "class not registered";
    else
        reason = "creation failed";
    char code[16];
    // For example, REGDB_E_CLASSNOTREG gives the text 0x80040154, which is ten characters plus the
    // terminator and fits in 16 bytes.
    std::snprintf(code, sizeof code, "0x%08x", static_cast<unsigned>(hr));
    throw com_error(hr,
        "cannot create the class " + guid_to_string(clsid) + " of the element <" + to_utf8(element) + ">: " + reason
            + " (" + code + ")");
}

} // namespace

std::u16string read_text_attribute(const xml::element_t& element, std::u16string_view name)
{
    return element.get_attribute(name).value_or(std::u16string());
}

void write_text_attribute(xml::element_t& element, std::u16string_view name, std::u16string_view text)
{
    element.set_attribute(name, text);
}

bool read_bool_attribute(const xml::element_t& element, std::u16string_view name)
{
    auto value = element.get_attribute(name);
    if (!value)
        throw com_error(E_FAIL, "neither VT_BOOL or VT_BSTR");
    // Any other value, such as "True" or "1", reads as false.
    return *value == u"true";
}

void write_bool_attribute(xml::element_t& element, std::u16string_view name, bool value)
{
    element.set_attribute(name, value ? u"true" : u"false");
}

bool is_nil(const xml::element_t* element)
{
    if (!element)
        throw com_error(E_POINTER);
    // Comparing the optional with the text is false when the attribute is absent, so an element
    // without xsi:nil is not nil.
    return element->get_attribute(nil_attribute) == u"true";
}

xml::element_t append_child_element(xml::element_t& parent, std::u16string_view name)
{
    auto child = parent.owner_document().create_element(name);
    // A new child starts out nil, so it reads back as absent until save_child_object fills it.
    child.set_attribute(nil_attribute, u"true");
    return parent.append_child(child);
}

void save_child_object(xml::element_t& element, IUnknown* object)
{
    if (!object) {
        element.set_attribute(nil_attribute, u"true");
        return;
    }
    // An element marked nil earlier must lose the mark here, or a later load would skip its
    // content.
    element.remove_attribute(nil_attribute);
    check(persist_of(object)->save(&element));
}

void save_child(xml::element_t& parent, std::u16string_view name, IUnknown* object)
{
    auto child = append_child_element(parent, name);
    save_child_object(child, object);
}

com_ptr<IUnknown> load_child_object(const xml::element_t& parent, std::u16string_view name, REFCLSID clsid)
{
    auto found = parent.get_elements_by_tag_name(name);
    if (found.length() == 0)
        throw com_error(E_POINTER);
    auto element = found.item(0);
    if (is_nil(&element))
        return {};
    com_ptr<IUnknown> object;
    // A failed creation becomes an error naming the class identifier and the element, with the
    // reason found for it.
    if (HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IUnknown::iid, object.put_void()); FAILED(hr))
        throw_creation_error(hr, clsid, name);
    // The object is returned only after its own load has succeeded.
    check(persist_of(object.get())->load(&element));
    return object;
}

std::string trace_text(const xml::element_t& element)
{
    // Serialises the whole element, its children included, and converts it to UTF-8.
    return to_utf8(element.xml());
}

} // namespace reportcfg
