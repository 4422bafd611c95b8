// The runtime preferences of game.toml: the defaults of a file without the
// tables, and the rules of each table that a message alone does not show
// (what is accepted, stored, clamped, overwritten or warned about).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "config/config_loader.h"
#include "config/config_loader_internal.h"
#include "config/toml_access.h"
#include "config_test_util.h"

using TolvaneV4::RuntimeConfig;

namespace {

// Goes straight from text to the runtime block, without the file loader. The path given to the
// document and the base folder are fixed at /proj, so expected results that depend on the project
// folder can be written out, as with memcard_dir below. Nothing is caught here: a refused value
// leaves as an exception, which the tests take with EXPECT_THROW or through error_of.
RuntimeConfig parse(const std::string &tables) {
    TolvaneV4::TomlDocument doc = TolvaneV4::TomlDocument::parse_text(tables, "/proj/game.toml");
    return TolvaneV4::parse_runtime_block(doc.root(), "/proj");
}

// Turns a refusal into its message so that a test can compare the exact wording. An empty result
// means the text was accepted, so comparing with a non-empty message also fails when nothing was
// thrown.
std::string error_of(const std::string &tables) {
    try {
        parse(tables);
    } catch (const std::exception &e) {
        return e.what();
    }
    return "";
}

// The member names once, as a list that applies a macro X to each name; expect_same uses it to get
// one named check per member. A new preference has to be added here and in typed_defaults. If it
// is left out here, only the whole-object comparison at the end of expect_same can notice a
// difference, and that cannot say which member differs.
#define RUNTIME_MEMBERS(X)                                                                                        \
    X(has_debug_port) X(debug_port) X(language) X(languages) X(has_window_title) X(window_title) X(has_controller) \
    X(controller) X(has_memcard_dir) X(memcard_dir) X(has_disc_speed) X(disc_speed) X(has_instant_max_per_frame)  \
    X(instant_max_per_frame) X(warm_cd_routes) X(fast_boot) X(openbios) X(bios_hle) X(bios_hle_keep_intro)       \
    X(hide_hidden_mod_features) X(hle_scheduler) X(overlay_cache) X(overlay_capture_history)                      \
    X(overlay_capture_persist_dir) X(turbo_loads) X(has_turbo_loads) X(offer_turbo_loads)                          \
    X(has_offer_turbo_loads) X(turbo_audio_sink) X(idle_skip) X(has_overlay_autocompile_cmd)                       \
    X(overlay_autocompile_cmd) X(has_overlay_autocompile_cmd_tcc) X(overlay_autocompile_cmd_tcc)                   \
    X(overlay_backend) X(has_overlay_region_floor) X(overlay_region_floor) X(overlay_native_block)                 \
    X(has_vantrok_timing) X(vantrok_timing_mode) X(extra_early) X(extra_late) X(supersampling)                     \
    X(depth24_trailing_margin) X(internal_resolution) X(resolution_reference_lines) X(window_width)                \
    X(antialiasing) X(texture_filtering) X(fmv_filter) X(renderer) X(geometry_correction)                          \
    X(perspective_texturing) X(pgxp_cpu_mode) X(pgxp_tolerance) X(offer_vulkan) X(low_latency_input) X(vsync)      \
    X(frame_interpolation) X(frame_interpolation_fps) X(offer_frame_interpolation) X(crt_filter) X(scanlines)      \
    X(scanline_strength) X(auto_skip_fmv) X(offer_skip_fmv) X(fmv_skip_total_table) X(fmv_skip_movie_id)          \
    X(fmv_skip_end_total) X(fmv_skip_no_xa) X(fmv_skip_no_xa_hold) X(aspect_num) X(aspect_den) X(buffer_ms)        \
    X(spu_hq) X(has_pad_modes) X(p1_mode) X(p2_mode) X(has_p1_device) X(has_p2_device) X(p1_device) X(p2_device)   \
    X(lock_mode) X(lock_device) X(has_deadzone) X(deadzone) X(has_multitap_port) X(multitap_port)                  \
    X(has_multitap_analog) X(multitap_analog) X(legacy_pad_config) X(has_anti_deadzone) X(anti_deadzone)

// Every member set to the default the data model gives it, one by one.
RuntimeConfig typed_defaults() {
    // The object starts with whatever the struct itself initializes, so a member that is not
    // assigned below would be compared with the struct's own default instead of an independently
    // written value.
    RuntimeConfig want;
    want.has_debug_port = false;
    // Zero is also a port that a file may set, so the value alone cannot tell "not given" from
    // "given as 0"; the has_ flag carries that difference. The same holds for anti_deadzone
    // further down.
    want.debug_port = 0;
    want.language = "en";
    want.languages = {};
    want.has_window_title = false;
    want.window_title = "";
    want.has_controller = false;
    want.controller = "";
    want.has_memcard_dir = false;
    want.memcard_dir = std::filesystem::path();
    want.has_disc_speed = false;
    want.disc_speed = "";
    want.has_instant_max_per_frame = false;
    want.instant_max_per_frame = 0;
    want.warm_cd_routes = {};
    want.fast_boot = false;
    want.openbios = true;
    want.bios_hle = true;
    want.bios_hle_keep_intro = false;
    want.hide_hidden_mod_features = false;
    want.hle_scheduler = true;
    want.overlay_cache = false;
    want.overlay_capture_history = false;
    want.overlay_capture_persist_dir = "";
    want.turbo_loads = false;
    want.has_turbo_loads = false;
    want.offer_turbo_loads = false;
    want.has_offer_turbo_loads = false;
    want.turbo_audio_sink = false;
    want.idle_skip = false;
    want.has_overlay_autocompile_cmd = false;
    want.overlay_autocompile_cmd = "";
    want.has_overlay_autocompile_cmd_tcc = false;
    want.overlay_autocompile_cmd_tcc = "";
    want.overlay_backend = "";
    want.has_overlay_region_floor = false;
    // This lies below the lowest floor the parser accepts, 0x10000, so it cannot be mistaken for a
    // configured one.
    want.overlay_region_floor = 0;
    want.overlay_native_block = {};
    want.has_vantrok_timing = false;
    want.vantrok_timing_mode = "stock";
    want.extra_early = 0;
    want.extra_late = 0;
    want.supersampling = 1;
    want.depth24_trailing_margin = 8;
    // Distinct from the values the words give: "native" is stored as 1 and "display" as -1.
    want.internal_resolution = 0;
    want.resolution_reference_lines = 240;
    want.window_width = 0;
    want.antialiasing = true;
    want.texture_filtering = 0;
    want.fmv_filter = 0;
    want.renderer = 1;
    want.geometry_correction = false;
    want.perspective_texturing = false;
    want.pgxp_cpu_mode = false;
    want.pgxp_tolerance = 0.5;
    want.offer_vulkan = false;
    want.low_latency_input = true;
    // The same number that the word "vsync" gives; "immediate" gives 0 and "adaptive" gives -1.
    want.vsync = 1;
    want.frame_interpolation = false;
    want.frame_interpolation_fps = 0;
    want.offer_frame_interpolation = true;
    want.crt_filter = 0;
    want.scanlines = false;
    want.scanline_strength = 0.5;
    want.auto_skip_fmv = false;
    want.offer_skip_fmv = true;
    want.fmv_skip_total_table = 0;
    want.fmv_skip_movie_id = 0;
    want.fmv_skip_end_total = 0;
    want.fmv_skip_no_xa = false;
    want.fmv_skip_no_xa_hold = 4;
    want.aspect_num = 4;
    want.aspect_den = 3;
    want.buffer_ms = 180;
    want.spu_hq = false;
    want.has_pad_modes = false;
    // Pad modes are 1 for analog and 2 for digital, so both pads start as analog even though
    // has_pad_modes is false.
    want.p1_mode = 1;
    want.p2_mode = 1;
    want.has_p1_device = false;
    want.has_p2_device = false;
    want.p1_device = "";
    want.p2_device = "";
    want.lock_mode = false;
    want.lock_device = false;
    want.has_deadzone = false;
    want.deadzone = 0;
    want.has_multitap_port = false;
    want.multitap_port = 1;
    want.has_multitap_analog = false;
    want.multitap_analog = true;
    want.legacy_pad_config = false;
    want.has_anti_deadzone = false;
    want.anti_deadzone = 0;
    return want;
}

// The member checks are EXPECT, not ASSERT, so one run reports every listed member that differs.
// The comparison of the whole objects comes last as a net for members the list does not have.
void expect_same(const RuntimeConfig &got, const RuntimeConfig &want) {
// The #m turns the member's name into text for the failure message; without it a failure inside
// the expanded list would be hard to place.
#define CHECK_MEMBER(m) EXPECT_TRUE(got.m == want.m) << #m;
    RUNTIME_MEMBERS(CHECK_MEMBER)
#undef CHECK_MEMBER
    EXPECT_TRUE(got == want);
}

TEST(RuntimeDefaults, FileWithoutTheTablesGivesTheDataModel) {
    config_test::GameDir dir;
    // This case takes the whole path through the loader with a file on disk, while the one below
    // calls the block parser directly; both must end in the same defaults.
    expect_same(dir.load(config_test::kBase).runtime, typed_defaults());
    // Tables that are present but empty change nothing except the one flag
    // that records a table's presence.
    RuntimeConfig want = typed_defaults();
    want.has_vantrok_timing = true;
    expect_same(parse("[localization]\n[runtime]\n[vantrok_timing]\n[video]\n[audio]\n[controller]\n"), want);
}

TEST(RuntimeLanguages, DefaultWinsOverLanguageAndRuntimeWinsOverBoth) {
    EXPECT_EQ(parse("[localization]\nlanguage = \"de\"\ndefault = \"fr\"\n").language, "fr");
    EXPECT_EQ(parse("[localization]\nlanguage = \"de\"\n").language, "de");
    EXPECT_EQ(parse("[localization]\nlanguage = \"de\"\ndefault = \"fr\"\n[runtime]\nlanguage = \"it\"\n").language, "it");

    // Five entries go in and three come out. An entry whose code is absent or empty is dropped
    // without an error, and an entry without a label takes its code as the label, so "de" becomes
    // {"de", "de"}. The order of the remaining entries is kept.
    RuntimeConfig rc = parse("[localization]\nlanguages = [{ code = \"en\", label = \"English\" }, { code = \"de\" },"
                             " { label = \"no code\" }, { code = \"\", label = \"empty\" }, { code = \"ja\", label = \"日本語\" }]\n");
    std::vector<RuntimeConfig::LanguageOption> want = {{"en", "English"}, {"de", "de"}, {"ja", "日本語"}};
    EXPECT_EQ(rc.languages, want);
    EXPECT_TRUE(parse("[localization]\nlanguages = \"en\"\n").languages.empty());  // not an array: ignored
    EXPECT_THROW(parse("[localization]\nlanguages = [\"en\"]\n"), std::exception);  // elements must be tables
}

TEST(RuntimeSwitches, StoredWithTheirFlags) {
    // Many of these values differ from the defaults on purpose, such as openbios = false against a
    // default of true, so a key that was not read would show up. turbo_loads = false equals its
    // default and is there for its flag.
    RuntimeConfig rc = parse(R"([runtime]
debug_port = 65535
window_title = "Brimwald"
controller = "DualShock"
memcard_dir = "cards"
disc_speed = "2x"
instant_max_per_frame = 4096
fast_boot = true
openbios = false
bios_hle = false
hle_scheduler = false
turbo_loads = false
offer_turbo_loads = true
overlay_autocompile_cmd = ""
overlay_autocompile_cmd_tcc = "tcc -shared"
overlay_backend = "tcc"
overlay_native_block = ["0x80100000", "80100000"]
)");
    EXPECT_TRUE(rc.has_debug_port);
    EXPECT_EQ(rc.debug_port, 65535);
    EXPECT_TRUE(rc.has_window_title);
    // The file says "DualShock"; the name is stored in lower case.
    EXPECT_EQ(rc.controller, "dualshock");
    // A relative folder is joined to the project folder that parse passes in; the absolute
    // /srv/cards further down stays as written.
    EXPECT_EQ(rc.memcard_dir, std::filesystem::path("/proj/cards"));
    EXPECT_EQ(rc.disc_speed, "2x");
    EXPECT_EQ(rc.instant_max_per_frame, 4096);
    EXPECT_TRUE(rc.fast_boot);
    EXPECT_FALSE(rc.openbios);
    EXPECT_FALSE(rc.bios_hle);
    EXPECT_FALSE(rc.hle_scheduler);
    EXPECT_FALSE(rc.turbo_loads);
    EXPECT_TRUE(rc.has_turbo_loads);  // present, even when false
    EXPECT_TRUE(rc.offer_turbo_loads && rc.has_offer_turbo_loads);
    EXPECT_FALSE(rc.has_overlay_autocompile_cmd);  // an empty command counts as none
    EXPECT_TRUE(rc.has_overlay_autocompile_cmd_tcc);
    EXPECT_EQ(rc.overlay_autocompile_cmd_tcc, "tcc -shared");
    // The text is read as hexadecimal with or without the 0x prefix, so both spellings give the
    // same address. Duplicates are not removed, hence two equal elements.
    EXPECT_EQ(rc.overlay_native_block, (std::vector<uint32_t>{0x80100000u, 0x80100000u}));
    EXPECT_EQ(parse("[runtime]\nmemcard_dir = \"/srv/cards\"\n").memcard_dir, std::filesystem::path("/srv/cards"));
    EXPECT_EQ(parse("[runtime]\ndebug_port = 0\n").debug_port, 0);
}

// ---- warm CD routes ----

std::string routes(int count, int first_arm = 0) {
    // Route i gets arm first_arm + i and the single sector 5000 + i, so no two routes collide in
    // the duplicate check. instant_max_per_frame is left out so that callers see its default.
    std::string text;
    for (int i = 0; i < count; i++)
        text += "[[runtime.warm_cd_routes]]\narm_lba = " + std::to_string(first_arm + i) + "\nlbas = [" +
                std::to_string(5000 + i) + "]\n";
    return text;
}

TEST(WarmCdRoutes, SixteenRoutesAndTheDeprecatedTableGiveSeventeenAndOneWarning) {
    // The warning is written while parsing, so the capture has to start before parse and end
    // before the text is compared.
    testing::internal::CaptureStderr();
    RuntimeConfig rc = parse("[runtime.warm_cd_route]\narm_lba = 900\nlbas = [901, 902]\ninstant_max_per_frame = 8\n" +
                             routes(16));
    std::string warnings = testing::internal::GetCapturedStderr();
    // Equality with the whole captured text also proves that the warning is printed once and that
    // nothing else is printed.
    EXPECT_EQ(warnings, "tolvane: warning: [runtime.warm_cd_route] is deprecated; use [[runtime.warm_cd_routes]]\n");
    // The limit of 16 applies to the array alone; the deprecated table adds one more on top. This
    // is an ASSERT because the lines below index up to element 16.
    ASSERT_EQ(rc.warm_cd_routes.size(), 17u);
    // The deprecated table comes first.
    EXPECT_EQ(rc.warm_cd_routes[0], (RuntimeConfig::WarmCdRoute{900, {901, 902}, 8}));
    // The array's first route follows at index 1. It names no instant_max_per_frame, so it gets
    // 32.
    EXPECT_EQ(rc.warm_cd_routes[1], (RuntimeConfig::WarmCdRoute{0, {5000}, 32}));
    // Index 16 holds the array's route 15, with arm 15 and sector 5000 + 15 = 5015, which shows
    // that the array's order is kept.
    EXPECT_EQ(rc.warm_cd_routes[16], (RuntimeConfig::WarmCdRoute{15, {5015}, 32}));

    // Second half: sixteen routes without the deprecated table must stay silent, so the warning
    // belongs to that table and not to the number of routes.
    testing::internal::CaptureStderr();
    EXPECT_EQ(parse(routes(16)).warm_cd_routes.size(), 16u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(WarmCdRoutes, LimitsAndDuplicates) {
    std::string lbas64 = "[[runtime.warm_cd_routes]]\narm_lba = 2147483647\nlbas = [";
    // Counts down from the largest signed 32-bit value, so the list is at once long, descending
    // and at the upper edge of the number range. The last element is 2147483647 - 63 = 2147483584.
    for (int i = 0; i < 64; i++) lbas64 += (i ? ", " : "") + std::to_string(2147483647 - i);
    RuntimeConfig rc = parse(lbas64 + "]\ninstant_max_per_frame = 1\n");
    ASSERT_EQ(rc.warm_cd_routes.size(), 1u);
    EXPECT_EQ(rc.warm_cd_routes[0].lbas.size(), 64u);
    EXPECT_EQ(rc.warm_cd_routes[0].lbas[63], 2147483647 - 63);

    // One arm may start several routes, at different first sectors.
    rc = parse("[[runtime.warm_cd_routes]]\narm_lba = 10\nlbas = [20, 21]\n"
               "[[runtime.warm_cd_routes]]\narm_lba = 10\nlbas = [21, 20]\n");
    EXPECT_EQ(rc.warm_cd_routes.size(), 2u);
    // A route is identified by its arm and first sector together. Entries 0 and 2 are both 10 / 20
    // and clash although the rest of their lists differs; the entry number in the message counts
    // from 0.
    EXPECT_EQ(error_of("[[runtime.warm_cd_routes]]\narm_lba = 10\nlbas = [20]\n"
                       "[[runtime.warm_cd_routes]]\narm_lba = 11\nlbas = [1]\n"
                       "[[runtime.warm_cd_routes]]\narm_lba = 10\nlbas = [20, 99]\n"),
              "[[runtime.warm_cd_routes]] entry 2 duplicates route arm 10 / first LBA 20");
    EXPECT_EQ(error_of(routes(17)), "[[runtime.warm_cd_routes]] must contain 1..16 routes");
    // An empty array is refused, whereas leaving the key out is fine and gives no routes.
    EXPECT_EQ(error_of("[runtime]\nwarm_cd_routes = []\n"), "[[runtime.warm_cd_routes]] must contain 1..16 routes");
    EXPECT_THROW(parse("[runtime]\nwarm_cd_route = 5\n"), std::exception);  // the library's type error
    // A sector written as a string is refused, not converted to a number.
    EXPECT_THROW(parse("[[runtime.warm_cd_routes]]\narm_lba = 1\nlbas = [\"2\"]\n"), std::exception);
}

// ---- project-relative persist folder and the overlay region floor ----

TEST(PersistFolder, RelativeFoldersAreAcceptedAsWritten) {
    // Several of these only resemble a refused folder: "..." is an ordinary name and not a parent
    // step, "c" has no colon, and "1:x" starts with a digit and not a drive letter. The stored
    // text must be identical to the input, so "a//b" and "./cache" are not tidied up.
    for (const char *text : {"", "overlays", "a//b", ".../x", "./cache", "a/.../b", "cache\\sub", "c", "1:x"}) {
        // Single quotes make a TOML literal string, in which a backslash stands for itself; in
        // double quotes "cache\sub" would be read as an escape.
        std::string toml = std::string("[runtime]\noverlay_capture_persist_dir = '") + text + "'\n";
        EXPECT_EQ(parse(toml).overlay_capture_persist_dir, text) << text;
    }
    const char *inside = "runtime.overlay_capture_persist_dir must stay inside the project";
    const char *relative = "runtime.overlay_capture_persist_dir must be project-relative";
    // A ".." part is refused wherever it stands and with either kind of slash. The check goes by
    // the parts and not by where the path ends up: "a\..\b" would resolve to a folder inside the
    // project and is still refused. A leading slash or a drive letter gives the other message,
    // even for "z:" with nothing after it.
    const std::pair<const char *, const char *> refused[] = {
        {"..", inside}, {"a/..", inside}, {"a\\..\\b", inside}, {"../x", inside},
        {"/x", relative}, {"\\\\server\\x", relative}, {"C:\\x", relative}, {"z:", relative},
    };
    for (auto [text, message] : refused) {
        EXPECT_EQ(error_of(std::string("[runtime]\noverlay_capture_persist_dir = '") + text + "'\n"), message) << text;
    }
}

TEST(OverlayRegionFloor, WrittenFormsAndBounds) {
    const char *out_of_range =
        "[runtime] overlay_region_floor out of range (0x10000..0x7FFFFF physical, KSEG0/KSEG1 prefix allowed): ";
    // A floor may be a quoted hexadecimal string or a TOML integer. The range applies to the
    // physical part: 0x80010000 counts as 0x10000, the lowest allowed, and 0xA07FFFFF as 0x7FFFFF,
    // the highest, which is also 8388607 in decimal.
    const std::pair<const char *, uint32_t> accepted[] = {
        {"\"0x80010000\"", 0x80010000u}, {"\"0xA07FFFFF\"", 0xA07FFFFFu}, {"0x10000", 0x10000u}, {"8388607", 0x7FFFFFu},
    };
    for (auto [value, floor] : accepted) {
        RuntimeConfig rc = parse(std::string("[runtime]\noverlay_region_floor = ") + value + "\n");
        EXPECT_TRUE(rc.has_overlay_region_floor) << value;
        EXPECT_EQ(rc.overlay_region_floor, floor) << value;  // stored unmasked
    }
    // 0xFFFF is one below the range and 0x800000 one above it; 0x80800000 shows that a prefix does
    // not widen the range. The message ends with the value as eight hexadecimal digits, but a
    // negative number appears in decimal.
    const std::pair<const char *, std::string> refused[] = {
        {"0xFFFF", std::string(out_of_range) + "0x0000FFFF"},
        {"0x800000", std::string(out_of_range) + "0x00800000"},
        {"\"0x80800000\"", std::string(out_of_range) + "0x80800000"},
        {"-1", std::string(out_of_range) + "-1"},
    };
    for (auto [value, message] : refused)
        EXPECT_EQ(error_of(std::string("[runtime]\noverlay_region_floor = ") + value + "\n"), message) << value;
}

// ---- [vantrok_timing], [video], [audio] ----

TEST(VideoSettings, AcceptedFormsAndClamps) {
    // Words are matched without regard to case, and a line count may be a string with or without
    // the "p", or a plain integer. "Display" becomes the marker -1.
    const std::pair<const char *, int> resolutions[] = {
        {"\"Display\"", -1}, {"\"native\"", 1}, {"\"1080p\"", 1080}, {"\"720\"", 720}, {"8640", 8640}, {"2", 2},
    };
    for (auto [value, lines] : resolutions)
        EXPECT_EQ(parse(std::string("[video]\ninternal_resolution = ") + value + "\n").internal_resolution, lines) << value;

    for (int fps : {0, 90, 240}) {
        EXPECT_EQ(parse("[video]\nframe_interpolation_fps = " + std::to_string(fps) + "\n").frame_interpolation_fps, fps);
    }
    // A strength outside 0..1 is pulled to the nearer end instead of being refused. Neither end
    // equals the default of 0.5, so a value that was simply ignored would fail here. The numbers
    // are exact in binary, which makes plain equality usable.
    EXPECT_EQ(parse("[video]\nscanline_strength = 1.5\n").scanline_strength, 1.0);
    EXPECT_EQ(parse("[video]\nscanline_strength = -0.25\n").scanline_strength, 0.0);
    EXPECT_EQ(parse("[video]\nscanline_strength = 0.75\n").scanline_strength, 0.75);
    EXPECT_EQ(parse("[video]\nfmv_skip_no_xa_hold = 3600\n").fmv_skip_no_xa_hold, 3600);
    // The input is 2^32 + 1, so the low 32 bits leave 1; the number is neither refused nor
    // clamped.
    EXPECT_EQ(parse("[video]\nfmv_skip_total_table = 4294967297\n").fmv_skip_total_table, 1);  // kept in 32 bits

    RuntimeConfig rc = parse(R"([video]
supersampling = 32
depth24_trailing_margin = 0
resolution_reference_lines = 1024
window_width = 640
texture_filtering = "bilinear"
fmv_filter = "bicubic"
renderer = "vulkan"
crt_filter = "trinitron"
vsync = "immediate"
aspect_ratio = "21:9"
pgxp_tolerance = 2.0
offer_vulkan = true
)");
    EXPECT_EQ(rc.supersampling, 32);
    // Zero is a real setting here and must replace the default of 8.
    EXPECT_EQ(rc.depth24_trailing_margin, 0);
    EXPECT_EQ(rc.resolution_reference_lines, 1024);
    EXPECT_EQ(rc.window_width, 640);
    EXPECT_EQ(rc.texture_filtering, 1);
    EXPECT_EQ(rc.fmv_filter, 3);
    EXPECT_EQ(rc.renderer, 2);
    EXPECT_EQ(rc.crt_filter, 3);
    EXPECT_EQ(rc.vsync, 0);
    // The ratio is split at the colon and not reduced: 21:9 stays 21 and 9 although both divide by
    // 3.
    EXPECT_EQ(rc.aspect_num, 21);
    EXPECT_EQ(rc.aspect_den, 9);
    EXPECT_EQ(rc.pgxp_tolerance, 2.0);
    EXPECT_TRUE(rc.offer_vulkan);
    EXPECT_EQ(parse("[video]\nvsync = \"adaptive\"\n").vsync, -1);
    EXPECT_EQ(parse("[video]\nvsync = \"vsync\"\n").vsync, 1);
    EXPECT_EQ(parse("[video]\nrenderer = \"software\"\n").renderer, 0);

    rc = parse("[vantrok_timing]\nmode = \"Wide\"\nextra_early = 60\nextra_late = 0\n[audio]\nbuffer_ms = 500\nspu_hq = true\n");
    EXPECT_TRUE(rc.has_vantrok_timing);
    // The mode is stored in lower case, like the controller name.
    EXPECT_EQ(rc.vantrok_timing_mode, "wide");
    EXPECT_EQ(rc.extra_early, 60);
    EXPECT_EQ(rc.buffer_ms, 500);
    EXPECT_TRUE(rc.spu_hq);
}

// ---- [controller] ----

TEST(ControllerSettings, LaterKeysOverwriteEarlierOnes) {
    // default_analog = false first sets both pads to digital (2); p1_mode then changes the first
    // pad alone, so the second keeps 2.
    RuntimeConfig rc = parse("[controller]\ndefault_analog = false\np1_mode = \"analog\"\n");
    EXPECT_EQ(rc.p1_mode, 1);
    EXPECT_EQ(rc.p2_mode, 2);
    EXPECT_TRUE(rc.has_pad_modes);

    // Each row gives the keys and the modes expected for the two pads. In the first,
    // default_analog sets 1 and 1, then p2_analog turns the second into 2. In the third,
    // default_mode replaces what default_analog had set. In the last, the first pad has no key and
    // keeps its default of 1.
    const struct {
        const char *table;
        int p1, p2;
    } cases[] = {
        {"default_analog = true\np2_analog = false\n", 1, 2},
        {"p1_analog = false\np1_mode = \"Analog\"\n", 1, 1},
        {"default_analog = true\ndefault_mode = \"DIGITAL\"\n", 2, 2},
        {"default_mode = \"digital\"\np2_mode = \"whatever\"\n", 2, 1},  // an unknown word is analog
        {"p2_analog = false\n", 1, 2},
    };
    for (const auto &c : cases) {
        RuntimeConfig r = parse(std::string("[controller]\n") + c.table);
        EXPECT_EQ(r.p1_mode, c.p1) << c.table;
        EXPECT_EQ(r.p2_mode, c.p2) << c.table;
        // One key for one pad is enough to set the flag, as the last row shows.
        EXPECT_TRUE(r.has_pad_modes) << c.table;
    }
}

TEST(ControllerSettings, DevicesAndRanges) {
    RuntimeConfig rc = parse(R"([controller]
p1_device = ""
p2_device = "keyboard"
lock_mode = true
deadzone = 32767
multitap_port = 2
multitap_analog = false
anti_deadzone = 0
)");
    EXPECT_FALSE(rc.has_p1_device);  // an empty device counts as none
    EXPECT_EQ(rc.p1_device, "");
    EXPECT_TRUE(rc.has_p2_device);
    EXPECT_EQ(rc.p2_device, "keyboard");
    EXPECT_TRUE(rc.lock_mode);
    // lock_mode by itself chooses no mode, so it must not count as a pad setting.
    EXPECT_FALSE(rc.has_pad_modes);
    EXPECT_TRUE(rc.has_deadzone);
    // The largest signed 16-bit value is accepted and stored unchanged.
    EXPECT_EQ(rc.deadzone, 32767);
    EXPECT_TRUE(rc.has_multitap_port);
    EXPECT_EQ(rc.multitap_port, 2);
    // The flag records that the key was present, not what it says; here it is true while the value
    // is false.
    EXPECT_TRUE(rc.has_multitap_analog);
    EXPECT_FALSE(rc.multitap_analog);
    // The written 0 equals the default, so this flag is the only trace that the file set it.
    EXPECT_TRUE(rc.has_anti_deadzone);
    EXPECT_EQ(rc.anti_deadzone, 0);
}

} // namespace
