// Fires the parser's events (DParserEvents) at every subscribed sink, on the calling thread.
// A sink that answers an event with a failure (the user cancelled) stops the run: the call
// throws com_error with that failure and the sink's description.
#pragma once

#include <chrono>
#include <string_view>

#include "platform/connection_points.h"

namespace logparser {

class events_t {
public:
    explicit events_t(connection_point_t& point) noexcept
        : point(point)
    {
    }

    void task(std::string_view name, int weight);
    void sub_task(std::string_view text);
    // Sends the percent when it changed and the last one went out at least `interval` ago;
    // 0 and 100 always go out.
    void sub_percent(int percent);
    void information(std::string_view text);
    void warning(std::string_view text);
    void error(std::string_view text);

    static constexpr std::chrono::milliseconds interval { 200 };

private:
    void fire(DISPID id, VARIANT* arguments, UINT count);
    void fire_text(DISPID id, std::string_view text);

    connection_point_t& point;
    int last_percent { -1 };
    std::chrono::steady_clock::time_point last_sent {};
};

} // namespace logparser
