#include "support/unattended.h"

namespace {

bool unattended_run = false; // set once at start, before any dialog

} // namespace

bool is_unattended()
{
    return unattended_run;
}

void set_unattended(bool unattended)
{
    unattended_run = unattended;
}
