// Inside the configuration loader: the helpers its readers share and the
// game.toml reader's own functions that other loader files (and the tests)
// reach. Not for use outside config/.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_loader.h"
#include "config/internal_resolution.h"
#include "config/toml_access.h"

namespace TolvaneV4 {

// A hexadecimal configuration string as the standard string-to-unsigned-long
// conversion reads it (leading blanks, a sign and a 0x prefix accepted, the
// text after the digits ignored), cut to its low 32 bits. No digits, or more
// than 64 bits, throws naming the field.
uint32_t parse_hex(const std::string &text, const std::string &field);

// "W:H" with both terms 1..99, no narrower than 4:3 and no wider than 32:9.
// The outputs are written only on success.
bool parse_aspect_ratio(const std::string &text, int32_t &out_w, int32_t &out_h);

// The default stem of generated files: one ".bin" or ".exe" suffix (any
// case) removed.
std::string derive_out_stem(const std::string &name);

// The runtime-preference tables of a parsed game.toml, every default filled.
// Its messages carry no file name; the library's type errors pass through.
RuntimeConfig parse_runtime_block(const TomlValue &root, const std::filesystem::path &project_root);

// The per-player keys of settings.toml's [controller] table, players 1 to 5.
inline constexpr const char *kDevKeys[5] = {"p1_device", "p2_device", "p3_device", "p4_device", "p5_device"};
inline constexpr const char *kAnalogKeys[5] = {"p1_analog", "p2_analog", "p3_analog", "p4_analog", "p5_analog"};
inline constexpr const char *kModeKeys[5] = {"p1_mode", "p2_mode", "p3_mode", "p4_mode", "p5_mode"};
inline constexpr const char *kDzKeys[5] = {"p1_deadzone", "p2_deadzone", "p3_deadzone", "p4_deadzone",
                                           "p5_deadzone"};

// The length of the well-formed UTF-8 sequence at text[at] (1 to 4 bytes; no
// overlong forms, surrogates or code points past U+10FFFF), 0 when the bytes
// there are not one.
size_t utf8_sequence_length(std::string_view text, size_t at);
bool utf8_valid(std::string_view text);

// A player file replaced whole through the shared writer (synced before the
// rename). On failure the file keeps its old bytes, one line naming it and
// the reason goes to standard error, and the result is false.
bool config_write_player_file(const std::filesystem::path &path, std::string_view text);

// Hex strings of a table: a TOML integer in their place is the library's
// type error. read_hex: a required key; find_hex: an optional one;
// read_hex_list: an optional array appended to out in file order (duplicates
// kept).
inline uint32_t read_hex(const TomlValue &table, std::string_view key, const std::string &field) {
    return parse_hex(toml_find<std::string>(table, key), field);
}
inline std::optional<uint32_t> find_hex(const TomlValue &table, std::string_view key, const std::string &field) {
    std::optional<TomlValue> value = table.find(key);
    if (!value) return std::nullopt;
    return parse_hex(value->as_string(), field);
}
inline void read_hex_list(const TomlValue &table, std::string_view key, const std::string &field,
                          std::vector<uint32_t> &out) {
    std::optional<TomlValue> list = table.find(key);
    if (!list) return;
    for (size_t i = 0; i < list->size(); i++) out.push_back(parse_hex((*list)[i].as_string(), field));
}

// The game.toml reader's typed readers, each bound to one table and to the
// file's path for the messages that name it.
class GameTomlReader {
public:
    GameTomlReader(const TomlValue &table, const std::filesystem::path &config_path)
        : table_(table), config_path_(config_path) {}

    // A [widescreen.cull] array of hex strings appended to list (absent: no
    // change).
    void read_cull_site_list(const std::string &key, std::vector<uint32_t> &list) const;
    // A required [widescreen.cull.aspect_cone] array of exactly three hex strings.
    void read_hex_triple(const std::string &key, std::array<uint32_t, 3> &triple) const;
    // An optional per-site register 0..31 with the table's default.
    int32_t read_site_reg(const std::string &key, int32_t fallback) const;
    // An optional [widescreen.bg2d] integer 1..0xFFFFFFFF.
    uint32_t read_bg2d_positive(const std::string &key, uint32_t fallback) const;
    // An optional [widescreen.bg2d] hex string, 0 when absent.
    uint32_t read_bg2d_hex(const std::string &key) const;

private:
    TomlValue table_;
    std::filesystem::path config_path_;
};

// The [widescreen] tables of a parsed game.toml into cfg: [widescreen] with
// [[widescreen.signed_x_bound]], [widescreen.cull] with its records, then
// [widescreen.bg2d], [widescreen.backdrop] and [widescreen.dome]. Throws on
// the first problem; members of absent tables keep their defaults.
void read_widescreen_tables(const TomlValue &root, GameConfig &cfg);

} // namespace TolvaneV4
