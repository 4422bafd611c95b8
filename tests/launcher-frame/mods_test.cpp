// The Mods page: the ROM patch block of a record that offers one (the
// switch, Clear, the path shortened from the left with the whole path as
// its tooltip, the status line), the header of the packages that failed
// to load from the provider's two load-failure slots, and the Features /
// Installed packages choice (forced to the packages without the feature
// entries).
#include <stb_image.h>

#include <cstring>

#include "launcher/launcher_ops.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_shell_frame.h"
#include "tests/launcher-frame/frame_world.h"

namespace frame_test {
namespace {

using ModsPage = FrameWorld;

// Builds a path longer than 300 characters, so that it has to be shortened when drawn. The start
// has 18 characters and each folder adds 26, so eleven rounds reach 304, and the file name brings
// the whole to 321.
std::string long_patch_path() {
    std::string path = "/home/player/games";
    while (path.size() < 300) path += "/a-rather-long-folder-name";
    return path + "/brimwald-fix.ips";
}

// Looked up anew in each step that needs it. The result may be null, so callers test it before
// they read its fields.
const UiProbeItem *clear_button() { return item_in("Clear"); }

// A band of screen rows, x0..x1 by y0..y1, kept from a frame for the
// screenshot's check.
struct Band {
    // x1 and y1 are exclusive. The zeros make an empty band: if a step cannot find the windows it
    // measures from, the count is 0 and the screenshot check fails rather than passing unnoticed.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Pixels of the band within tol levels of the colour.
int pixels_near(const unsigned char *px, int width, const Band &b, const LauncherColor &c, int tol) {
    const int want[3] = {level(c.r), level(c.g), level(c.b)};
    int n = 0;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) {
            const unsigned char *p = px + 3 * (y * width + x);
            // The largest difference of the three channels decides. For a wanted 200, 100, 50 and
            // a tol of 12, a pixel of 210, 95, 50 has d = 10 and counts, while 213, 100, 50 has d
            // = 13 and does not.
            int d = 0;
            for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(int(p[i]) - want[i]));
            n += d <= tol;
        }
    return n;
}

// Returns an empty string on success and otherwise one line for the report. at_least is a floor
// and not an exact count, because the blended edges of letters can miss the tolerance of 12.
std::string count_in_shot(const std::string &shot, const Band &band, const LauncherColor &c, int at_least,
                          const char *what) {
    int w = 0, h = 0, n = 0;
    // The last argument asks for three channels whatever the file holds, which is the layout
    // pixels_near steps through. n receives the file's own channel count and is not used.
    unsigned char *px = stbi_load(shot.c_str(), &w, &h, &n, 3);
    if (!px) return "no screenshot\n";
    // Counted before the pixels are freed; the message below needs just the number.
    const int found = pixels_near(px, w, band, c, 12);
    stbi_image_free(px);
    return found >= at_least ? "" : std::string(what) + ": " + std::to_string(found) + " pixels\n";
}

// Walks the block through its states: no patch, a refused switch, a long path, the switch on, and
// Clear. A click made in one step is checked in the following one, so the order of the steps
// matters.
TEST_F(ModsPage, RomPatchBlock) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    // Static, like the band below, because the steps are lambdas without captures and can still
    // name static locals.
    static const std::string path = long_patch_path();
    static Band status_band;
    const std::string shot = kept_shot("mods_rom_patch.png");
    // Has to be in the environment before run_steps starts the launcher.
    setenv("LNG_SCRIPT", shot_script(10, shot).c_str(), 1);
    const LauncherTheme th = launcher_theme_from_key(config.theme_key);
    const ChildEnd end = run_steps(
        [](LauncherModel *m) {
            // The block is shown for a record that offers a patch. The path and the switch are
            // emptied as well, so that the first step does not depend on stored settings.
            m->offers_rom_patch = 1;
            m->settings.rom_patch_path[0] = 0;
            m->settings.rom_patch_enabled = 0;
            launcher_model_set_view(m, 4);
        },
        {
            [](LauncherModel *, Checks &c) {
                c.yes(has_text("ROM PATCH"), "no heading");
                c.yes(has_text_part("No patch selected"), "no empty line");
                const UiProbeItem *clear = clear_button();
                c.yes(clear && clear->disabled, "Clear not disabled without a patch");
                if (clear) {
                    c.eq(clear->w, 70.0f, "Clear width");
                    c.eq(clear->h, 28.0f, "Clear height");
                }
                const UiProbeItem *browse = item_in("Browse...");
                c.yes(browse && browse->w == 95.0f && browse->h == 28.0f, "no Browse... of 95 x 28");
                const UiProbeItem *on = item_in("Enable ROM patch");
                c.yes(on && !on->checked, "patch switch shown on");
                // This click has to be refused, as the path is still empty. The next step looks
                // for the unchanged setting and the message.
                c.yes(page_input::click_label("Enable ROM patch"), "no patch switch");
            },
            [](LauncherModel *m, Checks &c) {
                c.eq(m->settings.rom_patch_enabled, 0, "switched on without a patch");
                c.eq(std::string(m->rom_status), std::string("Select a patch file first."), "status");
                c.yes(has_text_part("Select a patch file first."), "status line not drawn");
                // The status line: the third line under the buttons' row
                // ("No patch selected" is the first).
                const UiProbeItem *clear = clear_button();
                const UiProbeWindow *w = clear ? window_named(clear->window) : nullptr;
                if (w) {
                    // One text line with its spacing, used both to step down from the buttons and
                    // as the height of the band.
                    const float line = ImGui::GetTextLineHeightWithSpacing();
                    status_band.x0 = int(w->x + 2), status_band.x1 = int(w->x + 300);
                    // Item positions count from their window's corner, so the window's position is
                    // added to get screen pixels. With the buttons ending at 200 and a line of 20,
                    // the band runs from 222 to 240.
                    status_band.y0 = int(w->y + clear->y + clear->h + line + 2);
                    status_band.y1 = int(status_band.y0 + line - 2);
                }
                // The path has to fit the settings buffer whole, since the checks below compare
                // its end and later look for its full text in the tooltip.
                std::snprintf(m->settings.rom_patch_path, sizeof m->settings.rom_patch_path, "%s", path.c_str());
            },
            [](LauncherModel *, Checks &c) {
                const UiProbeItem *clear = clear_button();
                c.yes(clear && !clear->disabled, "Clear disabled with a patch");
                bool shortened = false;
                // Looks for a text that starts with the three-byte ellipsis and goes on with the
                // end of the path. A text of the ellipsis and "/brimwald-fix.ips" has 20 bytes, so
                // the last 17 bytes of the path, from 304 on, are compared with the text from byte
                // 3. The length test comes first and keeps that start position from wrapping below
                // zero.
                for (const std::string &t : ui_probe_last().texts)
                    shortened = shortened || (t.rfind("\xE2\x80\xA6", 0) == 0 && t.size() < path.size() &&
                                              path.compare(path.size() - (t.size() - 3), std::string::npos, t, 3) == 0);
                c.yes(shortened, "no path shortened from the left");
                // Checked before the pointer moves onto the path, because the tooltip then draws
                // the whole of it.
                c.yes(!has_text(path), "the whole path drawn");
                c.yes(page_input::click_label("Enable ROM patch"), "no patch switch");
                // The path's line lies under the buttons.
                if (clear) {
                    // The move comes after the click, so the pointer is resting on the path when
                    // the next frame is drawn. With the buttons ending at 200, a spacing of 4 and
                    // a text height of 12, it lands at 210.
                    const UiProbeWindow *w = window_named(clear->window);
                    if (w)
                        page_input::move(w->x + ImGui::GetStyle().WindowPadding.x + 30,
                                         w->y + clear->y + clear->h + ImGui::GetStyle().ItemSpacing.y +
                                             ImGui::GetTextLineHeight() / 2);
                }
            },
            [](LauncherModel *m, Checks &c) {
                c.eq(m->settings.rom_patch_enabled, 1, "the switch follows the toggle");
                // Dear ImGui gives its first tooltip window this name.
                c.yes(window_named("##Tooltip_00") && has_text_part(path), "no whole path as the tooltip");
                c.yes(click_in("Clear", clear_button() ? clear_button()->window : ""), "no Clear to click");
            },
            [](LauncherModel *m, Checks &c) {
                // Clear has to reset both settings together, as the switch may not stay on without
                // a patch.
                c.eq(std::string(m->settings.rom_patch_path), std::string(), "Clear kept the path");
                c.eq(m->settings.rom_patch_enabled, 0, "Clear kept the switch");
            },
        },
        [&](LauncherModel *, int) {
            return count_in_shot(shot, status_band, th.accent, 10, "status line not in accent");
        });
    // A run that did not end normally stops the test here, because its report would say nothing
    // about the checks.
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

// Changed by a step while the launcher runs, so the header has to follow the provider's current
// count.
int s_failures = 1;
int failure_count(void *) { return s_failures; }
// Fills both texts from the index, which starts at 0, and cuts them to the given sizes. Index 1
// gives the package "brimwald-hd-1 1.2.0".
int failure_get(void *, int index, char *package, size_t package_size, char *message, size_t message_size) {
    std::snprintf(package, package_size, "brimwald-hd-%d 1.2.0", index);
    std::snprintf(message, message_size, "manifest.toml: missing [package] name (%d)", index);
    return 1;
}

TEST_F(ModsPage, LoadFailuresAndTheTwoSubPages) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    // Static because the model keeps a pointer to one of these tables in the frames after the
    // setup has returned.
    static VorlinLauncherCModProvider with_failures, without_features;
    static Band failure_band;
    const std::string shot = kept_shot("mods_failures.png");
    setenv("LNG_SCRIPT", shot_script(6, shot).c_str(), 1);
    const LauncherTheme th = launcher_theme_from_key(config.theme_key);
    const ChildEnd end = run_steps(
        [](LauncherModel *m) {
            with_failures = *m->mod_provider;
            // These two slots are untyped pointers, so the compiler does not check the signatures.
            // The functions have to match what the launcher calls through them: the count in 28,
            // the texts in 29.
            with_failures.unused_28 = reinterpret_cast<void *>(&failure_count);
            with_failures.unused_29 = reinterpret_cast<void *>(&failure_get);
            // Copied while the model still points at the original provider. Taken after the switch
            // below, this copy would carry the failure slots too, and the last step expects no
            // failures.
            without_features = *m->mod_provider;
            without_features.feature_count = nullptr;
            m->mod_provider = &with_failures;
            m->mods_packages_view = 0;
            s_failures = 1;
            launcher_model_set_view(m, 4);
        },
        {
            [](LauncherModel *, Checks &c) {
                const UiProbeItem *header = item_in("1 mod package could not be loaded");
                // No step clicks the header, so it has to be open from the start.
                c.yes(header && header->open, "no open header for one failure");
                c.yes(has_text_part("These are not installed. Fix the manifest and restart, or run: tolmod validate "
                                    "<path>"),
                      "no explanation");
                c.yes(has_text_part("brimwald-hd-0 1.2.0"), "no package text");
                c.yes(has_text_part("manifest.toml: missing [package] name (0)"), "no message");
                // Between the header and the sub-page choice.
                const UiProbeItem *features = item_in("Features");
                const UiProbeWindow *w = header ? window_named(header->window) : nullptr;
                // Without both items the band stays empty and the colour check at the end fails.
                if (w && features) {
                    failure_band.x0 = int(w->x + 2), failure_band.x1 = int(w->x + 400);
                    failure_band.y0 = int(w->y + header->y + header->h);
                    failure_band.y1 = int(w->y + features->y);
                }
                // Raised after this frame's checks. The next step expects the plural heading and
                // the text for index 1.
                s_failures = 2;
            },
            [](LauncherModel *m, Checks &c) {
                c.yes(item_in("2 mod packages could not be loaded") != nullptr, "no header for two failures");
                c.yes(has_text_part("brimwald-hd-1 1.2.0"), "no second package");
                const UiProbeItem *features = item_in("Features"), *packages = item_in("Installed packages");
                c.yes(features && packages, "no sub-page choice");
                c.eq(m->mods_packages_view, 0, "packages view at first");
                c.yes(page_input::click_label("Installed packages"), "no Installed packages");
            },
            [](LauncherModel *m, Checks &c) {
                c.eq(m->mods_packages_view, 1, "Installed packages sets the flag");
                c.yes(page_input::click_label("Features"), "no Features");
            },
            [](LauncherModel *m, Checks &c) {
                c.eq(m->mods_packages_view, 0, "Features clears the flag");
                // The view was just seen at 0, so the 1 in the next step can come only from the
                // page itself.
                m->mod_provider = &without_features;
            },
            [](LauncherModel *m, Checks &c) {
                c.eq(m->mods_packages_view, 1, "forced to the packages without feature entries");
                c.yes(!item_in("Features") && !item_in("Installed packages"), "choice without feature entries");
                c.yes(!has_text_part("could not be loaded"), "failures without the slots");
            },
        },
        [&](LauncherModel *, int) {
            return count_in_shot(shot, failure_band, th.warn, 10, "package text not in warn");
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace frame_test
