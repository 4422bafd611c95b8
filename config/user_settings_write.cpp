// settings.toml written from the set members of UserSettings in its fixed
// layout, replacing the file whole.
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include "config/config_loader.h"
#include "config/config_loader_internal.h"

namespace fs = std::filesystem;

namespace TolvaneV4 {

namespace {

// The file's text, one line at a time. A string that is not UTF-8 cannot be
// a TOML string, and one such value would make the reader refuse the whole
// file at the next start: it is left out, with a line naming it.
class SettingsText {
public:
    // The path is kept only to name the file in the message about a dropped string; this class
    // builds text in memory and opens nothing.
    explicit SettingsText(const fs::path &path) : path_(path) {}

    const std::string &text() const { return out_; }

    void line(std::string_view text) {
        out_ += text;
        out_ += '\n';
    }
    void blank_then(std::string_view header) {
        line("");
        line(header);
    }

    // An unset value adds no line, so its key is absent from the file and no default is written in
    // its place. The before argument is the literal start of the line, key, padding and equals
    // sign included, so column alignment is up to the caller.
    void boolean(std::string_view before, const Setting<bool> &v) {
        if (v.set) line(std::string(before) + (v.value ? "true" : "false"));
    }
    void integer(std::string_view before, const Setting<int32_t> &v) {
        if (v.set) line(std::string(before) + std::to_string(v.value));
    }
    // The word goes between the quotes unescaped and without the UTF-8 check, so pass only plain
    // words such as the fixed ones chosen below. Text from a player or the file system belongs in
    // string().
    void quoted_word(std::string_view before, const char *word) { line(std::string(before) + '"' + word + '"'); }
    // The table name serves the message only; the line lands under whichever header was written
    // last.
    void string(std::string_view table, std::string_view before, const std::string &v) {
        if (!utf8_valid(v)) {
            // Lengths are passed with %.*s because a string_view need not end in a null byte.
            std::fprintf(stderr, "tolvane: %s: [%.*s] %.*s is not UTF-8 text and is left out\n", path_.c_str(),
                         int(table.size()), table.data(), int(key_of(before).size()), key_of(before).data());
            return;
        }
        line(std::string(before) + quote(v));
    }
    void string(std::string_view table, std::string_view before, const Setting<std::string> &v) {
        if (v.set) string(table, before, v.value);
    }
    // The generic form separates directories with forward slashes. The result takes the same route
    // as other strings, so a path that is not UTF-8 is dropped with a message too.
    void path(std::string_view table, std::string_view before, const Setting<fs::path> &v) {
        if (v.set) string(table, before, v.value.generic_string());
    }
    // Up to six significant digits in the shortest form, always a TOML
    // float (a whole number gets ".0"); written the same in every locale.
    void floating(std::string_view before, const Setting<double> &v) {
        if (!v.set) return;
        // Six significant digits with sign, point and exponent, as in -1.23457e-308, take 13
        // characters, so 32 always suffice and the error code in r needs no test.
        char buf[32];
        const std::to_chars_result r =
            std::to_chars(buf, buf + sizeof buf, v.value, std::chars_format::general, 6);
        // to_chars writes no terminating null, so r.ptr marks the end of the number.
        std::string number(buf, r.ptr);
        // Without a point or exponent TOML would read an integer: 2.0 comes out as "2" and becomes
        // "2.0", while 0.35 and 1e+06 already count as floats and stay as they are.
        if (number.find_first_of(".en") == std::string::npos) number += ".0";  // "e" exponent, "inf", "nan"
        line(std::string(before) + number);
    }

private:
    // Cuts the key out of a line start for the message: "player_name = " gives "player_name". With
    // neither a space nor an equals sign, the whole text is returned.
    static std::string_view key_of(std::string_view before) {
        return before.substr(0, before.find_first_of(" ="));
    }

    // A TOML basic string: backslash, double quote and control characters
    // escaped.
    static std::string quote(const std::string &text) {
        std::string out = "\"";
        for (char c : text) {
            // Plain char may be signed, which would make the bytes of multi-byte UTF-8 characters
            // negative and send them into the control-character branch. As unsigned values they
            // are 0x80 or more and are copied unchanged.
            const unsigned char u = static_cast<unsigned char>(c);
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (u < 0x20 || u == 0x7F) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04X", u);
                    out += esc;
                } else {
                    out += c;
                }
            }
        }
        return out + '"';
    }

    fs::path path_;
    std::string out_;
};

// Each of these word functions ends in a catch-all, so a number outside the known range still
// yields a word: here anything but 1 and 2 is written as "software".
const char *renderer_word(int32_t v) { return v == 2 ? "vulkan" : v == 1 ? "opengl" : "software"; }
const char *fmv_filter_word(int32_t v) {
    return v == 0 ? "nearest" : v == 1 ? "bilinear" : v == 2 ? "sharp" : "bicubic";
}
const char *crt_filter_word(int32_t v) {
    return v == 1 ? "crt" : v == 2 ? "composite" : v == 3 ? "trinitron" : "raw";
}
// Only the sign counts: zero is "immediate", any negative number "adaptive" and any positive one
// "on".
const char *vsync_word(int32_t v) { return v == 0 ? "immediate" : v < 0 ? "adaptive" : "on"; }

// A preset's key in quotes, a plain count of lines, or nothing for a value
// that is neither.
void internal_resolution(SettingsText &t, const Setting<int32_t> &v) {
    if (!v.set) return;
    // Presets are tried before the plain number, so a line count equal to a preset's is written as
    // that preset's key, and the first match wins.
    for (const PsxIrPreset &preset : k_psx_ir_presets) {
        if (preset.lines == v.value) {
            t.quoted_word("internal_resolution = ", preset.key);
            return;
        }
    }
    // The bounds apply only to counts no preset matched; for such a count, 1 or 8641 adds no line
    // at all.
    if (v.value >= 2 && v.value <= 8640) t.line("internal_resolution = " + std::to_string(v.value));
}

// The header is written even when no video value is set. Keys belong to the last header before
// them, so all of these lines must come before the next blank_then().
void write_video(SettingsText &t, const UserSettings &s) {
    t.blank_then("[video]");
    if (s.renderer.set) t.quoted_word("renderer          = ", renderer_word(s.renderer.value));
    t.integer("supersampling     = ", s.supersampling);
    internal_resolution(t, s.internal_resolution);
    t.integer("window_width      = ", s.window_width);
    t.boolean("antialiasing      = ", s.antialiasing);
    if (s.texture_filtering.set)
        t.quoted_word("texture_filtering = ", s.texture_filtering.value != 0 ? "bilinear" : "nearest");
    if (s.fmv_filter.set) t.quoted_word("fmv_filter        = ", fmv_filter_word(s.fmv_filter.value));
    t.boolean("geometry_correction   = ", s.geometry_correction);
    t.boolean("perspective_texturing = ", s.perspective_texturing);
    if (s.crt_filter.set) t.quoted_word("crt_filter        = ", crt_filter_word(s.crt_filter.value));
    t.boolean("scanlines         = ", s.scanlines);
    t.floating("scanline_strength = ", s.scanline_strength);
    t.boolean("auto_skip_fmv     = ", s.auto_skip_fmv);
    // turbo_loads is read but never written: a rewrite drops it.
    t.boolean("fast_boot         = ", s.fast_boot);
    t.boolean("bios_hle          = ", s.bios_hle);
    t.integer("fullscreen        = ", s.fullscreen);
    t.boolean("low_latency_input = ", s.low_latency_input);
    if (s.vsync.set) t.quoted_word("vsync             = ", vsync_word(s.vsync.value));
    t.boolean("frame_interpolation = ", s.frame_interpolation);
    t.integer("frame_interpolation_fps = ", s.frame_interpolation_fps);
    if (s.aspect_ratio.set) {
        const AspectRatio &a = s.aspect_ratio.value;
        // Built by hand as one quoted string, such as "16:9"; two integers and a colon contain
        // nothing to escape.
        t.line("aspect_ratio      = \"" + std::to_string(a.aspect_num) + ":" + std::to_string(a.aspect_den) + "\"");
    }
    t.boolean("adaptive_view     = ", s.adaptive_view);
    t.boolean("rewind            = ", s.rewind);
    t.integer("rewind_depth      = ", s.rewind_depth);
    t.integer("rewind_interval   = ", s.rewind_interval);
}

void write_controller(SettingsText &t, const UserSettings &s) {
    // Gathers whether any key of this table is set, so that an untouched table leaves no bare
    // header. A key added below must be added to this test as well, or it is lost when it is the
    // only one set.
    bool any = s.deadzone.set || s.multitap.set || s.multitap_analog.set;
    for (int p = 0; p < 5; p++) any = any || s.pad_device[p].set || s.pad_mode[p].set || s.pad_deadzone[p].set;
    if (!any) return;
    t.blank_then("[controller]");
    for (int p = 0; p < 5; p++) {
        t.string("controller", std::string(kDevKeys[p]) + " = ", s.pad_device[p]);
        // Only 2 means digital; every other set value is written as "analog".
        if (s.pad_mode[p].set)
            t.quoted_word(std::string(kModeKeys[p]) + "   = ", s.pad_mode[p].value == 2 ? "digital" : "analog");
        t.integer(std::string(kDzKeys[p]) + " = ", s.pad_deadzone[p]);
    }
    t.boolean("multitap  = ", s.multitap);
    t.boolean("multitap_analog = ", s.multitap_analog);
    // The global dead zone line carries player 1's when that is set.
    if (s.pad_deadzone[0].set) t.integer("deadzone  = ", s.pad_deadzone[0]);
    else t.integer("deadzone  = ", s.deadzone);
}

std::string settings_text(const fs::path &path, const UserSettings &s) {
    SettingsText t(path);
    t.line("# tolvane user settings - written by the launcher. Safe to hand-edit.");
    t.line("# Overrides the bundled game.toml; the command line overrides this file.");
    write_video(t, s);

    t.blank_then("[audio]");
    t.integer("frequency = ", s.frequency);
    t.boolean("spu_hq = ", s.spu_hq);

    // From here on a table's header depends on its keys, while each line still tests its own
    // value. The condition has to list every key written inside the block.
    if (s.rewind_pad.set || s.save_state_menu_pad.set || s.fast_forward_pad.set || s.fast_forward_toggle_pad.set) {
        t.blank_then("[hotkeys]");
        t.integer("rewind_pad = ", s.rewind_pad);
        t.integer("save_state_menu_pad = ", s.save_state_menu_pad);
        t.integer("fast_forward_pad = ", s.fast_forward_pad);
        t.integer("fast_forward_toggle_pad = ", s.fast_forward_toggle_pad);
    }
    if (s.skip_launcher.set) {
        t.blank_then("[launcher]");
        t.boolean("skip_launcher = ", s.skip_launcher);
    }
    // An empty name or address counts as unset, so clearing both removes the whole table from the
    // file.
    const bool name = s.player_name.set && !s.player_name.value.empty();
    const bool lobby = s.lobby_url.set && !s.lobby_url.value.empty();
    if (name || lobby) {
        t.blank_then("[netplay]");
        if (name) t.string("netplay", "player_name = ", s.player_name);
        if (lobby) t.string("netplay", "lobby_url = ", s.lobby_url);
    }
    if (s.bios_path.set) {
        t.blank_then("[bios]");
        t.path("bios", "path = ", s.bios_path);
    }
    // Either key alone opens the table. A disc path dropped for not being UTF-8 still leaves the
    // header, which is valid TOML with nothing under it.
    if (s.disc_path.set || s.disc_selected.set) {
        t.blank_then("[disc]");
        t.path("disc", "path = ", s.disc_path);
        t.integer("selected = ", s.disc_selected);
    }
    if (s.memcard_dir.set || s.card1.set || s.card2.set || s.enable1.set || s.enable2.set) {
        t.blank_then("[memcard]");
        t.path("memcard", "dir     = ", s.memcard_dir);
        t.path("memcard", "card1   = ", s.card1);
        t.path("memcard", "card2   = ", s.card2);
        t.boolean("enable1 = ", s.enable1);
        t.boolean("enable2 = ", s.enable2);
    }
    write_controller(t, s);
    if (s.language.set) {
        t.blank_then("[localization]");
        t.string("localization", "language = ", s.language);
    }
    if (s.vantrok_timing_mode.set || s.extra_early.set || s.extra_late.set) {
        t.blank_then("[vantrok_timing]");
        t.string("vantrok_timing", "mode = ", s.vantrok_timing_mode);
        t.integer("extra_early = ", s.extra_early);
        t.integer("extra_late = ", s.extra_late);
    }
    return t.text();
}

} // namespace

// The text comes from the settings alone and the old file is not read here, so whatever this
// layout does not write is gone after a save. The result is that of the final write.
bool save_user_settings(const fs::path &path, const UserSettings &settings) {
    const std::string text = settings_text(path, settings);
    // A bare file name has an empty parent, and there is no directory to create for it.
    if (path.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);  // a failure shows in the write
    }
    return config_write_player_file(path, text);
}

} // namespace TolvaneV4
