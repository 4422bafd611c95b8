// The battery-save row of another console profile (save kind 1) in the
// save panel: an existing empty save with its name and Clear, no save
// with "no save yet" and Clear disabled, Import through the built-in
// browser reaching the model's import, the password row's Edit, typing,
// Save and Cancel, and a long name cut with "…".
#include <stdlib.h>

#include "launcher/launcher_pick.h"
#include "tests/launcher-dashboard/dashboard_world.h"

namespace dash_test {
namespace {

// The built-in browser's popup, under the window name the probe records.
const char *const kModal = "##builtin_picker_modal";

class SaveRow : public FrameWorld {
protected:
    void SetUp() override {
        FrameWorld::SetUp();
        // Set before run_steps starts the child, which inherits it, so Import opens the browser
        // the steps can drive.
        setenv("VORLIN_UI_BUILTIN_FILE_PICKER", "1", 1);
    }
    void TearDown() override {
        // Removed again so that later tests in the same process don't inherit the choice.
        unsetenv("VORLIN_UI_BUILTIN_FILE_PICKER");
        FrameWorld::TearDown();
    }
};

// The save panel's item with that label (the game panel draws the row too).
const UiProbeItem *save_item(const std::string &label) {
    // Dear ImGui names a child window after its parent, a slash, its own name and an id, so
    // "/save_" picks out the save panel. Matching the label alone could return the game panel's
    // copy of the row.
    for (const UiProbeItem &item : ui_probe_last().items)
        if (item.label == label && item.window.find("/save_") != std::string::npos) return &item;
    return nullptr;
}

// Item positions are relative to their window, so the two are added: a window at 100 with an item
// at 20 that is 60 wide is clicked at 150. A missing item or window gives false, which the
// caller's check reports.
bool click_item(const UiProbeItem *item) {
    if (!item) return false;
    const UiProbeWindow *w = window_named(item->window);
    return w && page_input::button(w->x + item->x + item->w / 2, w->y + item->y + item->h / 2);
}

// Clicks inside the browser near its top right corner, 30 pixels from the right edge and 12 from
// the top. An active Dear ImGui text field works on its own copy of the text, so focus has to
// leave any such field before a step writes the selection from outside.
bool unfocus() {
    const UiProbeWindow *w = window_named(kModal);
    return w && page_input::button(w->x + w->w - 30.0f, w->y + 12.0f);
}

// The target must hold LAUNCHER_PATH_BYTES bytes; a longer path is cut to fit.
void set_path(char *out, const std::string &path) { std::snprintf(out, LAUNCHER_PATH_BYTES, "%s", path.c_str()); }

TEST_F(SaveRow, FileStatesImportAndPassword) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    // Static so that the steps, lambdas without captures, can use them.
    static std::string save, missing, import, pw, longname;
    save = scratch.file("game.srm");
    missing = scratch.file("none.srm");
    import = scratch.file("other.srm");
    pw = scratch.file("password.txt");
    // With its extension the name has 94 characters, meant to be too long for the row.
    longname = scratch.file(std::string(90, 'n') + ".srm");
    // Zero bytes on purpose: the row has to go by the file's existence, not its size.
    write_bytes(save, "");
    write_bytes(import, "IMPORTED");
    write_bytes(longname, "x");
    const ChildEnd end = run_steps(
        [](LauncherModel *m) {
            m->view = 0;
            m->profile = &kSystemProfileSnes;
            set_path(m->save_path, save);
        },
        {
            [](LauncherModel *, Checks &) { resize(1100, 1000); },
            [](LauncherModel *, Checks &c) {
                // The probe holds the frame before this step, by which time the path has been
                // drawn for several frames.
                c.yes(has_text_part("game.srm"), "existing empty save's name: " + all_texts());
                const UiProbeItem *clear = save_item("Clear");
                c.yes(clear && !clear->disabled, "Clear not enabled for an existing save");
            },
            [](LauncherModel *m, Checks &) { set_path(m->save_path, missing); },
            [](LauncherModel *, Checks &c) {
                // The path was changed one step earlier, five frames ago, so the record already
                // shows the new state.
                c.yes(has_text_part("no save yet"), "no save yet");
                const UiProbeItem *clear = save_item("Clear");
                c.yes(clear && clear->disabled, "Clear enabled without a save");
            },
            [](LauncherModel *m, Checks &c) {
                // Back to the existing file, because the import that follows must write there.
                set_path(m->save_path, save);
                (void)c;
            },
            [](LauncherModel *, Checks &c) { c.yes(click_item(save_item("Import")), "no Import"); },
            [](LauncherModel *, Checks &c) {
                c.yes(g_picker.open, "Import opened no browser");
                c.eq(std::string(g_picker.title), std::string("Import SRAM save"), "Import's title");
                c.yes(unfocus(), "no browser");
            },
            [](LauncherModel *, Checks &c) {
                // Writes the choice straight into the browser's state instead of clicking through
                // its file list; the button then confirms it.
                std::snprintf(g_picker.selected, sizeof g_picker.selected, "%s", import.c_str());
                c.yes(click_item(item_in("Use selected file", kModal)), "no Use selected file");
            },
            [](LauncherModel *m, Checks &c) {
                // The save was created empty, so these bytes can have come from the imported file
                // alone.
                c.eq(read_bytes(save), std::string("IMPORTED"), "import reached the model");
                // The password row gets a file but no stored text, the state it shows as "(Not
                // set)".
                set_path(m->password_text_path, pw);
                m->password_text[0] = 0;
            },
            [](LauncherModel *, Checks &c) {
                c.yes(has_text_part("(Not set)"), "password not set");
                c.yes(click_item(save_item("Edit")), "no Edit");
            },
            [](LauncherModel *, Checks &c) {
                // No step clicks the text field itself, so the typing in the next step arrives
                // only if Edit gave the field keyboard focus.
                c.yes(save_item("Save") && save_item("Cancel"), "not editing");
            },
            [](LauncherModel *, Checks &c) { c.yes(page_input::text("KX42"), "typing"); },
            [](LauncherModel *, Checks &c) { c.yes(click_item(save_item("Save")), "no Save"); },
            [](LauncherModel *m, Checks &c) {
                c.eq(std::string(m->password_text), std::string("KX42"), "committed password");
                // Searches instead of comparing the whole file, so content around the password,
                // such as a line end, is allowed.
                c.yes(read_bytes(pw).find("KX42") != std::string::npos, "password file");
                c.yes(click_item(save_item("Edit")), "no Edit again");
            },
            [](LauncherModel *, Checks &c) { c.yes(page_input::text("ZZ"), "typing"); },
            [](LauncherModel *, Checks &c) { c.yes(click_item(save_item("Cancel")), "no Cancel"); },
            [](LauncherModel *m, Checks &c) {
                // "ZZ" was typed before Cancel; had it been committed, the stored text would no
                // longer be KX42.
                c.eq(std::string(m->password_text), std::string("KX42"), "Cancel kept the stored text");
                c.yes(!save_item("Cancel"), "still editing after Cancel");
                set_path(m->save_path, longname);
                m->password_text_path[0] = 0;
            },
            [](LauncherModel *, Checks &c) {
                bool cut = false;
                for (const std::string &t : ui_probe_last().texts) {
                    // Finds the first run of n's and the last n in front of the ellipsis, whose
                    // UTF-8 bytes are E2 80 A6. A name drawn in full has no ellipsis and is
                    // skipped.
                    const size_t at = t.find("nnnn"), dots = t.find("n\xE2\x80\xA6");
                    if (at == std::string::npos || dots == std::string::npos) continue;
                    // If 40 n's are shown from the start of the text, at is 0 and dots is 39, so
                    // the count is 40, below 90.
                    cut = dots + 1 - at < 90; // a prefix of the 90 n's, then the ellipsis
                }
                c.yes(cut, "long name not cut with ...: " + all_texts());
            },
        });
    // Checked first, because a child that crashed or failed has no report worth comparing.
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace dash_test
