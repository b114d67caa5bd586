// A second user, for tests of what one user's files may suffer from another's. Where the tests
// run as root, the system user "brimvale-other" is made the first time it is needed (and kept);
// elsewhere there is none, and such a test skips, saying why.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

struct other_user_t {
    uid_t uid { 0 };
    gid_t gid { 0 };
};

// The second user, or nothing with `why` saying what is missing.
std::optional<other_user_t> other_user(std::string& why);

// Runs `body` in a child process as `user` (its own rights only) and gives whether it returned
// true.
bool as_other_user(const other_user_t& user, const std::function<bool()>& body);
