// A file descriptor with one owner: closed when the owner goes, unless released or closed on
// purpose first.
#pragma once

#include <unistd.h>

#include <utility>

class unique_fd {
public:
    unique_fd() noexcept = default;
    explicit unique_fd(int fd) noexcept
        : fd(fd)
    {
    }
    unique_fd(unique_fd&& other) noexcept
        : fd(std::exchange(other.fd, -1))
    {
    }
    unique_fd& operator=(unique_fd&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.fd, -1));
        return *this;
    }
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;
    ~unique_fd() { reset(); }

    int get() const noexcept { return fd; }
    explicit operator bool() const noexcept { return fd >= 0; }
    int release() noexcept { return std::exchange(fd, -1); }
    void reset(int other = -1) noexcept
    {
        if (fd >= 0)
            ::close(fd);
        fd = other;
    }
    // Closes now and gives close's result, so that a write error it reports is not lost.
    int close() noexcept
    {
        int result = ::close(fd);
        fd = -1;
        return result;
    }

private:
    int fd { -1 };
};
