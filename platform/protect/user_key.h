// The current user's protection key, read from (or made in) the user's key file.
#pragma once

#include <array>
#include <filesystem>

#include <sodium.h>

class user_key_t {
public:
    // Reads the key file, making it (mode 0600) when it does not exist. Throws protect_error
    // for a key file that is refused or cannot be read or made.
    static user_key_t load_or_create();
    // Reads an existing key file only; a missing one is an error, since no text can have been
    // protected with a key that never existed.
    static user_key_t load();

    user_key_t(const user_key_t&) = delete;
    user_key_t& operator=(const user_key_t&) = delete;
    user_key_t(user_key_t&& other) noexcept;
    ~user_key_t();

    const unsigned char* data() const noexcept { return bytes.data(); }

private:
    user_key_t() = default;

    std::array<unsigned char, crypto_aead_xchacha20poly1305_ietf_KEYBYTES> bytes {};
};

// $BRIMVALE_KEYFILE, else protect.key in the user's configuration folder.
std::filesystem::path user_key_file();
