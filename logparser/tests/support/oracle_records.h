// The independent oracle's output (logparser/tests/data/*.expected): one record a line, its
// fields separated by tabs, the first field naming the record ("total", "row", "chart").
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "testing/temp_registry.h"

inline std::vector<std::vector<std::string>> read_oracle_records(const std::string& name)
{
    std::vector<std::vector<std::string>> records;
    std::ifstream file(source_path("logparser/tests/data/" + name));
    for (std::string line; std::getline(file, line);) {
        auto& fields = records.emplace_back();
        for (std::size_t start = 0;;) {
            auto tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
    }
    return records;
}
