// The overlay's Dear ImGui renderer in the launcher window's real frame
// loop (tests/support/launcher_loop_harness.h): a real window of the asked
// display size on the tests' X server, the UI probe's record of windows,
// items and texts, the screenshot of a frame over a clear colour of the
// test's choice, and clicks, hovers and keys by the real pointer and
// keyboard on an X server of the test's own.
#include <gtest/gtest.h>
#include <imgui.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/launcher_ui_probe.h"
#include "launcher/runtime_ui_imgui.h"
#include "launcher/vorlin_runtime_ui.h"
#include "launcher/vorlin_runtime_ui_state.h"
#include "tests/runtime-ui/ui_host.h"
#include "tests/support/launcher_loop_harness.h"
#include "tests/support/launcher_page_input.h"

namespace runtime_ui_test {
namespace {

using loop_test::Checks;
using loop_test::ChildEnd;

// The overlay a run draws, with its host.
struct Scene {
    // Declared ahead of ui and destroyed after ~Scene's body has run, so the host is still alive
    // when destroying an open overlay reports the close to it.
    UiHost host;
    // The configuration points at this vector's elements and the host's maps are keyed by their
    // addresses, so it must not grow, shrink or be reassigned once make has run.
    std::vector<VorlinRuntimeUiItem> items;
    VorlinRuntimeUi *ui = nullptr;
    Checks checks;
    // Overwritten in each frame, so after the loop they hold the last frame's counts; the
    // difference is what the overlay itself added to the backdrop.
    int bg_before = 0, bg_after = 0; // background draw list vertices around the overlay's last call
    void make(std::vector<VorlinRuntimeUiItem> table, uint64_t flags = 0) {
        // The table is moved into the scene before its address is taken; a pointer into the
        // parameter's own storage would not do for an overlay that outlives this call. Call make
        // once per scene, since ui is overwritten and ~Scene destroys just the last overlay.
        items = std::move(table);
        VorlinRuntimeUiConfig c = host.config(items.data(), items.size());
        c.title = "Settings";
        c.subtitle = "Brimwald";
        c.theme = "psx";
        c.flags = flags;
        ui = vorlin_runtime_ui_create(&c);
    }
    ~Scene() { vorlin_runtime_ui_destroy(ui); }
};

using Hook = std::function<void(Scene &, int frame)>;

// Matches by substring because ImGui builds a child window's name from its parent's name, the
// child's own and an id, so "##sections" finds the pane without the rest. The first match wins,
// and the short "##vorlin-runtime-ui" would match the toast window too. The result points into the
// probe's record, not to a copy; null when nothing matches.
const UiProbeWindow *window_named(const std::string &part) {
    for (const UiProbeWindow &w : ui_probe_last().windows)
        if (w.name.find(part) != std::string::npos) return &w;
    return nullptr;
}

// Child windows carry their parent's name, so an open overlay's panes are listed too; a closed
// overlay with a toast should leave exactly one name.
std::vector<std::string> overlay_windows() {
    std::vector<std::string> names;
    for (const UiProbeWindow &w : ui_probe_last().windows)
        if (w.name.find("vorlin-runtime-ui") != std::string::npos) names.push_back(w.name);
    return names;
}

// A text of the last record, alone or within a line of the library's
// text log (which joins the items of one line).
bool has_text(const std::string &text) {
    for (const std::string &t : ui_probe_last().texts)
        if (t.find(text) != std::string::npos) return true;
    return false;
}

// Unlike has_text this compares the whole note, so a number inside it must be written exactly as
// the UI wrote it.
bool has_note(const std::string &note) {
    const auto &n = ui_probe_last().notes;
    return std::find(n.begin(), n.end(), note) != n.end();
}

// The setting rows (unlabelled selectables) of a pane, top to bottom.
std::vector<UiProbeItem> rows_of(const std::string &pane) {
    // The last record holds items of all windows, so the rows are picked out by an empty label,
    // the pane's name and a height of at least 40. Sorting by y makes the index in the result the
    // row's place on the screen, whatever order the items were recorded in. Disabled rows are
    // kept.
    std::vector<UiProbeItem> rows;
    for (const UiProbeItem &it : ui_probe_last().items)
        if (it.label.empty() && it.window.find(pane) != std::string::npos && it.h >= 40 && it.x > 0)
            rows.push_back(it); // the pane's own item sits at its origin
    std::sort(rows.begin(), rows.end(), [](const UiProbeItem &a, const UiProbeItem &b) { return a.y < b.y; });
    return rows;
}

// Item positions are relative to their window, so the window's position is added before aiming at
// the middle: a window at 250 with an item at x 10, 100 wide, is clicked at 250 + 10 + 50 = 310.
// False when the record has no window of exactly that name.
bool click_item(const UiProbeItem &item) {
    for (const UiProbeWindow &w : ui_probe_last().windows)
        if (w.name == item.window) return page_input::button(w.x + item.x + item.w / 2, w.y + item.y + item.h / 2);
    return false;
}

// The same sum as in click_item, but the point is handed back for a move without a press. x and y
// are left as they were when the result is false.
bool centre_of(const UiProbeItem &item, float *x, float *y) {
    for (const UiProbeWindow &w : ui_probe_last().windows)
        if (w.name == item.window) {
            *x = w.x + item.x + item.w / 2;
            *y = w.y + item.y + item.h / 2;
            return true;
        }
    return false;
}

bool click_row(const std::string &pane, size_t n) {
    // Rows are looked up again at each call, so n refers to the last recorded layout. An n past
    // the end gives false through the short circuit, before rows[n] is touched.
    const std::vector<UiProbeItem> rows = rows_of(pane);
    return n < rows.size() && click_item(rows[n]);
}

// The pointer onto a row first, as a hand moves it: rows that let the
// stepper buttons overlap them take the hover a frame after the pointer
// arrives, and the UI takes a press in the frame of the motion before it.
bool hover_row(const std::string &pane, size_t n) {
    const std::vector<UiProbeItem> rows = rows_of(pane);
    float x = 0, y = 0;
    return n < rows.size() && centre_of(rows[n], &x, &y) && page_input::move(x, y);
}

// For items that have a label, such as the stepper buttons, where hover_row goes by position in a
// pane.
bool hover_label(const char *label) {
    float x = 0, y = 0;
    return page_input::item_centre(label, &x, &y) && page_input::move(x, y);
}

// Each test describes its scene and hooks as functions and run() carries them out in a child
// process. What is checked there goes into the scene's Checks, because a failed gtest expectation
// in the child would not reach the parent; the parent then looks at the exit status and the
// returned text, which is empty when all held.
class RuntimeUiImgui : public loop_test::LoopWorld {
protected:
    // In a child: a window of w x h cleared to clear, the scene made by
    // setup, each frame before(scene, frame), the overlay drawn, then
    // after(scene, frame), for frames frames; check's report (with the
    // scene's checks) answers. shot, when set, is taken after shot_at
    // frames.
    ChildEnd run(int w, int h, LauncherColor clear, int frames, const std::function<void(Scene &)> &setup,
                 const Hook &before, const Hook &after, const std::function<void(Scene &)> &check,
                 const std::string &shot = "", int shot_at = 0) {
        // The variables are set in the parent before the child starts, which inherits them.
        setenv("LNG_SMOKE_FRAMES", std::to_string(frames).c_str(), 1);
        // With shot_at 6 the script reads "wait:6;shot:" and then the path. frames has to be
        // larger than shot_at, or the loop ends before the picture is taken; the layout test uses
        // 8 and 6.
        if (!shot.empty()) setenv("LNG_SCRIPT", ("wait:" + std::to_string(shot_at) + ";shot:" + shot).c_str(), 1);
        // A window as large as the tests' screen needs a larger work area
        // to keep its size (it then lies partly off the screen: such runs
        // move no pointer).
        if (w > 1280 || h > 720) setenv("LNG_FORCE_USABLE_BOUNDS", "3840x2160", 1);
        // Captures by reference work on the child's copy of memory: a variable of the test changed
        // in a hook keeps its old value in the parent. The returned string is the one thing the
        // hooks can hand back.
        const ChildEnd end = loop_test::in_child(scratch.path(), [&] {
            LauncherPlatform platform{};
            // The early text becomes the report, so the test fails with this reason rather than
            // with a list of missing windows.
            if (!launcher_platform_open(&platform, "Overlay", w, h)) return std::string("window did not open");
            auto model = std::make_unique<LauncherModel>();
            launcher_model_init(model.get(), &settings, &config, nullptr);
            LauncherTheme theme = launcher_theme_from_key(config.theme_key);
            // The loop clears each frame with the theme's background, so this is the colour that
            // the backdrop is blended over.
            theme.bg = clear;
            Scene scene;
            // The scene is built before the first frame, so an overlay opened here is already
            // drawn in frame one and the host's values are in place when it first reads them.
            setup(scene);
            // Armed before the loop, since the helpers above read nothing but what the probe has
            // recorded from drawn frames.
            ui_probe_arm(true);
            // The function refers to locals of this block, which is sound because
            // launcher_backend_run returns before they go out of scope.
            loop_test::g_draw = [&](LauncherModel *, const LauncherTheme *, int) {
                const int frame = loop_test::g_frames;
                if (before) before(scene, frame);
                // ImGui empties its draw lists at the start of each frame, so a count taken here
                // covers this frame alone. Reading it on both sides of the render call separates
                // the overlay's backdrop from anything drawn earlier.
                ImDrawList *bg = ImGui::GetBackgroundDrawList();
                scene.bg_before = bg->VtxBuffer.Size;
                vorlin_runtime_ui_render_imgui(scene.ui);
                scene.bg_after = bg->VtxBuffer.Size;
                if (after) after(scene, frame);
            };
            const int result = launcher_backend_run(&platform, model.get(), &theme);
            scene.checks.eq(result, 2, "loop result");
            // The expected window positions are computed from the asked display size. Checking it
            // here names the cause if the X server gave another size, where otherwise every
            // coordinate would look wrong.
            scene.checks.eq(platform.width, w, "display width");
            scene.checks.eq(platform.height, h, "display height");
            // Runs once after the loop and before the platform closes, so it sees the record and
            // the vertex counts of the last frame.
            if (check) check(scene);
            launcher_platform_close(&platform);
            // The text is made before the scene is destroyed, so the close that the destructor
            // reports to the host does not appear in any checked call list.
            return scene.checks.text();
        });
        // Cleared in the parent again, or the next run in this process would inherit a script or a
        // screen size it did not ask for.
        unsetenv("LNG_SMOKE_FRAMES");
        unsetenv("LNG_SCRIPT");
        unsetenv("LNG_FORCE_USABLE_BOUNDS");
        return end;
    }
};

// Tests rely on the order: sections 0, 1 and 2 are Display, Audio and System, and Display's items
// 0 and 1 are the toggle and the range. Scale names no step and moves by 1.
std::vector<VorlinRuntimeUiItem> three_sections() {
    return {item("Display", "Fullscreen", VORLIN_RUNTIME_UI_TOGGLE), item("Display", "Scale", VORLIN_RUNTIME_UI_RANGE, 1, 8),
            item("Audio", "Volume", VORLIN_RUNTIME_UI_RANGE, 0, 100, 5), item("System", "Reset", VORLIN_RUNTIME_UI_ACTION)};
}

// The first section's rows show every kind of value text.
void open_value_rows(Scene &s) {
    // Static, because the item keeps just a pointer to the labels and is read long after this
    // function has returned.
    static const char *const modes[] = {"Low", "High"};
    // With the value 150 set below, this row must read "1.50x", that is 150 / 100 with two
    // decimals, while the plain range Count shows its bare -7.
    VorlinRuntimeUiItem gyro = item("Display", "Gyro", VORLIN_RUNTIME_UI_RANGE, 0, 300, 10);
    gyro.id = "input.gyro_sensitivity";
    VorlinRuntimeUiItem mode = item("Display", "Mode", VORLIN_RUNTIME_UI_CHOICE, 0, 1);
    mode.choice_labels = modes;
    mode.choice_count = 2;
    // The description adds a second text to the row and makes it 8 higher than a plain one, which
    // the layout test measures.
    VorlinRuntimeUiItem plain = item("Display", "Count", VORLIN_RUNTIME_UI_RANGE, -10, 10);
    plain.description = "How many of them.";
    s.make({item("Display", "Fullscreen", VORLIN_RUNTIME_UI_TOGGLE), gyro, mode, plain,
            item("Display", "Reset", VORLIN_RUNTIME_UI_ACTION), item("Audio", "Volume", VORLIN_RUNTIME_UI_RANGE),
            item("System", "Quit", VORLIN_RUNTIME_UI_ACTION)});
    // The host finds values by the item's address, so these lines must follow make and use
    // s.items; the local gyro, mode and plain are other objects.
    s.host.values[&s.items[1]] = 150;
    s.host.values[&s.items[2]] = 5; // no label for it
    s.host.values[&s.items[3]] = -7;
    // Index 4 is Display's Reset, the fifth row, which the layout test expects to be the disabled
    // one.
    s.host.disabled[&s.items[4]] = true;
    vorlin_runtime_ui_open(s.ui);
}

void open_overlay(Scene &s, uint64_t flags = 0) {
    s.make(three_sections(), flags);
    vorlin_runtime_ui_open(s.ui);
    // Drops the "open 1" report, so tests can count calls from zero.
    s.host.calls.clear();
}

// Looks up the overlay's main window and stops at a missing one, so that absence is reported once
// and not followed by a null access. Positions may be off by half a pixel; sizes must match.
void check_window(Checks &c, float x, float y, float w, float h) {
    const UiProbeWindow *win = window_named("##vorlin-runtime-ui");
    c.yes(win != nullptr, "no overlay window");
    if (!win) return;
    c.near(win->x, x, 0.5, "window x");
    c.near(win->y, y, 0.5, "window y");
    c.near(win->w, w, 0.01, "window width");
    c.near(win->h, h, 0.01, "window height");
}

TEST_F(RuntimeUiImgui, NormalLayoutDarkensTheFrameAndShowsTwoPanes) {
    const std::string shot = kept_shot("runtime_ui_normal.png");
    // A picture left by an earlier run would otherwise be loaded and compared if this run failed
    // to write one.
    std::remove(shot.c_str());
    const ChildEnd end = run(
        1280, 720, LauncherColor{0.8f, 0.4f, 0.2f, 1.0f}, 8, [](Scene &s) { open_value_rows(s); }, nullptr, nullptr,
        [](Scene &s) {
            Checks &c = s.checks;
            // The window is 780 wide and leaves 24 above and below: (1280 - 780) / 2 = 250 and 720
            // - 2 x 24 = 672.
            check_window(c, 250, 24, 780, 672);
            const UiProbeWindow *sections = window_named("##sections");
            c.yes(sections != nullptr, "no sections pane");
            if (sections) c.near(sections->w, 190, 0.01, "sections pane width");
            c.yes(window_named("##items") != nullptr, "no items pane");
            c.yes(window_named("##content") == nullptr, "one-pane child in the two-pane layout");
            c.yes(s.bg_after > s.bg_before, "no backdrop drawn");
            for (const char *text : {"Fullscreen", "Off", "Gyro", "1.50x", "Mode", "Unavailable", "Count", "-7",
                                     "How many of them.", "Reset", "OPEN"})
                c.yes(has_text(text), std::string("items pane lacks ") + text);
            const std::vector<UiProbeItem> rows = rows_of("##items");
            c.eq(rows.size(), size_t(5), "setting rows");
            if (rows.size() == 5) {
                // Rows follow the table's order, so rows[3] is Count and rows[4] the disabled
                // Reset.
                c.yes(!rows[3].disabled && rows[4].disabled, "only the disabled item's row is disabled");
                c.near(rows[3].h - rows[0].h, 8, 0.01, "a described row's extra height");
            }
            // Each look-up adds at most 1, so 2 means that both labels are present, however many
            // rows carry them.
            c.eq(int(ui_probe_find("+") != nullptr) + int(ui_probe_find("-") != nullptr), 2, "stepper buttons");
            // Matches only if the footer's parts were logged on one line, in this order and with
            // these gaps.
            c.yes(has_text("Select  Select    Back  Back    D-pad / Arrows  Navigate"), "footer hint");
        },
        shot, 6);
    // Asserted before the report is read: a child that crashed could leave an empty report, which
    // alone would look like success.
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
    int w = 0, h = 0, n = 0;
    // The last argument asks for three channels whatever the file holds, which the factor 3 in the
    // offsets below depends on; n receives the file's own count.
    unsigned char *px = stbi_load(shot.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr) << shot << "\n" << end.err;
    ASSERT_EQ(w, 1280);
    ASSERT_EQ(h, 720);
    // Black at alpha 150 over (204, 102, 51): each channel x 105 / 255.
    const int want[3] = {204 * 105 / 255, 102 * 105 / 255, 51 * 105 / 255};
    // All four points lie outside the window, which spans x 250 to 1030 and y 24 to 696: two
    // display corners, one 10 to the left of it and one 14 below. Each should read 84, 42, 21,
    // with 1 allowed for rounding.
    for (const auto &[x, y] : {std::pair{5, 5}, std::pair{1275, 715}, std::pair{240, 360}, std::pair{640, 710}}) {
        const unsigned char *p = px + (size_t(y) * w + x) * 3;
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(int(p[ch]), want[ch], 1) << x << "," << y << " channel " << ch;
    }
    // Inside the window the panel's background, not the game.
    const unsigned char *inside = px + (size_t(360) * w + 640) * 3;
    // The darkened red is 84, so the panel's red must be below 64 or above 104 to count as a
    // different surface.
    EXPECT_GT(std::abs(int(inside[0]) - want[0]), 20);
    stbi_image_free(px);
}

TEST_F(RuntimeUiImgui, NarrowDisplayShowsOnePane) {
    const ChildEnd end = run(
        600, 480, LauncherColor{0, 0, 0, 1}, 6, [](Scene &s) { open_overlay(s); }, nullptr, nullptr,
        [](Scene &s) {
            Checks &c = s.checks;
            // Both sides keep a margin of 24: 600 - 48 = 552 and 480 - 48 = 432.
            check_window(c, 24, 24, 552, 432);
            c.yes(window_named("##content") != nullptr, "no content pane");
            c.yes(window_named("##sections") == nullptr && window_named("##items") == nullptr,
                  "two panes on a narrow display");
            // Opening starts at the section level, so the single pane lists sections and not
            // settings.
            c.yes(has_text("Display") && has_text("Audio") && has_text("System"), "section rows");
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(RuntimeUiImgui, TouchLayoutScalesRowsToTheDisplay) {
    const ChildEnd end = run(
        1920, 1080, LauncherColor{0, 0, 0, 1}, 6,
        [](Scene &s) { open_overlay(s, VORLIN_RUNTIME_UI_FLAG_TOUCH); }, nullptr, nullptr,
        [](Scene &s) {
            Checks &c = s.checks;
            // R = 0.085 x 1080 = 91.8, raised to 92; margin 0.05 x 1080 = 54.
            check_window(c, 27, 27, 1866, 1026);
            const UiProbeWindow *sections = window_named("##sections");
            c.yes(sections != nullptr, "no sections pane");
            // The pane asks for 373.2; the library sizes windows in whole pixels.
            c.yes(has_note("runtime_ui:left_pane:373.2"), "the left pane's asked width");
            if (sections) c.near(sections->w, 373, 0.01, "sections pane width");
            // Section rows carry their names as labels and can be found by them, unlike setting
            // rows. The expected height is 92 + 8 x 92 / 44, about 108.73.
            const UiProbeItem *row = ui_probe_find("Audio");
            c.yes(row != nullptr, "no Audio row");
            // A selectable's rectangle spans half the item spacing above and
            // below: R plus the scaled small spacing.
            if (row) c.near(row->h, 92 + 8 * 92.0 / 44, 0.01, "section row height");
            c.yes(has_text("Tap a section or setting"), "touch footer");
            const UiProbeItem *resume = ui_probe_find("Resume");
            c.yes(resume && resume->w >= 320, "touch Resume button narrower than 320");
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(RuntimeUiImgui, OnePaneHoverMakesASectionCurrentAndAClickEntersIt) {
    std::string why;
    // The test moves the real pointer, so it needs a display that nothing else uses; without one
    // it stops here and prints the reason.
    ASSERT_TRUE(use_own_server(&why)) << why;
    const ChildEnd end = run(
        600, 480, LauncherColor{0, 0, 0, 1}, 24, [](Scene &s) { open_overlay(s); },
        [](Scene &s, int frame) {
            float x = 0, y = 0;
            // The first frames are left to the layout, since the label can be looked up only once
            // a frame with it has been recorded. The eight frames up to the check let the motion
            // reach the UI.
            if (frame == 4) s.checks.yes(page_input::item_centre("Audio", &x, &y) && page_input::move(x, y), "no Audio row");
            if (frame == 12) {
                // A hover must change the current section and nothing more; entering is left to
                // the click.
                s.checks.eq(vorlin_runtime_ui_current_section(s.ui), size_t(1), "section after the hover");
                s.checks.eq(vorlin_runtime_ui_in_section(s.ui), 0, "entered by a hover");
                s.checks.yes(page_input::click_label("System"), "no System row");
            }
        },
        nullptr,
        [](Scene &s) {
            // Section 2 is System, so the click both moved on from the hovered Audio and entered.
            s.checks.eq(vorlin_runtime_ui_current_section(s.ui), size_t(2), "section after the click");
            s.checks.eq(vorlin_runtime_ui_in_section(s.ui), 1, "in the section after the click");
            s.checks.yes(has_text("System") && has_text("Reset") && has_text("OPEN"), "the System section's rows");
            s.checks.yes(ui_probe_find("< Back") != nullptr, "no back button");
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(RuntimeUiImgui, ClickingAToggleFlipsItAndARangeRowOnlySelects) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    const ChildEnd end = run(
        1280, 720, LauncherColor{0, 0, 0, 1}, 34,
        [](Scene &s) {
            open_overlay(s);
            // After open_overlay, since the key is the address of Scale inside s.items. Fullscreen
            // gets no value and starts at 0.
            s.host.values[&s.items[1]] = 4;
        },
        [](Scene &s, int frame) {
            // The steps are spaced out so that each input is handled before the next: the toggle
            // at 4, onto the range row at 10, its click at 14, onto the button at 20, its click at
            // 24, and ten frames to settle.
            if (frame == 4) s.checks.yes(click_row("##items", 0), "no toggle row");
            if (frame == 10) s.checks.yes(hover_row("##items", 1), "no range row");
            if (frame == 14) {
                // One change makes two calls, the set and then "changed". The count is still 2 at
                // frame 24, which shows that clicking the range row set nothing.
                s.checks.eq(s.host.calls.size(), size_t(2), "calls after the toggle click");
                s.checks.yes(click_row("##items", 1), "no range row");
            }
            if (frame == 20) s.checks.yes(hover_label("+"), "no + button");
            if (frame == 24) {
                s.checks.eq(s.host.calls.size(), size_t(2), "calls after the range click");
                s.checks.eq(vorlin_runtime_ui_current_item(s.ui), size_t(1), "current item after the range click");
                s.checks.yes(page_input::click_label("+"), "no + button");
            }
        },
        nullptr,
        [](Scene &s) {
            std::ostringstream calls;
            for (const std::string &call : s.host.calls) calls << call << "; ";
            // A set is logged as name, new value, old value, so the button took Scale from 4 to 5.
            s.checks.eq(calls.str(), std::string("set Fullscreen 1 0; changed; set Scale 5 4; changed; "), "calls");
            s.checks.eq(vorlin_runtime_ui_in_section(s.ui), 1, "in section");
            s.checks.eq(vorlin_runtime_ui_current_item(s.ui), size_t(1), "current item");
            s.checks.yes(has_text("On") && has_text("5"), "new values shown");
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(RuntimeUiImgui, EmptyTextShowsNotSetAndEscapeLeavesItUnchanged) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    const ChildEnd end = run(
        1280, 720, LauncherColor{0, 0, 0, 1}, 44,
        [](Scene &s) {
            s.make({item("Profile", "Name", VORLIN_RUNTIME_UI_TEXT), item("Profile", "Shown", VORLIN_RUNTIME_UI_TOGGLE)});
            vorlin_runtime_ui_open(s.ui);
            s.host.calls.clear();
        },
        [](Scene &s, int frame) {
            Checks &c = s.checks;
            if (frame == 2) c.yes(hover_row("##items", 0), "no text row");
            if (frame == 6) {
                // The host has no text for Name, and the row shows a placeholder rather than a
                // blank.
                c.yes(has_text("(not set)"), "empty text not shown as (not set)");
                c.yes(click_row("##items", 0), "no text row");
            }
            if (frame == 12) {
                c.eq(vorlin_runtime_ui_wants_text_input(s.ui), 1, "text entry after the click");
                // The model being in text entry is not enough: the characters reach the field only
                // if ImGui has given it the keyboard.
                c.yes(ImGui::GetIO().WantTextInput, "the field has no keyboard focus");
                page_input::text("abc");
            }
            if (frame == 16) {
                // The typed characters are in the overlay's own buffer while the host has not been
                // told, which is what lets Escape drop them.
                c.eq(std::string(s.ui->edit), std::string("abc"), "typed text");
                page_input::key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
            }
            if (frame == 20) {
                c.eq(vorlin_runtime_ui_wants_text_input(s.ui), 0, "text entry after Escape");
                c.eq(s.host.calls.size(), size_t(0), "calls after Escape");
                c.yes(has_text("(not set)"), "text after Escape");
                // No new hover is needed, as the pointer still rests on this row from frame 6.
                c.yes(click_row("##items", 0), "no text row");
            }
            if (frame == 24) c.eq(vorlin_runtime_ui_wants_text_input(s.ui), 1, "text entry after the second click");
            if (frame == 26) page_input::text("Ann");
            if (frame == 30) page_input::key(SDLK_RETURN, SDL_SCANCODE_RETURN);
        },
        nullptr,
        [](Scene &s) {
            std::ostringstream calls;
            for (const std::string &call : s.host.calls) calls << call << "; ";
            // "Ann" and not "abcAnn": the second entry started from the host's text, which is
            // still empty, and not from the dropped buffer.
            s.checks.eq(calls.str(), std::string("text Name Ann; changed; "), "calls after Enter");
            s.checks.eq(vorlin_runtime_ui_wants_text_input(s.ui), 0, "text entry after Enter");
            s.checks.yes(has_text("Ann") && has_text("Saved"), "committed text and the status");
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(RuntimeUiImgui, ClosedOverlayDrawsOnlyTheToast) {
    const ChildEnd end = run(
        1280, 720, LauncherColor{0, 0, 0, 1}, 6,
        [](Scene &s) {
            // Never opened, so the toast has to be drawn without the panel or the backdrop.
            s.make(three_sections());
            vorlin_runtime_ui_set_toast(s.ui, "Saved state", "Slot 1\nSlot 2");
        },
        nullptr, nullptr,
        [](Scene &s) {
            Checks &c = s.checks;
            const std::vector<std::string> names = overlay_windows();
            c.eq(names.size(), size_t(1), "overlay windows");
            c.yes(!names.empty() && names[0] == "##vorlin-runtime-ui-toast", "the toast window alone");
            // Zero before the call shows that nothing else fills this list, so zero after it means
            // that the overlay drew no backdrop.
            c.eq(s.bg_before, 0, "background draw list before the overlay");
            c.eq(s.bg_after, 0, "background draw list after the overlay");
            const UiProbeWindow *toast = window_named("##vorlin-runtime-ui-toast");
            // A missing toast has been reported by the name checks above; the guard just avoids
            // the null access.
            if (toast) {
                c.near(toast->x + toast->w / 2, 640, 0.5, "toast centre");
                c.near(toast->y, 24, 0.5, "toast top");
            }
            c.yes(has_text("Saved state") && has_text("Slot 1") && has_text("Slot 2"), "toast texts");
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace runtime_ui_test
