// SIGINT and SIGTERM end a run cleanly: the files the run has not finished are removed
// (common/run_files.h), a finished report that is being put in place is let finish, the old report
// otherwise stays as it was, and the program exits with 128 plus the signal's number (130, 143),
// as a shell reports a process ended by that signal.
#pragma once

// Installs the handling; call once, early. The handler only passes the signal on to a thread of
// its own, which does the clean-up; programs the process starts keep the default handling.
void handle_stop_signals();
