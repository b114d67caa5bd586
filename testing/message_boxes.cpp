/*
 * Installs record as the message box hook for the recorder's lifetime and puts the saved hook and
 * context back in the destructor. record appends each box, lets on_box act on it, then takes an
 * answer from the queue in answers or else the fixed answer, and gives the box's first button
 * instead when the chosen answer has no button on that box.
 */
#include "testing/message_boxes.h"

#include <algorithm>
#include <initializer_list>

namespace {

// Whether a box of `type` has a button that gives `answer`; kinds of box the platform does not
// show are taken as having it.
bool has_button(UINT type, int answer)
{
    auto among = [answer](std::initializer_list<int> buttons) {
        return std::find(buttons.begin(), buttons.end(), answer) != buttons.end();
    };
    // The low four bits hold the button set, so a box of MB_YESNO asked for IDOK has no such
    // button and record gives IDYES instead.
    switch (type & 0xF) {
    case MB_OK:
        return among({ IDOK });
    case MB_OKCANCEL:
        return among({ IDOK, IDCANCEL });
    case MB_YESNO:
        return among({ IDYES, IDNO });
    default:
        return true;
    }
}

int first_button(UINT type) { return (type & 0xF) == MB_YESNO ? IDYES : IDOK; }

} // namespace

message_box_recorder::message_box_recorder(int answer)
    : answer(answer)
{
    previous = SetMessageBoxHook(&record, this, &previous_context);
}

message_box_recorder::~message_box_recorder()
{
    SetMessageBoxHook(previous, previous_context, nullptr);
}

int message_box_recorder::record(HWND owner, LPCSTR text, LPCSTR caption, UINT type, void* context)
{
    auto* self = static_cast<message_box_recorder*>(context);
    self->boxes.push_back(box { owner, text, caption, type });
    if (self->on_box)
        self->on_box(self->boxes.back());
    int given = self->answer;
    if (!self->answers.empty()) {
        given = self->answers.front();
        // Queued answers are used front first, so the first box takes answers[0] and the next box
        // answers[1].
        self->answers.erase(self->answers.begin());
    }
    return has_button(type, given) ? given : first_button(type);
}

std::vector<std::string> message_box_recorder::take_texts()
{
    std::vector<std::string> texts;
    for (auto const& b : boxes)
        texts.push_back(b.text);
    boxes.clear();
    return texts;
}
