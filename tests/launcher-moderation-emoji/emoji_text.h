// UTF-8 texts of the emoji tests typed as code points, and every sequence
// the scanner finds in a text as (start, length) pairs.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "launcher/vorlin_emoji.h"

namespace emoji_test {

inline std::string u8(std::initializer_list<uint32_t> code_points) {
    std::string s;
    for (uint32_t cp : code_points) {
        if (cp < 0x80) {
            s += char(cp);
        } else if (cp < 0x800) {
            s += char(0xC0 | cp >> 6);
            s += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            s += char(0xE0 | cp >> 12);
            s += char(0x80 | (cp >> 6 & 0x3F));
            s += char(0x80 | (cp & 0x3F));
        } else {
            s += char(0xF0 | cp >> 18);
            s += char(0x80 | (cp >> 12 & 0x3F));
            s += char(0x80 | (cp >> 6 & 0x3F));
            s += char(0x80 | (cp & 0x3F));
        }
    }
    return s;
}

using Spans = std::vector<std::pair<size_t, size_t>>;

inline Spans sequences(const std::string &text) {
    Spans out;
    size_t start = 0, length = 0;
    for (size_t at = 0; vorlin_emoji_scan(text.data(), text.size(), at, &start, &length); at = start + length)
        out.emplace_back(start, length);
    return out;
}

// The regional indicator of a letter.
constexpr uint32_t ri(char letter) { return 0x1F1E6u + uint32_t(letter - 'A'); }

}  // namespace emoji_test
