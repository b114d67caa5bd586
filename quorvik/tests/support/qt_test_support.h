// Support for tests that drive the program's dialogs: one QApplication for the test program,
// the shared message-box recorder, actions on the next modal window, and screenshots on request.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "testing/message_boxes.h"

// Runs `action` on the next modal window once its event loop runs. The window is handed to the
// action; if no modal window appears, the action is not run.
void when_modal(std::function<void(QWidget*)> action);

// Saves a picture of the widget as <name>.png in $QUORVIK_SCREENSHOT_DIR when that is set.
void save_screenshot(QWidget* widget, const std::string& name);
