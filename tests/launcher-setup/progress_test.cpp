// The progress modal: the title's fall-backs, the status band's colour by
// its words, the cut of a long status on a character boundary with the
// bar left where it was, and the bar at the indeterminate value read back
// from a screenshot.
#include <cmath>

#include "tests/launcher-setup/setup_world.h"

namespace setup_test {
namespace {

using Progress = SetupWorld;

// wizard_on clears busy, so the flag is raised after it. The negative fraction stands for "not
// known" and makes the bar follow progress_value instead, which the last case relies on.
void busy_on(LauncherModel *m) {
    wizard_on(m);
    m->busy = 1;
    m->progress_fraction = -1.0f;
}

// The last step: no job stands behind the busy flag, so the loop, which
// waits out a running job, is let go.
void busy_off(LauncherModel *m, Checks &) { m->busy = 0; }

// The band's wrap width and height from the modal's note.
bool band(float *wrap, float *h) {
    // The note reads "setup_band:" and two numbers; 11 is the length of that prefix. With no such
    // note the answer is false and the outputs keep what they held.
    for (const std::string &n : ui_probe_last().notes)
        if (n.rfind("setup_band:", 0) == 0) return std::sscanf(n.c_str() + 11, "%f,%f", wrap, h) == 2;
    return false;
}

// The bar's rectangle and fraction from the modal's note.
bool bar(float r[4], float *fraction) {
    // The four numbers are left, top, width and height, then the fraction after a colon. Fewer
    // than five values read counts as no note.
    for (const std::string &n : ui_probe_last().notes)
        if (n.rfind("setup_bar:", 0) == 0)
            return std::sscanf(n.c_str() + 10, "%f,%f,%f,%f:%f", &r[0], &r[1], &r[2], &r[3], fraction) == 5;
    return false;
}

// The band's text as the modal drew it.
std::string band_text() {
    // The title and the plea leave tone notes as well, so they are passed over by their wording
    // and the first other accent or warning text is taken. A status holding "Regen" or
    // "Generating" would be passed over too, so the statuses cut below hold neither.
    for (const std::string &n : ui_probe_last().notes) {
        for (const char *tone : {"tone:accent:", "tone:warn:"}) {
            const std::string t(tone);
            if (n.rfind(t, 0) != 0) continue;
            const std::string text = n.substr(t.size());
            if (text.rfind("Please wait", 0) != 0 && text != "Setup" && text.find("Regen") == std::string::npos &&
                text.find("Generating") == std::string::npos)
                return text;
        }
    }
    // The empty answer is shorter than an ellipsis, so check_cut reports it as a failure.
    return "";
}

// Each title is checked and then removed, so the next step meets the next fall-back: the job title
// first, then the regen label, then the plain "Setup". Both texts are set at the start to show
// that the job title wins.
TEST_F(Progress, TheTitleFallsBackToTheRegenLabelThenSetup) {
    static const char *const kRegen = "Regen from disc";
    const ChildEnd end = run_steps(
        [](LauncherModel *m) {
            busy_on(m);
            std::snprintf(m->job_title, sizeof m->job_title, "Generating sources");
            m->regen_label = kRegen;
        },
        {[](LauncherModel *m, Checks &c) {
             c.yes(popup_open(kProgress), "no progress modal");
             c.eq(tone_of("Generating sources"), std::string("accent"), "job title");
             c.yes(has_text(std::string("Please wait \xE2\x80\x94 ") + m->title +
                            " is working. Do not close this window."),
                   "no plea");
             const UiProbeWindow *w = window_named(kProgress);
             c.near(w ? w->w : 0, 480.0, 0.5, "progress width");
             m->job_title[0] = 0;
         },
         [](LauncherModel *m, Checks &c) {
             c.eq(tone_of(kRegen), std::string("accent"), "regen label");
             m->regen_label = nullptr;
         },
         [](LauncherModel *, Checks &c) { c.eq(tone_of("Setup"), std::string("accent"), "Setup"); }, busy_off});
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(Progress, TheStatusIsEmphasisedByItsWords) {
    // The rows are static because the steps keep references to them. They pin the match as case
    // sensitive: "DO NOT" and "Do not close" give the warning colour while "do not quit" and
    // "warning:" do not, and an empty status is replaced by "Working…".
    static const struct {
        const char *status, *shown, *tone;
    } rows[] = {
        {"", "Working\xE2\x80\xA6", "accent"},
        {"WARNING: x", "WARNING: x", "warn"},
        {"Building. Do not close the launcher.", "Building. Do not close the launcher.", "warn"},
        {"Linking, DO NOT quit", "Linking, DO NOT quit", "warn"},
        {"Linking, do not quit", "Linking, do not quit", "accent"},
        {"a warning: lower case", "a warning: lower case", "accent"},
    };
    std::vector<Step> steps;
    // Two steps a row: the first writes the status, the second reads the colour from a frame drawn
    // with it.
    for (const auto &row : rows) {
        steps.push_back([&row](LauncherModel *m, Checks &) {
            std::snprintf(m->progress_title, sizeof m->progress_title, "%s", row.status);
        });
        steps.push_back([&row](LauncherModel *, Checks &c) {
            c.eq(tone_of(row.shown), std::string(row.tone), (std::string("status ") + row.status).c_str());
        });
    }
    steps.push_back(busy_off);
    const ChildEnd end = run_steps(busy_on, steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

// The band's text is the longest whole-character prefix that fits with
// "…"; the next character more does not fit.
void check_cut(Checks &c, const std::string &full, size_t char_bytes, const char *what) {
    // Measures with the wrap width and height the modal itself noted, so the check follows the
    // band's real size and not a copy of its numbers.
    float wrap = 0, h = 0;
    c.yes(band(&wrap, &h), std::string(what) + ": no band note");
    const std::string shown = band_text();
    const std::string ell = "\xE2\x80\xA6";
    c.yes(shown.size() > ell.size() && shown.compare(shown.size() - ell.size(), ell.size(), ell) == 0,
          std::string(what) + ": no ellipsis in [" + shown + "]");
    // The sizes are unsigned: for a text shorter than the ellipsis the subtraction below would
    // wrap round to a huge cut.
    if (shown.size() <= ell.size()) return;
    const size_t cut = shown.size() - ell.size();
    // For three-byte characters a cut at 84 bytes keeps 28 whole ones, while a cut at 85 leaves a
    // remainder of 1 and would split the next. The kept bytes must also be the start of the full
    // status.
    c.yes(cut % char_bytes == 0 && full.compare(0, cut, shown, 0, cut) == 0,
          std::string(what) + ": not a whole-character prefix");
    c.yes(ImGui::CalcTextSize(shown.c_str(), nullptr, false, wrap).y <= h, std::string(what) + ": the cut overflows");
    // Adds the next character and the ellipsis again; this must be too tall, which shows that the
    // cut is no shorter than it has to be.
    const std::string longer = full.substr(0, cut + char_bytes) + ell;
    c.yes(ImGui::CalcTextSize(longer.c_str(), nullptr, false, wrap).y > h,
          std::string(what) + ": one character more would still fit");
}

TEST_F(Progress, ALongStatusIsCutOnACharacterBoundaryAndTheBarStays) {
    // 400 letters running from a to z over and over, with no space, so there is no word boundary
    // for the cut to lean on.
    static const std::string kAscii = [] {
        std::string s;
        for (int i = 0; i < 400; ++i) s += char('a' + i % 26);
        return s;
    }();
    static const std::string kWide = [] {
        std::string s;
        for (int i = 0; i < 200; ++i) s += "\xE3\x81\x82"; // あ
        return s;
    }();
    // The bar's top under a one-line status, kept from the first step for the later ones to
    // compare with.
    static float s_top = 0;
    const ChildEnd end = run_steps(
        [](LauncherModel *m) {
            busy_on(m);
            std::snprintf(m->progress_title, sizeof m->progress_title, "One line");
        },
        {[](LauncherModel *m, Checks &c) {
             float r[4], f = 0;
             c.yes(bar(r, &f), "no bar note");
             s_top = r[1];
             c.near(r[3], 14.0, 0.01, "bar height");
             std::snprintf(m->progress_title, sizeof m->progress_title, "%s", kAscii.c_str());
         },
         [](LauncherModel *m, Checks &c) {
             // Compared with the model's own copy and not with kAscii, because snprintf has
             // already shortened the text to the size of the field.
             check_cut(c, std::string(m->progress_title), 1, "ascii");
             float r[4], f = 0;
             c.yes(bar(r, &f), "no bar note");
             c.near(r[1], s_top, 0.01, "bar top with a cut status");
             std::snprintf(m->progress_title, sizeof m->progress_title, "%s", kWide.c_str());
         },
         [](LauncherModel *m, Checks &c) {
             // The model keeps 255 bytes of it: 85 whole characters, more than two lines.
             check_cut(c, std::string(m->progress_title), 3, "three-byte");
             float r[4], f = 0;
             c.yes(bar(r, &f), "no bar note");
             c.near(r[1], s_top, 0.01, "bar top with a cut wide status");
         },
         busy_off});
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(Progress, WithoutAFractionTheBarShowsTheIndeterminateValue) {
    const std::string shot = kept_shot("setup_progress_indeterminate.png");
    // A picture left by an earlier run must not be read as this one's, so it goes before the run
    // starts.
    std::remove(shot.c_str());
    setenv("LNG_SCRIPT", shot_script(16, shot).c_str(), 1);
    // The job poll advances the value by 0.02 a frame: held so each frame
    // draws 0.4.
    g_after = [](LauncherModel *m, const LauncherTheme *, int) { m->progress_value = 0.38f; };
    // Filled in by a step while the modal is up and read by the final check, when the modal's
    // notes may be gone.
    static float s_bar[4], s_fraction, s_border;
    static ImVec4 s_fill;
    const ChildEnd end = run_steps(
        [](LauncherModel *m) {
            busy_on(m);
            m->progress_value = 0.38f;
        },
        {[](LauncherModel *, Checks &) {},
         [](LauncherModel *, Checks &c) {
             c.yes(bar(s_bar, &s_fraction), "no bar note");
             c.near(s_fraction, 0.4, 0.001, "bar fraction");
             s_fill = ImGui::GetStyle().Colors[ImGuiCol_PlotHistogram];
             s_border = ImGui::GetStyle().FrameBorderSize;
         },
         [](LauncherModel *, Checks &) {}, [](LauncherModel *, Checks &) {}, [](LauncherModel *, Checks &) {},
         busy_off},
        [&](LauncherModel *, int) -> std::string {
            (void)s_fill;
            // The row halfway down the bar, where the top and bottom borders and any rounded
            // corners are furthest away.
            const int y = int(s_bar[1] + s_bar[3] / 2);
            // Starts two pixels inside the left border, so the sample is the fill itself and not
            // the border or a blended edge.
            const int from = int(s_bar[0] + s_border + 2);
            unsigned char fill[3], px[3];
            if (!pixel_at(shot, from, y, fill)) return "no screenshot\n";
            const LauncherColor want_fill{fill[0] / 255.0f, fill[1] / 255.0f, fill[2] / 255.0f, 1.0f};
            // Walks right from the first sample while the pixels stay close to its colour, and
            // stops at the bar's right edge at the latest. The fill then ends at last + 1.
            int last = from;
            while (last + 1 < int(s_bar[0] + s_bar[2]) && pixel_at(shot, last + 1, y, px) &&
                   pixel_near(px, want_fill, 10, "").empty())
                ++last;
            // The fraction applies to the width between the borders: a bar at 100, 402 wide with a
            // border of 1, has 400 inside, so 0.4 of it should end at 100 + 1 + 160 = 261.
            const float inner = s_bar[2] - 2 * s_border;
            const float want = s_bar[0] + s_border + inner * 0.4f;
            // One pixel either way is allowed, since the expected end need not fall on a whole
            // pixel.
            if (std::fabs(float(last + 1) - want) > 1.0f)
                return "the fill ends at " + std::to_string(last + 1) + ", want " + std::to_string(want) + "\n";
            return "";
        });
    g_after = nullptr;
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace setup_test
