// The profiles file through the Profiles object's IPersistFile: any file Load takes must Save, the
// saved file must Load again, and saving that gives the same bytes (nothing is lost or changed on
// the way round).
#include <string>

#include "common/utf.h"
#include "fuzz_support.h"
#include "platform/com_error.h"
#include "platform/com_ptr.h"
#include "reportcfg/classes.h"
#include "reportcfg/iprofiles.h"

namespace {

com_ptr<IPersistFile> new_profiles_file()
{
    // Each call makes a new object, so the reload sees only what was saved, with no state left
    // from the first Load.
    com_ptr<IProfiles> profiles;
    if (FAILED(CoCreateInstance(CLSID_Profiles, nullptr, CLSCTX_ALL, IProfiles::iid, profiles.put_void())))
        fuzz::fail("cannot create the Profiles object");
    return profiles.query<IPersistFile>();
}

std::string description(HRESULT hr)
{
    // Takes the pending error record: the text is the HRESULT as an unsigned decimal, then the
    // record's description, or nothing more when none was set.
    auto record = take_error_info();
    return std::to_string(static_cast<unsigned>(hr)) + " " + (record ? to_utf8(record->description) : "");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::set_up({ "libreportcfg.so", "liblogparser.so" });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto input = to_utf16(fuzz::write_input("input.xml", data, size).string());
    auto first = to_utf16((fuzz::scratch() / "first.xml").string());
    auto second = to_utf16((fuzz::scratch() / "second.xml").string());

    auto loaded = new_profiles_file();
    // An input Load refuses is an expected answer; its error record is taken so that it does not
    // reach the next input.
    if (FAILED(loaded->Load(input.c_str(), STGM_READ))) {
        take_error_info();
        return 0;
    }
    // FALSE saves a copy, leaving the object's current file as it was.
    if (HRESULT hr = loaded->Save(first.c_str(), FALSE); FAILED(hr))
        fuzz::fail("a loaded file does not save: " + description(hr));
    auto reloaded = new_profiles_file();
    if (HRESULT hr = reloaded->Load(first.c_str(), STGM_READ); FAILED(hr))
        fuzz::fail("a saved file does not load: " + description(hr));
    if (HRESULT hr = reloaded->Save(second.c_str(), FALSE); FAILED(hr))
        fuzz::fail("a reloaded file does not save: " + description(hr));
    // The input itself is not compared: the first save may write it differently, but once saved,
    // loading and saving again must give the same bytes.
    if (fuzz::read_file(fuzz::scratch() / "first.xml") != fuzz::read_file(fuzz::scratch() / "second.xml"))
        fuzz::fail("saving, loading and saving again changed the file");
    return 0;
}
