// One boolean key of game.toml's [controller] table set by editing the
// file's lines, without parsing it: every other line, comment and blank line
// stays as it was.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "config/config_loader.h"
#include "config/config_loader_internal.h"

namespace fs = std::filesystem;

namespace TolvaneV4 {

namespace {

// The whole file; an empty text for a file that does not exist, nothing
// (with the reason) for one that exists but cannot be read whole.
std::optional<std::string> read_whole(const fs::path &path, int &error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::string();
        error = errno;
        return std::nullopt;
    }
    std::string text;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;  // a folder gives EISDIR here
            ::close(fd);
            return std::nullopt;
        }
        text.append(chunk, size_t(n));
    }
    ::close(fd);
    return text;
}

// The lines as line-by-line reading gives them (a final line feed makes no
// extra empty line), each without one carriage return at its end.
std::vector<std::string> split_lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// The line after its leading spaces and tabs.
std::string_view unindented(std::string_view line) {
    const size_t at = line.find_first_not_of(" \t");
    return at == std::string_view::npos ? std::string_view() : line.substr(at);
}

bool is_header(std::string_view line) { return unindented(line).substr(0, 1) == "["; }

// A header whose first bracketed text is "controller": a comment after it is
// fine, and so are blanks around the name ("[ controller ]" is the same
// table to TOML, and a second header for it would make the file invalid);
// an array of tables ([[controller]]) is another thing.
bool is_controller_header(std::string_view line) {
    if (!is_header(line)) return false;
    const size_t open = line.find('[');
    const size_t close = line.find(']');
    if (close == std::string_view::npos || close <= open + 1) return false;
    std::string_view name = line.substr(open + 1, close - open - 1);
    const size_t first = name.find_first_not_of(" \t");
    if (first == std::string_view::npos) return false;
    name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
    return name == "controller";
}

// The key, any spaces or tabs, then "=" (so "key  =" and "key\t=" are the
// key too, and "key_longer =" is not).
bool is_key_line(std::string_view line, std::string_view key) {
    const std::string_view rest = unindented(line);
    if (rest.substr(0, key.size()) != key) return false;
    const size_t eq = rest.find_first_not_of(" \t", key.size());
    return eq != std::string_view::npos && rest[eq] == '=';
}

bool blank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

std::string edited(const std::string &text, const std::string &key, const std::string &key_line) {
    std::vector<std::string> lines = split_lines(text);
    size_t header = 0;
    while (header < lines.size() && !is_controller_header(lines[header])) header++;

    if (header == lines.size()) {
        // No table: append one to the text as read (carriage returns stay).
        std::string out = text;
        if (!out.empty() && out.back() != '\n') out += '\n';
        return out + "\n[controller]\n" + key_line + "\n";
    }

    size_t end = header + 1;  // the body: up to the next header or the last line
    while (end < lines.size() && !is_header(lines[end])) end++;
    bool replaced = false;
    size_t last_filled = header;
    for (size_t i = header + 1; i < end; i++) {
        if (unindented(lines[i]).substr(0, 1) == "#") {
            last_filled = i;  // a comment holds text: a new line goes after it
            continue;
        }
        if (is_key_line(lines[i], key)) {
            lines[i] = key_line;  // indentation and a trailing comment go with it
            replaced = true;
            break;
        }
        if (!blank(lines[i])) last_filled = i;
    }
    // A new line comes before the body's trailing blank lines.
    if (!replaced) lines.insert(lines.begin() + std::ptrdiff_t(last_filled + 1), key_line);

    std::string out;
    for (size_t i = 0; i < lines.size(); i++) {
        if (i) out += '\n';
        out += lines[i];
    }
    if (!text.empty() && text.back() == '\n') out += '\n';
    return out;
}

} // namespace

bool upsert_game_toml_controller_bool(const fs::path &path, const char *key, bool value) {
    if (key == nullptr || *key == '\0') return false;
    int error = 0;
    const std::optional<std::string> text = read_whole(path, error);
    if (!text) {
        std::fprintf(stderr, "tolvane: %s: cannot be read (%s); [controller] %s is not saved\n", path.c_str(),
                     std::strerror(error), key);
        return false;
    }
    const std::string key_line = std::string(key) + " = " + (value ? "true" : "false");
    return config_write_player_file(path, edited(*text, key, key_line));
}

} // namespace TolvaneV4
