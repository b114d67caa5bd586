// Runs a piece of a test in a child process without root's rights (as nobody when the tests run
// as root), so file permissions hold as they do for a user. The body's codes come back to the
// parent; a child that cannot drop its rights or report fails the test.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

std::vector<std::int32_t> in_unprivileged_child(const std::function<std::vector<std::int32_t>()>& body);
