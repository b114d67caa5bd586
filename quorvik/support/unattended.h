// Whether the program runs with nobody to answer its questions: started without a display (the
// offscreen platform, or no display at all), from a script or a scheduler. Then no dialog waits
// for an answer: message boxes take their default answer, modal dialogs end as cancelled at
// once, and the view prompt is not shown.
#pragma once

bool is_unattended();
void set_unattended(bool unattended);
