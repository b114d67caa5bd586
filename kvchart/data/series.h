// One series of a chart: its name under the group on the category axis and its values by x.
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct series_t {
    std::uint32_t handle { 0 }; // nonzero, unique among the live series of its chart
    std::u16string name;
    std::map<std::int32_t, std::int32_t> points; // x to value, iterated in ascending x
};
