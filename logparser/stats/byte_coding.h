// Numbers and texts as compact bytes, for what the history store keeps (a day's counts, a block
// of requests): unsigned numbers as LEB128 (7 bits a byte), signed ones zigzagged first, so most
// counts take one or two bytes; texts as their length and bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace logparser {

// The bytes are not what this code wrote (cut short, or of another layout).
class damaged_bytes : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class byte_writer {
public:
    void number(std::uint64_t value)
    {
        while (value >= 0x80) {
            out.push_back(static_cast<char>(value | 0x80));
            value >>= 7;
        }
        out.push_back(static_cast<char>(value));
    }
    void signed_number(std::int64_t value)
    {
        number((static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63));
    }
    void fixed(std::uint64_t value)
    {
        char bytes[8];
        std::memcpy(bytes, &value, 8);
        out.append(bytes, 8);
    }
    void byte(unsigned char value) { out.push_back(static_cast<char>(value)); }
    void text(std::string_view value)
    {
        number(value.size());
        out.append(value);
    }

    std::string out;
};

class byte_reader {
public:
    explicit byte_reader(std::string_view bytes)
        : next(bytes.data())
        , end(bytes.data() + bytes.size())
    {
    }
    std::uint64_t number()
    {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (next == end)
                throw damaged_bytes("the kept bytes are cut short");
            auto part = static_cast<unsigned char>(*next++);
            value |= std::uint64_t { part & 0x7Fu } << shift;
            if (!(part & 0x80))
                return value;
        }
        throw damaged_bytes("a kept number is too long");
    }
    std::int64_t signed_number()
    {
        std::uint64_t value = number();
        return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
    }
    std::uint64_t fixed()
    {
        std::uint64_t value;
        std::memcpy(&value, take(8), 8);
        return value;
    }
    unsigned char byte() { return static_cast<unsigned char>(*take(1)); }
    std::string_view text()
    {
        std::uint64_t size = number();
        if (size > static_cast<std::uint64_t>(end - next))
            throw damaged_bytes("the kept bytes are cut short");
        return { take(static_cast<std::size_t>(size)), static_cast<std::size_t>(size) };
    }
    // A count of entries that follow, each at least one byte long.
    std::size_t entries()
    {
        std::uint64_t count = number();
        if (count > static_cast<std::uint64_t>(end - next))
            throw damaged_bytes("the kept bytes are cut short");
        return static_cast<std::size_t>(count);
    }
    bool at_end() const noexcept { return next == end; }

private:
    const char* take(std::size_t bytes)
    {
        if (static_cast<std::size_t>(end - next) < bytes)
            throw damaged_bytes("the kept bytes are cut short");
        const char* at = next;
        next += bytes;
        return at;
    }

    const char* next;
    const char* end;
};

} // namespace logparser
