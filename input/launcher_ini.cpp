// One INI key set in place (see launcher_ini.h).
#include "input/launcher_ini.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "input/bind_lines.h"
#include "input/binding_file.h"

namespace {

constexpr size_t kLineMax = 767;    // characters of the written key line
constexpr size_t kHeaderMax = 95;   // characters of a written header

std::string_view skip_blanks(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
    return s.substr(i);
}

bool same_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// LF-separated lines, a CR before each LF (or at the very end) dropped; no
// line after a final LF.
std::vector<std::string> split_lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        size_t stop = end;
        if (stop > start && text[stop - 1] == '\r') stop--;
        lines.emplace_back(text, start, stop - start);
        start = last ? text.size() : end + 1;
    }
    return lines;
}

// The line as a later read sees it once it is written back: CRs that end
// it then end the line, and split_lines drops them one read at a time, so
// the tests of a line's end leave them out (a second write then finds what
// the first one did).
std::string_view as_reread(std::string_view line) {
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool is_header(std::string_view line) {
    line = skip_blanks(line);
    return !line.empty() && line[0] == '[';
}

// The header's name: after "[" up to the first "]", or the rest of the line.
std::string_view header_name(std::string_view line) {
    line = skip_blanks(as_reread(line)).substr(1);
    return line.substr(0, line.find(']'));
}

// text opens with key (any case), then optional blanks and "=".
bool opens_with_key(std::string_view text, std::string_view key) {
    if (text.size() < key.size() || !same_text(text.substr(0, key.size()), key)) return false;
    text = skip_blanks(text.substr(key.size()));
    return !text.empty() && text[0] == '=';
}

bool holds_text(std::string_view line) { return !skip_blanks(as_reread(line)).empty(); }

}  // namespace

char *launcher_ini_read_whole(const char *path, size_t *length) {
    if (length) *length = 0;
    if (!path) return nullptr;
    std::string text, reason;
    if (binding_file_read(path, text, reason) != BindingFileRead::Read) return nullptr;
    char *out = static_cast<char *>(std::malloc(text.size() + 1));
    if (!out) return nullptr;
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    if (length) *length = text.size();
    return out;
}

void launcher_ini_kv_write(const char *path, const char *section, const char *key, const char *value) {
    if (!path || !*path || !section || !key) return;
    // Control characters become spaces: no text adds lines or sections.
    const std::string sect = bind_line_text(section, kHeaderMax);
    const std::string name = bind_line_text(key, kLineMax);
    const std::string line = (name + " = " + bind_line_text(value ? value : "", kLineMax)).substr(0, kLineMax);
    const std::string header = ("[" + sect + "]").substr(0, kHeaderMax);

    std::string text, reason;
    const BindingFileRead read = binding_file_read(path, text, reason);
    if (read == BindingFileRead::Unreadable) return;  // it still holds the player's lines
    std::vector<std::string> lines = split_lines(text);

    size_t head = lines.size();
    for (size_t i = 0; i < lines.size(); i++) {
        if (is_header(lines[i]) && same_text(header_name(lines[i]), sect)) {
            head = i;
            break;
        }
    }
    if (head < lines.size()) {
        size_t end = head + 1;
        while (end < lines.size() && !is_header(lines[end])) end++;
        size_t active = end, commented = end, last_text = head;
        for (size_t i = head + 1; i < end; i++) {
            const std::string_view l = skip_blanks(lines[i]);
            if (!l.empty() && l[0] == '#') {
                if (commented == end && opens_with_key(skip_blanks(l.substr(1)), name)) commented = i;
            } else if (active == end && opens_with_key(l, name)) {
                active = i;
            }
            if (holds_text(lines[i])) last_text = i;
        }
        if (active < end) lines[active] = line;
        else if (commented < end) lines[commented] = line;
        else lines.insert(lines.begin() + std::ptrdiff_t(last_text + 1), line);
    } else {
        if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
        lines.push_back(header);
        lines.push_back(line);
    }

    std::string out;
    for (const std::string &l : lines) out.append(l).append("\n");
    binding_file_write(path, out, reason);  // a failed write leaves the file as it was
}
