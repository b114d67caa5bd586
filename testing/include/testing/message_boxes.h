// Records the message boxes shown while it lives instead of showing them, answering each with
// the given result; the previous hook comes back when it ends.
#pragma once

#include <string>
#include <vector>

#include "platform/window.h"

class message_box_recorder {
public:
    explicit message_box_recorder(int answer = IDOK);
    ~message_box_recorder();
    message_box_recorder(const message_box_recorder&) = delete;
    message_box_recorder& operator=(const message_box_recorder&) = delete;

    struct box {
        HWND owner;
        std::string text;
        std::string caption;
        UINT type;
    };
    const std::vector<box>& boxes() const { return shown; }
    // The texts shown, in order, then forgets them.
    std::vector<std::string> take_texts();

private:
    static int record(HWND owner, LPCSTR text, LPCSTR caption, UINT type, void* context);
    std::vector<box> shown;
    int answer;
    message_box_hook_t previous { nullptr };
    void* previous_context { nullptr };
};
