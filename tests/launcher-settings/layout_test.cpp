// The Settings page's layout: the column arithmetic over the font's own
// measure of the widest row label (two columns at the minimum, one a pixel
// below), the column flag stored before the first panel, the 240-pixel
// columns that the DISPLAY and AUDIO frames fill without scroll bars, and
// where the HOTKEYS panel goes on the PlayStation profile and on another.
#include "tests/launcher-settings/settings_world.h"

namespace settings_test {
namespace {

// Adds no members: the base class gives each test an X server of its own and run_page, which plays
// the steps over a Settings page of a chosen width.
class SettingsLayout : public SettingsWorld {};

// The child's bottom edge in the probe.
float bottom(const UiProbeWindow *w) { return w ? w->y + w->h : 0.0f; }

// Counts only child windows, since a top-level window's name has no slash.
int children_named(const std::string &child) {
    int n = 0;
    for (const UiProbeWindow &w : ui_probe_last().windows) {
        const size_t slash = w.name.rfind('/');
        // The library names a child "parent/name_ID", so "hk_mark" matches a last part such as
        // "hk_mark_1A2B3C4D". This is a prefix test: asking for "set_r" would also count
        // "set_r_system_...".
        if (slash != std::string::npos && w.name.compare(slash + 1, child.size() + 1, child + "_") == 0) ++n;
    }
    return n;
}

// The steps are built before any frame exists and run later in order: one measures the label, then
// each row takes two steps, one to set the width and one to check the page drawn with it.
TEST_F(SettingsLayout, ColumnsAtTheMinimumAndOnePixelLess) {
    struct Row {
        // With a label 180 wide the minimum is 2 * (180 + 198) + 16 = 772, which leaves each
        // column 378. At 771 a column would be 377.5, half a pixel short.
        float offset;  // from 2 (w + 198) + 16
        int two_col;
    };
    static const Row kRows[] = {{0.0f, 1}, {-1.0f, 0}};
    // Static so that the later steps read the measured value without capturing it; it is still 0
    // while they are being built.
    static float s_w = 0.0f;
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *, Checks &c) {
        s_w = ImGui::CalcTextSize("Affine background smoothing").x;
        c.yes(s_w > 50.0f, "the font measures the label at " + std::to_string(s_w));
    });
    for (const Row &row : kRows) {
        steps.push_back([row](LauncherModel *, Checks &) {
            page_box().width = 2.0f * (s_w + 198.0f) + 16.0f + row.offset;
            // Starting from the wrong value means the flag check passes only if the page itself
            // stores the flag.
            page_box().stale_two_col = row.two_col ? 0 : 1;  // the other value before every page
        });
        steps.push_back([row](LauncherModel *, Checks &c) {
            const std::string at = " at width " + std::to_string(page_box().width);
            c.yes(g_settings_two_col == row.two_col, "column flag" + at);
            const UiProbeWindow *l = child_window("set_l"), *r = child_window("set_r");
            const UiProbeWindow *disp = child_window("disp"), *audio = child_window("audio");
            c.yes(l && r && disp && audio, "a column or panel missing" + at);
            // The checks below read through all four pointers, so the step ends here once the
            // missing one is reported.
            if (!l || !r || !disp || !audio) return;
            ImGuiWindow *disp_live = live_child("disp"), *audio_live = live_child("audio");
            c.yes(disp_live && audio_live, "live frames missing" + at);
            if (row.two_col) {
                const float column = (page_box().width - 16.0f) / 2.0f;
                c.near(l->w, column, 0.01, "set_l width");
                c.near(l->h, 240.0, 0.01, "set_l height");
                c.near(r->h, 240.0, 0.01, "set_r height");
                c.near(r->x, l->x + l->w + 16.0f, 0.5, "set_r after the gap");
                c.near(r->y, l->y, 0.01, "set_r on the same line");
                c.near(disp->h, 240.0, 0.01, "disp fills set_l");
                c.near(audio->h, 240.0, 0.01, "audio fills set_r");
                // Both flags matter: NoScrollbar only hides the bar, and the mouse wheel would
                // still scroll the frame without NoScrollWithMouse.
                for (ImGuiWindow *w : {disp_live, audio_live})
                    if (w)
                        c.yes(!w->ScrollbarY && (w->Flags & ImGuiWindowFlags_NoScrollbar) &&
                                  (w->Flags & ImGuiWindowFlags_NoScrollWithMouse),
                              std::string(w->Name) + " scrolls");
            } else {
                c.near(l->w, page_box().width, 0.01, "set_l width in one column");
                c.near(r->x, l->x, 0.01, "set_r under set_l");
                c.near(r->y, bottom(l) + 16.0f, 0.5, "set_r one gap below");
                c.near(l->h, disp->h, 0.5, "set_l fits disp");
                c.near(r->h, audio->h, 0.5, "set_r fits audio");
                // A height under 240 shows that the fixed column height is dropped in one column
                // and the frame follows its rows.
                c.yes(disp->h < 240.0f, "disp fits its rows: " + std::to_string(disp->h));
            }
        });
    }
    const ChildEnd end = run_page(
        1200.0f,
        [](LauncherModel *m) {
            // With the optional rows off, DISPLAY is short enough to fit in 240 pixels and to fall
            // below that in one column.
            display_offers(m, 0);
            audio_extras_off(m);
        },
        steps);
    // An empty report means something only if the child ran to a normal exit, so this is asserted
    // first.
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

// One run covers both placements: the starting profile is checked, a step swaps the profile, and
// the next step checks the page redrawn for it.
TEST_F(SettingsLayout, HotkeysInTheRightColumnOnPlayStationAndFullWidthElsewhere) {
    const ChildEnd end = run_page(
        1200.0f, nullptr,
        {
            [](LauncherModel *m, Checks &c) {
                c.yes(m->profile == &kSystemProfilePsx, "not the PlayStation profile");
                c.eq(launcher_model_bios_applies(m), 1, "SYSTEM applies");
            },
            [](LauncherModel *, Checks &c) {
                const UiProbeWindow *l = child_window("set_l"), *r = child_window("set_r");
                const UiProbeWindow *sys = child_window("set_r_system"), *hk = child_window("set_r_hotkeys");
                c.yes(l && r && sys && hk, "set_l, set_r, set_r_system or set_r_hotkeys missing");
                c.yes(!child_window("set_r_input"), "INPUT drawn while not available");
                // Exactly one marker: 0 means the panel was not drawn, 2 that it was drawn in both
                // places.
                c.eq(children_named("hk_mark"), 1, "HOTKEYS drawn");
                if (!l || !r || !sys || !hk) return;
                const UiProbeWindow *mark = child_window("hk_mark");
                c.yes(mark && window_inside(mark, "set_r_hotkeys"), "HOTKEYS not inside set_r_hotkeys");
                c.yes(window_inside(child_window("system"), "set_r_system"), "SYSTEM not inside set_r_system");
                c.near(sys->x, r->x, 0.01, "set_r_system in the right column");
                c.near(hk->x, r->x, 0.01, "set_r_hotkeys in the right column");
                c.near(sys->w, r->w, 0.01, "set_r_system column wide");
                c.near(sys->y, bottom(r) + 16.0f, 0.5, "set_r_system below AUDIO");
                c.near(hk->y, bottom(sys) + 16.0f, 0.5, "set_r_hotkeys below SYSTEM");
                const UiProbeWindow *page = child_window("page");
                // The search covers the whole path, so a panel nested in a column passes through
                // its parent's "set_" name. "settings_page" does not contain "set_", so a marker
                // directly under the page is reported.
                for (const UiProbeWindow &w : ui_probe_last().windows)
                    if (page && w.name.rfind("settings_page/", 0) == 0 && w.name != page->name &&
                        w.name.find("set_") == std::string::npos)
                        c.yes(false, "drawn outside the columns: " + w.name);
            },
            [](LauncherModel *m, Checks &) { m->profile = &kSystemProfileSnes; },
            [](LauncherModel *, Checks &c) {
                const UiProbeWindow *l = child_window("set_l"), *r = child_window("set_r");
                const UiProbeWindow *page = child_window("page"), *mark = child_window("hk_mark");
                c.yes(!child_window("set_r_hotkeys"), "set_r_hotkeys on another profile");
                c.eq(children_named("hk_mark"), 1, "HOTKEYS drawn");
                c.yes(l && r && page && mark, "set_l, set_r, page or HOTKEYS missing");
                if (!l || !r || !page || !mark) return;
                // Only the last part of the page's path is compared, the text after its final
                // slash.
                c.eq(parent_of(mark), std::string(page->name.substr(page->name.rfind('/') + 1)), "HOTKEYS parent");
                c.near(mark->x, page->x, 0.01, "HOTKEYS at the page's left edge");
                // The page's content width: the real HOTKEYS rows may give the page a scroll bar.
                ImGuiWindow *page_live = live_child("page");
                c.near(mark->w, page_live ? page_live->ContentRegionRect.GetWidth() : page->w, 0.01,
                       "HOTKEYS full width");
                // The columns may end at different heights, so the lower edge counts: with bottoms
                // at 240 and 300 the marker must start at 300 or below.
                c.yes(mark->y >= std::max(bottom(l), bottom(r)), "HOTKEYS not below both columns");
            },
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace settings_test
