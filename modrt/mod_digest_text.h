// The digest text of the mod runtime: a finished SHA-256 context as 64
// lowercase hex digits, two per byte, high nibble first.
#pragma once

#include <filesystem>
#include <string>

#include "core/psx_sha256.h"

namespace TolvaneV4 {

inline std::string mod_digest_text(PsxSha256Ctx &ctx) {
    uint8_t digest[PSX_SHA256_DIGEST_BYTES];
    psx_sha256_final(&ctx, digest);
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * PSX_SHA256_DIGEST_BYTES);
    for (uint8_t b : digest) {
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}

// A lower-case copy of a path's extension (".chd", ".cue").
inline std::string mod_lower_extension(const std::filesystem::path &path) {
    std::string ext = path.extension().string();
    for (char &c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

}  // namespace TolvaneV4
