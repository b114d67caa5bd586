// Records the message boxes shown while it lives instead of showing them; the previous hook comes
// back when it ends. Every test program uses this one recorder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "win32/window.h"

class message_box_recorder {
public:
    struct box {
        HWND owner;
        std::string text;
        std::string caption;
        UINT type;
    };

    // Each box is answered with the next of `answers`, then with `answer`. An answer the box has
    // no button for (IDYES for a box with only OK) becomes the box's first button, as a real
    // box can give nothing else.
    explicit message_box_recorder(int answer = IDOK);
    ~message_box_recorder();
    message_box_recorder(const message_box_recorder&) = delete;
    message_box_recorder& operator=(const message_box_recorder&) = delete;

    // The texts shown, in order, then forgets every box.
    std::vector<std::string> take_texts();

    std::vector<box> boxes;
    std::vector<int> answers;
    int answer;
    // Runs while a box is "shown", before it answers; lets a test act at that moment.
    std::function<void(const box&)> on_box;

private:
    static int record(HWND owner, LPCSTR text, LPCSTR caption, UINT type, void* context);
    message_box_hook_t previous { nullptr };
    void* previous_context { nullptr };
};
