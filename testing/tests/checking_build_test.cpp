// What the checking build (BRIMVALE_SANITIZE) adds to the sanitizers: the standard library's own
// checks, which see an index past a container's size even where the memory behind it still
// belongs to the container, so AddressSanitizer takes the read for a good one.
#include <gtest/gtest.h>

#include <vector>

TEST(checking_build, the_standard_library_checks_indexes)
{
    std::vector<int> values;
    values.reserve(8);
    values.resize(2);
    EXPECT_DEATH(
        {
            volatile int past_the_end = values[5];
            (void)past_the_end;
        },
        "__n < this->size\\(\\)");
}
