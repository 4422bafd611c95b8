// The DISPLAY panel: the rows this system's host configuration record
// gives, in order; the compact layout of a record offering nothing and the
// full table of one offering everything; the setters and states of the
// rows; and the tooltips, after the normal hover delay or at once.
#include <SDL3/SDL.h>

#include <algorithm>

#include "tests/launcher-settings/settings_world.h"

namespace settings_test {
namespace {

// Checks which rows the DISPLAY panel draws, in which order, and what its controls do to the
// model. Each test prepares a model, runs a page in a child through run_page and reads the drawn
// texts and items back from the probe; a step acts, and a later step sees the outcome. The row
// tests reduce logged lines to known labels and compare whole lists, while the tooltip tests build
// their steps from a table with tip_steps. Checks that fail are collected in the child's report,
// so an empty report is a pass.
class SettingsDisplay : public SettingsWorld {};

// The labels that row_of can recognise. A drawn line that matches none of them is dropped without
// notice, so a new row in the panel has to be added here before the order tests can see it.
const char *const kRowLabels[] = {
    "Window size", "Window scale", "Integer scaling", "Renderer", "Internal resolution", "Supersampling",
    "Fullscreen", "Screen layout", "Aspect ratio", "Scaling filter", "Texture filtering", "Linear filtering",
    "Frame blending", "Antialiasing", "FMV filtering", "Affine background smoothing", "Perspective textures",
    "Screen model", "Scanlines", "Scanline strength", "Frame interpolation", "Presentation target", "VSync",
    "Skip FMVs", "Rewind", "Rewind buffer", "Rewind interval", "Run-ahead", "HD textures", "HD texture pack"};

// The longest row label that the line is, or starts with before a space.
std::string row_of(const std::string &logged) {
    // A checkbox with a visible label is logged as its box, then the label.
    const bool boxed = logged.rfind("[ ] ", 0) == 0 || logged.rfind("[x] ", 0) == 0;
    // Both box marks are four characters long with their space, so "[ ] HD textures castle/"
    // becomes "HD textures castle/" and can match its label.
    const std::string line = boxed ? logged.substr(4) : logged;
    std::string best;
    for (const char *label : kRowLabels) {
        const std::string l = label;
        // The longest match wins because some labels begin with another one: "Rewind buffer"
        // followed by its value also matches "Rewind", and taking the first hit would report the
        // wrong row.
        if ((line == l || line.rfind(l + " ", 0) == 0) && l.size() > best.size()) best = l;
    }
    return best;
}

// The DISPLAY rows of a record's texts (or of this frame's), in order: up
// to AUDIO's first row.
std::vector<std::string> display_rows(const std::vector<std::string> &texts) {
    std::vector<std::string> rows;
    for (const std::string &t : texts) {
        if (t.rfind("Sample rate", 0) == 0) break;
        const std::string row = row_of(t);
        if (!row.empty()) rows.push_back(row);
    }
    return rows;
}

std::string joined(const std::vector<std::string> &rows) {
    // The brackets keep the borders between rows visible: two rows "a" and "b" give "[a][b]", not
    // the "[ab]" of a single row. Comparing one string also puts the complete order into the
    // failure text.
    std::string out;
    for (const std::string &r : rows) out += "[" + r + "]";
    return out;
}

// The first line of this frame that is the label or starts with it and a
// space ("" when none).
std::string frame_line_of(const std::string &label) {
    // Reads the frame being drawn and not the last finished record, which the checks run from
    // page_box().once depend on.
    for (const std::string &line : frame_lines())
        if (line == label || line.rfind(label + " ", 0) == 0) return line;
    return "";
}

// The combo preview of a logged row line: the text between "{ " and " }"
// ("" when the combo drew none).
std::string preview_in(const std::string &line) {
    const size_t open = line.find("{ ");
    const size_t close = line.rfind(" }");
    // For "Window scale { 1x }" open is 13 and close is 17, which leaves the two characters from
    // 15 on, "1x". In a bare "{ }" both marks share the one space, so close is less than open + 2;
    // without that test the unsigned length below would wrap around.
    if (open == std::string::npos || close == std::string::npos || close < open + 2) return "";
    return line.substr(open + 2, close - open - 2);
}

// The rows expected while scanlines are off; "Scanline strength" is left out because it is drawn
// just while they are on.
const std::vector<std::string> kHostRows = {
    "Window size",  "Renderer",  "Internal resolution", "Fullscreen", "Texture filtering",
    "Antialiasing", "FMV filtering", "Perspective textures", "Screen model", "Scanlines",
    "VSync",        "Rewind",    "Rewind buffer",       "Rewind interval"};

TEST_F(SettingsDisplay, TheHostRowsInOrder) {
    const ChildEnd end = run_page(
        1200.0f, [](LauncherModel *m) { m->settings.scanlines = 0; },
        {
            idle,
            [](LauncherModel *m, Checks &c) {
                c.eq(joined(display_rows(ui_probe_last().texts)), joined(kHostRows), "host rows");
                c.yes(!settings_display_compact(m), "the host's record gives the compact layout");
                launcher_model_toggle_scanlines(m);
            },
            [](LauncherModel *, Checks &c) {
                std::vector<std::string> want = kHostRows;
                // The strength row belongs directly after "Scanlines", which in this list is the
                // place before "VSync".
                want.insert(std::find(want.begin(), want.end(), "VSync"), "Scanline strength");
                c.eq(joined(display_rows(ui_probe_last().texts)), joined(want), "host rows with scanlines on");
                c.yes(has_text("Scanline strength { 50% }"), "strength slider text: " + all_texts());
            },
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

const char *const kLayouts[] = {"Single screen", "Side by side"};

TEST_F(SettingsDisplay, NothingOfferedIsCompactAndEverythingOfferedIsTheFullTable) {
    const ChildEnd end = run_page(
        1200.0f, [](LauncherModel *m) { display_offers(m, 0); },
        {
            idle,
            [](LauncherModel *m, Checks &c) {
                // With nothing offered the size is set by "Window scale"; the full table below has
                // "Window size" in its place.
                c.eq(joined(display_rows(ui_probe_last().texts)),
                     joined({"Window scale", "Fullscreen", "Linear filtering"}), "compact rows");
                display_offers(m, 1);
                m->aspect_mask = 3;
                // An offer alone does not fill some rows: "Screen layout" gets a list with its
                // count here, and "Scanline strength" needs scanlines switched on.
                m->display_layouts = kLayouts;
                m->display_layout_count = 2;
                m->settings.scanlines = 1;
                m->settings.renderer_choice = 1;
                m->settings.frame_interp = 1;
            },
            [](LauncherModel *, Checks &c) {
                // Five known labels stay out even now: "Window scale", "Supersampling", "Texture
                // filtering", "Linear filtering" and "HD texture pack". "Supersampling" takes its
                // turn when the resolution list is empty, as OtherHostsRowsTooltips arranges.
                c.eq(joined(display_rows(ui_probe_last().texts)),
                     joined({"Window size", "Integer scaling", "Renderer", "Internal resolution", "Fullscreen",
                             "Screen layout", "Aspect ratio", "Scaling filter", "Frame blending", "Antialiasing",
                             "FMV filtering", "Affine background smoothing", "Perspective textures", "Screen model",
                             "Scanlines", "Scanline strength", "Frame interpolation", "Presentation target", "VSync",
                             "Skip FMVs", "Rewind", "Rewind buffer", "Rewind interval", "Run-ahead",
                             "HD textures"}),
                     "full rows");
            },
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(SettingsDisplay, TheCompactRowsHandTheirValuesOnInTheSameFrame) {
    struct Row {
        int VorlinLauncherCSettings::*field;
        int stored;
        const char *label;
        const char *preview;  // the combo's preview in that frame
        int after;
    };
    // Stored values outside the range of their rows. A scale of 0 is raised to 1 before the combo
    // is drawn, so its preview already reads "1x". A scale of 9 and a fullscreen mode of 5 have no
    // preview in that frame, yet the model must hold 6 and 2 when it ends.
    static const Row kRows[] = {
        {&VorlinLauncherCSettings::WindowScale, 0, "Window scale", "1x", 1},
        {&VorlinLauncherCSettings::WindowScale, 9, "Window scale", "", 6},
        {&VorlinLauncherCSettings::Fullscreen, 5, "Fullscreen", "", 2},
    };
    std::vector<Step> steps;
    for (const Row &row : kRows)
        steps.push_back([row](LauncherModel *m, Checks &c) {
            m->settings.*row.field = row.stored;
            // The check has to run inside the very next frame, since one frame later the corrected
            // value would be on screen and the empty previews could not be seen. The hook outlives
            // this step: it copies row but keeps a reference to c, which therefore must still
            // exist when the hook runs.
            page_box().once = [row, &c](LauncherModel *model) {
                const std::string what = std::string(row.label) + " " + std::to_string(row.stored);
                c.eq(preview_in(frame_line_of(row.label)), std::string(row.preview), (what + " preview").c_str());
                c.eq(model->settings.*row.field, row.after, (what + " stored").c_str());
            };
        });
    steps.push_back([](LauncherModel *m, Checks &c) {
        // The hook is cleared when it has run, so one that is still set means its checks never
        // took place and the test would have passed without them.
        c.yes(!page_box().once, "the last frame check did not run");
        // 3 is what the full layout stores for Adaptive. The compact layout has just a checkbox,
        // which must show it as ticked; the click then stores 2, not the 0 a plain flag would get.
        m->settings.VSync = 3;
    });
    steps.push_back([](LauncherModel *, Checks &c) {
        const UiProbeItem *box = probe_item(item_id("disp", {"##vsync"}));
        c.yes(box && box->checked, "compact VSync not ticked for Adaptive");
        c.yes(click_item(box), "compact VSync not clicked");
    });
    steps.push_back([](LauncherModel *m, Checks &c) { c.eq(m->settings.VSync, 2, "compact VSync after a click"); });
    const ChildEnd end = run_page(
        1200.0f,
        [](LauncherModel *m) {
            display_offers(m, 0);
            // Set after display_offers, because offering nothing gives a page without a VSync row.
            m->offers_vsync = 1;
        },
        steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(SettingsDisplay, TheFullRowsChangeTheModel) {
    static std::string s_depth, s_interval;
    const ChildEnd end = run_page(
        1200.0f,
        [](LauncherModel *m) {
            // With antialiasing off, the FMV row must show a disabled "Nearest" whatever is
            // stored. The stored 2 has to survive that, since "Bilinear" is expected as soon as
            // antialiasing is on.
            m->settings.antialiasing = 0;
            m->settings.fmv_filter = 2;
            m->settings.rewind_enabled = 0;
            m->settings.renderer_choice = 1;
            m->offers_hd_pack = 1;
            std::snprintf(m->settings.hdpack_dir, sizeof m->settings.hdpack_dir, "%s", "/packs/castle/");
        },
        {
            [](LauncherModel *m, Checks &c) {
                s_depth = launcher_model_rewind_depth_label(m);
                s_interval = launcher_model_rewind_interval_label(m);
                // The two texts serve as item ids under the same window, so equal texts would give
                // one id, and the later checks could not tell the buttons apart.
                c.yes(s_depth != s_interval, "depth and interval texts alike");
            },
            // The FMV row while antialiasing is off, the rewind rows while
            // rewind is unticked, the HD pack folder's last component.
            [](LauncherModel *, Checks &c) {
                // The id is made from the row's name and the button's text, so finding the item
                // also proves which text it carries.
                const UiProbeItem *nearest = probe_item(item_id("disp", {"fmv_filter", "Nearest"}));
                c.yes(nearest && nearest->disabled, "FMV row not a disabled Nearest");
                for (const std::string &label : {s_depth, s_interval}) {
                    const UiProbeItem *b = probe_item(item_id("disp", {label.c_str()}));
                    c.yes(b && b->disabled, "rewind button " + label + " not disabled");
                }
                // The folder is "/packs/castle/": its last component is shown with the closing
                // slash, and that slash must not make the component come out empty.
                c.yes(has_text("[ ] HD textures castle/"), "HD pack text: " + all_texts());
                c.yes(click_item(probe_item(item_id("disp", {"antialiasing", "Off"}))), "Antialiasing not clicked");
            },
            [](LauncherModel *m, Checks &c) {
                c.eq(m->settings.antialiasing, 2, "antialiasing after a click");
                const UiProbeItem *fmv = probe_item(item_id("disp", {"fmv_filter", "Bilinear"}));
                c.yes(fmv && !fmv->disabled, "FMV row not the filter's label");
                c.yes(click_item(probe_item(item_id("disp", {"##rewind_enabled"}))), "Rewind not clicked");
            },
            [](LauncherModel *m, Checks &c) {
                c.eq(m->settings.rewind_enabled, 1, "rewind after a click");
                // The texts read in the first step still lead to the same buttons, because ticking
                // Rewind changes their state and not their labels.
                for (const std::string &label : {s_depth, s_interval}) {
                    const UiProbeItem *b = probe_item(item_id("disp", {label.c_str()}));
                    c.yes(b && !b->disabled, "rewind button " + label + " still disabled");
                }
                c.yes(click_item(probe_item(item_id("disp", {"##vsync_mode"}))), "VSync combo not clicked");
            },
            [](LauncherModel *, Checks &c) {
                c.yes(popup_open("##Combo_00"), "VSync combo not open");
                c.yes(item_in("Off", "##Combo_00") && item_in("On", "##Combo_00"), "VSync rows missing");
                c.yes(click_item(item_in("Adaptive", "##Combo_00")), "Adaptive not clicked");
            },
            [](LauncherModel *m, Checks &c) {
                c.eq(m->settings.VSync, 3, "VSync after Adaptive");
                c.yes(click_item(probe_item(item_id("disp", {"##renderer"}))), "renderer combo not clicked");
            },
            [](LauncherModel *m, Checks &c) {
                std::vector<std::string> got;
                // Items without a label in the popup are skipped, so what remains is the list of
                // choices in the order they were drawn.
                for (const UiProbeItem &item : ui_probe_last().items)
                    if (item.window == "##Combo_00" && !item.label.empty()) got.push_back(item.label);
                std::vector<std::string> want;
                for (int i = 0; i < m->renderer_count; ++i) want.push_back(m->renderer_labels[i]);
                c.eq(joined(got), joined(want), "renderer labels");
                c.yes(std::find(got.begin(), got.end(), "Vulkan") == got.end(), "Vulkan listed without the offer");
                c.yes(click_item(item_in("Software", "##Combo_00")), "Software not clicked");
            },
            [](LauncherModel *m, Checks &c) {
                // The choice started at 1, so 0 proves that the click took effect. The index and
                // the id text are stored separately and must name the same renderer.
                c.eq(m->settings.renderer_choice, 0, "renderer index");
                c.eq(std::string(m->settings.Renderer), std::string(launcher_model_renderer_id(m)), "renderer id");
                c.yes(click_item(probe_item(item_id("disp", {"##internal_resolution"}))), "resolution not clicked");
            },
            [](LauncherModel *m, Checks &c) {
                std::vector<std::string> got, want;
                for (const UiProbeItem &item : ui_probe_last().items)
                    if (item.window == "##Combo_00" && !item.label.empty()) got.push_back(item.label);
                for (int i = 0; i < m->resolution_count; ++i) want.push_back(m->resolution_labels[i]);
                c.eq(joined(got), joined(want), "internal resolution labels");
                c.yes(m->resolution_count >= 2, "the host lists one resolution");
                // A failed check does not end the step, so the count is tested again before the
                // second label is read.
                if (m->resolution_count >= 2)
                    c.yes(click_item(item_in(m->resolution_labels[1], "##Combo_00")), "resolution row not clicked");
            },
            [](LauncherModel *m, Checks &c) {
                if (m->resolution_count >= 2)
                    c.eq(m->settings.internal_resolution_value, m->resolution_values[1], "internal resolution");
            },
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

// Expected tooltips, with their line breaks where the panel puts them. The escaped bytes in some
// of them are the UTF-8 dash; a hex escape takes in all hex digits that follow, so the space after
// it matters.
const char *const kT1 = "Average each frame with the previous one.\nSteadies alternate-frame flicker transparency\n"
                        "(thrusters, explosions) as a CRT would; costs a\nlittle motion ghosting.";
const char *const kT2 = "On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately \xE2\x80\x94 lowest "
                        "display latency, may tear.\n\nThe runtime still paces frames to the console's own rate "
                        "either way, so Off does not run the game fast.";
const char *const kT3 = "Internal-resolution SSAA.\nOffline: full software/GL supersampling.\nNetplay (OpenGL): present "
                        "quality via GPU FBO;\nCPU VRAM authority stays at 1x for snaps/digests.";
const char *const kT4 = "Interpolates textures with perspective, which stops large floors and walls from warping as the "
                        "camera moves.\n\nApplied only to polygons the runtime can prove came from the 3D pipeline, "
                        "so 2D art and menus are left alone.";
const char *const kT5 = "Darkens the gaps between display lines for a CRT look.\nApplied at the console's own scanline "
                        "pitch; cleanest when the\nwindow is at least twice the console's line count tall.";
// The text for the full layout's combo. It is kT2 with a line for Adaptive added, a choice the
// compact checkbox does not offer.
const char *const kT6 = "On: the swap waits for the panel \xE2\x80\x94 no tearing.\nOff: swap immediately \xE2\x80\x94 lowest "
                        "display latency, may tear.\nAdaptive: vsync while the game keeps up, immediate when it drops "
                        "below the refresh rate.\n\nThe runtime still paces frames to the console's own rate either "
                        "way, so Off does not run the game fast.";
const char *const kT7 = "Rewind the last few seconds of play (F8, or Select+R3).\nOff by default: it keeps whole-machine "
                        "snapshots in memory,\nwhich costs hundreds of MB and a capture every few frames.\nTurning it "
                        "off frees that immediately.";
const char *const kT8 = "How many local rewind snapshots to keep (50 / 100 / 150 / 200).\nEach one is a few MB of "
                        "machine state.\nTakes effect on the next launch.";
const char *const kT9 = "Frames between rewind snapshots (1 / 4 / 8 / 12 / 15).\nFMV still densifies toward 4 when this "
                        "is sparser.\nTakes effect on the next launch.";
const char *const kResolution = "Renders the game at this height, not an upscale.\nCost grows with the square of the "
                                "scale.\nMatch display uses your monitor's full resolution.\nApplies when the game "
                                "starts.\nNetplay: your view only; other players are unaffected.";

// One hovered row: its item's path in "disp", its tooltip, and whether it
// shows at once.
struct Tip {
    // The parts are hashed in order, starting from the window. "<depth>", "<interval>" and
    // "<supersampling>" are replaced by the model's current button texts, which are not known when
    // the table is written.
    std::vector<std::string> path;
    const char *text;
    bool at_once;
};

// Each row hovered, the normal delay let pass (a long frame), then its
// tooltip read; an at-once tooltip must have shown before the delay.
std::vector<Step> tip_steps(const std::vector<Tip> &tips) {
    std::vector<Step> steps{idle};
    for (const Tip &tip : tips) {
        steps.push_back([tip](LauncherModel *m, Checks &c) {
            // Builds the id the way Dear ImGui does, with the window's id as the first seed and
            // each result as the seed for the next part. If "disp" is not there, the id stays 0
            // and the hover check below reports the row.
            ImGuiID id = 0;
            if (ImGuiWindow *w = live_child("disp")) {
                id = w->ID;
                for (const std::string &part : tip.path) {
                    std::string text = part;
                    if (part == "<depth>") text = launcher_model_rewind_depth_label(m);
                    if (part == "<interval>") text = launcher_model_rewind_interval_label(m);
                    if (part == "<supersampling>") text = launcher_model_supersampling_label(m);
                    id = ImHashStr(text.c_str(), 0, id);
                }
            }
            c.yes(hover_item(probe_item(id)), "row " + tip.path.back() + " not hovered");
        });
        steps.push_back([tip](LauncherModel *, Checks &c) {
            if (tip.at_once) {
                c.yes(tip_seen().shown && tip_seen().timer < ImGui::GetStyle().HoverDelayNormal,
                      "tooltip of " + tip.path.back() + " not at once");
            } else {
                // A tooltip that is already up is accepted once the timer has reached the delay,
                // so a slow frame does not count as an error. The branch above has no such
                // allowance: there it must be up while the timer is still short of the delay.
                c.yes(!tip_seen().shown || tip_seen().timer >= ImGui::GetStyle().HoverDelayNormal,
                      "tooltip of " + tip.path.back() + " before the delay");
            }
            let_delay_pass(nullptr, c);
        });
        steps.push_back([tip](LauncherModel *, Checks &c) {
            c.yes(tip_seen().shown, "no tooltip on " + tip.path.back());
            c.yes(has_lines(tip.text), "tooltip of " + tip.path.back() + ": " + all_texts());
        });
    }
    return steps;
}

TEST_F(SettingsDisplay, TheHostRowsTooltips) {
    const ChildEnd end = run_page(
        1200.0f,
        [](LauncherModel *m) {
            m->settings.scanlines = 0;
            // Rewind is switched on so that the depth and interval buttons are enabled when they
            // are hovered.
            m->settings.rewind_enabled = 1;
        },
        tip_steps({{{"##persptex"}, kT4, true},
                   {{"##scanlines"}, kT5, false},
                   {{"##vsync_mode"}, kT6, false},
                   {{"##rewind_enabled"}, kT7, false},
                   {{"<depth>"}, kT8, false},
                   {{"<interval>"}, kT9, false},
                   {{"##internal_resolution"}, kResolution, false}}));
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(SettingsDisplay, OtherHostsRowsTooltips) {
    // Frame blending and supersampling (no internal-resolution list) in
    // the full layout, then VSync in the compact one.
    const ChildEnd full = run_page(
        1200.0f,
        [](LauncherModel *m) {
            m->offers_frame_blend = 1;
            // An empty resolution list makes the panel draw "Supersampling" where "Internal
            // resolution" would stand, and so brings its tooltip within reach.
            m->resolution_count = 0;
        },
        tip_steps({{{"##frame_blend"}, kT1, false}, {{"supersampling", "<supersampling>"}, kT3, false}}));
    ASSERT_TRUE(full.exited && full.status == 0) << full.err;
    EXPECT_EQ(full.report, "") << full.err;
    // A second page in a child of its own, since one prepared model gives either the full or the
    // compact layout, and kT2 belongs to the compact checkbox.
    const ChildEnd compact = run_page(
        1200.0f,
        [](LauncherModel *m) {
            display_offers(m, 0);
            m->offers_vsync = 1;
        },
        tip_steps({{{"##vsync"}, kT2, false}}));
    ASSERT_TRUE(compact.exited && compact.status == 0) << compact.err;
    EXPECT_EQ(compact.report, "") << compact.err;
}

}  // namespace
}  // namespace settings_test
