// The Profiles class: an ordered collection of profiles that loads itself from, and saves
// itself to, one profiles file validated against the schema in the product's root directory.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/component_object.h"
#include "profiles/profile.h"
#include "reportcfg/iprofiles.h"

namespace reportcfg {

// The collection owns its profiles. A profile taken out of the list (by remove or by the next
// Load) that a client still holds stays alive, parked in `detached`, until the client lets it
// go or the collection dies; the collection lives as long as any of its profiles is held.
class Profiles final
    : public component_object<Profiles, IProfiles, IPersistFile, IProvideClassInfo, ISupportErrorInfo> {
public:
    static constexpr const CLSID& clsid = CLSID_Profiles;

    Profiles() = default;
    ~Profiles() override;

    HRESULT item(VARIANT index, IProfile** result) noexcept override;
    HRESULT get_count(LONG* result) noexcept override;
    HRESULT get_new_enum(IEnumVARIANT** result) noexcept override;
    HRESULT add(BSTR name, IProfile** result) noexcept override;
    HRESULT remove(BSTR name) noexcept override;

    HRESULT GetClassID(CLSID* id) noexcept override;
    HRESULT IsDirty() noexcept override;
    HRESULT Load(LPCOLESTR file_name, DWORD mode) noexcept override;
    HRESULT Save(LPCOLESTR file_name, BOOL remember) noexcept override;
    HRESULT SaveCompleted(LPCOLESTR file_name) noexcept override;
    HRESULT GetCurFile(LPOLESTR* file_name) noexcept override;

    // Called by a detached profile when its last client reference goes; destroys it.
    void forget(profile_t* profile) noexcept;

private:
    // Takes the profile out of the list, destroying it unless a client still holds it.
    void discard(std::size_t position);
    void discard_all();

    std::vector<std::unique_ptr<profile_t>> list;
    std::vector<std::unique_ptr<profile_t>> detached;
    std::optional<std::u16string> remembered_file;
};

} // namespace reportcfg
