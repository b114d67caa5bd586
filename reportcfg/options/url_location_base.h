// What URLLocation and SMTPLocation share: the URL, user name and password of a protected URL,
// their copies in and out, clone, and the persistence of those three fields under the element
// name "URLLocation" with the class identifier of URLLocation, so that either class reads back
// as a plain URL location.
#pragma once

#include <cstdio>
#include <string>

#include "frame/component_object.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "reportcfg/ipersistxml.h"
#include "reportcfg/iprotectedurl.h"

namespace reportcfg {

struct url_fields {
    std::u16string url;
    std::u16string user_name;
    std::u16string password; // always clear text in memory
};

// Writes "URL", "UserName" and "Password"; a password is written only in protected form, and
// an empty one stays an empty value.
void save_url_fields(xml::element_t& element, const url_fields& fields);
// Reads the three attributes in that order, assigning each as it is read (absent gives empty
// text). A protected password is opened; any other value is taken as a clear password, as
// older files hold it. A protected value that does not open fails: it is never taken as clear.
void load_url_fields(const xml::element_t& element, url_fields& fields);

// `Derived` names its class in `class_name` ("URLLocation") and its identifier in `clsid`;
// `Main` is its main interface, IProtectedURL or one derived from it. A derived class with
// further fields hides copy_from to copy them as well.
template <class Derived, class Main>
class url_location_base : public component_object<Derived, Main, IPersistXML, IProvideClassInfo, ISupportErrorInfo> {
public:
    HRESULT get_url(BSTR* result) noexcept override
    {
        return get_text("get_url", IProtectedURL::iid, result, fields.url);
    }
    HRESULT put_url(BSTR value) noexcept override { return put_text("put_url", IProtectedURL::iid, value, fields.url); }
    HRESULT get_user_name(BSTR* result) noexcept override
    {
        return get_text("get_user_name", IProtectedURL::iid, result, fields.user_name);
    }
    HRESULT put_user_name(BSTR value) noexcept override
    {
        return put_text("put_user_name", IProtectedURL::iid, value, fields.user_name);
    }
    HRESULT get_password(BSTR* result) noexcept override
    {
        return get_text("get_password", IProtectedURL::iid, result, fields.password);
    }
    HRESULT put_password(BSTR value) noexcept override
    {
        return put_text("put_password", IProtectedURL::iid, value, fields.password);
    }
    HRESULT clone(IProtectedURL** result) noexcept override
    {
        if (!result)
            return E_POINTER;
        *result = nullptr;
        return guarded(source("clone").text, IProtectedURL::iid, [&] {
            auto* copy = new Derived();
            com_ptr<IProtectedURL> held(static_cast<Main*>(copy)); // the count owns it from here
            copy->copy_from(derived());
            *result = held.detach();
        });
    }

    HRESULT GetClassID(CLSID* id) noexcept override
    {
        if (!id)
            return E_POINTER;
        *id = CLSID_URLLocation;
        return S_OK;
    }
    HRESULT GetTagName(BSTR* name) noexcept override
    {
        if (!name)
            return E_POINTER;
        *name = nullptr;
        return guarded(
            source("GetTagName").text, IPersistXML::iid, [&] { *name = make_bstr(u"URLLocation").release(); });
    }
    HRESULT load(xml::element_t* element) noexcept override
    {
        return guarded(source("load").text, IPersistXML::iid, [&] {
            if (!element)
                throw com_error(E_POINTER);
            load_url_fields(*element, fields);
        });
    }
    HRESULT save(xml::element_t* element) noexcept override
    {
        return guarded(source("save").text, IPersistXML::iid, [&] {
            if (!element)
                throw com_error(E_POINTER);
            save_url_fields(*element, fields);
        });
    }

    void copy_from(const Derived& other) { fields = other.fields; }

protected:
    url_location_base() = default;

    // "URLLocation.get_url": the source an operation's failures are reported under. Built in
    // place, since a report must not itself fail for want of memory.
    struct source_text {
        char text[64];
    };
    static source_text source(const char* operation) noexcept
    {
        source_text result;
        std::snprintf(result.text, sizeof result.text, "%s.%s", Derived::class_name, operation);
        return result;
    }

    HRESULT get_text(const char* operation, REFIID iid, BSTR* result, const std::u16string& text) noexcept
    {
        if (!result)
            return E_POINTER;
        *result = nullptr;
        return guarded(source(operation).text, iid, [&] { *result = make_bstr(text).release(); });
    }
    HRESULT put_text(const char* operation, REFIID iid, BSTR value, std::u16string& text) noexcept
    {
        return guarded(source(operation).text, iid, [&] { text = bstr_t::view_of(value); });
    }

    url_fields fields;

private:
    Derived& derived() noexcept { return static_cast<Derived&>(*this); }
};

} // namespace reportcfg
