// Start-up text helpers.
#include "host/startup_strings.h"

#include <cstdlib>

// Trims text, changes its case and reads numeric environment variables, using fixed ASCII sets for
// the text work so that it doesn't depend on the process locale.
std::string trim_copy(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\v\f\r";
    size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(kSpace);
    return std::string(text.substr(first, last - first + 1));
}

std::string lower_copy(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

std::string uppercase_ascii(std::string text) {
    for (char &c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

uint32_t env_u32_or(const char *name, uint32_t fallback) {
    const char *value = name ? std::getenv(name) : nullptr;
    if (!value || !*value) return fallback;
    // Base 0 makes "0x10" read as 16 and "010" as 8; "-1" wraps to the largest value and so clamps
    // to 0xFFFFFFFF.
    unsigned long long n = std::strtoull(value, nullptr, 0);
    return n > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(n);
}
