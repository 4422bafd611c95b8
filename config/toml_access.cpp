// The TOML access layer over toml11 4.x (see toml_access.h).
#include "config/toml_access.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <toml11/skip.hpp>
#include <toml11/types.hpp>

// The library's error recovery after a bad comment line (a control character
// or a byte that is not UTF-8 in it, then more comment lines) or inside a
// value it skips never advances past the "#" it stops at: the parse spins
// forever. This is the same skipping with the step taken, in place of the
// library's for the one configuration the access layer uses; it must be seen
// before the parser that calls it is instantiated, hence before <toml.hpp>.
namespace toml::detail {
template <> void skip_comment_block<type_config>(location &loc, const context<type_config> &ctx) {
    while (!loc.eof()) {
        skip_whitespace(loc, ctx);
        if (loc.eof()) return;
        if (loc.current() == '#') {
            while (!loc.eof()) {  // to just past the line feed (CR LF also ends in one)
                const bool line_feed = loc.current() == '\n';
                loc.advance();
                if (line_feed) break;
            }
        } else if (!syntax::newline(ctx.toml_spec()).scan(loc).is_ok()) {
            return;  // neither a comment nor an empty line
        }
    }
}
} // namespace toml::detail

#include <toml.hpp>

static_assert(TOML11_VERSION_MAJOR == 4 && TOML11_VERSION_MINOR == 4,
              "the access layer is written against toml11 4.4 (see skip_comment_block above)");

namespace TolvaneV4 {

namespace {

const toml::value &V(const void *value) { return *static_cast<const toml::value *>(value); }

// The library parses arrays and inline tables recursively and frees values
// recursively, so a document nested deep enough (a few thousand levels of
// brackets or dotted-key components) overflows the stack. A document is
// refused before parsing when any value would sit deeper than this in its
// tree; no configuration comes near it.
constexpr int kMaxDepth = 64;

// A lexical pass over the document that tracks the tree depth of every table
// header, dotted key, array and inline table, outside strings and comments.
// Returns the line where kMaxDepth is first passed, 0 when it never is. Only
// the depth is judged; the library reports every other fault.
class DepthScan {
public:
    explicit DepthScan(const std::vector<unsigned char> &b) : b_(b) {}

    size_t first_too_deep_line() {
        for (i_ = 0; i_ < b_.size(); i_++) {
            const unsigned char c = b_[i_];
            if (c == '\n') {
                newline();
            } else if (mode_ == Mode::Comment) {
            } else if (c == '"' || c == '\'') {
                skip_string(c);
                seen_ = true;
            } else if (c == '#') {
                mode_ = Mode::Comment;
            } else if (mode_ == Mode::Header) {
                header(c);
            } else if (mode_ == Mode::Key) {
                key(c);
            } else {
                value(c);
            }
            if (too_deep_) return line_;
        }
        return 0;
    }

private:
    enum class Mode { Key, Header, Value, Comment };
    struct Frame {
        bool inline_table;
        int depth;  // the container's own depth in the tree
    };

    void newline() {
        line_++;
        if (stack_.empty()) start_key();           // a new line at the top starts a key or a header
        else if (mode_ == Mode::Comment) mode_ = Mode::Value;  // inside a multi-line array
    }
    void start_key() {
        mode_ = Mode::Key;
        dots_ = 0;
        seen_ = false;
    }
    void check(int depth) { too_deep_ = too_deep_ || depth > kMaxDepth; }

    void header(unsigned char c) {
        if (c == '.') {
            dots_++;
        } else if (c == ']') {
            if (i_ + 1 < b_.size() && b_[i_ + 1] == ']') i_++;
            table_depth_ = dots_ + 1 + (array_table_ ? 1 : 0);  // [[t]]: the array, then its table
            check(table_depth_);
            mode_ = Mode::Value;  // the rest of the line
        }
    }

    void key(unsigned char c) {
        if (c == '[' && stack_.empty() && !seen_) {
            mode_ = Mode::Header;
            dots_ = 0;
            array_table_ = i_ + 1 < b_.size() && b_[i_ + 1] == '[';
            if (array_table_) i_++;
        } else if (c == '.') {
            dots_++;
        } else if (c == '=') {
            value_depth_ = (stack_.empty() ? table_depth_ : stack_.back().depth) + dots_ + 1;
            check(value_depth_);
            mode_ = Mode::Value;
        } else if (c == '}' && !stack_.empty()) {  // an empty inline table
            stack_.pop_back();
            mode_ = Mode::Value;
        } else if (c != ' ' && c != '\t' && c != '\r') {
            seen_ = true;
        }
    }

    void value(unsigned char c) {
        if (c == '[' || c == '{') {
            // A value after "=" sits at the key's depth; an array element one
            // below its array.
            int depth = (!stack_.empty() && !stack_.back().inline_table) ? stack_.back().depth + 1 : value_depth_;
            check(depth);
            stack_.push_back({c == '{', depth});
            if (c == '{') {
                mode_ = Mode::Key;
                dots_ = 0;
            }
        } else if ((c == ']' || c == '}') && !stack_.empty()) {
            stack_.pop_back();
        } else if (c == ',' && !stack_.empty() && stack_.back().inline_table) {
            mode_ = Mode::Key;
            dots_ = 0;
        }
    }

    // From an opening quote to just past the closing one; single-line
    // strings also end at a line feed (left for the main loop).
    void skip_string(unsigned char q) {
        const bool multi = i_ + 2 < b_.size() && b_[i_ + 1] == q && b_[i_ + 2] == q;
        i_ += multi ? 3 : 1;
        for (; i_ < b_.size(); i_++) {
            const unsigned char c = b_[i_];
            if (c == '\n') {
                if (!multi) {
                    i_--;
                    return;
                }
                line_++;
            } else if (c == '\\' && q == '"' && i_ + 1 < b_.size() && b_[i_ + 1] != '\n') {
                i_++;  // an escaped character, a quote among them
            } else if (c == q && (!multi || (i_ + 2 < b_.size() && b_[i_ + 1] == q && b_[i_ + 2] == q))) {
                if (multi) {
                    i_ += 2;
                    while (i_ + 1 < b_.size() && b_[i_ + 1] == q) i_++;  // up to two quotes of content
                }
                return;
            }
        }
    }

    const std::vector<unsigned char> &b_;
    size_t i_ = 0;
    size_t line_ = 1;
    Mode mode_ = Mode::Key;
    std::vector<Frame> stack_;
    int dots_ = 0;
    bool seen_ = false;         // a key character on this line (so '[' is no header)
    bool array_table_ = false;
    int table_depth_ = 0;       // of the last [header]
    int value_depth_ = 0;       // of the value after the last "="
    bool too_deep_ = false;
};

// The whole file, refused by name when it is a folder or cannot be read, and
// with TomlFileTooLarge once more than max_bytes have come.
std::vector<unsigned char> read_whole_file(const std::filesystem::path &path, size_t max_bytes = SIZE_MAX) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error(
            fmt::format("{}: cannot be opened ({})", path.string(), std::strerror(errno)));
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw std::runtime_error(fmt::format("{}: is a folder, not a TOML file", path.string()));
    }
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            throw std::runtime_error(
                fmt::format("{}: cannot be read ({})", path.string(), std::strerror(err)));
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (bytes.size() > max_bytes) {
            ::close(fd);
            throw TomlFileTooLarge(fmt::format("{}: larger than {} bytes", path.string(), max_bytes));
        }
    }
    ::close(fd);
    return bytes;
}

std::shared_ptr<const void> parse_bytes(std::vector<unsigned char> bytes, const std::string &name) {
    if (size_t line = DepthScan(bytes).first_too_deep_line()) {
        throw TomlSyntaxError(
            fmt::format("tables and arrays nested deeper than {} levels at line {}", kMaxDepth, line));
    }
    auto parsed = toml::try_parse(std::move(bytes), name);
    if (parsed.is_err()) {
        std::string text;
        for (const toml::error_info &e : parsed.unwrap_err()) text += toml::format_error(e);
        throw TomlSyntaxError(text);
    }
    return std::make_shared<const toml::value>(std::move(parsed.unwrap()));
}

} // namespace

TomlDocument TomlDocument::parse_file(const std::filesystem::path &path) {
    TomlDocument doc;
    doc.value_ = parse_bytes(read_whole_file(path), path.string());
    return doc;
}

TomlDocument TomlDocument::parse_file(const std::filesystem::path &path, size_t max_bytes) {
    TomlDocument doc;
    doc.value_ = parse_bytes(read_whole_file(path, max_bytes), path.string());
    return doc;
}

TomlDocument TomlDocument::parse_text(std::string_view text, const std::string &name) {
    TomlDocument doc;
    doc.value_ = parse_bytes(std::vector<unsigned char>(text.begin(), text.end()), name);
    return doc;
}

TomlValue TomlDocument::root() const { return TomlValue(value_.get()); }

bool TomlValue::is_table() const { return V(value_).is_table(); }
bool TomlValue::is_array() const { return V(value_).is_array(); }
bool TomlValue::is_string() const { return V(value_).is_string(); }
bool TomlValue::is_integer() const { return V(value_).is_integer(); }
bool TomlValue::is_boolean() const { return V(value_).is_boolean(); }
bool TomlValue::is_float() const { return V(value_).is_floating(); }

bool TomlValue::contains(std::string_view key) const { return V(value_).contains(std::string(key)); }

TomlValue TomlValue::at(std::string_view key) const { return TomlValue(&V(value_).at(std::string(key))); }

std::optional<TomlValue> TomlValue::find(std::string_view key) const {
    if (!contains(key)) return std::nullopt;
    return at(key);
}

std::optional<TomlValue> TomlValue::find_table(std::string_view key) const {
    std::optional<TomlValue> value = find(key);
    if (value) (void)V(value->value_).as_table();
    return value;
}

std::vector<std::string> TomlValue::keys() const {
    std::vector<std::string> names;
    for (const auto &entry : V(value_).as_table()) names.push_back(entry.first);
    std::sort(names.begin(), names.end());
    return names;
}

size_t TomlValue::size() const { return V(value_).as_array().size(); }

TomlValue TomlValue::operator[](size_t index) const { return TomlValue(&V(value_).as_array().at(index)); }

const std::string &TomlValue::as_string() const { return V(value_).as_string(); }
int64_t TomlValue::as_integer() const { return V(value_).as_integer(); }
bool TomlValue::as_boolean() const { return V(value_).as_boolean(); }
double TomlValue::as_float() const { return V(value_).as_floating(); }

namespace {

std::string trimmed(const std::string &line) {
    size_t a = line.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return line.substr(a, line.find_last_not_of(" \t") - a + 1);
}

// " 12 | text": the line number and where the text starts, else false.
bool excerpt_line(const std::string &line, long &number, size_t &text_at) {
    size_t i = line.find_first_not_of(' ');
    if (i == std::string::npos || line[i] < '0' || line[i] > '9') return false;
    number = 0;
    for (int digits = 0; i < line.size() && line[i] >= '0' && line[i] <= '9'; i++, digits++) {
        if (digits == 12) return false;  // no line number of a file this layer reads
        number = number * 10 + (line[i] - '0');
    }
    if (line.compare(i, 2, " |") != 0) return false;
    text_at = i + 3;
    return true;
}

// "   |     ^^^-- note": where the first caret is, else false.
bool caret_line(const std::string &line, size_t &caret_at) {
    size_t bar = line.find_first_not_of(' ');
    if (bar == std::string::npos || line[bar] != '|') return false;
    caret_at = line.find_first_not_of(' ', bar + 1);
    return caret_at != std::string::npos && line[caret_at] == '^';
}

} // namespace

std::string toml_message_line(std::string_view message) {
    std::vector<std::string> lines(1);
    for (char c : message) {
        if (c == '\n' || c == '\r') lines.emplace_back();
        else lines.back() += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    }
    std::string out;
    auto add = [&](const std::string &text) {
        if (text.empty() || text == "|") return;
        if (!out.empty()) out += ' ';
        out += text;
    };
    for (size_t i = 0; i < lines.size(); i++) {
        long number = 0;
        size_t text_at = 0, caret_at = 0;
        // An excerpt line with its caret line below: the place as line and
        // column, the excerpt (which shows the key), then the note.
        if (excerpt_line(lines[i], number, text_at) && i + 1 < lines.size() && caret_line(lines[i + 1], caret_at)) {
            const std::string text = text_at < lines[i].size() ? trimmed(lines[i].substr(text_at)) : std::string();
            std::string note = lines[i + 1].substr(caret_at);
            note = trimmed(note.substr(std::min(note.find_first_not_of("^-~"), note.size())));
            const long column = caret_at >= text_at ? long(caret_at - text_at) + 1 : 1;
            add("line " + std::to_string(number) + ", column " + std::to_string(column) + ": " + text +
                (note.empty() ? "" : " (" + note + ")"));
            i++;
            continue;
        }
        add(trimmed(lines[i]));
    }
    return out;
}

template <> std::string toml_as<std::string>(const TomlValue &value) { return value.as_string(); }
template <> int64_t toml_as<int64_t>(const TomlValue &value) { return value.as_integer(); }
template <> bool toml_as<bool>(const TomlValue &value) { return value.as_boolean(); }
template <> double toml_as<double>(const TomlValue &value) { return value.as_float(); }
template <> TomlValue toml_as<TomlValue>(const TomlValue &value) { return value; }

} // namespace TolvaneV4
