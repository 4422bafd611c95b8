// settings.toml read leniently into UserSettings: every key is optional, and a
// key of another type or with a value outside its accepted set is skipped
// without a message. Only a file that exists but is not valid TOML is
// reported, by parse_failed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "config/config_loader.h"
#include "config/config_loader_internal.h"

namespace fs = std::filesystem;

namespace TolvaneV4 {

namespace {

// One table of the file. Every read answers nothing for an absent key and
// for a value of another type.
class Table {
public:
    // The view points into the parsed document, so a Table must not outlive it. The value has to
    // be a table already, because find throws on anything else; table_of checks that first.
    explicit Table(const TomlValue &table) : table_(table) {}

    std::optional<bool> boolean(std::string_view key) const {
        std::optional<TomlValue> v = table_.find(key);
        // The type test has to come before as_boolean, which throws on a mismatch.
        // load_user_settings catches only around parsing, so an exception here would escape to its
        // caller.
        if (!v || !v->is_boolean()) return std::nullopt;
        return v->as_boolean();
    }
    std::optional<int64_t> integer(std::string_view key) const {
        std::optional<TomlValue> v = table_.find(key);
        if (!v || !v->is_integer()) return std::nullopt;
        return v->as_integer();
    }
    // An integer that a 32-bit signed value holds.
    std::optional<int32_t> int32(std::string_view key) const {
        std::optional<int64_t> v = integer(key);
        // The range is tested in 64 bits before the cast, so 2147483648 yields nothing instead of
        // wrapping to a negative number.
        if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
        return int32_t(*v);
    }
    std::optional<std::string> string(std::string_view key) const {
        std::optional<TomlValue> v = table_.find(key);
        if (!v || !v->is_string()) return std::nullopt;
        return v->as_string();
    }
    std::optional<std::string> text(std::string_view key) const {
        std::optional<std::string> v = string(key);
        // An empty string counts as absent here, unlike in string(), so a key written as "" leaves
        // its setting untouched.
        if (!v || v->empty()) return std::nullopt;
        return v;
    }
    std::optional<double> floating(std::string_view key) const {
        std::optional<TomlValue> v = table_.find(key);
        // TOML keeps integers and floats apart: 1.0 is returned, while a bare 1 yields nothing.
        if (!v || !v->is_float()) return std::nullopt;
        return v->as_float();
    }
private:
    TomlValue table_;
};

// A table of the file; a top-level name holding anything else counts as the
// table being absent.
std::optional<Table> table_of(const TomlValue &root, std::string_view name) {
    std::optional<TomlValue> v = root.find(name);
    // Testing the type here is what lets the readers call find on the Table without meeting the
    // library's type error.
    if (!v || !v->is_table()) return std::nullopt;
    return Table(*v);
}

std::string lowered(std::string text) {
    // Only ASCII letters change, whatever the locale; the bytes of multi-byte UTF-8 characters lie
    // outside A..Z and pass through.
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

void read_bool(const Table &t, std::string_view key, Setting<bool> &out) {
    if (std::optional<bool> v = t.boolean(key)) out.assign(*v);
}

// An integer in lo..hi; negative values fail every range that starts at 0.
void read_int(const Table &t, std::string_view key, int64_t lo, int64_t hi, Setting<int32_t> &out) {
    std::optional<int64_t> v = t.integer(key);
    // A value outside the range is skipped, not clamped: a window_width of 600 against 640..7680
    // leaves the setting as it was. The cast is lossless only while lo and hi themselves fit 32
    // bits, which callers must ensure.
    if (v && *v >= lo && *v <= hi) out.assign(int32_t(*v));
}

void read_text(const Table &t, std::string_view key, Setting<std::string> &out) {
    if (std::optional<std::string> v = t.text(key)) out.assign(std::move(*v));
}

void read_path(const Table &t, std::string_view key, Setting<fs::path> &out) {
    if (std::optional<std::string> v = t.text(key)) out.assign(fs::path(*v));
}

// One accepted spelling and the number stored for it; several spellings may share a code.
struct Word {
    const char *text;
    int32_t code;
};

// A string that is exactly one of the words (letter case counts).
void read_word(const Table &t, std::string_view key, std::initializer_list<Word> words, Setting<int32_t> &out) {
    std::optional<std::string> v = t.string(key);
    if (!v) return;
    for (const Word &w : words) {
        // This compares the whole std::string, so "Vulkan" or "vulkan " does not match "vulkan",
        // and an unknown word assigns nothing.
        if (*v == w.text) {
            out.assign(w.code);
            return;
        }
    }
}

// The nearest of the ascending steps; halfway between two goes to the smaller.
int32_t snap(int64_t value, std::initializer_list<int32_t> steps) {
    // The steps must be non-empty and ascending, since the first and last serve as the clamp
    // bounds. With 50, 100, 150, 200, a value of 1000 becomes 200 and -5 becomes 50.
    value = std::clamp<int64_t>(value, *steps.begin(), *(steps.end() - 1));  // also keeps the sums in range
    int32_t best = *steps.begin();
    // The strict comparison keeps the earlier step on a tie: 75 is 25 away from both 50 and 100
    // and stays at 50, while 76 moves to 100.
    for (int32_t step : steps)
        if (std::llabs(value - step) < std::llabs(value - best)) best = step;
    return best;
}

void read_video(const Table &t, UserSettings &s) {
    read_word(t, "renderer", {{"software", 0}, {"opengl", 1}, {"vulkan", 2}}, s.renderer);
    read_int(t, "supersampling", 1, 32, s.supersampling);
    // This key takes either a string, handed to psx_ir_parse, or a plain integer. A string that
    // fails to parse leaves the setting alone.
    if (std::optional<std::string> ir = t.string("internal_resolution")) {
        int32_t lines = 0;
        // c_str() ends at the first NUL, so a string with one inside would be judged by its front
        // part alone; it is refused instead. The result is stored only when the parser reports
        // success.
        if (ir->find('\0') == std::string::npos && psx_ir_parse(ir->c_str(), &lines)) s.internal_resolution.assign(lines);
    } else {
        read_int(t, "internal_resolution", 2, 8640, s.internal_resolution);
    }
    read_int(t, "window_width", 640, 7680, s.window_width);
    read_bool(t, "antialiasing", s.antialiasing);
    read_word(t, "texture_filtering", {{"nearest", 0}, {"bilinear", 1}}, s.texture_filtering);
    read_word(t, "fmv_filter", {{"nearest", 0}, {"bilinear", 1}, {"sharp", 2}, {"bicubic", 3}}, s.fmv_filter);
    read_bool(t, "geometry_correction", s.geometry_correction);
    read_bool(t, "perspective_texturing", s.perspective_texturing);
    read_word(t, "crt_filter", {{"raw", 0}, {"crt", 1}, {"composite", 2}, {"trinitron", 3}}, s.crt_filter);
    read_bool(t, "scanlines", s.scanlines);
    // A NaN has no place between 0 and 1 to be clamped to.
    if (std::optional<double> v = t.floating("scanline_strength"); v && !std::isnan(*v))
        s.scanline_strength.assign(std::clamp(*v, 0.0, 1.0));
    read_bool(t, "auto_skip_fmv", s.auto_skip_fmv);
    read_bool(t, "turbo_loads", s.turbo_loads);
    read_bool(t, "fast_boot", s.fast_boot);
    read_bool(t, "bios_hle", s.bios_hle);
    // A boolean maps to 0 or 1, and an integer may also select 2. Unlike the read_int keys, an
    // integer out of range is not skipped: 3 or -1 assigns 0.
    if (std::optional<bool> b = t.boolean("fullscreen")) {
        s.fullscreen.assign(*b ? 1 : 0);
    } else if (std::optional<int64_t> v = t.integer("fullscreen")) {
        s.fullscreen.assign(*v >= 0 && *v <= 2 ? int32_t(*v) : 0);
    }
    read_bool(t, "low_latency_input", s.low_latency_input);
    // Only strings match, so a boolean vsync key is ignored; "on" and "vsync" are synonyms, as are
    // "off" and "immediate".
    read_word(t, "vsync", {{"on", 1}, {"vsync", 1}, {"off", 0}, {"immediate", 0}, {"adaptive", -1}}, s.vsync);
    read_bool(t, "frame_interpolation", s.frame_interpolation);
    // Zero or at least 90 is accepted; 60 or a negative number is skipped, not rounded.
    if (std::optional<int32_t> v = t.int32("frame_interpolation_fps"); v && (*v == 0 || *v >= 90))
        s.frame_interpolation_fps.assign(*v);
    if (std::optional<std::string> v = t.string("aspect_ratio")) {
        // Parsing goes into a local, so a failed parse cannot leave half a ratio in the settings.
        AspectRatio ratio;
        if (parse_aspect_ratio(*v, ratio.aspect_num, ratio.aspect_den)) s.aspect_ratio.assign(ratio);
    }
    read_bool(t, "adaptive_view", s.adaptive_view);
    read_bool(t, "rewind", s.rewind);
    // Any integer counts here, since snap pulls it to a listed step; for the interval below, 6
    // lies midway between 4 and 8 and gives 4.
    if (std::optional<int64_t> v = t.integer("rewind_depth")) s.rewind_depth.assign(snap(*v, {50, 100, 150, 200}));
    if (std::optional<int64_t> v = t.integer("rewind_interval"))
        s.rewind_interval.assign(snap(*v, {1, 4, 8, 12, 15}));
}

void read_audio(const Table &t, UserSettings &s) {
    // Rates must match exactly, with no snapping: 44000 is skipped.
    if (std::optional<int64_t> v = t.integer("frequency"); v && (*v == 32000 || *v == 32040 || *v == 44100 || *v == 48000))
        s.frequency.assign(int32_t(*v));
    read_bool(t, "spu_hq", s.spu_hq);
}

// The largest pad binding code: 1000 plus a 21-bit button mask.
constexpr int64_t kMaxPadCode = 2098151;

void read_hotkeys(const Table &t, UserSettings &s) {
    // The upper bound is 1000 + (2^21 - 1) = 1000 + 2097151 = 2098151, which fits the 32-bit
    // setting.
    read_int(t, "rewind_pad", 0, kMaxPadCode, s.rewind_pad);
    read_int(t, "save_state_menu_pad", 0, kMaxPadCode, s.save_state_menu_pad);
    read_int(t, "fast_forward_pad", 0, kMaxPadCode, s.fast_forward_pad);
    read_int(t, "fast_forward_toggle_pad", 0, kMaxPadCode, s.fast_forward_toggle_pad);
}

void read_disc(const Table &t, UserSettings &s) {
    read_path(t, "path", s.disc_path);
    // Zero and negative numbers are raised to 1, but a number beyond 32 bits, such as 3000000000,
    // is skipped by int32 before the maximum applies.
    if (std::optional<int32_t> v = t.int32("selected")) s.disc_selected.assign(std::max<int32_t>(*v, 1));
}

void read_memcard(const Table &t, UserSettings &s) {
    read_path(t, "dir", s.memcard_dir);
    read_path(t, "card1", s.card1);
    read_path(t, "card2", s.card2);
    read_bool(t, "enable1", s.enable1);
    read_bool(t, "enable2", s.enable2);
}

void read_vantrok_timing(const Table &t, UserSettings &s) {
    if (std::optional<std::string> v = t.string("mode")) {
        // Letter case is ignored here, unlike in read_word, and the lowered form is stored: "Easy"
        // becomes "easy".
        const std::string mode = lowered(*v);
        for (const char *known : {"stock", "off", "medium", "permissive", "easy", "custom"}) {
            if (mode == known) {
                s.vantrok_timing_mode.assign(mode);
                break;
            }
        }
    }
    // Both margins are read whatever the mode is, even when the mode was missing or unknown.
    read_int(t, "extra_early", 0, 60, s.extra_early);
    read_int(t, "extra_late", 0, 60, s.extra_late);
}

// Each player's mode key is read after its analog key, so it wins; the
// global dead zone is read after the players' own, so theirs win.
void read_controller(const Table &t, UserSettings &s) {
    // The key arrays and the per-player settings are all indexed by p, so each needs at least five
    // entries.
    for (int p = 0; p < 5; p++) {
        read_text(t, kDevKeys[p], s.pad_device[p]);
        if (std::optional<bool> analog = t.boolean(kAnalogKeys[p])) s.pad_mode[p].assign(*analog ? 1 : 2);
        if (std::optional<std::string> mode = t.string(kModeKeys[p]))
            s.pad_mode[p].assign(pad_mode_from_settings_string(*mode, 1));
        read_int(t, kDzKeys[p], 0, 32767, s.pad_deadzone[p]);
    }
    read_bool(t, "multitap", s.multitap);
    read_bool(t, "multitap_analog", s.multitap_analog);
    if (std::optional<int64_t> v = t.integer("deadzone"); v && *v >= 0 && *v <= 32767) {
        s.deadzone.assign(int32_t(*v));
        // With a global 8000 and one player's own 4000, that player keeps 4000 and the others get
        // 8000. A player's own value of 40000 was rejected by read_int, so the global one fills in
        // there too.
        for (Setting<int32_t> &player : s.pad_deadzone)
            if (!player.set) player.assign(int32_t(*v));
    }
}

} // namespace

UserSettings load_user_settings(const fs::path &path) {
    UserSettings s;
    if (path.empty()) return s;
    std::error_code ec;
    // Only a missing file returns quietly. Other status errors go on to parse_file, whose
    // exception sets parse_failed; a folder ends the same way.
    if (fs::status(path, ec).type() == fs::file_type::not_found) return s;

    // Declared outside the try because root and each Table point into this document; it must live
    // until the last reader has returned. The readers copy strings out, so the returned settings
    // do not depend on it.
    std::optional<TomlDocument> doc;
    try {
        doc = TomlDocument::parse_file(path);
    } catch (const std::exception &) {
        s.parse_failed = true;  // a syntax error, or a file that cannot be read
        return s;
    }
    const TomlValue root = doc->root();
    if (std::optional<Table> t = table_of(root, "video")) read_video(*t, s);
    if (std::optional<Table> t = table_of(root, "audio")) read_audio(*t, s);
    if (std::optional<Table> t = table_of(root, "hotkeys")) read_hotkeys(*t, s);
    if (std::optional<Table> t = table_of(root, "launcher")) read_bool(*t, "skip_launcher", s.skip_launcher);
    if (std::optional<Table> t = table_of(root, "netplay")) {
        read_text(*t, "player_name", s.player_name);
        read_text(*t, "lobby_url", s.lobby_url);
    }
    if (std::optional<Table> t = table_of(root, "bios")) read_path(*t, "path", s.bios_path);
    if (std::optional<Table> t = table_of(root, "disc")) read_disc(*t, s);
    if (std::optional<Table> t = table_of(root, "memcard")) read_memcard(*t, s);
    if (std::optional<Table> t = table_of(root, "localization")) read_text(*t, "language", s.language);
    if (std::optional<Table> t = table_of(root, "vantrok_timing")) read_vantrok_timing(*t, s);
    if (std::optional<Table> t = table_of(root, "controller")) read_controller(*t, s);
    return s;
}

} // namespace TolvaneV4
