// The wizard's media page: the opening block's heading and sentence by
// page form, platform kind and BIOS step; the BIOS row's OpenBIOS forms;
// the track-image hint; and the roster of a two-disc set with "Find other
// discs" over real files in a scratch folder.
#include "launcher/launcher_setup_pages.h"
#include "tests/launcher-setup/setup_world.h"

namespace setup_test {
namespace {

using Media = SetupWorld;

// Only its address matters here: the opening-block steps store it in the model's generate slot so
// that the slot is not null. No step in this file starts a generation.
int generate_stub(const char *, char *, size_t, char *, size_t, VorlinLauncherCProgressFn, void *) { return 0; }

// The rows pin that a name counts inside a longer label ("my PS1 build" gives 1) and in either
// letter case ("PLAYSTATION" and "Sony PlayStation" both give 1). An empty or unknown label gives
// 0.
TEST(SetupKinds, PlatformLabelsGiveTheirKinds) {
    const struct {
        const char *label;
        int kind;
    } rows[] = {{"PLAYSTATION", 1}, {"Sony PlayStation", 1}, {"my PS1 build", 1}, {"psx", 1}, {"gba", 2},
                {"Game Boy Advance", 2}, {"SNES", 3}, {"super nintendo", 3}, {"", 0}, {"Genesis", 0}};
    for (const auto &row : rows) EXPECT_EQ(setup_platform_kind(row.label), row.kind) << row.label;
    // A null label must be accepted and give the same 0 as an unknown one.
    EXPECT_EQ(setup_platform_kind(nullptr), 0);
}

// The first three fields are the state put into the model, the last two the text expected from it.
struct OpeningRow {
    const char *platform;
    int bios_step;
    int form; // 0 setup required, 1 confirm-only, 2 regen
    const char *heading;
    const char *sentence; // %1 title, %2 noun filled below
};

// Replaces every marker, so "Confirm %2" with the noun "disc" becomes "Confirm disc". Each search
// starts again at the front of the text, so a title holding "%1" or a noun holding "%2" would keep
// its loop from ending.
std::string fill(std::string text, const std::string &title, const std::string &noun) {
    for (size_t at; (at = text.find("%1")) != std::string::npos;) text.replace(at, 2, title);
    for (size_t at; (at = text.find("%2")) != std::string::npos;) text.replace(at, 2, noun);
    return text;
}

// Each row adds two steps to a single wizard run: one sets the model, the next reads what was
// drawn from it. The 11 rows make 22 steps. The SNES row has a BIOS step, yet its sentence must
// not ask for a BIOS.
TEST_F(Media, TheOpeningBlockByFormKindAndBiosStep) {
    static const OpeningRow rows[] = {
        {"PLAYSTATION", 1, 0, "Setup required", "%1 needs a %2 to launch. You must legally own the dumps."},
        {"PlayStation", 0, 0, "Setup required",
         "%1 needs a playable %2 before you can launch. Pick your file below (you must legally own this dump)."},
        {"gba", 1, 0, "Setup required",
         "%1 needs a Game Boy Advance BIOS dump and a playable %2 before you can launch. Pick both below (you must "
         "legally own these dumps)."},
        {"gba", 0, 0, "Setup required",
         "%1 needs a playable %2 before you can launch. Pick your file below (you must legally own this dump)."},
        {"SNES", 1, 0, "Setup required",
         "%1 needs a playable Super Nintendo %2 before you can launch. Pick your file below (you must legally own "
         "this dump)."},
        {"", 1, 0, "Setup required",
         "%1 needs a BIOS image and a playable %2 before you can launch. Pick both below (you must legally own "
         "these dumps)."},
        {"", 0, 0, "Setup required",
         "%1 needs a playable %2 before you can launch. Pick your file below (you must legally own this dump)."},
        {"PS1 port", 1, 1, "Confirm BIOS and %2",
         "This build is already generated. Select a PlayStation BIOS (or keep OpenBIOS) and a Redump-style .cue with "
         "sibling .bin tracks so %1 can launch. Your previous disc/BIOS picks were cleared from settings."},
        {"gba", 1, 1, "Confirm BIOS and %2",
         "This build is already ready. Confirm a BIOS image and a playable %2 below \xE2\x80\x94 previous picks were "
         "cleared from settings."},
        {"PLAYSTATION", 0, 1, "Confirm %2",
         "This build is already ready. Confirm a playable %2 below \xE2\x80\x94 the previous pick was cleared from "
         "settings."},
        {"PLAYSTATION", 1, 2, "Rebuild required for this BIOS",
         "%1 was built against a different BIOS. Keep your selection below and choose Generate & rebuild to compile "
         "this one in (you need a disc image for that), or switch back to OpenBIOS to play now."},
    };
    std::vector<Step> steps;
    for (const OpeningRow &row : rows) {
        // The lambda refers to the array element itself, not to a loop copy, and the static array
        // outlives the run.
        steps.push_back([&row](LauncherModel *m, Checks &) {
            std::snprintf(m->platform_name, sizeof m->platform_name, "%s", row.platform);
            m->bios_step = row.bios_step;
            // The model is carried from row to row, so both flags are written each time; one left
            // over would select another row's form. Form 0 sets sources_missing, form 2 sets
            // bios_needs_prepare, and form 1 leaves both at 0.
            m->sources_missing = row.form == 0;
            m->generate = generate_stub;
            m->bios_needs_prepare = row.form == 2;
            // Only the rebuild form has a BIOS picked; the other rows clear the path again. The
            // test creates no file at this path.
            std::snprintf(m->settings.bios_path, sizeof m->settings.bios_path, "%s",
                          row.form == 2 ? "/bios/SCPH1001.BIN" : "");
        });
        steps.push_back([&row](LauncherModel *m, Checks &c) {
            // All rows share one report, so every message names its row.
            const std::string what = std::string(row.platform) + " bios " + std::to_string(row.bios_step) + " form " +
                                     std::to_string(row.form);
            // The title and noun come from the model, so the expected text follows whatever the
            // wizard was given.
            const std::string heading = fill(row.heading, m->title, m->media_noun);
            c.yes(has_text(heading), what + ": no heading " + heading + " in " + all_texts());
            c.eq(tone_of(heading), std::string("accent"), (what + " heading colour").c_str());
            const std::string sentence = fill(row.sentence, m->title, m->media_noun);
            c.eq(tone_of(sentence), std::string("text_dim"), (what + ": sentence " + sentence).c_str());
        });
    }
    const ChildEnd end = run_steps(wizard_on, steps);
    // The child's exit is checked first: a crash could leave the report empty, which on its own
    // would read as a pass.
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

// An empty BIOS path means OpenBIOS is selected and disables the button; a picked path enables it.
// Each hover is made in one step and its tooltip read in the next, so the steps must stay in this
// order.
TEST_F(Media, UseOpenBiosFollowsTheBiosPathAndTrackImagesGetTheHint) {
    const std::string bios = scratch.file("SCPH1001.BIN");
    write_bytes(bios, std::string(512 * 1024, '\0'));
    // Static, because the steps below capture nothing and can still reach static locals.
    static std::string s_bios, s_track;
    s_bios = bios;
    s_track = scratch.file("GAME.BIN");
    // Sixteen raw sectors of 2352 bytes, 37632 in all.
    write_bytes(s_track, std::string(2352 * 16, '\0'));
    const ChildEnd end = run_steps(
        [](LauncherModel *m) {
            wizard_on(m);
            std::snprintf(m->platform_name, sizeof m->platform_name, "PLAYSTATION");
            m->bios_step = 1;
            m->settings.bios_path[0] = 0;
        },
        {[](LauncherModel *, Checks &c) {
             c.yes(has_text("1. PlayStation BIOS (optional)"), "no BIOS title");
             c.eq(tone_of("OpenBIOS"), std::string("text_dim"), "empty BIOS path");
             const UiProbeItem *use = item_shown("Use OpenBIOS");
             c.yes(use && use->disabled, "Use OpenBIOS enabled with OpenBIOS selected");
             c.yes(hover_shown("Use OpenBIOS"), "no Use OpenBIOS");
         },
         [](LauncherModel *m, Checks &c) {
             c.yes(has_text_part("OpenBIOS is already selected."), "no disabled tooltip");
             std::snprintf(m->settings.bios_path, sizeof m->settings.bios_path, "%s", s_bios.c_str());
         },
         [](LauncherModel *, Checks &c) {
             const UiProbeItem *use = item_shown("Use OpenBIOS");
             c.yes(use && !use->disabled, "Use OpenBIOS disabled with a BIOS picked");
             c.yes(hover_shown("Use OpenBIOS"), "no Use OpenBIOS");
         },
         [](LauncherModel *m, Checks &c) {
             c.yes(has_text_part("Switch to bundled OpenBIOS (no rebuild)."), "no enabled tooltip: " + all_texts());
             launcher_model_set_rom(m, s_track.c_str());
         },
         [](LauncherModel *, Checks &c) {
             const std::string hint = "You picked a track image (.BIN). Prefer the matching .cue in the same folder "
                                      "so multitrack discs are handled correctly.";
             c.eq(tone_of(hint), std::string("warn"), "track-image hint");
         }});
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

// A two-disc set; the first disc is picked, the second found beside it or not.
const VorlinLauncherCDisc kTwoDiscs[2] = {{1, "Disc 1", nullptr}, {2, "Disc 2", nullptr}};

// The model gets a pointer to the array, which lives at namespace scope, and disc_count must match
// its length of 2.
void two_discs(LauncherModel *m) {
    wizard_on(m);
    m->discs = kTwoDiscs;
    m->disc_count = 2;
    m->disc_index = 0;
}

// sibling says whether the second disc's files are written; status is the line the search must
// then leave.
struct RosterCase {
    bool sibling;
    const char *status;
};

// SetupWorld is already a test fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class Roster : public SetupWorld, public testing::WithParamInterface<RosterCase> {};

TEST_P(Roster, FindOtherDiscsLooksBesideTheFirst) {
    static std::string s_first;
    static RosterCase s_case;
    // Assigned, not initialised: the body runs once per case, and a static initialiser would keep
    // the first case for the second.
    s_case = GetParam();
    s_first = scratch.file("Game (Disc 1).cue");
    write_bytes(s_first, "FILE \"Game (Disc 1).bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
    write_bytes(scratch.file("Game (Disc 1).bin"), std::string(2352 * 16, '\0'));
    // Without these two files the same click must end in the "No sibling" line.
    if (s_case.sibling) {
        write_bytes(scratch.file("Game (Disc 2).cue"),
                    "FILE \"Game (Disc 2).bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
        write_bytes(scratch.file("Game (Disc 2).bin"), std::string(2352 * 16, '\0'));
    }
    const ChildEnd end = run_steps(
        two_discs,
        {[](LauncherModel *, Checks &c) {
             c.eq(tone_of("0 of 2 located"), std::string("warn"), "none located");
             // The button is disabled at 0 of 2 and again at 2 of 2, and enabled only between.
             c.yes(item_shown("Find other discs") && item_shown("Find other discs")->disabled, "Find enabled at 0");
             c.yes(hover_shown("Find other discs"), "no Find other discs");
         },
         [](LauncherModel *m, Checks &c) {
             c.yes(has_text_part("Pick one disc first, then this looks for the rest."), "no tooltip at 0");
             launcher_model_set_disc_path(m, 0, s_first.c_str());
         },
         [](LauncherModel *, Checks &c) {
             c.eq(tone_of("1 of 2 located"), std::string("warn"), "one located");
             c.yes(item_shown("Find other discs") && !item_shown("Find other discs")->disabled, "Find disabled at 1");
             c.yes(click_shown("Find other discs"), "no Find other discs");
         },
         [](LauncherModel *m, Checks &c) {
             c.eq(std::string(m->progress_title), std::string(s_case.status), "status line");
             // Finding nothing is not shown as a warning: both cases expect the "ok" colour.
             c.eq(tone_of(s_case.status), std::string("ok"), "status colour");
             // With no sibling the count cannot reach 2, so the remaining checks apply to the
             // other case only.
             if (!s_case.sibling) return;
             c.eq(tone_of("2 of 2 located"), std::string("ok"), "both located");
             c.yes(item_shown("Find other discs") && item_shown("Find other discs")->disabled, "Find enabled at 2");
             c.yes(hover_shown("Find other discs"), "no Find other discs");
         },
         [](LauncherModel *, Checks &c) {
             // The button is disabled here too, but the advice for 0 located would be wrong with
             // both found.
             if (s_case.sibling)
                 c.yes(!has_text_part("Pick one disc first, then this looks for the rest."), "a tooltip with both located");
         }});
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

INSTANTIATE_TEST_SUITE_P(
    Sibling, Roster,
    testing::Values(RosterCase{true, "Located 1 more disc image(s)."},
                    RosterCase{false, "No sibling disc images found next to the one you picked -- browse for them."}),
    [](const testing::TestParamInfo<RosterCase> &info) {
        // These become the ends of the test names, so they must differ and hold no spaces.
        return std::string(info.param.sibling ? "SecondDiscBeside" : "NothingBeside");
    });

}  // namespace
}  // namespace setup_test
