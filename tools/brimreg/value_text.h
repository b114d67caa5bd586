// Value types by name, and value data as the text brimreg reads and prints.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

// REG_SZ, REG_EXPAND_SZ, REG_DWORD or REG_BINARY (any case); nothing for other names.
std::optional<DWORD> type_named(std::string_view name);
std::string type_name(DWORD type);

// The bytes to store for `text`: a string with its NUL, a REG_DWORD from a decimal or
// 0x-prefixed number, a REG_BINARY from pairs of hex digits. Throws usage_error for text the
// type cannot hold.
std::vector<BYTE> data_from_text(DWORD type, const std::string& text);
// Strings as text, a REG_DWORD as 0x-prefixed hex, anything else as hex digits.
std::string data_to_text(DWORD type, const std::vector<BYTE>& data);
