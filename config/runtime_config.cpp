// The runtime preferences of game.toml: [localization], [runtime] with its
// warm CD routes, [vantrok_timing], [video], [audio] and [controller], read
// into a RuntimeConfig over its defaults.
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

#include "config/config_loader.h"
#include "config/config_loader_internal.h"

namespace TolvaneV4 {

namespace {

// Fills a RuntimeConfig from the game.toml tree, with one reader function for each table, called
// in turn by parse_runtime_block. An absent table or key leaves the default in place, and the
// helpers check a limited value before they store it. A refused value throws through fail, so a
// half-filled config never reaches the caller. The has_ flags record that a setting was given,
// which the value alone cannot show when it equals the default. The [localization] reader must run
// before the [runtime] one, because both set the language.
constexpr int64_t kMaxLba = 2147483647;
constexpr size_t kMaxWarmRoutes = 16;
constexpr size_t kMaxRouteLbas = 64;
// Drops the three segment bits, so that one RAM address compares the same under different
// prefixes.
constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;
// The overlay region floor must leave the kernel's first 64 KiB below it and
// stay inside 8 MiB of RAM.
constexpr uint32_t kFloorMin = 0x10000u;
constexpr uint32_t kFloorMax = 0x7FFFFFu;

// The exception leaves the whole parse. Because the function is marked noreturn, callers go on to
// use the checked value without an else branch.
[[noreturn]] void fail(const std::string &message) { throw std::runtime_error(message); }

// Both ends are included, so a limit written as 30..500 accepts 30 and 500 themselves.
bool in_range(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

// Changes only A to Z, so the result does not depend on the locale and the bytes of non-ASCII
// UTF-8 text pass through unchanged.
std::string lowered(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// An integer key in lo..hi, else the message with the value in place of {}.
template <class Out>
void read_ranged(const TomlValue &table, std::string_view key, int64_t lo, int64_t hi,
                 fmt::format_string<int64_t> message, Out &out, bool *flag = nullptr) {
    // The range is tested on the full 64-bit value, before the cast to Out. For multitap_port,
    // 4294967297 is refused, where a 32-bit cast made first would have turned it into a valid 1.
    std::optional<TomlValue> value = table.find(key);
    if (!value) return;
    int64_t v = value->as_integer();
    // int64_t{v} passes a temporary, so that the argument has the plain int64_t type the message
    // was declared with.
    if (!in_range(v, lo, hi)) fail(fmt::format(message, int64_t{v}));
    out = Out(v);
    if (flag) *flag = true;
}

// The flag means that the key was present, not that it was true: turbo_loads = false still sets
// has_turbo_loads.
void read_bool(const TomlValue &table, std::string_view key, bool &out, bool *flag = nullptr) {
    std::optional<TomlValue> value = table.find(key);
    if (!value) return;
    out = value->as_boolean();
    if (flag) *flag = true;
}

// A string that must be one of the names; its index's code goes to out.
struct Choice {
    const char *name;
    int code;
};
template <size_t N>
void read_choice(const TomlValue &table, std::string_view key, const Choice (&choices)[N],
                 fmt::format_string<const std::string &> message, int &out) {
    // Names match exactly, letter case included, so "Nearest" is refused. N comes from the array,
    // so a table can grow without a change here, but the callers' messages spell the names out and
    // have to be kept in step.
    std::optional<TomlValue> value = table.find(key);
    if (!value) return;
    const std::string &text = value->as_string();
    for (const Choice &c : choices) {
        if (text == c.name) {
            out = c.code;
            return;
        }
    }
    fail(fmt::format(message, text));
}

void read_localization(const TomlValue &root, RuntimeConfig &rc) {
    std::optional<TomlValue> loc = root.find_table("localization");
    if (!loc) return;
    // Each lookup falls back on the result of the one before, so the default key wins over the
    // language key when both are given.
    rc.language = toml_find_or<std::string>(*loc, "language", rc.language);
    rc.language = toml_find_or<std::string>(*loc, "default", rc.language);
    std::optional<TomlValue> languages = loc->find("languages");
    // A languages value that is not an array is ignored, not refused.
    if (!languages || !languages->is_array()) return;
    for (size_t i = 0; i < languages->size(); i++) {
        TomlValue entry = (*languages)[i];
        std::string code = toml_find_or<std::string>(entry, "code", "");
        // An entry with a missing or empty code is dropped without an error, while one without a
        // label is shown by its code.
        if (code.empty()) continue;
        std::string label = toml_find_or<std::string>(entry, "label", code);
        rc.languages.push_back({code, label});
    }
}

// Both spellings of the route table come here, and label tells them apart in the messages. The
// route is built in r and joins rc only after its checks have passed.
void read_warm_route(const TomlValue &route, const std::string &label, RuntimeConfig &rc) {
    if (!route.contains("arm_lba") || !route.contains("lbas")) fail(label + " arm_lba and lbas are required");
    RuntimeConfig::WarmCdRoute r;
    int64_t arm = route.at("arm_lba").as_integer();
    // The upper limit is the largest 32-bit int, so the cast below cannot change a value that
    // passed.
    if (!in_range(arm, 0, kMaxLba)) fail(fmt::format("{} arm_lba out of range: {}", label, arm));
    r.arm_lba = int(arm);
    TomlValue lbas = route.at("lbas");
    size_t count = lbas.size();
    // The lower bound also serves the duplicate check further down, which calls front() on the
    // list and needs at least one entry.
    if (count < 1 || count > kMaxRouteLbas) fail(label + " lbas must contain 1..64 entries");
    for (size_t i = 0; i < count; i++) {
        int64_t lba = lbas[i].as_integer();
        if (!in_range(lba, 0, kMaxLba)) fail(fmt::format("{} LBA out of range: {}", label, lba));
        r.lbas.push_back(int(lba));
    }
    if (std::optional<TomlValue> rate = route.find("instant_max_per_frame")) {
        int64_t v = rate->as_integer();
        if (!in_range(v, 1, 4096))
            fail(fmt::format("{} instant_max_per_frame out of range (1..4096): {}", label, v));
        r.instant_max_per_frame = int(v);
    }
    // Two routes clash when arm_lba and the first LBA both agree; the rest of the lists is not
    // compared. Arm 100 with first LBA 200 given twice fails, while arm 100 with 200 and arm 100
    // with 300 can stand together. A route from the single-table form sits in the same vector and
    // takes part.
    for (const RuntimeConfig::WarmCdRoute &seen : rc.warm_cd_routes) {
        if (seen.arm_lba == r.arm_lba && seen.lbas.front() == r.lbas.front()) {
            fail(fmt::format("{} duplicates route arm {} / first LBA {}", label, r.arm_lba, r.lbas.front()));
        }
    }
    rc.warm_cd_routes.push_back(std::move(r));
}

void read_warm_routes(const TomlValue &runtime, RuntimeConfig &rc) {
    // The single-table form is still read, and read first, so its route stands ahead of those from
    // the array.
    if (std::optional<TomlValue> single = runtime.find("warm_cd_route")) {
        std::fputs("tolvane: warning: [runtime.warm_cd_route] is deprecated; use [[runtime.warm_cd_routes]]\n",
                   stderr);
        std::fflush(stderr);
        read_warm_route(*single, "[runtime.warm_cd_route]", rc);
    }
    if (std::optional<TomlValue> routes = runtime.find("warm_cd_routes")) {
        // The array test comes first, so size is asked only of an array. An empty array is
        // refused; a game without routes leaves the key out.
        if (!routes->is_array() || routes->size() < 1 || routes->size() > kMaxWarmRoutes)
            fail("[[runtime.warm_cd_routes]] must contain 1..16 routes");
        // Checks the type of the entries before the first one is read, because read_warm_route
        // looks up keys without testing that it was given a table.
        for (size_t i = 0; i < routes->size(); i++) {
            if (!(*routes)[i].is_table()) fail("[[runtime.warm_cd_routes]] entries must be tables");
        }
        for (size_t i = 0; i < routes->size(); i++) {
            read_warm_route((*routes)[i], fmt::format("[[runtime.warm_cd_routes]] entry {}", i), rc);
        }
    }
}

// A folder below the project root: no NUL, no root or drive, no "..".
void check_project_relative(const std::string &text, const char *name) {
    // C file functions stop at a NUL, so a path containing one could name a different folder from
    // the text checked here.
    if (text.find('\0') != std::string::npos) fail(fmt::format("{} must not contain a NUL byte", name));
    // Drive letters and both kinds of slash are tested on every host, so C:cache and \cache are
    // refused even where they would be plain names.
    bool drive = text.size() >= 2 && text[1] == ':' &&
                 ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
    if ((!text.empty() && (text[0] == '/' || text[0] == '\\')) || drive)
        fail(fmt::format("{} must be project-relative", name));
    // Walks the text segment by segment, splitting at either slash. cache/../x yields cache and
    // then "..", which is refused, while a..b is a single segment and passes. Empty text gives one
    // empty segment and passes too.
    size_t start = 0;
    for (;;) {
        size_t end = text.find_first_of("/\\", start);
        std::string_view segment(text.data() + start, (end == std::string::npos ? text.size() : end) - start);
        if (segment == "..") fail(fmt::format("{} must stay inside the project", name));
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

void read_overlay_region_floor(const TomlValue &value, RuntimeConfig &rc) {
    static constexpr const char *kMessage =
        "[runtime] overlay_region_floor out of range (0x10000..0x7FFFFF physical, KSEG0/KSEG1 prefix allowed): ";
    uint32_t floor;
    if (value.is_string()) {
        floor = parse_hex(value.as_string(), "runtime.overlay_region_floor");
    } else {
        int64_t v = value.as_integer();
        // The value must fit in 32 bits before the cast; otherwise 0x100010000 would be cut to
        // 0x10000 and pass.
        if (!in_range(v, 0, 0xFFFFFFFFll)) fail(fmt::format("{}{}", kMessage, v));
        floor = uint32_t(v);
    }
    // The range applies to the physical address, but the value is stored as written. 0x80010000
    // masks to 0x00010000 and passes with its prefix kept; 0x8000FFFF masks to 0x0000FFFF and
    // fails.
    uint32_t physical = floor & kPhysicalMask;
    if (physical < kFloorMin || physical > kFloorMax) fail(fmt::format("{}0x{:08X}", kMessage, floor));
    rc.overlay_region_floor = floor;
    rc.has_overlay_region_floor = true;
}

void read_runtime(const TomlValue &root, const std::filesystem::path &project_root, RuntimeConfig &rc) {
    std::optional<TomlValue> rt = root.find_table("runtime");
    if (!rt) return;
    const TomlValue &t = *rt;
    rc.language = toml_find_or<std::string>(t, "language", rc.language);
    read_ranged(t, "debug_port", 0, 65535, "[runtime] debug_port out of range (0..65535): {}", rc.debug_port,
                &rc.has_debug_port);
    if (std::optional<TomlValue> v = t.find("window_title")) {
        rc.window_title = v->as_string();
        rc.has_window_title = true;
    }
    if (std::optional<TomlValue> v = t.find("controller")) {
        // Case is folded before the comparison, so DualShock is accepted and stored as dualshock.
        rc.controller = lowered(v->as_string());
        if (rc.controller != "digital" && rc.controller != "dualshock")
            fail(fmt::format("[runtime] controller must be 'digital' or 'dualshock', got '{}'", rc.controller));
        rc.has_controller = true;
    }
    if (std::optional<TomlValue> v = t.find("memcard_dir")) {
        rc.memcard_dir = host_resolve(project_root, v->as_string());
        rc.has_memcard_dir = true;
    }
    if (std::optional<TomlValue> v = t.find("disc_speed")) {
        // The text is kept as given and its spelling is not checked here; the same holds for
        // overlay_backend below.
        rc.disc_speed = v->as_string();
        rc.has_disc_speed = true;
    }
    read_ranged(t, "instant_max_per_frame", 1, 4096, "[runtime] instant_max_per_frame out of range (1..4096): {}",
                rc.instant_max_per_frame, &rc.has_instant_max_per_frame);
    read_warm_routes(t, rc);
    read_bool(t, "fast_boot", rc.fast_boot);
    read_bool(t, "openbios", rc.openbios);
    read_bool(t, "bios_hle", rc.bios_hle);
    read_bool(t, "bios_hle_keep_intro", rc.bios_hle_keep_intro);
    read_bool(t, "hide_hidden_mod_features", rc.hide_hidden_mod_features);
    read_bool(t, "hle_scheduler", rc.hle_scheduler);
    read_bool(t, "overlay_cache", rc.overlay_cache);
    read_bool(t, "overlay_capture_history", rc.overlay_capture_history);
    if (std::optional<TomlValue> v = t.find("overlay_capture_persist_dir")) {
        rc.overlay_capture_persist_dir = v->as_string();
        // The value is already stored when it is checked, which does no harm because a failure
        // throws and rc is discarded.
        check_project_relative(rc.overlay_capture_persist_dir, "runtime.overlay_capture_persist_dir");
    }
    read_bool(t, "turbo_loads", rc.turbo_loads, &rc.has_turbo_loads);
    read_bool(t, "offer_turbo_loads", rc.offer_turbo_loads, &rc.has_offer_turbo_loads);
    read_bool(t, "turbo_audio_sink", rc.turbo_audio_sink);
    read_bool(t, "idle_skip", rc.idle_skip);
    if (std::optional<TomlValue> v = t.find("overlay_autocompile_cmd")) {
        rc.overlay_autocompile_cmd = v->as_string();
        // An empty command still replaces the default text but counts as not given, so the flag
        // stays false.
        rc.has_overlay_autocompile_cmd = !rc.overlay_autocompile_cmd.empty();
    }
    if (std::optional<TomlValue> v = t.find("overlay_autocompile_cmd_tcc")) {
        rc.overlay_autocompile_cmd_tcc = v->as_string();
        rc.has_overlay_autocompile_cmd_tcc = !rc.overlay_autocompile_cmd_tcc.empty();
    }
    rc.overlay_backend = toml_find_or<std::string>(t, "overlay_backend", rc.overlay_backend);
    if (std::optional<TomlValue> v = t.find("overlay_region_floor")) read_overlay_region_floor(*v, rc);
    // Entries are appended in file order. Unlike overlay_region_floor, these addresses are neither
    // masked nor range-checked here.
    if (std::optional<TomlValue> v = t.find("overlay_native_block")) {
        for (size_t i = 0; i < v->size(); i++)
            rc.overlay_native_block.push_back(parse_hex((*v)[i].as_string(), "runtime.overlay_native_block"));
    }
}

void read_vantrok_timing(const TomlValue &root, RuntimeConfig &rc) {
    std::optional<TomlValue> vt = root.find_table("vantrok_timing");
    if (!vt) return;
    // Set by the mere presence of the table, so an empty [vantrok_timing] counts as given.
    rc.has_vantrok_timing = true;
    if (std::optional<TomlValue> v = vt->find("mode")) rc.vantrok_timing_mode = lowered(v->as_string());
    // The pairs hold pointers into rc, so writing through the copied out sets the field itself.
    // Sharing one loop keeps the limits and the message the same for both keys.
    for (auto [key, out] : {std::pair<const char *, int *>{"extra_early", &rc.extra_early},
                            std::pair<const char *, int *>{"extra_late", &rc.extra_late}}) {
        std::optional<TomlValue> v = vt->find(key);
        if (!v) continue;
        int64_t n = v->as_integer();
        if (!in_range(n, 0, 60)) fail(fmt::format("[vantrok_timing] {} out of range (0..60): {}", key, n));
        *out = int(n);
    }
}

// The codes, not the positions, reach rc, so names in these tables can be reordered or added as
// long as the existing codes keep their values.
constexpr Choice kTextureFilters[] = {{"nearest", 0}, {"bilinear", 1}};
constexpr Choice kFmvFilters[] = {{"nearest", 0}, {"bilinear", 1}, {"sharp", 2}, {"bicubic", 3}};
constexpr Choice kRenderers[] = {{"software", 0}, {"opengl", 1}, {"vulkan", 2}};
constexpr Choice kCrtFilters[] = {{"raw", 0}, {"crt", 1}, {"composite", 2}, {"trinitron", 3}};
// Names may share a code: on and vsync both give 1, off and immediate both give 0.
constexpr Choice kVsyncModes[] = {{"on", 1}, {"vsync", 1}, {"off", 0}, {"immediate", 0}, {"adaptive", -1}};

void read_internal_resolution(const TomlValue &value, RuntimeConfig &rc) {
    int32_t lines = 0;
    bool ok = false;
    if (value.is_string()) {
        // psx_ir_parse takes a C string and sees nothing past an embedded NUL, so "720p" followed
        // by a NUL and more text would pass without the second test.
        ok = psx_ir_parse(value.as_string().c_str(), &lines) &&
             value.as_string().find('\0') == std::string::npos;
    } else if (value.is_integer()) {
        int64_t v = value.as_integer();
        // A number must be a real line count. The stored settings 1 and -1 are reached only
        // through the native and display keys, so a plain 1 is refused.
        ok = in_range(v, 2, 8640);
        lines = int32_t(v);
    }
    // ok is also still false for a value that is neither a string nor an integer. The cast above
    // may have shortened a number that is out of range, but lines is used only past this point.
    if (!ok) {
        fail("[video] internal_resolution must be native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or a number "
             "of lines");
    }
    rc.internal_resolution = lines;
}

// An integer stored in 32 bits (wrapping), as the frame-count keys are.
void read_int32(const TomlValue &table, std::string_view key, int &out) {
    // The unsigned casts keep the low 32 bits, so 4294967295 is stored as -1, and a negative
    // number that fits in 32 bits keeps its value.
    if (std::optional<TomlValue> v = table.find(key)) out = int32_t(uint32_t(uint64_t(v->as_integer())));
}

void read_video(const TomlValue &root, RuntimeConfig &rc) {
    std::optional<TomlValue> video = root.find_table("video");
    if (!video) return;
    const TomlValue &t = *video;
    read_ranged(t, "supersampling", 1, 32, "[video] supersampling out of range (1..32): {}", rc.supersampling);
    read_ranged(t, "depth24_trailing_margin", 0, 64, "[video] depth24_trailing_margin out of range (0..64): {}",
                rc.depth24_trailing_margin);
    if (std::optional<TomlValue> v = t.find("internal_resolution")) read_internal_resolution(*v, rc);
    read_ranged(t, "resolution_reference_lines", 120, 1024,
                "[video] resolution_reference_lines out of range (120..1024): {}", rc.resolution_reference_lines);
    read_ranged(t, "window_width", 640, 7680, "[video] window_width out of range (640..7680): {}", rc.window_width);
    read_bool(t, "antialiasing", rc.antialiasing);
    read_choice(t, "texture_filtering", kTextureFilters,
                "[video] texture_filtering must be \"nearest\" or \"bilinear\": {}", rc.texture_filtering);
    read_choice(t, "fmv_filter", kFmvFilters,
                "[video] fmv_filter must be \"nearest\", \"bilinear\", \"sharp\" or \"bicubic\": {}", rc.fmv_filter);
    read_choice(t, "renderer", kRenderers, "[video] renderer must be \"software\", \"opengl\" or \"vulkan\": {}",
                rc.renderer);
    read_bool(t, "offer_vulkan", rc.offer_vulkan);
    read_bool(t, "geometry_correction", rc.geometry_correction);
    read_bool(t, "perspective_texturing", rc.perspective_texturing);
    read_bool(t, "pgxp_cpu_mode", rc.pgxp_cpu_mode);
    // Stored as read, with no range check, unlike scanline_strength below.
    if (std::optional<TomlValue> v = t.find("pgxp_tolerance")) rc.pgxp_tolerance = v->as_float();
    read_choice(t, "crt_filter", kCrtFilters, "[video] crt_filter must be \"raw\"|\"crt\"|\"composite\"|\"trinitron\": {}",
                rc.crt_filter);
    read_bool(t, "scanlines", rc.scanlines);
    if (std::optional<TomlValue> v = t.find("scanline_strength")) {
        // 1.5 becomes 1.0 and -0.2 becomes 0.0. A NaN fails both comparisons below and so ends at
        // the last 0.0.
        double s = v->as_float();
        // Clamped, not refused (a NaN gives 0).
        rc.scanline_strength = s > 1.0 ? 1.0 : (s >= 0.0 ? s : 0.0);
    }
    read_bool(t, "auto_skip_fmv", rc.auto_skip_fmv);
    read_bool(t, "offer_skip_fmv", rc.offer_skip_fmv);
    read_int32(t, "fmv_skip_total_table", rc.fmv_skip_total_table);
    read_int32(t, "fmv_skip_movie_id", rc.fmv_skip_movie_id);
    read_int32(t, "fmv_skip_end_total", rc.fmv_skip_end_total);
    read_bool(t, "fmv_skip_no_xa", rc.fmv_skip_no_xa);
    // Presence is tested first, because the initial 0 of hold would fail the range check if the
    // key were absent.
    if (t.find("fmv_skip_no_xa_hold")) {
        int hold = 0;
        read_int32(t, "fmv_skip_no_xa_hold", hold);
        if (hold < 4 || hold > 3600) fail("[video] fmv_skip_no_xa_hold must be between 4 and 3600 vblanks");
        rc.fmv_skip_no_xa_hold = hold;
    }
    read_bool(t, "low_latency_input", rc.low_latency_input);
    read_choice(t, "vsync", kVsyncModes, "[video] vsync must be \"on\"|\"off\"|\"immediate\"|\"adaptive\": {}",
                rc.vsync);
    read_bool(t, "frame_interpolation", rc.frame_interpolation);
    if (t.find("frame_interpolation_fps")) {
        int fps = 0;
        read_int32(t, "frame_interpolation_fps", fps);
        // 0 is let through as the choice of the display's rate, while 60 and negative numbers are
        // refused.
        if (fps != 0 && fps < 90) fail("[video] frame_interpolation_fps must be 0 (display) or >= 90");
        rc.frame_interpolation_fps = fps;
    }
    read_bool(t, "offer_frame_interpolation", rc.offer_frame_interpolation);
    if (std::optional<TomlValue> v = t.find("aspect_ratio")) {
        const std::string &text = v->as_string();
        // The helper is handed the two fields to fill, and a false result ends the parse with the
        // offending text in the message.
        if (!parse_aspect_ratio(text, rc.aspect_num, rc.aspect_den)) {
            fail(fmt::format("[video] aspect_ratio must be \"W:H\", no narrower than 4:3 and no wider than 32:9 "
                             "(e.g. \"4:3\", \"16:9\"): {}",
                             text));
        }
    }
}

void read_audio(const TomlValue &root, RuntimeConfig &rc) {
    std::optional<TomlValue> audio = root.find_table("audio");
    if (!audio) return;
    read_ranged(*audio, "buffer_ms", 30, 500, "[audio] buffer_ms out of range (30..500): {}", rc.buffer_ms);
    read_bool(*audio, "spu_hq", rc.spu_hq);
}

void read_controller(const TomlValue &root, RuntimeConfig &rc) {
    std::optional<TomlValue> ctl = root.find_table("controller");
    if (!ctl) return;
    const TomlValue &t = *ctl;
    // Later keys overwrite earlier ones: p1_mode beats p1_analog and
    // default_mode, default_mode beats default_analog.
    if (std::optional<TomlValue> v = t.find("default_analog")) {
        // True is stored as 1 and false as 2, as for the per-pad keys below. default_analog = true
        // with p1_analog = false gives p1_mode 2 and p2_mode 1.
        rc.p1_mode = rc.p2_mode = v->as_boolean() ? 1 : 2;
        rc.has_pad_modes = true;
    }
    for (auto [key, mode] : {std::pair<const char *, int *>{"p1_analog", &rc.p1_mode},
                             std::pair<const char *, int *>{"p2_analog", &rc.p2_mode}}) {
        if (std::optional<TomlValue> v = t.find(key)) {
            *mode = v->as_boolean() ? 1 : 2;
            rc.has_pad_modes = true;
        }
    }
    // This sets both pads, so p1_analog and p2_analog lose their effect as well when the key is
    // present. The block has to stay between the boolean keys and the per-pad modes.
    if (std::optional<TomlValue> v = t.find("default_mode")) {
        rc.p1_mode = rc.p2_mode = pad_mode_from_string(v->as_string(), 1);
        rc.has_pad_modes = true;
    }
    // has_pad_modes is one flag for both pads: giving only p2_mode sets it while p1_mode still
    // holds its default.
    for (auto [key, mode] : {std::pair<const char *, int *>{"p1_mode", &rc.p1_mode},
                             std::pair<const char *, int *>{"p2_mode", &rc.p2_mode}}) {
        if (std::optional<TomlValue> v = t.find(key)) {
            *mode = pad_mode_from_string(v->as_string(), 1);
            rc.has_pad_modes = true;
        }
    }
    if (std::optional<TomlValue> v = t.find("p1_device")) {
        rc.p1_device = v->as_string();
        // An empty name leaves the flag false, so a blank p1_device reads as a key that was not
        // given.
        rc.has_p1_device = !rc.p1_device.empty();
    }
    if (std::optional<TomlValue> v = t.find("p2_device")) {
        rc.p2_device = v->as_string();
        rc.has_p2_device = !rc.p2_device.empty();
    }
    read_bool(t, "lock_mode", rc.lock_mode);
    read_bool(t, "lock_device", rc.lock_device);
    read_ranged(t, "deadzone", 0, 32767, "[controller] deadzone out of range (0..32767): {}", rc.deadzone,
                &rc.has_deadzone);
    read_ranged(t, "multitap_port", 1, 2, "[controller] multitap_port must be 1 or 2, got {}", rc.multitap_port,
                &rc.has_multitap_port);
    read_bool(t, "multitap_analog", rc.multitap_analog, &rc.has_multitap_analog);
    read_bool(t, "legacy_pad_config", rc.legacy_pad_config);
    read_ranged(t, "anti_deadzone", 0, 32767, "[controller] anti_deadzone out of range (0..32767): {}",
                rc.anti_deadzone, &rc.has_anti_deadzone);
}

} // namespace

RuntimeConfig parse_runtime_block(const TomlValue &root, const std::filesystem::path &project_root) {
    RuntimeConfig rc;
    // Has to run before read_runtime, which falls back on the language already in rc. Swapping the
    // two would let [localization] override a language given under [runtime].
    read_localization(root, rc);
    read_runtime(root, project_root, rc);
    read_vantrok_timing(root, rc);
    read_video(root, rc);
    read_audio(root, rc);
    read_controller(root, rc);
    return rc;
}

} // namespace TolvaneV4
