// The memory-card slots' Browse and New finished in the built-in browser
// (forced): Browse in the second slot selects and inspects the picked
// card there; New with a fresh name writes a formatted card and selects
// it; New onto a card holding data stops at the browser's Overwrite step,
// and cancelled there leaves the file as it was and the slot unchanged.
#include <stdlib.h>

#include "launcher/launcher_pick.h"
#include "launcher/memcard_format.h"
#include "tests/launcher-dashboard/dashboard_world.h"

namespace dash_test {
namespace {

// Plays one session over both card slots, with steps that click items found in the last UI probe
// and then check the picker state, the model's card paths and the bytes on disk. The browser is
// reached through real clicks, but the chosen path is written straight into g_picker. The steps
// depend on their order: slot 1 must already hold the fresh card when the overwrite is cancelled,
// so that there is a known path for it to keep. Clicks show their effect in a later step.
const char *const kModal = "##builtin_picker_modal";

class CardPicks : public FrameWorld {
protected:
    void SetUp() override {
        FrameWorld::SetUp();
        // The variable belongs to the whole process, so TearDown removes it again; tests that run
        // later would be forced into the built-in browser otherwise.
        setenv("VORLIN_UI_BUILTIN_FILE_PICKER", "1", 1);
    }
    void TearDown() override {
        unsetenv("VORLIN_UI_BUILTIN_FILE_PICKER");
        FrameWorld::TearDown();
    }
};

// Both slots have buttons with the same labels, so the window name decides between them. s counts
// from 0: 1 looks for /mcp1_ and means the second slot. The slash and underscore keep 1 from
// matching a longer number.
const UiProbeItem *slot_item(const std::string &label, int s) {
    const std::string inner = "/mcp" + std::to_string(s) + "_";
    for (const UiProbeItem &item : ui_probe_last().items)
        if (item.label == label && item.window.find(inner) != std::string::npos) return &item;
    return nullptr;
}

bool click_item(const UiProbeItem *item) {
    // Accepts null so that a failed lookup can be passed straight in and comes out as a failed
    // check.
    if (!item) return false;
    const UiProbeWindow *w = window_named(item->window);
    return w && page_input::button(w->x + item->x + item->w / 2, w->y + item->y + item->h / 2);
}

// Looks inside the browser's window alone, so a button with the same label in the view behind it
// is not clicked.
bool press(const char *label) { return click_item(item_in(label, kModal)); }

// A click on the browser's heading: its name field gives up the focus
// (a focused field keeps its own copy of the text).
bool unfocus() {
    const UiProbeWindow *w = window_named(kModal);
    return w && page_input::button(w->x + w->w - 30.0f, w->y + 12.0f);
}

void select_in_browser(const std::string &path) {
    // The name field must have lost its focus in an earlier step, or its own copy of the text
    // would win over this one. A path longer than the buffer is cut.
    std::snprintf(g_picker.selected, sizeof g_picker.selected, "%s", path.c_str());
}

TEST_F(CardPicks, BrowseNewAndOverwriteRefused) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    // Static because the steps capture nothing and still have to share these paths and bytes. They
    // are filled in before run_steps starts.
    static std::string card2, fresh, full, slot0, full_bytes;
    card2 = scratch.file("cards/card2.mcd");
    fresh = scratch.file("cards/fresh.mcd");
    full = scratch.file("cards/full.mcd");
    std::filesystem::create_directories(scratch.file("cards"));
    ASSERT_EQ(vorlinui_memcard_format_file(card2.c_str()), 0);
    ASSERT_EQ(vorlinui_memcard_format_file(full.c_str()), 0);
    {
        std::string bytes = read_bytes(full);
        // The card was just formatted, so without these changes a wrongly repeated format could
        // leave identical bytes and go unnoticed.
        bytes[128] = char(0x51); // a save in block 1
        bytes[1000] = 'D';
        write_bytes(full, bytes);
    }
    // Read after the changes above, as the reference for the comparisons at the end.
    full_bytes = read_bytes(full);
    const ChildEnd end = run_steps(
        [](LauncherModel *m) { m->view = 0; },
        {
            [](LauncherModel *, Checks &) { resize(1100, 900); },
            [](LauncherModel *, Checks &c) { c.yes(click_item(slot_item("Browse", 1)), "no Browse in slot 2"); },
            [](LauncherModel *, Checks &c) {
                c.yes(g_picker.open && g_picker.mode == PickOpen, "browser not open for Browse");
                c.yes(unfocus(), "no browser");
            },
            [](LauncherModel *, Checks &c) {
                select_in_browser(card2);
                c.yes(press("Use selected file"), "no Use selected file");
            },
            [](LauncherModel *m, Checks &c) {
                // The settings count slots from 1 and the memcard array from 0, so memcard_path_2
                // and memcard[1] are the same slot.
                c.eq(std::string(m->settings.memcard_path_2), card2, "slot 2 path");
                c.yes(m->memcard[1].inspected && m->memcard[1].formatted, "slot 2 not inspected");
                slot0 = m->settings.memcard_path_1;
                c.yes(click_item(slot_item("New", 0)), "no New in slot 1");
            },
            [](LauncherModel *, Checks &c) {
                c.yes(g_picker.open && g_picker.mode == PickSave, "browser not open to save");
                c.eq(std::string(g_picker.title), std::string("Create new memory card"), "New's title");
                c.yes(unfocus(), "no browser");
            },
            [](LauncherModel *, Checks &c) {
                select_in_browser(fresh);
                c.yes(press("Save here"), "no Save here");
            },
            [](LauncherModel *m, Checks &c) {
                c.eq(std::string(m->settings.memcard_path_1), fresh, "slot 1 on the new card");
                // A whole card is 16 blocks of 8192 bytes, 131072 in all, so a partly written file
                // fails here.
                c.eq(read_bytes(fresh).size(), size_t(131072), "new card's size");
                c.eq(read_bytes(fresh).substr(0, 2), std::string("MC"), "new card's header");
                c.yes(click_item(slot_item("New", 0)), "no New again");
            },
            [](LauncherModel *, Checks &c) { c.yes(unfocus(), "no browser"); },
            [](LauncherModel *, Checks &c) {
                select_in_browser(full);
                c.yes(press("Save here"), "no Save here onto the full card");
            },
            [](LauncherModel *, Checks &c) {
                // The first Save here onto an existing file must only arm the Overwrite step and
                // leave the browser open; a second press would be needed to write.
                c.yes(g_picker.open && g_picker.overwrite_armed && item_in("Overwrite", kModal),
                      "no Overwrite step for an existing card");
                c.yes(press("Cancel"), "no Cancel");
            },
            [](LauncherModel *m, Checks &c) {
                c.yes(!g_picker.open, "browser still open");
                c.yes(read_bytes(full) == full_bytes, "refused overwrite changed the card");
                // Slot 1 took the fresh card earlier, so this shows that the cancelled New did not
                // move it to the full card.
                c.eq(std::string(m->settings.memcard_path_1), fresh, "slot 1 after the refusal");
            },
        });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
    // Compared again once the child has ended, which also covers a write made while it was
    // shutting down.
    EXPECT_TRUE(read_bytes(full) == full_bytes);
}

}  // namespace
}  // namespace dash_test
