// What the launcher's binding stores share in reading and writing their
// text files: lines as a reader with a 256-byte line buffer sees them, and
// texts made safe to stand inside one line.
#ifndef PSX_INPUT_BIND_LINES_H
#define PSX_INPUT_BIND_LINES_H

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr size_t BIND_LINE_MAX = 255;  // characters a reader takes of one line

// Calls f with each piece of text: a line of up to BIND_LINE_MAX characters
// with its "\n", or the first BIND_LINE_MAX characters of a longer line
// (the rest comes as the next pieces), cut at its first NUL. keybinds.ini
// is read this way by the runtime as well, so both readers see the same
// bindings in any file.
template <class F>
void bind_lines_pieces(std::string_view text, F &&f) {
    while (!text.empty()) {
        size_t n = text.size() < BIND_LINE_MAX ? text.size() : BIND_LINE_MAX;
        const size_t nl = text.substr(0, n).find('\n');
        if (nl != std::string_view::npos) n = nl + 1;
        std::string_view piece = text.substr(0, n);
        f(piece.substr(0, piece.find('\0')));
        text.remove_prefix(n);
    }
}

// text cut to cap characters, with every control character (line feed,
// carriage return, NUL, tab, the others below 0x20, and DEL) a space: a
// text that came from a device or a player stays one line of the file.
inline std::string bind_line_text(std::string_view text, size_t cap) {
    std::string out(text.substr(0, cap));
    for (char &c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return out;
}

#endif
