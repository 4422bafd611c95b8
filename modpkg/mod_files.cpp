// Package files: whole-file reading with a size limit, the safety test of a
// relative path inside a package, and the hex SHA-256 digest.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "core/psx_sha256.h"
#include "modpkg/mod_package_internal.h"

namespace TolvaneV4 {

namespace {

bool s_fail(std::string *error, std::string text) {
    if (error != nullptr) *error = std::move(text);
    return false;
}

}  // namespace

bool read_file(const std::filesystem::path &path, std::vector<uint8_t> &bytes, std::string *error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return s_fail(error, "cannot open " + path.string());
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return s_fail(error, "cannot read " + path.string());
    }
    // A regular file says its size up front; anything else (a pipe, a
    // device) is read until its end, and the limit holds all the same.
    uint64_t expected = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    if (expected > kModFileLimit) {
        ::close(fd);
        return s_fail(error, "archive is too large");
    }
    // Room for one byte more than the size, so that the end is seen without
    // growing the buffer (and a file that grew meanwhile is noticed).
    bytes.clear();
    bytes.resize(expected > 0 ? expected + 1 : 65536);
    uint64_t have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (have > kModFileLimit) {
                ::close(fd);
                return s_fail(error, "archive is too large");
            }
            bytes.resize(std::min<uint64_t>(have * 2, kModFileLimit + 1));
        }
        ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (got < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return s_fail(error, "cannot read " + path.string());
        }
        if (got == 0) break;
        have += static_cast<uint64_t>(got);
    }
    ::close(fd);
    if (have > kModFileLimit) return s_fail(error, "archive is too large");
    bytes.resize(have);
    return true;
}

bool safe_archive_name(std::string_view name) {
    if (name.empty() || name.size() > 512) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    unsigned char first = static_cast<unsigned char>(name[0]);
    bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
    if (name.size() >= 2 && letter && name[1] == ':') return false;
    // A NUL would end the name early at the system call, and a line break
    // would split the lines that report the name.
    for (char c : name) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return false;
    }
    std::filesystem::path normal = std::filesystem::path(std::string(name)).lexically_normal();
    for (const std::filesystem::path &part : normal) {
        const std::string &text = part.native();
        if (text.empty() || text == "." || text == "..") return false;
    }
    return true;
}

std::string fingerprint_text(std::string_view text) {
    static const char digits[] = "0123456789abcdef";
    uint8_t digest[PSX_SHA256_DIGEST_BYTES];
    psx_sha256_compute(text.data(), text.size(), digest);
    std::string hex;
    hex.reserve(2 * PSX_SHA256_DIGEST_BYTES);
    for (uint8_t b : digest) {
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 0xF]);
    }
    return hex;
}

}  // namespace TolvaneV4
