// The Windows error type and the message table of the codes this system can produce.
#include "common/win32_error.h"

#include <unordered_map>

namespace {

// Built on first request and kept for the process.
const std::unordered_map<LONG, std::string>& message_table()
{
    // A function-local static, so concurrent first calls still build it exactly once. The keys are
    // codes and the values their text, and two codes may share a text, as the two type-mismatch
    // entries do.
    static const std::unordered_map<LONG, std::string> table {
        { ERROR_SUCCESS, "The operation completed successfully." },
        { ERROR_FILE_NOT_FOUND, "The system cannot find the file specified." },
        { ERROR_PATH_NOT_FOUND, "The system cannot find the path specified." },
        { ERROR_ACCESS_DENIED, "Access is denied." },
        { ERROR_INVALID_HANDLE, "The handle is invalid." },
        { ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command." },
        { ERROR_INVALID_DATA, "The data is invalid." },
        { ERROR_OUTOFMEMORY, "Not enough memory resources are available to complete this operation." },
        { ERROR_WRITE_FAULT, "The system cannot write to the specified device." },
        { ERROR_FILE_EXISTS, "The file exists." },
        { ERROR_BUSY, "The requested resource is in use." },
        { ERROR_INVALID_PARAMETER, "The parameter is incorrect." },
        { ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small." },
        { ERROR_MORE_DATA, "More data is available." },
        { ERROR_NO_MORE_ITEMS, "No more data is available." },
        { ERROR_INVALID_FLAGS, "Invalid flags." },
        { ERROR_BADDB, "The configuration registry database is corrupt." },
        { ERROR_BADKEY, "The configuration registry key is invalid." },
        { ERROR_CANTOPEN, "The configuration registry key could not be opened." },
        { ERROR_CANTREAD, "The configuration registry key could not be read." },
        { ERROR_CANTWRITE, "The configuration registry key could not be written." },
        { ERROR_KEY_DELETED, "Illegal operation attempted on a registry key that has been marked for deletion." },
        { ERROR_CANCELLED, "The operation was canceled by the user." },
        { ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle." },
        { ERROR_CLASS_ALREADY_EXISTS, "Class already exists." },
        { ERROR_CLASS_DOES_NOT_EXIST, "Class does not exist." },
        { ERROR_DATATYPE_MISMATCH, "Data of this type is not supported." },
        { ERROR_UNSUPPORTED_TYPE, "Data of this type is not supported." },
        { ERROR_INVALID_DATATYPE, "The specified datatype is invalid." },
        { ERROR_DECRYPTION_FAILED, "The specified file could not be decrypted." },
    };
    // Returned by reference, so a lookup never copies the table.
    return table;
}

// The message text the system has for a Windows error code, or empty text.
std::string win32_message(LONG code)
{
    // An unknown code yields an empty string rather than an error; compose takes the empty string
    // to mean there is no message.
    auto const& table = message_table();
    auto found = table.find(code);
    return found == table.end() ? std::string() : found->second;
}

std::string compose(LONG code)
{
    // The code always appears in decimal on the first line; a known code adds its message on a
    // second line, and an unknown one gives the first line alone.
    std::string text = "win32 error " + std::to_string(code);
    if (auto message = win32_message(code); !message.empty())
        text += "\n" + message;
    return text;
}

} // namespace

// code_ keeps the raw number apart from the text that compose built.
win32_error::win32_error(LONG code) : std::runtime_error(compose(code)), code_(code) { }

win32_error::~win32_error() = default;
