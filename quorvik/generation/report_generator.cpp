/*
 * Runs the log parser over one profile and acts as its event sink. run settles the report and data
 * paths, opens the task log, creates the parser and subscribes this object through its connection
 * point. It then wraps the one synchronous Parse call between the progress object's begin and end.
 * While Parse runs, the parser calls Invoke on this thread; Invoke checks and converts the
 * arguments and routes each event to an on_ handler. The handlers write to the progress object,
 * the debug log, the task log or standard error. The destructor ends the subscription before it
 * lets go of the profile.
 */
#include "generation/report_generator.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/own_links.h"
#include "common/utf.h"
#include "output/report_location.h"
#include "output/report_path.h"
#include "platform/bstr.h"
#include "platform/com_error.h"
#include "platform/variant.h"
#include "platform/window.h"
#include "support/debug_log.h"
#include "support/unattended.h"

namespace {

// name is what GetIDsOfNames matches and what guarded reports as the failing member;
// argument_count is the exact count Invoke demands.
struct event_signature {
    const char16_t* name;
    UINT argument_count;
};

// Indexed by dispatch id; entry 0 is unused.
constexpr event_signature events[] = {
    { u"", 0 },
    { u"on_task", 2 },
    { u"on_sub_task", 1 },
    { u"on_sub_percent", 1 },
    { u"on_information", 1 },
    { u"on_warning", 1 },
    { u"on_error", 1 },
};

// An argument converted to the type the event takes; nothing when it does not convert.
std::optional<std::string> as_text(const VARIANT& argument)
{
    // The converted value is owned by variant_t and freed at scope end; with flags 0 an integer 42
    // becomes the text "42".
    variant_t converted;
    if (FAILED(VariantChangeType(converted.put(), &argument, 0, VT_BSTR)))
        return std::nullopt;
    return to_utf8(bstr_t::view_of(converted.get().bstrVal));
}

std::optional<int> as_integer(const VARIANT& argument)
{
    // A text "75" converts to 75; a text that is not a number fails the conversion and gives
    // nothing.
    variant_t converted;
    if (FAILED(VariantChangeType(converted.put(), &argument, 0, VT_I4)))
        return std::nullopt;
    return static_cast<int>(converted.get().lVal);
}

// One line "KIND: text" on standard error, written at once.
void write_to_standard_error(std::string_view kind, std::string_view text)
{
    std::string line = std::string(kind) + ": " + std::string(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::string hex_code(HRESULT code)
{
    // "0x%08x" needs ten characters plus the terminator, so 16 is enough; REGDB_E_CLASSNOTREG
    // prints as 0x80040154.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(code));
    return text;
}

// The log parser, or an error that says which class failed, why, and what to do about it.
com_ptr<IParser> create_parser()
{
    com_ptr<IParser> parser;
    const HRESULT hr = CoCreateInstance(CLSID_LogParser, nullptr, CLSCTX_ALL, IParser::iid, parser.put_void());
    if (SUCCEEDED(hr))
        return parser;
    // Taken straight after the failing call, before any other call can replace the thread's error
    // record; empty when the runtime left none.
    const std::string runtime_reason = [] {
        auto record = take_error_info();
        return record ? to_utf8(record->description) : std::string();
    }();
    const std::string parser_class = "{C079CF44-3B8A-462A-BF94-FBF36DA1589B}";
    std::string text;
    // Only the not-registered code gets install instructions; any other code, such as
    // E_ACCESSDENIED, gives the runtime's reason when there is one plus "(error 0x80070005)".
    if (hr == REGDB_E_CLASSNOTREG)
        text = "The log parser is not installed: its class " + parser_class
            + " is not registered (error 0x80040154). Register it with: brimsvr LIBDIR/brimvale/liblogparser.so "
              "(an installed quorvik registers it when it starts).";
    else
        text = "The log parser (class " + parser_class + ") cannot be created"
            + (runtime_reason.empty() ? std::string() : ": " + runtime_reason) + " (error " + hex_code(hr) + ").";
    throw com_error(hr, text);
}

} // namespace

report_generator_t::~report_generator_t()
{
    // Unsubscribing first matters: the parser must not keep a pointer to this object, which lives
    // on the caller's stack.
    unadvise();
    profile.reset();
}

void report_generator_t::open_task_log()
{
    try {
        // The path resolves against the current folder at this moment; only filesystem_error is
        // caught, so any other error from open_emptied_file ends the run.
        task_log = open_emptied_file(std::filesystem::absolute("tasklog.txt"));
    } catch (const std::filesystem::filesystem_error& error) {
        // A folder the run cannot write in keeps the run going without a task log.
        debug_log() << "warning:no task log: " << error.what() << std::endl;
        // An empty handle makes write_task_log skip every later line.
        task_log.reset();
    }
}

void report_generator_t::write_task_log(std::string_view text)
{
    if (!task_log)
        return;
    const std::string line = std::string(text) + "\n";
    // write may take only part of the line, so the loop resumes at the offset; EINTR retries,
    // while an error or a zero-byte write drops the rest of the line.
    for (std::size_t written = 0; written < line.size();) {
        const ssize_t count = ::write(task_log.get(), line.data() + written, line.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        written += static_cast<std::size_t>(count);
    }
}

void report_generator_t::run(QWidget* owner, IProfile* report_profile)
{
    profile = com_ptr<IProfile>(report_profile);
    open_task_log();

    // This can ask the user for a location through owner, and it happens before any parser exists;
    // a cancelled choice therefore raises with nothing subscribed and no dialog shown.
    decide_report_file(profile.get(), owner);
    // The parser writes the data at the report path; once that path names the finished report
    // of an earlier run, the data goes beside it instead, so a run that fails later leaves that
    // report whole.
    bstr_t report;
    check(profile->get_report(report.put()));
    const std::filesystem::path data_file = data_file_for(std::filesystem::path(report.utf8()));
    // The report path is rewritten only when it changes, for example from /r/site.html to
    // /r/site.xml.
    if (data_file.string() != report.utf8())
        check(profile->put_report(make_bstr(data_file.string()).get()));

    debug_stage("parser start-up");
    com_ptr<IParser> parser = create_parser();
    // The subscription happens before begin, so a failing advise leaves no dialog open and the
    // owner enabled.
    advise(parser.get());

    progress->begin(owner);

    // Events arrive through Invoke during this call; a cancel in set_sub_percent comes back here
    // as a failed outcome.
    const HRESULT outcome = parser->Parse(profile.get());
    // The parser's description, taken before anything else can replace the thread's record.
    std::optional<error_record> parser_error;
    if (FAILED(outcome)) {
        // The record counts as the parser's only when it claims error information for IParser;
        // otherwise it is still taken, so a stale record cannot outlive this run.
        auto support = parser.query<ISupportErrorInfo>();
        if (support && support->InterfaceSupportsErrorInfo(IParser::iid) == S_OK)
            parser_error = take_error_info();
        else
            take_error_info();
    }

    // Ended before any throw, so the dialog is destroyed and the owner enabled before the caller's
    // error box.
    progress->end();

    if (FAILED(outcome)) {
        if (parser_error)
            throw com_error(outcome, std::move(*parser_error));
        throw com_error(outcome);
    }
}

void report_generator_t::advise(IUnknown* source)
{
    // Only one cookie is kept, so a second subscription could never be ended.
    if (event_source)
        throw std::runtime_error("Cannot double advise.");
    com_ptr<IConnectionPointContainer> container;
    check(source->QueryInterface(IConnectionPointContainer::iid, container.put_void()));
    com_ptr<IConnectionPoint> point;
    check(container->FindConnectionPoint(DIID_DParserEvents, point.put()));
    DWORD new_cookie = 0;
    // The parser receives the IDispatch face; Release never deletes, so the parser's reference
    // cannot destroy this object.
    check(point->Advise(static_cast<IDispatch*>(this), &new_cookie));
    // Both members are set only after all three steps succeed, so after a failure unadvise finds
    // nothing to undo.
    cookie = new_cookie;
    event_source = container;
}

void report_generator_t::unadvise() noexcept
{
    if (!event_source)
        return;
    // This may run while an error is on its way up; a failure here is only worth a trace.
    com_ptr<IConnectionPoint> point;
    HRESULT hr = event_source->FindConnectionPoint(DIID_DParserEvents, point.put());
    if (SUCCEEDED(hr))
        hr = point->Unadvise(cookie);
    if (FAILED(hr)) {
        // The record is cleared so a later error report cannot pick up this one.
        take_error_info();
        debug_log() << "warning:cannot end the subscription to the parser's events" << std::endl;
    }
    event_source.reset();
    cookie = 0;
}

HRESULT report_generator_t::QueryInterface(REFIID iid, void** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // The event interface maps to the IDispatch face, since the parser calls its events only
    // through Invoke.
    if (iid == IUnknown::iid || iid == IDispatch::iid || iid == DIID_DParserEvents)
        *out = static_cast<IDispatch*>(this);
    else if (iid == ISupportErrorInfo::iid)
        *out = static_cast<ISupportErrorInfo*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

HRESULT report_generator_t::GetTypeInfoCount(UINT* count) noexcept
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT report_generator_t::GetTypeInfo(UINT, LCID, ITypeInfo** info) noexcept
{
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

HRESULT report_generator_t::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) noexcept
{
    if (!names || !ids)
        return E_POINTER;
    HRESULT result = S_OK;
    for (UINT i = 0; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        // Only names[0], the member name, can match; argument names stay DISPID_UNKNOWN and make
        // the result DISP_E_UNKNOWNNAME. For example, {"on_warning"} gives 5.
        for (DISPID id = DISPID_on_task; id <= DISPID_on_error; ++id)
            if (i == 0 && names[i] && std::u16string_view(names[i]) == events[id].name)
                ids[i] = id;
        if (ids[i] == DISPID_UNKNOWN)
            result = DISP_E_UNKNOWNNAME;
    }
    return result;
}

HRESULT report_generator_t::Invoke(
    DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT* arg_error) noexcept
{
    // Null params count as zero arguments, which every event rejects at the count check, since
    // each takes at least one.
    const UINT argument_count = params ? params->cArgs : 0;
    if (params && params->cNamedArgs != 0)
        return DISP_E_NONAMEDARGS;
    if (id < DISPID_on_task || id > DISPID_on_error)
        return DISP_E_MEMBERNOTFOUND;
    // Property gets and puts are acknowledged and do nothing.
    if (!(flags & DISPATCH_METHOD))
        return S_OK;
    // rgvarg is checked here because the lines below index it.
    if (argument_count != events[id].argument_count || (argument_count != 0 && !params->rgvarg))
        return DISP_E_BADPARAMCOUNT;

    // Arguments arrive last first.
    const VARIANT& last = params->rgvarg[0];
    std::optional<std::string> text;
    std::optional<int> number;
    UINT bad_position = 0;
    switch (id) {
    case DISPID_on_task:
        text = as_text(params->rgvarg[1]);
        number = as_integer(last);
        // bad_position indexes rgvarg: 1 points at the name, 0 at the last argument.
        bad_position = !text ? 1 : 0;
        break;
    case DISPID_on_sub_percent:
        number = as_integer(last);
        // The slot this event does not use is filled so that the check below fails only on a real
        // argument.
        text = std::string();
        break;
    default:
        text = as_text(last);
        number = 0;
        break;
    }
    if (!text || !number) {
        if (arg_error)
            *arg_error = bad_position;
        return DISP_E_BADVARTYPE;
    }

    // An exception from a handler, such as "cancelled by user" from set_sub_percent, goes back to
    // the parser as a failing code with error information, not as a C++ exception.
    return guarded(to_utf8(events[id].name).c_str(), DIID_DParserEvents, [&] {
        switch (id) {
        case DISPID_on_task:
            on_task(*text, *number);
            break;
        case DISPID_on_sub_task:
            on_sub_task(*text);
            break;
        case DISPID_on_sub_percent:
            on_sub_percent(*number);
            break;
        case DISPID_on_information:
            on_information(*text);
            break;
        case DISPID_on_warning:
            on_warning(*text);
            break;
        default:
            on_error(*text);
            break;
        }
    });
}

HRESULT report_generator_t::InterfaceSupportsErrorInfo(REFIID riid) noexcept
{
    // IDispatch is included because the events arrive through it.
    return riid == DIID_DParserEvents || riid == IDispatch::iid ? S_OK : S_FALSE;
}

void report_generator_t::on_task(std::string_view name, int weight)
{
    progress->set_task(name, weight);
}

void report_generator_t::on_sub_task(std::string_view text)
{
    progress->set_sub_task(text);
}

void report_generator_t::on_sub_percent(int percent)
{
    progress->set_sub_percent(percent);
}

void report_generator_t::on_information(std::string_view text)
{
    debug_log() << "info:" << text << std::endl;
}

// A warning is something the report is made without (a log that holds no valid line, a
// section the report type names but nobody knows): the user learns of it wherever the run is
// watched, and the report is still made.
void report_generator_t::on_warning(std::string_view text)
{
    debug_log() << "warning:" << text << std::endl;
    // Every warning reaches the task log, whether or not someone watches the run.
    write_task_log("Warning:" + std::string(text));
    if (is_unattended())
        write_to_standard_error("Warning", text);
    else
        progress->add_warning(text);
}

void report_generator_t::on_error(std::string_view text)
{
    // show_error returns true only while an owner window lives; then the box replaces every other
    // record. Without one, the error goes to the task log, and to standard error in an unattended
    // run.
    if (progress->show_error(text))
        return;
    write_task_log("Error:" + std::string(text));
    // Nobody reads the task log of a scheduled run; its mail shows standard error.
    if (is_unattended())
        write_to_standard_error("Error", text);
}
