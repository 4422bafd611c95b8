// The overlay's standard items chosen by flag, with the view-mode choice
// and the host's extra items; and the launcher theme chosen by name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/runtime_ui_imgui.h"
#include "launcher/vorlin_runtime_ui.h"
#include "launcher/vorlin_runtime_ui_state.h"
#include "tests/runtime-ui/ui_host.h"

namespace runtime_ui_test {
namespace {

// Builds overlays from a flag word and reads back the resulting item table, then compares launcher
// themes looked up by name with those looked up by key. A UiHost supplies the base configuration
// and keeps the values, so it is declared before the overlay and outlives it. Creation puts the
// standard items first and the host's extra items after them, and the sections follow from that
// table. The helper flattens the table into id strings, so one comparison covers both membership
// and order.
std::vector<std::string> ids_of(const VorlinRuntimeUi *ui) {
    std::vector<std::string> ids;
    for (size_t i = 0; i < ui->config.item_count; ++i) ids.emplace_back(ui->config.items[i].id);
    return ids;
}

TEST(RuntimeUiStandard, EveryFlagInTheFixedOrderThenTheExtraItems) {
    UiHost host;
    const VorlinRuntimeUiItem extra[] = {item("Input", "Gyro", VORLIN_RUNTIME_UI_RANGE, 0, 300, 10)};
    VorlinRuntimeUiStandardConfig sc{};
    sc.base = host.config(nullptr, 0);
    // Bits 0 to 16 are set, which gives seventeen standard items at indexes 0 to 16 and puts the
    // single extra item at index 17.
    sc.item_flags = 0x1FFFF;
    sc.view_mode_flags = 0x6;
    sc.window_scale_max = 5;
    sc.extra_items = extra;
    sc.extra_item_count = 1;
    VorlinRuntimeUi *ui = vorlin_runtime_ui_create_standard(&sc);
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ids_of(ui),
              (std::vector<std::string>{"display.fullscreen", "display.window_scale", "display.view_mode",
                                        "display.widescreen_hud", "graphics.integer_scale", "graphics.linear_filter",
                                        "graphics.texture_filter", "graphics.fmv_filter", "graphics.resolution_scale",
                                        "graphics.color_correction", "graphics.lcd_ghosting", "audio.enabled",
                                        "audio.volume", "system.resume", "system.save_state", "system.load_state",
                                        "system.reset", "Gyro"}));
    // Eighteen items fall into five sections. The extra item's section name is new, so it opens a
    // section of its own after the four standard ones.
    ASSERT_EQ(vorlin_runtime_ui_section_count(ui), 5u);
    const char *sections[] = {"Display", "Graphics", "Audio", "System", "Input"};
    for (size_t s = 0; s < 5; ++s) EXPECT_STREQ(vorlin_runtime_ui_section_name(ui, s), sections[s]);
    const VorlinRuntimeUiItem *items = ui->config.items;
    // The base configuration had no items, so the table seen through config has to be the array
    // the overlay owns.
    EXPECT_EQ(ui->owned_items, items);

    // Field at is an index into the item order checked above. For the CHOICE rows max is choices -
    // 1, as with Fullscreen's 0 to 2 for 3 choices. The view-mode item at index 2 depends on its
    // flags and is checked separately below.
    struct Want {
        size_t at;
        const char *label;
        uint32_t kind;
        int min, max, step;
        size_t choices;
        const char *description;
    } const wants[] = {
        {0, "Fullscreen", VORLIN_RUNTIME_UI_CHOICE, 0, 2, 1, 3, "Choose windowed or fullscreen output."},
        {1, "Window scale", VORLIN_RUNTIME_UI_RANGE, 1, 5, 1, 0, "Resize the window in native-size steps."},
        {3, "Edge HUD", VORLIN_RUNTIME_UI_TOGGLE, 0, 1, 1, 0, "Anchor status groups to widescreen edges."},
        {6, "Texture filtering", VORLIN_RUNTIME_UI_CHOICE, 0, 1, 1, 2, "Choose nearest or linear sampling."},
        {7, "FMV filtering", VORLIN_RUNTIME_UI_CHOICE, 0, 3, 1, 4, "Choose how full-motion video is scaled up."},
        {8, "Resolution scale", VORLIN_RUNTIME_UI_RANGE, 1, 8, 1, 0, "Set the internal rendering resolution."},
        {12, "Volume", VORLIN_RUNTIME_UI_RANGE, 0, 100, 5, 0, "Set the in-game mixer volume."},
        {16, "Reset game", VORLIN_RUNTIME_UI_ACTION, 0, 0, 1, 0, "Reset the emulated machine."},
    };
    for (const Want &w : wants) {
        SCOPED_TRACE(w.label);
        const VorlinRuntimeUiItem &it = items[w.at];
        EXPECT_STREQ(it.label, w.label);
        EXPECT_EQ(it.kind, w.kind);
        EXPECT_EQ(it.min, w.min);
        EXPECT_EQ(it.max, w.max);
        EXPECT_EQ(it.step, w.step);
        EXPECT_EQ(it.choice_count, w.choices);
        EXPECT_EQ(it.choice_values, nullptr);
        EXPECT_STREQ(it.description, w.description);
    }
    EXPECT_STREQ(items[7].choice_labels[3], "Bicubic");
    EXPECT_STREQ(items[0].choice_labels[1], "Borderless");
    const VorlinRuntimeUiItem &view = items[2];
    ASSERT_EQ(view.choice_count, 3u);
    EXPECT_STREQ(view.choice_labels[0], "Native");
    EXPECT_STREQ(view.choice_labels[1], "16:9 fixed");
    EXPECT_STREQ(view.choice_labels[2], "Adaptive");
    EXPECT_EQ(view.choice_values[2], 2);
    // Comparing raw bytes includes the string pointers, so the extra item has to arrive as an
    // unchanged shallow copy that still points at the host's strings.
    EXPECT_EQ(std::memcmp(&items[17], &extra[0], sizeof extra[0]), 0);
    vorlin_runtime_ui_destroy(ui);
}

TEST(RuntimeUiStandard, OnlyVolumeGivesOneAudioSection) {
    UiHost host;
    VorlinRuntimeUiStandardConfig sc{};
    sc.base = host.config(nullptr, 0);
    // 0x800 is bit 11, yet it selects Volume, which stands at index 12 in the full list. Flag bits
    // and list positions are therefore not interchangeable.
    sc.item_flags = 0x800;
    VorlinRuntimeUi *ui = vorlin_runtime_ui_create_standard(&sc);
    ASSERT_NE(ui, nullptr);
    ASSERT_EQ(vorlin_runtime_ui_section_count(ui), 1u);
    EXPECT_STREQ(vorlin_runtime_ui_section_name(ui, 0), "Audio");
    ASSERT_EQ(vorlin_runtime_ui_section_item_count(ui, 0), 1u);
    EXPECT_STREQ(vorlin_runtime_ui_section_item(ui, 0, 0)->label, "Volume");
    vorlin_runtime_ui_destroy(ui);
}

TEST(RuntimeUiStandard, NoFlagsAndNoExtraItemsGiveNoOverlay) {
    UiHost host;
    VorlinRuntimeUiStandardConfig sc{};
    sc.base = host.config(nullptr, 0);
    EXPECT_EQ(vorlin_runtime_ui_create_standard(&sc), nullptr);
    // The cast comes before the shift because shifting a 32-bit int by 40 is undefined. The word
    // is not zero, but it names no item, so creation still has nothing to show.
    sc.item_flags = uint64_t(1) << 40; // no such item
    EXPECT_EQ(vorlin_runtime_ui_create_standard(&sc), nullptr);
    EXPECT_EQ(vorlin_runtime_ui_create_standard(nullptr), nullptr);
    // Extra items alone make an overlay.
    const VorlinRuntimeUiItem extra[] = {item(nullptr, "x", VORLIN_RUNTIME_UI_TOGGLE)};
    sc.item_flags = 0;
    sc.extra_items = extra;
    sc.extra_item_count = 1;
    VorlinRuntimeUi *ui = vorlin_runtime_ui_create_standard(&sc);
    ASSERT_NE(ui, nullptr);
    // The extra item has a null section, which is filed under the name Settings.
    EXPECT_STREQ(vorlin_runtime_ui_section_name(ui, 0), "Settings");
    vorlin_runtime_ui_destroy(ui);
}

TEST(RuntimeUiStandard, ViewModeChoiceOffersWhatItsFlagsSay) {
    // Null label fields ask for the default wording, while the last row replaces all three. The
    // values stay tied to the mode and not to the position: without the fixed choice, Adaptive is
    // second in the list but still has value 2.
    struct Case {
        int flags;
        const char *native, *fixed, *adaptive;
        std::vector<std::string> labels;
        std::vector<int> values;
    } const cases[] = {
        {0, nullptr, nullptr, nullptr, {"Native"}, {0}},
        {0x2, nullptr, nullptr, nullptr, {"Native", "16:9 fixed"}, {0, 1}},
        {0x4, nullptr, nullptr, nullptr, {"Native", "Adaptive"}, {0, 2}},
        {0x6, "Off", "Wide", "Live", {"Off", "Wide", "Live"}, {0, 1, 2}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.flags);
        UiHost host;
        VorlinRuntimeUiStandardConfig sc{};
        sc.base = host.config(nullptr, 0);
        sc.item_flags = 0x4;
        sc.view_mode_flags = k.flags;
        sc.native_label = k.native;
        sc.fixed_label = k.fixed;
        sc.adaptive_label = k.adaptive;
        VorlinRuntimeUi *ui = vorlin_runtime_ui_create_standard(&sc);
        ASSERT_NE(ui, nullptr);
        const VorlinRuntimeUiItem &view = ui->config.items[0];
        ASSERT_EQ(view.choice_count, k.labels.size());
        for (size_t i = 0; i < k.labels.size(); ++i) {
            EXPECT_EQ(std::string(view.choice_labels[i]), k.labels[i]);
            EXPECT_EQ(view.choice_values[i], k.values[i]);
        }
        // The item points into arrays the overlay owns, so its labels and values must not be used
        // after destroy.
        EXPECT_EQ(ui->owned_view_labels, view.choice_labels);
        EXPECT_EQ(ui->owned_view_values, view.choice_values);
        // Stepping goes through the values: adaptive after native when
        // fixed is not offered.
        host.values[&view] = 0;
        vorlin_runtime_ui_open(ui);
        vorlin_runtime_ui_enter_section(ui, 0);
        vorlin_runtime_ui_adjust_current(ui, 1, 0, 0);
        // One step up from 0 gives the second listed value: 1 for {0, 1}, but 2 for {0, 2}. With
        // Native alone there is nowhere to go and the value stays 0.
        EXPECT_EQ(host.values[&view], k.values[k.values.size() > 1 ? 1 : 0]);
        vorlin_runtime_ui_destroy(ui);
    }
}

TEST(RuntimeUiTheme, ByNameEqualsTheEntryPointsThemeForTheKey) {
    for (const char *name : {"PSX", "psx", "ps1", "gba", "GBC", "gb", "genesis", "N64", "nds", "nes", "unknown", "",
                             static_cast<const char *>(nullptr)}) {
        SCOPED_TRACE(name ? name : "(null)");
        LauncherTheme got;
        // The 0xA5 fill makes a field the function fails to write show up as a difference from the
        // expected theme.
        std::memset(&got, 0xA5, sizeof got);
        EXPECT_EQ(launcher_theme_by_name(&got, name), &got);
        const LauncherTheme want = launcher_theme_from_key(name);
        // Walks seventeen colours from bg onwards like an array, so those colour fields must stay
        // adjacent in LauncherTheme. Adding a colour means adjusting the count below.
        const LauncherColor *g = &got.bg, *w = &want.bg;
        for (int c = 0; c < 17; ++c) {
            EXPECT_EQ(g[c].r, w[c].r) << c;
            EXPECT_EQ(g[c].g, w[c].g) << c;
            EXPECT_EQ(g[c].b, w[c].b) << c;
            EXPECT_EQ(g[c].a, w[c].a) << c;
        }
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(got.space[i], want.space[i]);
            EXPECT_EQ(got.sizes[i], want.sizes[i]);
        }
        EXPECT_EQ(got.sizes2[0], want.sizes2[0]);
        EXPECT_EQ(got.sizes2[1], want.sizes2[1]);
        EXPECT_EQ(got.stroke, want.stroke);
        EXPECT_EQ(got.style_flag, want.style_flag);
    }
    EXPECT_EQ(launcher_theme_by_name(nullptr, "psx"), nullptr);
    // The PlayStation keys share one palette, other names the default one.
    LauncherTheme a, b;
    launcher_theme_by_name(&a, "ps1");
    launcher_theme_by_name(&b, "PSX");
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    launcher_theme_by_name(&a, "unknown");
    launcher_theme_by_name(&b, nullptr);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

}  // namespace
}  // namespace runtime_ui_test
