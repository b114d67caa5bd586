// One run of a profile file at a time. Two runs of one profile would write the same data file,
// page and companion folder at once, and one could read the other's half-made files. A run holds
// a lock on the profile file itself (flock) until it ends; another run of it either fails at once
// (unattended) or waits with the progress dialog saying why.
#pragma once

#include <filesystem>

#include "common/unique_fd.h"

class profile_lock_t {
public:
    // Takes the lock on `file`. When another run holds it: unattended, raises the runtime error
    // "the profile FILE is already being run"; otherwise shows the progress dialog with that
    // text until the other run ends, and raises "cancelled by user" when the user cancels. A
    // file that cannot be opened is not locked: loading it says why.
    explicit profile_lock_t(const std::filesystem::path& file);

private:
    unique_fd locked;
};
