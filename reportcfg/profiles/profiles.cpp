/*
 * Implements the profiles collection: an owned list of profiles, looked up by name or position,
 * added to and removed from by name, and loaded from or saved to an XML file through IPersistFile.
 * Removing or reloading discards profiles, and any profile a client still holds is parked in a
 * detached list until its release calls forget. Load validates the file against the schema path
 * from the product's root directory and builds one profile for each Profile element. Save writes a
 * fresh document that names that schema, and only a Save with remember records the file name that
 * GetCurFile returns.
 */
#include "profiles/profiles.h"

#include <algorithm>
#include <cstring>

#include "common/utf.h"
#include "frame/class_table.h"
#include "persist/xml_value.h"
#include "platform/bstr.h"
#include "platform/xml.h"
#include "profiles/collection_index.h"
#include "profiles/root_directory.h"
#include "profiles/stl_enumeration.h"

namespace reportcfg {

namespace {

// The XML Schema instance namespace, under which the xsi prefix of the schema location attribute
// is declared.
constexpr std::u16string_view schema_instance_namespace = u"http://www.w3.org/2001/XMLSchema-instance";

// A file name given to Load or Save; an absent one counts as empty text.
std::u16string_view file_text(LPCOLESTR file_name)
{
    return file_name ? std::u16string_view(file_name) : u"";
}

} // namespace

Profiles::~Profiles() = default;

void Profiles::discard(std::size_t position)
{
    // The profile is moved out before the erase so that it outlives it; if no client holds it, it
    // is destroyed when this local pointer goes.
    auto profile = std::move(list[position]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(position));
    if (profile->is_referenced())
        detached.push_back(std::move(profile));
}

void Profiles::discard_all()
{
    while (!list.empty())
        discard(list.size() - 1);
}

void Profiles::forget(profile_t* profile) noexcept
{
    // Only detached profiles are searched: a profile still in the list stays owned there when its
    // client references reach zero.
    auto found = std::find_if(detached.begin(), detached.end(), [&](auto const& p) { return p.get() == profile; });
    if (found != detached.end())
        detached.erase(found);
}

HRESULT Profiles::item(VARIANT index, IProfile** result) noexcept
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    return guarded("Profiles.item", IProfiles::iid, [&] {
        profile_t* found = nullptr;
        // A string index, even "2", is looked up as a name; only non-string kinds count as
        // positions.
        if (auto name = index_name(index)) {
            auto match = std::find_if(list.begin(), list.end(),
                [&](auto const& profile) { return same_name_exactly(profile->profile_name(), *name); });
            if (match == list.end())
                throw com_error(E_FAIL, "unknown profile");
            found = match->get();
        } else {
            found = list[index_position(index, list.size())].get();
        }
        *result = com_ptr<IProfile>(found).detach();
    });
}

HRESULT Profiles::get_count(LONG* result) noexcept
{
    if (!result)
        return E_POINTER;
    *result = static_cast<LONG>(list.size());
    return S_OK;
}

HRESULT Profiles::get_new_enum(IEnumVARIANT** result) noexcept
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    return guarded("Profiles.get_new_enum", IProfiles::iid, [&] {
        com_ptr<IEnumVARIANT> enumerator(stl_enumeration_t<profile_t>::create(static_cast<IProfiles*>(this), list));
        *result = enumerator.detach();
    });
}

HRESULT Profiles::add(BSTR name, IProfile** result) noexcept
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    return guarded("Profiles.add", IProfiles::iid, [&] {
        // There is no name check, so a second profile with an existing name is appended after the
        // first.
        list.push_back(std::make_unique<profile_t>(*this, std::u16string(bstr_t::view_of(name))));
        *result = com_ptr<IProfile>(list.back().get()).detach();
    });
}

HRESULT Profiles::remove(BSTR name) noexcept
{
    return guarded("Profiles.remove", IProfiles::iid, [&] {
        auto wanted = bstr_t::view_of(name);
        auto match = std::find_if(list.begin(), list.end(),
            [&](auto const& profile) { return same_name_exactly(profile->profile_name(), wanted); });
        if (match == list.end())
            throw com_error(E_FAIL, "profile not found");
        // The iterator is converted to a position for discard; only the first profile of that name
        // is removed.
        discard(static_cast<std::size_t>(match - list.begin()));
    });
}

HRESULT Profiles::GetClassID(CLSID* id) noexcept
{
    if (!id)
        return E_POINTER;
    *id = clsid;
    return S_OK;
}

// The collection cannot tell whether it changed since it was loaded, so it always says it did.
HRESULT Profiles::IsDirty() noexcept
{
    return S_OK;
}

HRESULT Profiles::Load(LPCOLESTR file_name, DWORD) noexcept
{
    return guarded("Profiles.Load", IPersistFile::iid, [&] {
        // First of all, so that a failure at any later step leaves no stale profiles behind.
        discard_all();

        xml::schema_cache_t schemas;
        // The schema is registered for the empty namespace, which matches the
        // noNamespaceSchemaLocation that Save writes.
        schemas.add(u"", std::string_view(profiles_schema_path()));
        xml::document_t document;
        document.set_schemas(schemas);
        // A load or validation failure raises the parser's own error, and by then the list is
        // already empty.
        if (!document.load(file_text(file_name)))
            document.parse_error().raise();

        // Every Profile element anywhere in the document, in document order.
        for (auto element : document.get_elements_by_tag_name(u"Profile")) {
            // The profile starts with no name; its load then reads the Name attribute.
            auto profile = std::make_unique<profile_t>(*this, std::u16string());
            // Loading goes through a counted IPersistXML reference, which for a profile is counted
            // on this collection; reset gives that reference back before the profile is stored.
            com_ptr<IPersistXML> persist(static_cast<IPersistXML*>(profile.get()));
            // When this load fails, the profiles already appended stay in the list and this one is
            // dropped.
            check(persist->load(&element));
            persist.reset();
            list.push_back(std::move(profile));
        }
    });
}

HRESULT Profiles::Save(LPCOLESTR file_name, BOOL remember) noexcept
{
    return guarded("Profiles.Save", IPersistFile::iid, [&] {
        auto schema_path = to_utf16(profiles_schema_path());
        // The root's schema location names the schema as it is at the time of saving.
        xml::document_t document;
        auto root = document.create_element(u"Profiles");
        root.set_attribute_ns(schema_instance_namespace, u"xsi:noNamespaceSchemaLocation", schema_path);
        document.append_child(root);
        for (auto const& profile : list) {
            // Each profile gets its own element, first marked nil and then filled by the profile's
            // save, which removes the mark.
            auto element = append_child_element(root, u"Profile");
            save_child_object(element, static_cast<IProfile*>(profile.get()));
        }
        // The document is complete before the file is touched; the service writes it beside
        // the target and renames it over, so a failure never leaves half a file.
        auto name = file_text(file_name);
        document.save(name);
        // Only a successful save records the name; without remember, the name recorded earlier is
        // kept.
        if (remember)
            remembered_file = std::u16string(name);
    });
}

HRESULT Profiles::SaveCompleted(LPCOLESTR) noexcept
{
    return S_OK;
}

HRESULT Profiles::GetCurFile(LPOLESTR* file_name) noexcept
{
    if (!file_name)
        return E_POINTER;
    *file_name = nullptr;
    return guarded("Profiles.GetCurFile", IPersistFile::iid, [&] {
        // With nothing remembered, the result stays null and the call returns S_OK.
        if (!remembered_file)
            return;
        // For example, a remembered name of 8 characters takes (8 + 1) * 2 = 18 bytes, the
        // terminator included; the caller frees the copy with CoTaskMemFree.
        auto size = (remembered_file->size() + 1) * sizeof(char16_t);
        auto* copy = static_cast<char16_t*>(CoTaskMemAlloc(size));
        if (!copy)
            throw std::bad_alloc();
        std::memcpy(copy, remembered_file->c_str(), size);
        *file_name = copy;
    });
}

IUnknown* create_profiles()
{
    return static_cast<IProfiles*>(new Profiles());
}

} // namespace reportcfg
