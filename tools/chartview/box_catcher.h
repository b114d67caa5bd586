// Takes the chart control's message boxes while it lives, instead of showing them: the control
// reports a failed message (a range it refuses, a picture it cannot save) only through a box, and
// the viewer turns that into an error of its own, on standard error and in its exit code.
#pragma once

#include <string>
#include <utility>

#include "platform/window.h"

class box_catcher_t {
public:
    box_catcher_t() { previous = SetMessageBoxHook(&catch_box, this, &previous_context); }
    ~box_catcher_t() { SetMessageBoxHook(previous, previous_context, nullptr); }
    box_catcher_t(const box_catcher_t&) = delete;
    box_catcher_t& operator=(const box_catcher_t&) = delete;

    // The text of the first box since the last take(), and empty again.
    std::string take() { return std::exchange(text, std::string()); }

private:
    static int catch_box(HWND, LPCSTR text, LPCSTR caption, UINT, void* context)
    {
        auto* self = static_cast<box_catcher_t*>(context);
        if (self->text.empty())
            self->text = text && *text ? text : caption ? caption : "failed";
        return IDOK;
    }

    std::string text;
    message_box_hook_t previous { nullptr };
    void* previous_context { nullptr };
};
