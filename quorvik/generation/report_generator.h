// Runs the log parser over one report profile: settles the report file, creates the parser,
// subscribes to its events, shows the progress (the front end's: the progress dialog of the
// windowed program) while the parser's one synchronous call runs, lets the user cancel, and
// records the parser's error messages in the task log.
//
// The object is the parser's event sink (DParserEvents through IDispatch). It lives on its
// caller's stack: references taken on it never destroy it. Created, run once, destroyed; the
// subscription ends with the object.
#pragma once

#include <memory>

#include "common/unique_fd.h"
#include "logparser/logparser.h"
#include "platform/com_ptr.h"
#include "platform/connection_point.h"
#include "reportcfg/iprofiles.h"
#include "run/front_end.h"

class report_generator_t final : public IDispatch, public ISupportErrorInfo {
public:
    report_generator_t() = default;
    ~report_generator_t();
    report_generator_t(const report_generator_t&) = delete;
    report_generator_t& operator=(const report_generator_t&) = delete;

    // Generates the report data of `profile`, with `parent` (or none) owning the dialogs and
    // disabled while the parser works. Empties tasklog.txt in the current folder first. When the
    // report path names a finished report (<report>.html or .txt), the profile's report path
    // becomes <report>.xml, where the parser writes the data. Raises link_of_another_user for a
    // task log link planted by another user, E_POINTER for a profile without export options or
    // URL location, E_FAIL "No report file name specified" when the user cancels the save
    // location, the runtime's error when the parser cannot be created or subscribed, "Cannot
    // double advise." for a second subscription, and the parser's own error (its description)
    // when Parse fails, "cancelled by user" included. The progress dialog is gone and the
    // parent enabled before it raises.
    void run(QWidget* parent, IProfile* profile);

    // IUnknown: counted for the callers' sake only.
    HRESULT QueryInterface(REFIID iid, void** out) noexcept override;
    ULONG AddRef() noexcept override { return ++references; }
    ULONG Release() noexcept override { return --references; }

    // IDispatch: the six events. A named argument gives DISP_E_NONAMEDARGS, an unknown dispatch
    // id DISP_E_MEMBERNOTFOUND, a property get or put S_OK and nothing else, a wrong argument
    // count DISP_E_BADPARAMCOUNT, an argument that does not convert DISP_E_BADVARTYPE; checked
    // in that order. A failing handler gives its code with error information (E_FAIL
    // "cancelled by user" after a cancel).
    HRESULT GetTypeInfoCount(UINT* count) noexcept override;
    HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) noexcept override;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) noexcept override;
    HRESULT Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
        EXCEPINFO* exception, UINT* arg_error) noexcept override;

    // ISupportErrorInfo: S_OK for the event interface.
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) noexcept override;

    void on_task(std::string_view name, int weight);
    void on_sub_task(std::string_view text);
    void on_sub_percent(int percent);
    void on_information(std::string_view text);
    void on_warning(std::string_view text);
    void on_error(std::string_view text);

    // The progress the front end gave the run (the progress dialog of the windowed program).
    run_progress_base& run_progress() { return *progress; }

private:
    // Opens tasklog.txt in the current folder, emptied; a link there that another user planted
    // in a folder others can write is refused (link_of_another_user).
    void open_task_log();
    // One line into the task log, when there is one; a full disk loses the line, not the run.
    void write_task_log(std::string_view line);
    void advise(IUnknown* source);
    void unadvise() noexcept;

    DWORD cookie { 0 };
    com_ptr<IConnectionPointContainer> event_source; // set while subscribed
    com_ptr<IProfile> profile;
    unique_fd task_log; // tasklog.txt, when it could be opened
    std::unique_ptr<run_progress_base> progress { front_end().make_progress() };
    ULONG references { 0 };
};
