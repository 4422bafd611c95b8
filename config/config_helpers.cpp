// Helpers shared by the configuration readers and writers: hexadecimal
// strings, the project root and path resolution, output stems, aspect ratios,
// pad modes, internal-resolution settings, UTF-8 text and player-file writes.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>

#include "config/config_loader.h"
#include "config/config_loader_internal.h"
#include "core/file_write.h"

namespace fs = std::filesystem;

// Turns text from configuration files into checked values, and file names into absolute paths. The
// functions are independent and share no changing state, only a constant table of resolution
// presets and a few ASCII case helpers. Failure is reported in one of three ways: a false result
// with the outputs untouched, an exception whose message quotes the offending setting, or a
// fallback supplied by the caller. Text comparisons fold A to Z only, so the locale has no
// influence.
const std::array<PsxIrPreset, 8> k_psx_ir_presets = {{
    {"native", "Native", 1},
    {"720p", "720p", 720},
    {"1080p", "1080p", 1080},
    {"1440p", "1440p", 1440},
    {"4k", "4K", 2160},
    {"5k", "5K", 2880},
    {"8k", "8K", 4320},
    {"display", "Match display", -1},
}};

namespace {

// These limits bound plain line counts only. Presets bypass them, which is how "native" can give 1
// and "display" -1 while the typed number 1 is refused.
constexpr int32_t kIrMinLines = 2;
constexpr int32_t kIrMaxLines = 8640;

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string lowered(const std::string &text) {
    std::string out = text;
    for (char &c : out) c = lower_ascii(c);
    return out;
}

// Only the name is folded, so the suffix must be passed in lower case or it can never match.
bool ends_with_ci(const std::string &name, const char *suffix) {
    size_t n = std::strlen(suffix);
    if (name.size() < n) return false;
    for (size_t i = 0; i < n; i++)
        if (lower_ascii(name[name.size() - n + i]) != suffix[i]) return false;
    return true;
}

// A whole text as a decimal int the way std::stoi reads it (leading blanks
// and a sign accepted); false for no digits, leftovers or a value beyond int.
bool whole_int(const std::string &text, int32_t &out) {
    if (text.empty()) return false;
    const char *begin = text.c_str();
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // a good number look bad.
    errno = 0;
    long value = std::strtol(begin, &end, 10);
    // The INT_MIN and INT_MAX tests matter where long has 64 bits; where it has 32, ERANGE already
    // covers the overflow.
    if (end == begin || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
    if (size_t(end - begin) != text.size()) return false;  // also refuses an inner NUL
    out = int32_t(value);
    return true;
}

} // namespace

// Preset names are tried before digits, because the digit loop refuses the letter in "1080p". "4K"
// folds to "4k" and gives 2160, while "720" matches no preset and is read as a number. On false,
// *out_lines is not written.
bool psx_ir_parse(const char *text, int32_t *out_lines) {
    if (text == nullptr || *text == '\0') return false;
    std::string key;
    for (const char *p = text; *p; p++) key += lower_ascii(*p);
    for (const PsxIrPreset &preset : k_psx_ir_presets) {
        if (key == preset.key) {
            *out_lines = preset.lines;
            return true;
        }
    }
    // Digits only; leading zeros are fine, and the value is bounded while it
    // is read so a long text cannot overflow.
    int64_t value = 0;
    for (const char *p = text; *p; p++) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + (*p - '0');
        // Checked after each digit, so value is at most 8640 before the next step and 86409 after
        // it. "99999" is refused at its fourth digit, when value is 9999.
        if (value > kIrMaxLines) return false;
    }
    if (value < kIrMinLines) return false;
    *out_lines = int32_t(value);
    return true;
}

namespace TolvaneV4 {

// Base 16 makes the 0x prefix optional: "0x80010000" and "80010000" give the same number. The
// library's exception is replaced by one that names the field, since "stoul" alone would not tell
// the user which key to look at.
uint32_t parse_hex(const std::string &text, const std::string &field) {
    try {
        return uint32_t(std::stoul(text, nullptr, 16));
    } catch (const std::exception &e) {  // invalid_argument and out_of_range, both "stoul"
        throw std::runtime_error(
            fmt::format("config field '{}': expected hex string, got '{}' ({})", field, text, e.what()));
    }
}

bool parse_aspect_ratio(const std::string &text, int32_t &out_w, int32_t &out_h) {
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
    int32_t w = 0, h = 0;
    // The split is at the first colon, so "16:9:1" leaves "9:1" for the height, which whole_int
    // refuses for its leftovers.
    if (!whole_int(text.substr(0, colon), w) || !whole_int(text.substr(colon + 1), h)) return false;
    // Bounding both sides by 99 keeps the products below small. 21:9 passes (63 against 36, 189
    // against 288), 32:9 passes exactly (288 against 288), and 5:4 fails (15 against 16).
    if (w < 1 || w > 99 || h < 1 || h > 99) return false;
    // No narrower than 4:3, no wider than 32:9, in exact products.
    if (3 * w < 4 * h || 9 * w > 32 * h) return false;
    out_w = w;
    out_h = h;
    return true;
}

// Both suffixes have four characters, hence the fixed cut: "GAME.EXE" gives "GAME". A name with
// another ending is kept whole.
std::string derive_out_stem(const std::string &name) {
    if (ends_with_ci(name, ".bin") || ends_with_ci(name, ".exe")) return name.substr(0, name.size() - 4);
    return name;
}

fs::path find_project_root(const fs::path &config_path) {
    const fs::path absolute = config_path.has_root_directory() ? config_path : fs::absolute(config_path);
    const fs::path start = absolute.parent_path();
    fs::path folder = start;
    for (int examined = 0; examined < 8; examined++) {
        for (const char *marker : {".gitignore", ".git", "CMakeLists.txt"}) {
            // The nearest folder with a marker wins; which of the three it holds makes no
            // difference.
            if (fs::exists(folder / marker)) return folder;
        }
        fs::path parent = folder.parent_path();
        // The parent of a root folder is the root itself, so without this test the loop would
        // examine it again until the count ran out.
        if (parent == folder) break;
        folder = parent;
    }
    return start;
}

fs::path host_resolve(const fs::path &base, const fs::path &path) {
    fs::path joined = path.has_root_directory() ? path : base / path;
    // Takes effect only when base is itself relative; a rooted path has ignored base by now.
    return joined.has_root_directory() ? joined : fs::absolute(joined);
}

int pad_mode_from_string(const std::string &text, int fallback) {
    const std::string mode = lowered(text);
    if (mode == "hybrid") {
        // Thrown rather than answered with the fallback, so the setting is not silently replaced
        // by another mode.
        throw std::runtime_error(
            "[controller] pad mode \"hybrid\" is not selectable. Hybrid is a game-owned mod policy, "
            "not a game.toml value. Use \"analog\" or \"digital\" here.");
    }
    if (mode == "analog") return 1;
    if (mode == "digital") return 2;
    return fallback;
}

int pad_mode_from_settings_string(const std::string &text, int fallback) {
    const std::string mode = lowered(text);
    if (mode == "hybrid" || mode == "analog") return 1;
    if (mode == "digital") return 2;
    return fallback;
}

// A value other than 2 is written as "analog", including one outside the two known modes.
const char *pad_mode_to_string(int mode) { return mode == 2 ? "digital" : "analog"; }

// Returns the byte count of the well-formed sequence at the given index, or 0 when there is none.
// The index must be below text.size(), because the lead byte is read without a check. E2 82 AC
// gives 3; a stray continuation byte such as 82 gives 0.
size_t utf8_sequence_length(std::string_view text, size_t at) {
    // Plain char may be signed, and then bytes from 0x80 up would compare as negative numbers.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const size_t left = text.size() - at;
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    size_t length;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) lo = 0xA0;  // no overlong form
        if (lead == 0xED) hi = 0x9F;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) lo = 0x90;  // no overlong form
        if (lead == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    // Must come before the reads below, which would otherwise run past the end of a cut-off
    // sequence.
    if (left < length) return 0;
    if (byte(at + 1) < lo || byte(at + 1) > hi) return 0;
    for (size_t i = 2; i < length; i++)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}

// Each step advances by at least 1 and never past the end, so the loop finishes exactly at
// text.size(). Empty text is valid.
bool utf8_valid(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const size_t n = utf8_sequence_length(text, at);
        if (n == 0) return false;
        at += n;
    }
    return true;
}

bool config_write_player_file(const fs::path &path, std::string_view text) {
    char reason[256];
    if (file_write_all(path.c_str(), text.data(), text.size(), FILE_WRITE_SYNC, reason, sizeof reason)) return true;
    std::fprintf(stderr, "tolvane: %s: not saved (%s); the file keeps its previous contents\n", path.c_str(), reason);
    return false;
}

} // namespace TolvaneV4
