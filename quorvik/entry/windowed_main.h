// The entry of the windowed program, in a library of its own (libquorvik-gui.so) that quorvik
// loads only when it has a display, so that a run without one loads neither Qt nor the dialogs.
#pragma once

constexpr const char* windowed_library = "libquorvik-gui.so";
constexpr const char* windowed_entry = "quorvik_windowed_main";

// Makes the Qt application, decides from its platform whether the run is unattended, installs
// the Qt message boxes (when attended) and the windowed front end, and runs the program with
// the arguments of main. Returns the exit code.
using windowed_main_fn = int (*)(int argc, char** argv);
