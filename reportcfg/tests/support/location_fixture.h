// A component test whose protected passwords use a key file of its own, kept in the folder of
// the test's registry store (and removed with it), and a document to save elements into.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/bstr.h"
#include "platform/xml.h"
#include "reportcfg/ipersistxml.h"
#include "support/component_fixture.h"

class location_test : public component_test {
protected:
    location_test()
    {
        if (const char* old = std::getenv("BRIMVALE_KEYFILE"))
            previous = old;
        use_key_file("protect.key");
        EXPECT_TRUE(document.load_xml(
            std::u16string_view(u"<Profiles xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"/>")));
    }
    ~location_test() override
    {
        if (previous)
            setenv("BRIMVALE_KEYFILE", previous->c_str(), 1);
        else
            unsetenv("BRIMVALE_KEYFILE");
    }

    // Switches to another key file beside the store, as another user's key would be.
    void use_key_file(const char* name)
    {
        setenv("BRIMVALE_KEYFILE", (registry.path().parent_path() / name).c_str(), 1);
    }

    // A new empty child of the document element, as a parent's save would append it.
    xml::element_t new_element(std::u16string_view name)
    {
        auto root = *document.document_element();
        return root.append_child(document.create_element(name));
    }
    // The first child element of a document parsed from `body` (inside the same root).
    xml::element_t parse(std::u16string_view body)
    {
        std::u16string text = u"<Profiles xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
            + std::u16string(body) + u"</Profiles>";
        EXPECT_TRUE(parsed.load_xml(std::u16string_view(text))) << to_utf8(body);
        return parsed.document_element()->child_elements().at(0);
    }

    xml::document_t document;
    xml::document_t parsed;

private:
    std::optional<std::string> previous;
};

// The thread's error information is left unset: a missing result place is a bare code.
inline bool no_error_info()
{
    return !take_error_info().has_value();
}

// The text a string getter gives, failing the test when the getter fails.
template <class Object, class Interface>
std::u16string text(Object* object, HRESULT (Interface::*getter)(BSTR*) noexcept)
{
    bstr_t value;
    EXPECT_EQ((object->*getter)(value.put()), S_OK);
    return value.str();
}

// Sets a text through a string setter.
template <class Object, class Interface>
void set(Object* object, HRESULT (Interface::*setter)(BSTR) noexcept, std::u16string_view value)
{
    bstr_t copy(value);
    EXPECT_EQ((object->*setter)(copy.get()), S_OK);
}
