// Protection of secrets for the current user: XChaCha20-Poly1305 under the user's key, in a
// printable form that carries a marker.
#include "platform/protect.h"

#include <vector>

#include <sodium.h>

#include "protect/user_key.h"

namespace {

constexpr std::size_t nonce_size = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t tag_size = crypto_aead_xchacha20poly1305_ietf_ABYTES;

void start_sodium()
{
    if (sodium_init() < 0)
        throw protect_error("the cryptographic library cannot be started");
}

// The marker is sealed with the text as additional data, so a sealed text cannot be passed
// off under another version's marker.
const unsigned char* marker_bytes()
{
    return reinterpret_cast<const unsigned char*>(protected_marker.data());
}

} // namespace

std::string protect_text(std::string_view clear)
{
    start_sodium();
    auto const key = user_key_t::load_or_create();
    std::vector<unsigned char> sealed(nonce_size + clear.size() + tag_size);
    randombytes_buf(sealed.data(), nonce_size);
    unsigned long long sealed_size = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data() + nonce_size, &sealed_size,
        reinterpret_cast<const unsigned char*>(clear.data()), clear.size(), marker_bytes(), protected_marker.size(),
        nullptr, sealed.data(), key.data());
    std::size_t const total = nonce_size + static_cast<std::size_t>(sealed_size);

    std::string text(protected_marker);
    std::size_t const prefix = text.size();
    text.resize(prefix + sodium_base64_ENCODED_LEN(total, sodium_base64_VARIANT_ORIGINAL));
    sodium_bin2base64(text.data() + prefix, text.size() - prefix, sealed.data(), total, sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.find('\0', prefix)); // the encoder writes a terminating NUL
    return text;
}

std::string unprotect_text(std::string_view protected_text)
{
    if (!is_protected(protected_text))
        throw protect_error("the text is not in protected form");
    start_sodium();
    auto const encoded = protected_text.substr(protected_marker.size());
    // Nothing after the marker: no nonce, no tag (and no buffer to decode into).
    if (encoded.empty())
        throw protect_error("the protected text is damaged");
    std::vector<unsigned char> sealed(encoded.size()); // base64 never decodes to more bytes
    std::size_t sealed_size = 0;
    if (sodium_base642bin(sealed.data(), sealed.size(), encoded.data(), encoded.size(), nullptr, &sealed_size, nullptr,
            sodium_base64_VARIANT_ORIGINAL)
            != 0
        || sealed_size < nonce_size + tag_size)
        throw protect_error("the protected text is damaged");

    auto const key = user_key_t::load();
    std::string clear(sealed_size - nonce_size - tag_size, '\0');
    unsigned long long clear_size = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(clear.data()), &clear_size, nullptr,
            sealed.data() + nonce_size, sealed_size - nonce_size, marker_bytes(), protected_marker.size(),
            sealed.data(), key.data())
        != 0)
        throw protect_error("the protected text cannot be opened: it is damaged, or it was protected by another "
                            "user or with another key");
    clear.resize(static_cast<std::size_t>(clear_size));
    return clear;
}
