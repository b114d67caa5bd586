#include "testing/message_boxes.h"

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
    auto self = static_cast<message_box_recorder*>(context);
    self->shown.push_back(box { owner, text, caption, type });
    return self->answer;
}

std::vector<std::string> message_box_recorder::take_texts()
{
    std::vector<std::string> texts;
    for (auto const& b : shown)
        texts.push_back(b.text);
    shown.clear();
    return texts;
}
