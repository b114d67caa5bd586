// The program's string table.
#pragma once

#include <string_view>

// The string with this id; empty text for an id the table does not hold, as LoadString gives
// no characters then.
std::string_view load_string(int id);
