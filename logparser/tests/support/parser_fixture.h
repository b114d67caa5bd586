// What the parser tests share: a registry store of their own with the configuration component
// and the parser registered, a folder for logs and reports, a profile made through the
// configuration component, an event sink that records what the parser tells it, and the report
// data loaded and validated against root/ReportData.xsd.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "logparser/logparser.h"
#include "platform/bstr.h"
#include "platform/com_error.h"
#include "platform/com_ptr.h"
#include "platform/connection_point.h"
#include "platform/xml/document.h"
#include "reportcfg/classes.h"
#include "reportcfg/iprofiles.h"
#include "testing/temp_registry.h"

// One event as the sink received it: its dispatch id and its arguments as text.
struct recorded_event {
    DISPID id;
    std::vector<std::string> arguments;
};

// A DParserEvents sink living on the test's stack. `refuse` decides, per event, whether to answer
// with a failure (as the report program does after the user cancelled).
class event_recorder final : public IDispatch {
public:
    HRESULT QueryInterface(REFIID iid, void** out) noexcept override;
    ULONG AddRef() noexcept override { return ++references; }
    ULONG Release() noexcept override { return --references; }
    HRESULT GetTypeInfoCount(UINT* count) noexcept override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override { return E_NOTIMPL; }
    HRESULT Invoke(
        DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) noexcept override;

    std::vector<recorded_event> events;
    std::function<bool(const recorded_event&)> refuse;
    ULONG references { 0 };

    std::vector<std::string> texts(DISPID id) const;
};

class parser_test : public ::testing::Test {
protected:
    parser_test();
    ~parser_test() override;

    // Import options naming these logs, made by class identifier and loaded from their element.
    void set_import_options(IProfile* target, const std::vector<std::string>& log_files,
        const std::string& format = "auto", int top_count = 20);
    com_ptr<IImportOptions> make_import_options(const std::string& element_xml);
    // Creates the parser through the runtime, subscribes the recorder, parses, unsubscribes.
    HRESULT parse(event_recorder& recorder, IProfile* target = nullptr);
    // The report data, loaded with validation against the schema; fails the test when invalid.
    xml::document_t load_data();
    // A log file in the test's folder with these lines (each ended with "\n").
    std::filesystem::path write_log(const std::string& name, const std::vector<std::string>& lines);
    // The cells of one section's rows.
    std::vector<std::vector<std::string>> rows(const xml::document_t& data, const std::string& section);
    std::string summary(const xml::document_t& data, const char16_t* attribute);

    temp_registry registry { "libreportcfg.so", "liblogparser.so" };
    std::filesystem::path folder;
    std::filesystem::path report_path;
    std::filesystem::path scratch;
    com_ptr<IProfiles> profiles;
    com_ptr<IProfile> profile;

private:
    std::string previous_runtime_dir;
    bool had_runtime_dir { false };
};

template <class I> com_ptr<I> create_instance(REFCLSID clsid)
{
    com_ptr<I> object;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, I::iid, object.put_void()), S_OK);
    return object;
}

// The description of the thread's error information, taken.
std::string error_description();

// A log line of the combined format.
std::string combined_line(const std::string& host, const std::string& time, const std::string& request, int status,
    const std::string& bytes, const std::string& agent = "Mozilla/5.0 (X11; Linux x86_64) Firefox/99.0",
    const std::string& referrer = "-");
