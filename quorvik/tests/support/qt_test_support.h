// Support for tests that drive the program's dialogs: one QApplication for the test program,
// a recorder standing in for the message boxes, actions on the next modal window, and
// screenshots on request.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "platform/window.h"

// Records every MessageBoxA of the process while it lives and answers with `answer` (or the
// next of `answers`, then `answer`).
class message_box_recorder {
public:
    struct box {
        HWND owner;
        std::string text;
        std::string caption;
        UINT type;
    };

    explicit message_box_recorder(int answer = IDOK);
    ~message_box_recorder();
    message_box_recorder(const message_box_recorder&) = delete;
    message_box_recorder& operator=(const message_box_recorder&) = delete;

    std::vector<box> boxes;
    std::vector<int> answers;
    int answer;

    // Runs while a box is "shown", before it answers; lets a test act at that moment.
    std::function<void(const box&)> on_box;

private:
    message_box_hook_t previous_hook { nullptr };
    void* previous_context { nullptr };
};

// Runs `action` on the next modal window once its event loop runs. The window is handed to the
// action; if no modal window appears, the action is not run.
void when_modal(std::function<void(QWidget*)> action);

// Saves a picture of the widget as <name>.png in $QUORVIK_SCREENSHOT_DIR when that is set.
void save_screenshot(QWidget* widget, const std::string& name);
