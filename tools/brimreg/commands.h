// The three commands of brimreg. Each throws usage_error for arguments it cannot use and
// std::runtime_error, saying what failed on which key followed by the Windows error text, when
// the store refuses the request.
#pragma once

#include <ostream>

#include "arguments.h"

// Prints a key with its values and the names of its sub-keys (all keys below it with -s), or
// one value with -v.
void query_command(const arguments_t& arguments, std::ostream& out);
// Creates the key and the keys above it; writes a value when -v, -t or -d is given (without
// -v the default value). Without -d a value is empty (0 for a REG_DWORD).
void add_command(const arguments_t& arguments);
// Deletes one value with -v, else the key and everything below it.
void delete_command(const arguments_t& arguments);
