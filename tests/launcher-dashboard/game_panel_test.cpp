// The game panel in the page frame: the cover's limits in a tall and a
// short window, the placeholder card's width without box art, the browse
// button of a three-disc set and the built-in browser's title, the
// desktop-picker notices, the BIOS requirement notice and the audio-pack
// offer with its two buttons.
#include <stdlib.h>

#include <cstring>

#include "launcher/launcher_pick.h"
#include "launcher/launcher_shell.h"
#include "tests/launcher-dashboard/dashboard_world.h"

namespace dash_test {
namespace {

// Both tests hand run_steps a list of small steps in which one step changes the window or the
// model and a later one checks what the probe then recorded. A click or a resize therefore shows
// its effect only in a following step, and the order of the steps matters. Failed checks gather in
// the report of the ended child, which the test expects to be empty. The fixture fixes the
// environment that decides which file picker the panel offers, and puts PATH back afterwards.
class GamePanel : public FrameWorld {
protected:
    void SetUp() override {
        FrameWorld::SetUp();
        // Copied into a string before the setenv below, since the pointer from getenv need not
        // stay valid once the variable is changed.
        if (const char *p = getenv("PATH")) path_ = p;
        setenv("PATH", (scratch.path() + ":/usr/bin:/bin").c_str(), 1); // no zenity or kdialog here
        // An inherited value would force the built-in browser and hide the picker notices and the
        // extra button that the second test looks for.
        unsetenv("VORLIN_UI_BUILTIN_FILE_PICKER");
    }
    void TearDown() override {
        setenv("PATH", path_.c_str(), 1);
        unsetenv("VORLIN_UI_BUILTIN_FILE_PICKER");
        FrameWorld::TearDown();
    }
    std::string path_;
};

// The cover's note: its kind ("card" or "boxart") and box.
bool cover(std::string *kind, float *w, float *h) {
    // The first note with the prefix decides the result. In "cover:card:0,0,265,368" the kind
    // starts at index 6 and the second colon is at index 10, so kind becomes "card", w 265 and h
    // 368.
    for (const std::string &n : ui_probe_last().notes) {
        if (n.rfind("cover:", 0) != 0) continue;
        const size_t colon = n.find(':', 6);
        *kind = n.substr(6, colon - 6);
        // x and y are read only to get to the width and height behind them; a note with fewer than
        // four numbers gives false.
        float x = 0, y = 0;
        return std::sscanf(n.c_str() + colon + 1, "%f,%f,%f,%f", &x, &y, w, h) == 4;
    }
    return false;
}

TEST_F(GamePanel, CoverLimitsAndPlaceholderWidth) {
    const ChildEnd end = run_steps(
        [](LauncherModel *m) { m->view = 0; },
        {
            [](LauncherModel *, Checks &) {
                resize(820, 1500);
                g_boxart = LauncherTexture{}; // as without assets/img/boxart.tga
            },
            [](LauncherModel *, Checks &c) {
                std::string kind;
                float w = 0, h = 0;
                // Checked first because the cover's height depends on the window's: 368 is
                // expected only if the resize to 1500 took effect.
                c.near(ImGui::GetMainViewport()->Size.y, 1500.0, 0.5, "window height");
                c.yes(cover(&kind, &w, &h), "no cover");
                c.eq(kind, std::string("card"), "placeholder without boxart.tga");
                // A strict upper limit beside the tolerant check below, which alone would let
                // 368.3 pass.
                c.yes(h <= 368.0f, "cover above 368: " + std::to_string(h));
                c.near(h, 368.0, 0.5, "tall window's cover");
                const UiProbeWindow *game = child_window("game");
                // The column is the panel's width less the padding on both sides. Without a game
                // panel it is 0, so the width check fails instead of reading a null pointer.
                const float col = game ? game->w - 2.0f * ImGui::GetStyle().WindowPadding.x : 0.0f;
                // At a height of 368 the card may be 0.72 * 368 = 264.96 wide, or as wide as the
                // column if that is narrower.
                c.near(w, std::min(col, 0.72f * h), 1.0, "card width");
            },
            [](LauncherModel *, Checks &) { resize(820, 700); },
            [](LauncherModel *, Checks &c) {
                std::string kind;
                float w = 0, h = 0;
                c.yes(cover(&kind, &w, &h), "no cover");
                c.near(h, 248.0, 0.5, "short window's cover");
            },
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(GamePanel, BrowseLabelsNoticesBiosAndAudioPack) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    // Static, so that the steps, which are lambdas without captures, can use these paths.
    static std::string rom, patch, patched;
    rom = scratch.file("game.sfc");
    patch = scratch.file("game.ips");
    patched = scratch.file("game.msu1.sfc");
    write_bytes(rom, "ROMDATADATA");
    // One record: three bytes at offset 3; then the end.
    write_bytes(patch, std::string("PATCH") + std::string("\0\0\3\0\3", 5) + "xyz" + "EOF");
    static VorlinLauncherCDisc discs[3] = {{1, nullptr, nullptr}, {2, nullptr, nullptr}, {3, nullptr, nullptr}};
    const ChildEnd end = run_steps(
        [](LauncherModel *m) {
            m->view = 0;
            m->discs = discs;
            m->disc_count = 3;
            // The index counts from zero: entry 1 holds disc number 2, the number expected in the
            // button and in the browser's title.
            m->disc_index = 1;
        },
        {
            [](LauncherModel *, Checks &) { resize(1100, 900); },
            [](LauncherModel *, Checks &c) {
                c.yes(item_in("Browse For Disc 2") != nullptr, "no Browse For Disc 2");
                c.yes(has_text_part("No desktop file picker (zenity/kdialog) found."), "no picker notice");
                c.yes(item_in("Browse For Disc (built-in)") != nullptr, "no built-in button");
                c.yes(page_input::click_label("Browse For Disc 2"), "no click");
            },
            [](LauncherModel *m, Checks &c) {
                c.yes(g_picker.open, "browser not open");
                c.eq(std::string(g_picker.title), std::string("Select Disc 2"), "browser title");
                // Null ends the browser without a chosen file, as a cancelled pick does.
                builtin_picker_finish(nullptr);
                g_native_picker_failed = true;
                m->disc_count = 0;
                m->disc_index = -1;
            },
            [](LauncherModel *, Checks &c) {
                c.yes(has_text_part("The desktop file picker could not run."), "no failure notice");
                c.yes(!has_text_part("No desktop file picker"), "both notices");
                c.yes(item_in("Browse For Disc") != nullptr, "single-disc label");
                setenv("VORLIN_UI_BUILTIN_FILE_PICKER", "1", 1);
            },
            [](LauncherModel *m, Checks &c) {
                // This shorter text is part of both notices, so one check rules out either, even
                // though g_native_picker_failed is still set.
                c.yes(!has_text_part("desktop file picker"), "notice with the built-in browser forced");
                c.yes(!item_in("Browse For Disc (built-in)"), "built-in button with the browser forced");
                m->bios_step = 1;
                m->bios_not_applicable = 0;
                m->bios_usable = 0;
                // The panel is expected to add "required" to this text, giving "SCPH-1001 BIOS
                // required".
                m->bios_status_text = "SCPH-1001 BIOS";
                std::snprintf(m->bios_status, sizeof m->bios_status, "%s", "No BIOS chosen");
            },
            [](LauncherModel *m, Checks &c) {
                c.yes(has_text_part("SCPH-1001 BIOS required"), "BIOS requirement: " + all_texts());
                c.yes(has_text_part("No BIOS chosen"), "BIOS status");
                c.yes(has_text_part("Select it in Settings > System."), "Settings hint");
                m->bios_step = 0;
                m->audio_pack_applies = 1;
                resize(1100, 1060);
            },
            [](LauncherModel *, Checks &c) {
                c.yes(has_text_part("MSU-1 patch available"), "no audio-pack block");
                c.yes(child_window("msu1_patch_block") != nullptr, "no msu1_patch_block");
                c.yes(page_input::click_label("Skip (Play Unpatched)"), "no Skip");
            },
            [](LauncherModel *m, Checks &c) {
                c.eq(m->audio_pack_applies, 0, "Skip reached the model");
                c.eq(m->audio_pack_handled, 1, "Skip answered the offer");
                // Skip has answered the offer, so both fields are put back to bring it up again
                // for the Patch ROM button.
                m->audio_pack_applies = 1;
                m->audio_pack_handled = 0;
                m->rom_selected = 1;
                std::snprintf(m->rom_path, sizeof m->rom_path, "%s", rom.c_str());
                std::snprintf(m->audio_pack_source, sizeof m->audio_pack_source, "%s", patch.c_str());
            },
            [](LauncherModel *, Checks &c) {
                const UiProbeItem *button = item_in("Patch ROM");
                c.yes(button && button->h == 32.0f, "no Patch ROM of 32 high");
                c.yes(page_input::click_label("Patch ROM"), "no click on Patch ROM");
            },
            [](LauncherModel *m, Checks &c) {
                c.eq(m->audio_pack_applies, 0, "Patch ROM answered the offer");
                // The record replaces offsets 3 to 5 of "ROMDATADATA", the bytes "DAT", with
                // "xyz". The result is read from game.msu1.sfc, next to the chosen ROM.
                c.eq(read_bytes(patched), std::string("ROMxyzADATA"), "Patch ROM wrote the patched copy");
            },
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace dash_test
