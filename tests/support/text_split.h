// A text cut at every sep: n separators give n + 1 parts (empty ones
// kept), so a text without one is a single part.
#pragma once

#include <string>
#include <vector>

inline std::vector<std::string> text_split(const std::string &text, char sep) {
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        const size_t to = text.find(sep, from);
        out.push_back(text.substr(from, to == std::string::npos ? std::string::npos : to - from));
        if (to == std::string::npos) return out;
        from = to + 1;
    }
}
