// The Windows error: a system error number with the text "win32 error <n>" and, when the
// system has a message for the number, a line break and that message.
#pragma once

#include <stdexcept>
#include <string>

#include "common/export.h"
#include "common/wintypes.h"

class PLATFORM_API win32_error : public std::runtime_error {
public:
    explicit win32_error(LONG code);
    // Defined in the platform library, so its type information exists once in a process.
    ~win32_error() override;
    LONG code() const noexcept { return code_; }

private:
    LONG code_ { 0 };
};

// Throws win32_error unless the code is ERROR_SUCCESS.
inline void check_win32(LONG code)
{
    if (code != 0)
        throw win32_error(code);
}
