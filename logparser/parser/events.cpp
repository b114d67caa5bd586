/*
 * Turns each parser event into an IDispatch::Invoke on every sink of the connection point, passing
 * text as UTF-16 and numbers as LONG VARIANT arguments. task resets the progress state.
 * sub_percent drops repeats and keeps sends at least one interval apart, except for 0 and 100.
 */
#include "parser/events.h"

#include "logparser/logparser.h"
#include "platform/com_error.h"
#include "platform/variant.h"

namespace logparser {

void events_t::fire(DISPID id, VARIANT* arguments, UINT count)
{
    for (auto const& sink : point.sinks()) {
        // The point kept each sink as the outgoing interface, a dispatch interface.
        auto* events = static_cast<IDispatch*>(sink.get());
        // DISPPARAMS borrows the caller's array and names no arguments.
        DISPPARAMS params { arguments, nullptr, count, 0 };
        HRESULT hr = events->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
        // The first failing sink throws, so the sinks after it do not receive the event.
        if (FAILED(hr))
            throw_com_error(hr);
    }
}

void events_t::fire_text(DISPID id, std::string_view text)
{
    variant_t argument(std::u16string_view(to_utf16(text)));
    VARIANT raw = argument.get();
    fire(id, &raw, 1);
}

void events_t::task(std::string_view name, int weight)
{
    // Arguments go in reverse order.
    variant_t arguments[] = { variant_t(LONG(weight)), variant_t(std::u16string_view(to_utf16(name))) };
    VARIANT raw[] = { arguments[0].get(), arguments[1].get() };
    // The reset lets the new task's first percent through, even when it equals the last percent
    // sent.
    last_percent = -1;
    fire(DISPID_on_task, raw, 2);
}

void events_t::sub_task(std::string_view text)
{
    fire_text(DISPID_on_sub_task, text);
}

void events_t::sub_percent(int percent)
{
    auto now = std::chrono::steady_clock::now();
    bool due = percent == 0 || percent == 100 || now - last_sent >= interval;
    // Example: after 40 is sent, a second 40 is dropped, and 41 arriving 50 ms later is dropped
    // too. A 100 goes out at any time, unless 100 was the last one sent.
    if (percent == last_percent || !due)
        return;
    variant_t argument { LONG(percent) };
    VARIANT raw = argument.get();
    // The state is updated before firing, so a percent whose sink throws still counts as sent.
    last_percent = percent;
    last_sent = now;
    fire(DISPID_on_sub_percent, &raw, 1);
}

void events_t::information(std::string_view text)
{
    fire_text(DISPID_on_information, text);
}
void events_t::warning(std::string_view text)
{
    fire_text(DISPID_on_warning, text);
}
void events_t::error(std::string_view text)
{
    fire_text(DISPID_on_error, text);
}

} // namespace logparser
