// The spread's rules one at a time, on configurations made in memory:
// the clip-edge width, the aspect cone's per-site registers, the disc
// maps, the overlay region, idle skip, the deprecated keys, the turbo
// audio sink, the forced CPU present, and the closing line.
#include "gameconfig_world.h"

#include <map>

namespace {

using TolvaneV4::GameConfig;
using Spread = GameConfigWorld;
using DiscMap = std::map<std::string, std::string>;

// Copies into an ordered map so that the result can be compared with a DiscMap; a
// std::unordered_map has no comparison with std::map. The fixed order also keeps failure messages
// readable.
DiscMap sorted(const std::unordered_map<std::string, std::string> &map) { return DiscMap(map.begin(), map.end()); }

TEST_F(Spread, ClipEdgeWidthFallsBackToTheFirstScreenWidthThen320) {
    // A clip_edge_width of 0 counts as not given. Then the first screen width is taken, so {368,
    // 320} gives 368, and with no widths at all the result is 320. A width other than 0 wins over
    // both: 384 stays 384 with or without the list.
    struct Case {
        int32_t clip_edge_width;
        std::vector<uint32_t> screen_w_imms;
        const char *width;
    } cases[] = {
        {0, {368, 320}, "368"},
        {0, {}, "320"},
        {384, {368, 320}, "384"},
        {384, {}, "384"},
    };
    for (const Case &c : cases) {
        // setter_args returns the first matching call, so without this the second case would read
        // the 368 logged by the first.
        g_setter_calls.clear();
        GameConfig cfg;
        cfg.clip_edge_x_load_sites = {0x80060044u};
        cfg.clip_edge_width = c.clip_edge_width;
        cfg.screen_w_imms = c.screen_w_imms;
        widescreen(cfg);
        EXPECT_EQ(setter_args("gpu_ws_set_clip_edge_x_load_sites"), std::string("[0x80060044] ") + c.width)
            << c.clip_edge_width << " with " << c.screen_w_imms.size() << " immediates";
    }
}

// A site register of -1 stands for the cone's register in the same place
// (object, x, z, y); the site's own values pass as they are.
TEST_F(Spread, AspectConeSiteRegistersOfMinusOneTakeTheCones) {
    GameConfig cfg;
    TolvaneV4::WidescreenAspectCone &cone = cfg.aspect_cone;
    // The cone's own registers, in decimal here and in hex in the log: 16, 8, 9 and 10 appear as
    // 0x10, 0x8, 0x9 and 0xA for a site that gives none.
    cone.object_reg = 16;
    cone.x_reg = 8;
    cone.z_reg = 9;
    cone.y_reg = 10;
    cone.forward_addr = 0x800B0002u;
    cone.object_type_offset = 7;
    cone.hysteresis_pixels = 4;
    cone.queue_reserve = 1;
    // Zero addresses are passed on as they are, so all three slots show in the log.
    cone.queue_count_addrs = {0x800B0010u, 0, 0};
    cone.queue_capacities = {20, 30, 40};
    cone.queue_type_masks = {0x1, 0x2, 0x4};
    // After address, expected word and threshold come the registers in the order object, x, z, y,
    // then the queue guard, which is logged as 1 or 0. With -1 in all four places this site takes
    // each register from the cone.
    cone.sites.push_back({0x80042000u, 0x28820200u, 512, -1, -1, -1, -1, true});
    // Mixes both sources: 17 and 31 are kept and x falls back to 8. The 0 for y is kept too, since
    // register 0 is a valid choice and -1 alone means not given.
    cone.sites.push_back({0x80042008u, 0x0085102Au, 100, 17, -1, 31, 0, false});
    widescreen(cfg);
    // The log is by field, not by site: each bracket holds one field for both sites, so the object
    // registers 16 and 17 read [0x10, 0x11].
    EXPECT_EQ(setter_args("gpu_ws_set_aspect_cone"),
              "[0x80042000, 0x80042008] [0x28820200, 0x85102A] [0x200, 0x64] [0x10, 0x11] [0x8, 0x8] [0x9, 0x1F] "
              "[0xA, 0x0] [0x1, 0x0] 0x800B0002 0x7 0x4 0x1 [0x800B0010, 0x0, 0x0] [0x14, 0x1E, 0x28] "
              "[0x1, 0x2, 0x4]");
}

TEST_F(Spread, DiscMapsKeyEachDiscByItsUpperCaseStem) {
    // Discs and serials are paired by index as far as both lists reach; the rest of the longer one
    // is ignored. Each pair is stored under the upper-case stem, so /d/Brimwald.cue and
    // /e/BRIMWALD.bin share the key BRIMWALD and the second serial replaces the first.
    struct Case {
        const char *what;
        std::vector<fs::path> discs;
        std::vector<std::string> serials;
        DiscMap want;
    } cases[] = {
        {"stems differing in case are one disc, the later serial wins",
         {"/d/Brimwald.cue", "/e/BRIMWALD.bin"}, {"SLUS_907.13", "SLUS_907.14"}, {{"BRIMWALD", "SLUS_907.14"}}},
        {"serials shorter than discs",
         {"/d/one.cue", "/d/two.cue", "/d/three.cue"}, {"SLUS_001.01"}, {{"ONE", "SLUS_001.01"}}},
        {"serials longer than discs", {"/d/one.cue"}, {"A", "B"}, {{"ONE", "A"}}},
        {"an empty serial adds nothing", {"/d/one.cue", "/d/two.cue"}, {"", "B"}, {{"TWO", "B"}}},
        {"only the last extension goes", {"/d/game.v2.cue"}, {"S"}, {{"GAME.V2", "S"}}},
        {"no discs", {}, {"S"}, {}},
    };
    for (const Case &c : cases) {
        GameConfig cfg;
        cfg.discs = c.discs;
        cfg.disc_serials = c.serials;
        // The same texts serve as serials and as netplay fingerprints, so one expected map covers
        // both globals, which follow the same rules.
        cfg.required_disc_fps = c.serials;
        // Both maps start with an entry that no case expects. It has to be gone afterwards, which
        // shows that the spread replaces the maps and does not add to them, even when there are no
        // discs.
        g_disc_serials = {{"STALE", "X"}};
        g_disc_netplay_fps = {{"STALE", "X"}};
        spread(cfg);
        EXPECT_EQ(sorted(g_disc_serials), c.want) << c.what;
        EXPECT_EQ(sorted(g_disc_netplay_fps), c.want) << c.what;
        // The first disc in the list, or an empty path when the list is empty.
        EXPECT_EQ(values.default_disc_path, c.discs.empty() ? fs::path() : c.discs.front()) << c.what;
    }
}

TEST_F(Spread, OverlayRegionFromTheTextTheKeyAndTheEnvironment) {
    // Sources apply in turn and the last usable one wins. The text's end comes first: 0x80010000
    // without its segment bits is 0x10000, and adding 0x80000 gives 0x90000. The key then moves
    // the floor to 0xC0000, and "0400000" in the environment, read as octal, moves it to 0x20000.
    // Texts such as "" and "zz" yield no number of at least 0x10000 and change nothing.
    struct Case {
        uint32_t load_address, text_size;
        bool has_floor;
        uint32_t floor;
        const char *env;  // PSX_OVERLAY_REGION_FLOOR; null: unset
        uint32_t want_floor, want_lo;
    } cases[] = {
        // The text's end is the floor; text_image_lo only above 0x10000.
        {0x80010000u, 0x80000u, false, 0, nullptr, 0x90000u, 0x10000u},
        {0x80020000u, 0x10000u, false, 0, nullptr, 0x30000u, 0x20000u},
        {0xA0020000u, 0x10000u, false, 0, nullptr, 0x30000u, 0x20000u},
        // No layout: both stay.
        {0, 0, false, 0, nullptr, 0x98000u, 0x10000u},
        // A start at the floor is no text below it.
        {0x80100000u, 0, false, 0, nullptr, 0x100000u, 0x10000u},
        // [runtime] overlay_region_floor after the text; its KSEG form masked.
        {0x80010000u, 0x1000u, true, 0x800C0000u, nullptr, 0xC0000u, 0x10000u},
        // The environment last; values below 0x10000 are ignored.
        {0x80010000u, 0x80000u, false, 0, "0x8000", 0x90000u, 0x10000u},
        {0x80010000u, 0x80000u, false, 0, "0x80100000", 0x100000u, 0x10000u},
        {0x80010000u, 0x80000u, true, 0x800C0000u, "0400000", 0x20000u, 0x10000u},  // octal
        {0x80010000u, 0x80000u, false, 0, "", 0x90000u, 0x10000u},
        {0x80010000u, 0x80000u, false, 0, "zz", 0x90000u, 0x10000u},
    };
    for (const Case &c : cases) {
        // Back to the built-in values for each case; otherwise the case without a layout, which
        // expects both to stay, would see what the case before it left.
        g_overlay_region_floor = 0x98000;
        g_text_image_lo = 0x10000;
        // A null env must remove the variable, not leave the one set by an earlier case. An empty
        // string is a case of its own: the variable is set but holds no number.
        if (c.env) setenv("PSX_OVERLAY_REGION_FLOOR", c.env, 1);
        else unsetenv("PSX_OVERLAY_REGION_FLOOR");
        GameConfig cfg;
        cfg.load_address = c.load_address;
        cfg.text_size = c.text_size;
        cfg.runtime.has_overlay_region_floor = c.has_floor;
        cfg.runtime.overlay_region_floor = c.floor;
        spread(cfg);
        // The label prints the numbers in decimal: 0x80010000+0x80000 shows as 2147549184+524288.
        const std::string where = std::to_string(c.load_address) + "+" + std::to_string(c.text_size) + " env " +
                                  (c.env ? c.env : "unset");
        EXPECT_EQ(g_overlay_region_floor, c.want_floor) << where;
        EXPECT_EQ(g_text_image_lo, c.want_lo) << where;
        char line[128];
        // %05X pads to five digits but does not cut longer values, so 0x100000 keeps six. The line
        // is expected in every case, including the one where neither value moved.
        std::snprintf(line, sizeof line,
                      "tolvane: overlay_region_floor = 0x%05X (game text end), text_image_lo = 0x%05X", c.want_floor,
                      c.want_lo);
        EXPECT_EQ(line_starting("tolvane: overlay_region_floor"), line) << where;
    }
}

TEST_F(Spread, IdleSkipFromTheKeyUnlessTheEnvironmentIsSet) {
    // A variable that is set overrides the key even when empty: "" with the key on still gives 0.
    // Its text counts by its leading number, so "1x" is 1 and "yes" is 0. The message carries the
    // override note whenever the variable is set, whether or not the result differs from the key.
    struct Case {
        const char *env;  // null: unset
        bool key;
        int want;
        const char *line;
    } cases[] = {
        {nullptr, true, 1, "tolvane: idle_skip enabled"},
        {nullptr, false, 0, "tolvane: idle_skip disabled"},
        {"", true, 0, "tolvane: idle_skip disabled (environment override)"},
        {"0", true, 0, "tolvane: idle_skip disabled (environment override)"},
        {"1x", false, 1, "tolvane: idle_skip enabled (environment override)"},
        {"yes", true, 0, "tolvane: idle_skip disabled (environment override)"},
    };
    for (const Case &c : cases) {
        if (c.env) setenv("PSX_IDLE_SKIP", c.env, 1);
        else unsetenv("PSX_IDLE_SKIP");
        GameConfig cfg;
        cfg.runtime.idle_skip = c.key;
        spread(cfg);
        EXPECT_EQ(g_idle_skip_enabled, c.want) << (c.env ? c.env : "unset");
        EXPECT_EQ(line_starting("tolvane: idle_skip"), c.line) << (c.env ? c.env : "unset");
    }
}

TEST_F(Spread, DeprecatedLoadKeysAreNamedInOneLine) {
    const std::string head = "tolvane: game.toml [runtime] ";
    const std::string tail =
        " is DEPRECATED and ignored; load acceleration is off unless the player enables the \"Fast Loading (host "
        "pacing)\" mod. Remove the key from game.toml.";
    // Whether a key is present decides the message, not its value, so the cases switch the has_
    // flags. Both keys share one line, joined by " / ".
    struct Case {
        bool turbo_loads, offer_turbo_loads;
        std::string line;
    } cases[] = {
        {true, true, head + "turbo_loads / offer_turbo_loads" + tail},
        {true, false, head + "turbo_loads" + tail},
        {false, true, head + "offer_turbo_loads" + tail},
        {false, false, "<none>"},
    };
    for (const Case &c : cases) {
        GameConfig cfg;
        cfg.runtime.has_turbo_loads = c.turbo_loads;
        cfg.runtime.turbo_loads = true;  // the values count for nothing
        cfg.runtime.has_offer_turbo_loads = c.offer_turbo_loads;
        spread(cfg);
        EXPECT_EQ(line_starting(head), c.line);
    }
}

TEST_F(Spread, TurboAudioSinkOnlyWhenOptedIn) {
    GameConfig cfg;
    // A default configuration leaves the sink off and writes no message at all, unlike idle skip,
    // which reports its off state too.
    spread(cfg);
    EXPECT_EQ(line_starting("tolvane: turbo_audio_sink"), "<none>");
    EXPECT_EQ(g_turbo_audio_sink_config_enabled, 0);
    EXPECT_EQ(g_turbo_audio_sink_enabled, 0);

    // The same configuration is spread again with this one setting changed, so the difference in
    // output and in both globals comes from it alone.
    cfg.runtime.turbo_audio_sink = true;
    spread(cfg);
    EXPECT_EQ(line_starting("tolvane: turbo_audio_sink"), "tolvane: turbo_audio_sink enabled (opt-in)");
    EXPECT_EQ(g_turbo_audio_sink_config_enabled, 1);
    EXPECT_EQ(g_turbo_audio_sink_enabled, 1);
}

TEST_F(Spread, ForcedCpuPresentTurnsTheOpenGlFramebufferPresentOff) {
    // What counts is how the text begins: empty or starting with 0 leaves the framebuffer present
    // on, so "0x1" does not force anything, while "1" and "yes" do. PSX_IDLE_SKIP treats "yes" the
    // other way, as 0.
    const struct {
        const char *env;
        int want;
    } cases[] = {{nullptr, 1}, {"", 1}, {"0", 1}, {"0x1", 1}, {"1", 0}, {"yes", 0}};
    for (const auto &c : cases) {
        // Set back to 1 for each case, because "yes" follows a case that ends at 0 and would
        // otherwise pass without having any effect.
        g_gl_fbo_present = 1;
        if (c.env) setenv("PSX_GL_FORCE_CPU_PRESENT", c.env, 1);
        else unsetenv("PSX_GL_FORCE_CPU_PRESENT");
        spread(GameConfig());
        EXPECT_EQ(g_gl_fbo_present, c.want) << (c.env ? c.env : "unset");
    }
}

TEST_F(Spread, ClosingLineNamesTheFileAndTheGameWhoseNameThePickerTakes) {
    GameConfig cfg;
    cfg.config_path = "/games/brimwald/game.toml";
    cfg.name = "Brimwald - Gate of Ostermere";
    cfg.id = "SLUS_907.13";
    spread(cfg);
    // Cutting the output at the last "tolvane: " and comparing through the newline shows that this
    // message is the final one written, not just present somewhere.
    EXPECT_EQ(out.substr(out.rfind("tolvane: ")),
              "tolvane: loaded game config /games/brimwald/game.toml (Brimwald - Gate of Ostermere, SLUS_907.13)\n");
    EXPECT_EQ(s_picker_game_name, "Brimwald - Gate of Ostermere");

    // An empty name leaves the picker's.
    s_picker_game_name = "Tolvane";
    // With name and id both empty the line is still written, and its brackets hold just the comma
    // and space. The picker must then keep the name it had, which is why it was set to a known
    // value first.
    cfg.name.clear();
    cfg.id.clear();
    spread(cfg);
    EXPECT_EQ(line_starting("tolvane: loaded game config"),
              "tolvane: loaded game config /games/brimwald/game.toml (, )");
    EXPECT_EQ(s_picker_game_name, "Tolvane");
}

}  // namespace
