// The current user's protection key file.
#include "protect/user_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/protect.h"
#include "registry/store_location.h"

namespace {

constexpr std::size_t key_size = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;

struct file_descriptor {
    int fd { -1 };
    explicit file_descriptor(int fd)
        : fd(fd)
    {
    }
    ~file_descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    file_descriptor(const file_descriptor&) = delete;
    file_descriptor& operator=(const file_descriptor&) = delete;
};

[[noreturn]] void refuse(const std::filesystem::path& file, const std::string& reason)
{
    throw protect_error("key file '" + file.string() + "' " + reason);
}

std::string octal_mode(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Reads the key from an existing file after checking that only its owner, the current user,
// can reach it. False when there is no such file.
bool read_key(const std::filesystem::path& file, unsigned char* key)
{
    // O_NOFOLLOW: a link planted in place of the key file must not lead us to another file.
    file_descriptor input(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (input.fd < 0) {
        if (errno == ENOENT)
            return false;
        if (errno == ELOOP)
            refuse(file, "is a symbolic link");
        refuse(file, std::string("cannot be opened: ") + std::strerror(errno));
    }
    struct stat status { };
    if (::fstat(input.fd, &status) != 0)
        refuse(file, std::string("cannot be examined: ") + std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        refuse(file, "is not a regular file");
    if (status.st_uid != ::geteuid())
        refuse(file, "is not owned by the current user");
    if ((status.st_mode & 077) != 0)
        refuse(file, "is open to other users (mode " + octal_mode(status.st_mode) + "); it must be 0600");
    if (status.st_size != static_cast<off_t>(key_size))
        refuse(file, "is damaged (it does not hold a key)");
    std::size_t done = 0;
    while (done < key_size) {
        ssize_t const got = ::read(input.fd, key + done, key_size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            refuse(file, "cannot be read");
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Makes a new key file. The key is written to a private temporary file beside it and then
// linked into place, which fails if another process made the key file first; either way
// every process ends up with the one key that is in the file.
void create_key_file(const std::filesystem::path& file)
{
    std::error_code error;
    if (!file.parent_path().empty() && !std::filesystem::exists(file.parent_path(), error)) {
        std::filesystem::create_directories(file.parent_path(), error);
        if (!error)
            std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all, error);
        if (error)
            refuse(file, "cannot be made: its folder cannot be created: " + error.message());
    }
    std::string temporary = file.string() + ".XXXXXX";
    file_descriptor output(::mkstemp(temporary.data())); // mode 0600
    if (output.fd < 0)
        refuse(file, std::string("cannot be made: ") + std::strerror(errno));
    unsigned char key[key_size];
    crypto_aead_xchacha20poly1305_ietf_keygen(key);
    bool const written = ::fchmod(output.fd, 0600) == 0
        && ::write(output.fd, key, key_size) == static_cast<ssize_t>(key_size) && ::fsync(output.fd) == 0;
    sodium_memzero(key, sizeof key);
    int const link_result = written ? ::link(temporary.c_str(), file.c_str()) : -1;
    int const link_errno = errno;
    ::unlink(temporary.c_str());
    if (!written)
        refuse(file, "cannot be written");
    if (link_result != 0 && link_errno != EEXIST)
        refuse(file, std::string("cannot be made: ") + std::strerror(link_errno));
}

} // namespace

protect_error::protect_error(const std::string& message)
    : std::runtime_error(message)
{
}
protect_error::~protect_error() = default;

std::filesystem::path user_key_file()
{
    if (const char* file = std::getenv("BRIMVALE_KEYFILE"); file && *file)
        return file;
    return user_config_folder() / "protect.key";
}

user_key_t user_key_t::load_or_create()
{
    auto const file = user_key_file();
    user_key_t key;
    if (read_key(file, key.bytes.data()))
        return key;
    create_key_file(file);
    if (!read_key(file, key.bytes.data()))
        refuse(file, "vanished after it was made");
    return key;
}

user_key_t user_key_t::load()
{
    auto const file = user_key_file();
    user_key_t key;
    if (!read_key(file, key.bytes.data()))
        refuse(file, "does not exist, so no text can have been protected with it");
    return key;
}

user_key_t::user_key_t(user_key_t&& other) noexcept
    : bytes(other.bytes)
{
    sodium_memzero(other.bytes.data(), key_size);
}

user_key_t::~user_key_t()
{
    sodium_memzero(bytes.data(), key_size);
}
