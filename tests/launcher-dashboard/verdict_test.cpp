// The disc verdict block in the game panel, one run per state: the
// headline from the probe and its colour from the screenshot, the
// checklist's values and marks; and the demo disc through the host's real
// disc check.
#include <cstring>

#include "cdrom/launcher_callbacks.h"
#include "tests/launcher-dashboard/dashboard_world.h"

namespace dash_test {
namespace {

// Each run gets its own child process, so a forced disc state can't carry over into the next one.
class Verdict : public FrameWorld {};

// The first fields, up to region, are put into the model; those from headline on are what the
// panel must then show.
struct VerdictCase {
    const char *what;
    bool image;
    int verdict, identified;
    const char *serial, *region;
    const char *headline;
    int colour; // 0 text_dim, 1 ok, 2 warn, 3 the failure red
    // The text expected in the "ISO header" row; a dash stands for no image.
    const char *iso;
    const char *badge;
};

LauncherColor colour_of(const LauncherTheme &th, int which) {
    switch (which) {
    case 1: return th.ok;
    case 2: return th.warn;
    // A fixed colour, not one taken from the theme: about 241, 82, 82 in 8-bit levels.
    case 3: return LauncherColor{0.945f, 0.322f, 0.322f, 1.0f};
    default: return th.text_dim;
    }
}

// "Serial | value" as the probe's log joins a table row.
bool row_shows(const std::string &label, const std::string &value) {
    // Label and value must be in the same joined row, so a value drawn in some other row doesn't
    // count.
    for (const std::string &t : ui_probe_last().texts)
        if (t.find(label) != std::string::npos && t.find(value) != std::string::npos) return true;
    return false;
}

TEST_F(Verdict, HeadlineColourChecklistPerState) {
    const VerdictCase cases[] = {
        {"no image", false, 0, 0, "", "", "No disc selected", 0, "\xE2\x80\x94", "none"},
        {"verdict 1", true, 1, 1, "SCUS-94900", "NTSC-U", "Disc verified", 1, "OK", "ok"},
        {"verdict 2", true, 2, 1, "SCUS-94900", "NTSC-U", "Disc verified (warnings)", 2, "OK", "warn"},
        {"verdict 3", true, 3, 1, "SCUS-94900", "", "Disc verification failed", 3, "OK", "bad"},
        {"verdict 0 unidentified", true, 0, 0, "", "", "Disc not recognized", 2, "Mismatch", "none"},
    };
    // Looked up from the configured key, so the expected colours follow the theme in the
    // configuration.
    const LauncherTheme th = launcher_theme_from_key(config.theme_key);
    for (const VerdictCase &vc : cases) {
        SCOPED_TRACE(vc.what);
        // Verdict 0 occurs twice, with and without an image; the suffix keeps verdict_0.png and
        // verdict_0_none.png apart.
        const std::string shot = kept_shot(std::string("verdict_") + std::to_string(vc.verdict) +
                                           (vc.image ? "" : "_none") + ".png");
        // A picture left from an earlier run could otherwise be measured in place of this one.
        std::remove(shot.c_str());
        // Steps run at frames 3, 8 and 13, so a shot after 16 frames comes after the headline's
        // place was noted. The empty third step is there for the frame limit: three steps give 3 +
        // 15 + 2 = 20 frames, while two would give 15 and end the run before the shot.
        setenv("LNG_SCRIPT", shot_script(16, shot).c_str(), 1);
        // Filled by the second step and read after the loop has ended; being static, it is
        // initialised once, hence the reset for each case.
        static Band head;
        head = Band{};
        const ChildEnd end = run_steps(
            [&](LauncherModel *m) {
                m->view = 0;
                m->rom_selected = vc.image;
                std::snprintf(m->rom_display_name, sizeof m->rom_display_name, "%s", vc.image ? "game.cue" : "");
                // Fills in the check's result by hand, so every verdict can be shown without a
                // disc that earns it. Clearing it first removes whatever an earlier check left.
                std::memset(&m->disc_check, 0, sizeof m->disc_check);
                m->disc_check.verdict = vc.verdict;
                m->disc_check.identified = vc.identified;
                std::snprintf(m->disc_check.serial, sizeof m->disc_check.serial, "%s", vc.serial);
                std::snprintf(m->disc_check.region, sizeof m->disc_check.region, "%s", vc.region);
            },
            {
                [](LauncherModel *, Checks &) { resize(1100, 900); },
                [&](LauncherModel *m, Checks &c) {
                    c.yes(has_text_part(vc.headline), std::string("no headline ") + vc.headline + ": " + all_texts());
                    const std::string dash = "\xE2\x80\x94";
                    // An empty serial or region must be drawn as a dash, not as a blank; "verdict
                    // 3" has a serial but no region and so covers both.
                    c.yes(row_shows("Serial", vc.serial[0] ? vc.serial : dash), "Serial row: " + all_texts());
                    c.yes(row_shows("Region", vc.region[0] ? vc.region : dash), "Region row");
                    c.yes(row_shows("ISO header", vc.iso), std::string("ISO header row ") + vc.iso);
                    c.yes(!has_text_part("Tracks"), "Tracks row without netplay");
                    int marks = 0;
                    // rfind with position 0 tests for a prefix, and the comparison adds 1 for each
                    // note that begins with "mark:".
                    for (const std::string &n : ui_probe_last().notes) marks += n.rfind("mark:", 0) == 0;
                    // With an image there are three marks whatever the verdict, and with none the
                    // checklist has no marks.
                    c.eq(marks, vc.image ? 3 : 0, "marks");
                    if (vc.image) {
                        c.eq(note_after("mark:Serial:"), std::string(vc.serial[0] ? "1" : "0"), "serial mark");
                        // Follows identified, not the verdict: a failed verification of a
                        // recognised disc still has its ISO header marked good.
                        c.eq(note_after("mark:ISO header:"), std::string(vc.identified ? "1" : "0"), "ISO mark");
                    }
                    c.eq(note_after("badge:"), std::string(vc.badge), "badge");
                    // Notes where the headline was drawn, so the colour is later sought in that
                    // band and not in the whole picture.
                    head = band_of(note_after("headline:"));
                    (void)m;
                },
                [](LauncherModel *, Checks &) {},
            },
            [&](LauncherModel *, int) -> std::string {
                // Ten matching pixels are enough, because the smoothed edges of letters blend with
                // the background and match neither colour.
                const int n = pixels_near(shot, head, colour_of(th, vc.colour));
                return n >= 10 ? "" : "headline colour: " + std::to_string(n) + " pixels\n";
            });
        ASSERT_TRUE(end.exited && end.status == 0) << end.err;
        EXPECT_EQ(end.report, "") << end.err;
    }
}

TEST_F(Verdict, DemoDiscThroughTheHostsCheck) {
    VorlinLauncherCDiscVerify want{};
    // Runs the host's check directly to get the expected values, so the test holds no serial or
    // region of its own.
    ASSERT_NE(ae_disc_verify(PSX_DEMO_DISC, &want), 0);
    // An empty serial would make the later row check pass on the label alone, since an empty
    // string is found in any text.
    ASSERT_TRUE(want.serial[0]);
    const ChildEnd end = run_steps([](LauncherModel *m) { launcher_model_set_rom(m, PSX_DEMO_DISC); },
                                   {
                                       [&](LauncherModel *, Checks &c) {
                                           c.yes(row_shows("Serial", want.serial), "serial: " + all_texts());
                                           // The region is compared only if the direct check found
                                           // one.
                                           c.yes(!want.region[0] || row_shows("Region", want.region), "region");
                                           c.yes(row_shows("ISO header", "OK"), "ISO header OK");
                                           c.eq(note_after("mark:ISO header:"), std::string("1"), "ISO mark");
                                           c.yes(row_shows("File", "demo.cue"), "file row: " + all_texts());
                                       },
                                   });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace dash_test
