// The overlay's model over a host's table: creation, the section table,
// navigation by the seven input codes, value changes through the host's
// callbacks, text entry, status and toast.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/vorlin_runtime_ui.h"
#include "launcher/vorlin_runtime_ui_state.h"
#include "tests/runtime-ui/ui_host.h"

namespace runtime_ui_test {
namespace {

using Calls = std::vector<std::string>;

// Plain int codes from 0 to 6, unscoped so that they pass straight to handle_input. Tests use 7, 9
// and -1 as codes outside the set.
enum { MENU = 0, BACK, UP, DOWN, LEFT, RIGHT, ACCEPT };

// Pins the layout in pointer-sized words, so a field added, removed or moved fails here. With
// 8-byte pointers the structure is 136 bytes, with user at 32, set_text at 96 and flags at 128,
// the last word.
TEST(RuntimeUiModel, ConfigurationIsSeventeenWordsInOrder) {
    EXPECT_EQ(sizeof(VorlinRuntimeUiConfig), 17 * sizeof(void *));
    EXPECT_EQ(offsetof(VorlinRuntimeUiConfig, user), 4 * sizeof(void *));
    EXPECT_EQ(offsetof(VorlinRuntimeUiConfig, set_text), 12 * sizeof(void *));
    EXPECT_EQ(offsetof(VorlinRuntimeUiConfig, flags), 16 * sizeof(void *));
}

TEST(RuntimeUiModel, CreationNeedsAConfigurationItemsAndACount) {
    UiHost host;
    const VorlinRuntimeUiItem items[] = {item("A", "a", VORLIN_RUNTIME_UI_TOGGLE)};
    EXPECT_EQ(vorlin_runtime_ui_create(nullptr), nullptr);
    // Each refusal has just one thing wrong: here the count is good and the items are null, below
    // the items are good and the count is 0.
    VorlinRuntimeUiConfig c = host.config(nullptr, 1);
    EXPECT_EQ(vorlin_runtime_ui_create(&c), nullptr);
    c = host.config(items, 0);
    EXPECT_EQ(vorlin_runtime_ui_create(&c), nullptr);
    c = host.config(items, 1);
    VorlinRuntimeUi *ui = vorlin_runtime_ui_create(&c);
    // An assertion rather than an expectation, because the fields are read through the pointer
    // next.
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(vorlin_runtime_ui_is_open(ui), 0);
    // The default backdrop is 150 / 255, the alpha that the renderer's pixel test expects on the
    // screen.
    EXPECT_FLOAT_EQ(ui->dim, 0.5882353f);
    EXPECT_FLOAT_EQ(ui->opacity, 1.0f);
    EXPECT_EQ(vorlin_runtime_ui_toast_visible(ui), 0);
    EXPECT_EQ(ui->status_frames, 0);
    vorlin_runtime_ui_destroy(ui);
    vorlin_runtime_ui_destroy(nullptr);
    // Creating an overlay and destroying a closed one tell the host nothing; reports belong to
    // opening and closing.
    EXPECT_EQ(host.calls, Calls{});
}

TEST(RuntimeUiModel, NullEmptyAndSettingsSectionsFormOneSectionWhereTheFirstOccurs) {
    UiHost host;
    const VorlinRuntimeUiItem items[] = {
        item("Audio", "a", VORLIN_RUNTIME_UI_TOGGLE), item(nullptr, "b", VORLIN_RUNTIME_UI_TOGGLE),
        item("Video", "c", VORLIN_RUNTIME_UI_TOGGLE), item("", "d", VORLIN_RUNTIME_UI_TOGGLE),
        item("Settings", "e", VORLIN_RUNTIME_UI_TOGGLE), item("settings", "f", VORLIN_RUNTIME_UI_TOGGLE)};
    const VorlinRuntimeUiConfig c = host.config(items, 6);
    VorlinRuntimeUi *ui = vorlin_runtime_ui_create(&c);
    ASSERT_NE(ui, nullptr);
    // Six items give four sections: a null name, an empty one and "Settings" are one, while
    // "settings" stays apart because names are compared with case. The assertion stops the test
    // before names are read past a shorter table.
    ASSERT_EQ(vorlin_runtime_ui_section_count(ui), 4u);
    const char *want[] = {"Audio", "Settings", "Video", "settings"};
    for (size_t s = 0; s < 4; ++s) EXPECT_STREQ(vorlin_runtime_ui_section_name(ui, s), want[s]);
    // The merged section holds b, d and e in table order although c stands between them. It is
    // number 1 because b, its first item, comes second in the table.
    EXPECT_EQ(vorlin_runtime_ui_section_item_count(ui, 1), 3u);
    // Compared by address: the overlay hands out the host's own items, which is why the table must
    // outlive it.
    EXPECT_EQ(vorlin_runtime_ui_section_item(ui, 1, 0), &items[1]);
    EXPECT_EQ(vorlin_runtime_ui_section_item(ui, 1, 1), &items[3]);
    EXPECT_EQ(vorlin_runtime_ui_section_item(ui, 1, 2), &items[4]);
    // An index equal to the count is already out of range and gives null; the same holds for
    // section 4 below, which counts 0 items.
    EXPECT_EQ(vorlin_runtime_ui_section_item(ui, 1, 3), nullptr);
    EXPECT_EQ(vorlin_runtime_ui_section_item_count(ui, 4), 0u);
    EXPECT_EQ(vorlin_runtime_ui_section_item(ui, 4, 0), nullptr);
    vorlin_runtime_ui_destroy(ui);
}

TEST(RuntimeUiModel, UpAndDownWrapAndOneSectionStaysAtZero) {
    UiHost host;
    // Three sections from four items; C has two, so that wrapping inside a section can be seen.
    const VorlinRuntimeUiItem three[] = {item("A", "a", 0), item("B", "b", 0), item("C", "c", 0),
                                         item("C", "c2", 0)};
    VorlinRuntimeUiConfig c = host.config(three, 4);
    VorlinRuntimeUi *ui = vorlin_runtime_ui_create(&c);
    EXPECT_EQ(vorlin_runtime_ui_handle_input(ui, MENU, 1, 0), 1);
    EXPECT_EQ(host.calls, Calls{"open 1"});
    // Up from section 0 wraps to the last, 2; the repeated down then wraps back to 0.
    vorlin_runtime_ui_handle_input(ui, UP, 1, 0);
    EXPECT_EQ(vorlin_runtime_ui_current_section(ui), 2u);
    vorlin_runtime_ui_handle_input(ui, DOWN, 1, 1); // repeats move too
    EXPECT_EQ(vorlin_runtime_ui_current_section(ui), 0u);
    vorlin_runtime_ui_handle_input(ui, DOWN, 1, 0);
    EXPECT_EQ(vorlin_runtime_ui_current_section(ui), 1u);
    // Inside a section the item moves, wrapping the same way.
    vorlin_runtime_ui_handle_input(ui, DOWN, 1, 0);
    // The third down reached section 2, so this enters C at item 0; up then wraps to item 1, and
    // down returns to 0.
    vorlin_runtime_ui_handle_input(ui, ACCEPT, 1, 0);
    EXPECT_EQ(vorlin_runtime_ui_in_section(ui), 1);
    vorlin_runtime_ui_handle_input(ui, UP, 1, 0);
    EXPECT_EQ(vorlin_runtime_ui_current_item(ui), 1u);
    vorlin_runtime_ui_handle_input(ui, DOWN, 1, 0);
    EXPECT_EQ(vorlin_runtime_ui_current_item(ui), 0u);
    // Inside a section up and down move the item alone; the section must be the one entered.
    EXPECT_EQ(vorlin_runtime_ui_current_section(ui), 2u);
    vorlin_runtime_ui_destroy(ui);

    const VorlinRuntimeUiItem one[] = {item("A", "a", 0)};
    c = host.config(one, 1);
    ui = vorlin_runtime_ui_create(&c);
    vorlin_runtime_ui_open(ui);
    // With a count of 1 each step wraps onto itself, so the index never leaves 0 in either
    // direction.
    for (int input : {UP, DOWN, UP}) {
        vorlin_runtime_ui_handle_input(ui, input, 1, 0);
        EXPECT_EQ(vorlin_runtime_ui_current_section(ui), 0u);
    }
    vorlin_runtime_ui_destroy(ui);
}

TEST(RuntimeUiModel, ClosedOverlayOpensOnlyOnAPressOfMenu) {
    UiHost host;
    const VorlinRuntimeUiItem items[] = {item("A", "a", 0)};
    const VorlinRuntimeUiConfig c = host.config(items, 1);
    VorlinRuntimeUi *ui = vorlin_runtime_ui_create(&c);
    struct Case {
        int input, pressed, repeat;
    } const ignored[] = {{MENU, 0, 0}, {MENU, 1, 1}, {BACK, 1, 0}, {ACCEPT, 1, 0}, {UP, 1, 0}, {7, 1, 0}};
    // 0 means not consumed, so the caller may pass the input on to the game. Only a fresh press of
    // menu, neither a release nor a repeat, opens the overlay.
    for (const Case &k : ignored) EXPECT_EQ(vorlin_runtime_ui_handle_input(ui, k.input, k.pressed, k.repeat), 0);
    EXPECT_EQ(vorlin_runtime_ui_is_open(ui), 0);
    EXPECT_EQ(vorlin_runtime_ui_handle_input(ui, MENU, 1, 0), 1);
    EXPECT_EQ(vorlin_runtime_ui_is_open(ui), 1);
    // Open: everything is consumed; releases, repeats of menu and back and
    // unknown codes change nothing.
    for (const Case &k : {Case{MENU, 0, 0}, Case{MENU, 1, 1}, Case{BACK, 1, 1}, Case{9, 1, 0}, Case{-1, 1, 0}})
        EXPECT_EQ(vorlin_runtime_ui_handle_input(ui, k.input, k.pressed, k.repeat), 1);
    // Consumed and acted on are separate: each of these inputs returned 1, yet none of them closed
    // the overlay.
    EXPECT_EQ(vorlin_runtime_ui_is_open(ui), 1);
    // Back leaves a section first, then closes.
    vorlin_runtime_ui_handle_input(ui, ACCEPT, 1, 1); // a repeat does not enter
    EXPECT_EQ(vorlin_runtime_ui_in_section(ui), 0);
    vorlin_runtime_ui_handle_input(ui, ACCEPT, 1, 0);
    EXPECT_EQ(vorlin_runtime_ui_in_section(ui), 1);
    // Two presses of back are needed from inside a section: this one returns to the section list,
    // the next closes.
    vorlin_runtime_ui_handle_input(ui, BACK, 1, 0);
    EXPECT_EQ(vorlin_runtime_ui_in_section(ui), 0);
    EXPECT_EQ(vorlin_runtime_ui_is_open(ui), 1);
    vorlin_runtime_ui_handle_input(ui, BACK, 1, 0);
    EXPECT_EQ(vorlin_runtime_ui_is_open(ui), 0);
    vorlin_runtime_ui_handle_input(ui, MENU, 1, 0);
    // Menu is a switch: the press before this one opened the overlay and this one closes it.
    vorlin_runtime_ui_handle_input(ui, MENU, 1, 0);
    // Entering and leaving a section add no report; the host hears of opening and closing alone.
    EXPECT_EQ(host.calls, (Calls{"open 1", "open 0", "open 1", "open 0"}));
    vorlin_runtime_ui_destroy(ui);
}

// The host sees a matching "open 0" even if it never closed the overlay itself, so anything it
// paused on opening can be resumed. It must still exist when destroy is called.
TEST(RuntimeUiModel, DestroyingAnOpenOverlayReportsTheCloseFirst) {
    UiHost host;
    const VorlinRuntimeUiItem items[] = {item("A", "a", 0)};
    const VorlinRuntimeUiConfig c = host.config(items, 1);
    VorlinRuntimeUi *ui = vorlin_runtime_ui_create(&c);
    vorlin_runtime_ui_open(ui);
    vorlin_runtime_ui_open(ui); // already open: no second report
    vorlin_runtime_ui_destroy(ui);
    EXPECT_EQ(host.calls, (Calls{"open 1", "open 0"}));
}

// One item alone in its section, current and entered.
struct OneItem {
    // Declared before ui and alive while the destructor's body runs, because destroying the open
    // overlay calls back into the host.
    UiHost host;
    // The overlay and the host's maps both use this member's address. A copied OneItem would still
    // point at the first one's item, and both would destroy the same overlay.
    VorlinRuntimeUiItem it;
    VorlinRuntimeUi *ui = nullptr;
    explicit OneItem(const VorlinRuntimeUiItem &i, int value) : it(i) {
        // Stored under the member's address and not the parameter's, and before the overlay
        // exists, so the first read already finds it.
        host.values[&it] = value;
        const VorlinRuntimeUiConfig c = host.config(&it, 1);
        ui = vorlin_runtime_ui_create(&c);
        vorlin_runtime_ui_open(ui);
        vorlin_runtime_ui_enter_section(ui, 0);
        // Last, so that the "open 1" of the set-up is gone and tests compare just what their own
        // input caused.
        host.calls.clear();
    }
    ~OneItem() { vorlin_runtime_ui_destroy(ui); }
    // Reads what the host holds, not what the overlay believes, so it shows whether a change
    // really arrived.
    int value() { return host.values[&it]; }
};

TEST(RuntimeUiModel, HeldRightOnARangeKeepsSteppingAndHeldAcceptRunsAnActionOnce) {
    OneItem range(item("A", "Volume", VORLIN_RUNTIME_UI_RANGE, 0, 100, 5), 50);
    // One press and two repeats, each a step of 5: 50, 55, 60, 65. Every step is a complete change
    // with its own "changed" and not one report at the end.
    vorlin_runtime_ui_handle_input(range.ui, RIGHT, 1, 0);
    vorlin_runtime_ui_handle_input(range.ui, RIGHT, 1, 1);
    vorlin_runtime_ui_handle_input(range.ui, RIGHT, 1, 1);
    EXPECT_EQ(range.value(), 65);
    EXPECT_EQ(range.host.calls, (Calls{"set Volume 55 50", "changed", "set Volume 60 55", "changed",
                                       "set Volume 65 60", "changed"}));
    EXPECT_STREQ(range.ui->status, "Saved");
    // A change made by the overlay shows its status for 90 frames, half the 180 that set_status
    // gives a host's message.
    EXPECT_EQ(range.ui->status_frames, 90);

    OneItem action(item("A", "Reset", VORLIN_RUNTIME_UI_ACTION), 0);
    vorlin_runtime_ui_handle_input(action.ui, ACCEPT, 1, 0);
    vorlin_runtime_ui_handle_input(action.ui, ACCEPT, 1, 1);
    vorlin_runtime_ui_handle_input(action.ui, ACCEPT, 1, 1);
    vorlin_runtime_ui_handle_input(action.ui, RIGHT, 1, 0); // not an accept
    // Accept runs the action on the press and ignores both repeats, so holding the key cannot run
    // it three times. An action sends no "changed".
    EXPECT_EQ(action.host.calls, Calls{"activate Reset"});
    EXPECT_STREQ(action.ui->status, "Done");
    EXPECT_EQ(action.ui->status_frames, 90);
}

TEST(RuntimeUiModel, ValueChangesByKind) {
    static const char *const three[] = {"x", "y", "z"};
    static const int32_t listed[] = {10, 20, 30};
    // Minimum and maximum are both 0, so the values can come only from the list. Steps move
    // through positions: 20 is at 1, so right gives position 2, which is 30. A value not in the
    // list, such as 99, counts as position 0: right gives 20 and left wraps to 30.
    VorlinRuntimeUiItem listed_choice = item("A", "L", VORLIN_RUNTIME_UI_CHOICE, 0, 0);
    listed_choice.choice_labels = three;
    listed_choice.choice_count = 3;
    listed_choice.choice_values = listed;
    // Without labels or a list the choices are the numbers 1 to 3. The remainder in C++ keeps the
    // sign of the dividend, so a value below the minimum is not pulled into range at once: from -5
    // the next offset is -5 - 1 + 1 = -5, -5 % 3 is -2, and 1 - 2 = -1.
    VorlinRuntimeUiItem plain_choice = item("A", "P", VORLIN_RUNTIME_UI_CHOICE, 1, 3);
    // The maximum of 9 and the count of 3 disagree on purpose: from 2, right goes to 0, so the
    // count decides where it wraps.
    VorlinRuntimeUiItem counted_choice = item("A", "C", VORLIN_RUNTIME_UI_CHOICE, 0, 9);
    counted_choice.choice_labels = three;
    counted_choice.choice_count = 3;
    struct Case {
        const char *what;
        VorlinRuntimeUiItem it;
        int value, input, repeat;
        // Want equal to value means that no call is expected at all, as in "toggle held", where a
        // repeat must not flip the switch back and forth. Any nonzero value counts as on, so a
        // toggle at 7 goes to 0.
        int want; // the value after, unchanged when nothing was set
    } const cases[] = {
        {"toggle right", item("A", "T", VORLIN_RUNTIME_UI_TOGGLE), 0, RIGHT, 0, 1},
        {"toggle left from 7", item("A", "T", VORLIN_RUNTIME_UI_TOGGLE), 7, LEFT, 0, 0},
        {"toggle accept", item("A", "T", VORLIN_RUNTIME_UI_TOGGLE), 1, ACCEPT, 0, 0},
        {"toggle held", item("A", "T", VORLIN_RUNTIME_UI_TOGGLE), 0, RIGHT, 1, 0},
        {"listed next", listed_choice, 20, RIGHT, 0, 30},
        {"listed wraps", listed_choice, 30, ACCEPT, 0, 10},
        {"listed previous wraps", listed_choice, 10, LEFT, 0, 30},
        {"listed absent steps from the first", listed_choice, 99, RIGHT, 0, 20},
        {"listed absent back from the first", listed_choice, 99, LEFT, 0, 30},
        {"plain next", plain_choice, 1, RIGHT, 0, 2},
        {"plain wraps", plain_choice, 3, RIGHT, 0, 1},
        {"plain previous wraps", plain_choice, 1, LEFT, 0, 3},
        {"plain below min truncates", plain_choice, -5, RIGHT, 0, -1},
        {"counted choice wraps at its count", counted_choice, 2, RIGHT, 0, 0},
        {"range down", item("A", "R", VORLIN_RUNTIME_UI_RANGE, 0, 100, 5), 50, LEFT, 0, 45},
        {"range accept steps up", item("A", "R", VORLIN_RUNTIME_UI_RANGE, 0, 100, 5), 50, ACCEPT, 0, 55},
        {"range clamps at max", item("A", "R", VORLIN_RUNTIME_UI_RANGE, 0, 100, 5), 98, RIGHT, 0, 100},
        {"range clamps at min", item("A", "R", VORLIN_RUNTIME_UI_RANGE, 0, 100, 5), 3, LEFT, 0, 0},
        {"step below 1 counts as 1", item("A", "R", VORLIN_RUNTIME_UI_RANGE, 0, 10, -4), 5, RIGHT, 0, 6},
        {"unknown kind is a range", item("A", "R", 77, 0, 10, 2), 5, RIGHT, 0, 7},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // A fresh overlay and host for each case, so no value, call or status carries over from
        // the one before.
        OneItem one(k.it, k.value);
        vorlin_runtime_ui_handle_input(one.ui, k.input, 1, k.repeat);
        EXPECT_EQ(one.value(), k.want);
        // An unchanged value must cause neither a set nor a "changed"; otherwise the host gets
        // exactly one of each, the set with the new value first and the old one second.
        if (k.want == k.value)
            EXPECT_EQ(one.host.calls, Calls{});
        else
            EXPECT_EQ(one.host.calls,
                      (Calls{"set " + std::string(k.it.label) + " " + std::to_string(k.want) + " " +
                                 std::to_string(k.value),
                             "changed"}));
    }
}

TEST(RuntimeUiModel, RangeAtItsMaximumCallsNoSetValue) {
    OneItem one(item("A", "Volume", VORLIN_RUNTIME_UI_RANGE, 0, 100, 5), 100);
    // 100 + 5 is clamped back to 100, and an unchanged value is not sent. Accept steps upwards on
    // a range and so ends the same way, and no "Saved" appears.
    vorlin_runtime_ui_handle_input(one.ui, RIGHT, 1, 0);
    vorlin_runtime_ui_handle_input(one.ui, ACCEPT, 1, 0);
    EXPECT_EQ(one.host.calls, Calls{});
    EXPECT_EQ(one.ui->status_frames, 0);
}

TEST(RuntimeUiModel, RefusalsAndDisabledItemsChangeNothing) {
    OneItem refused(item("A", "R", VORLIN_RUNTIME_UI_RANGE, 0, 10, 1), 5);
    refused.host.refuse_set = true;
    vorlin_runtime_ui_handle_input(refused.ui, RIGHT, 1, 0);
    // The host was asked once and said no, so neither "changed" nor a status follows.
    EXPECT_EQ(refused.host.calls, Calls{"set R 6 5"});
    EXPECT_EQ(refused.ui->status_frames, 0);

    OneItem unread(item("A", "R", VORLIN_RUNTIME_UI_RANGE, 0, 10, 1), 5);
    unread.host.refuse_get = true;
    vorlin_runtime_ui_handle_input(unread.ui, RIGHT, 1, 0);
    // When the current value cannot be read there is nothing to step from, and the host is not
    // asked to set a guess.
    EXPECT_EQ(unread.host.calls, Calls{});
    int out = 0;
    EXPECT_EQ(vorlin_runtime_ui_current_value(unread.ui, &unread.it, &out), 0);
    // A null output is allowed when only the result matters.
    EXPECT_EQ(vorlin_runtime_ui_current_value(unread.ui, &unread.it, nullptr), 0);

    OneItem disabled(item("A", "R", VORLIN_RUNTIME_UI_ACTION), 0);
    disabled.host.disabled[&disabled.it] = true;
    // The host is asked for the state, and a disabled item stays selectable while accept does
    // nothing to it.
    EXPECT_EQ(vorlin_runtime_ui_item_enabled(disabled.ui, &disabled.it), 0);
    vorlin_runtime_ui_handle_input(disabled.ui, ACCEPT, 1, 0);
    EXPECT_EQ(disabled.host.calls, Calls{});

    // Without the callbacks: always enabled, no value.
    VorlinRuntimeUiItem it = item("A", "T", VORLIN_RUNTIME_UI_TOGGLE);
    // Zero initialisation leaves every callback null, so each call below has to get by without
    // one.
    VorlinRuntimeUiConfig c{};
    c.items = &it;
    c.item_count = 1;
    VorlinRuntimeUi *bare = vorlin_runtime_ui_create(&c);
    EXPECT_EQ(vorlin_runtime_ui_item_enabled(bare, &it), 1);
    EXPECT_EQ(vorlin_runtime_ui_current_value(bare, &it, &out), 0);
    vorlin_runtime_ui_enter_section(bare, 0);
    // Nothing is compared here: the point is that adjusting a toggle with no way to read or set it
    // returns normally.
    vorlin_runtime_ui_adjust_current(bare, 1, 1, 0);
    vorlin_runtime_ui_destroy(bare);
}

TEST(RuntimeUiModel, TextEntryStartsFromTheHostsTextAndCommits) {
    OneItem one(item("A", "Name", VORLIN_RUNTIME_UI_TEXT), 0);
    // Longer than the overlay's edit buffer, so that the cut shows.
    one.host.texts[&one.it] = std::string(200, 'n');
    vorlin_runtime_ui_handle_input(one.ui, ACCEPT, 1, 1); // a repeat starts nothing
    EXPECT_EQ(vorlin_runtime_ui_wants_text_input(one.ui), 0);
    vorlin_runtime_ui_handle_input(one.ui, RIGHT, 1, 0); // nor a step
    EXPECT_EQ(vorlin_runtime_ui_wants_text_input(one.ui), 0);
    vorlin_runtime_ui_handle_input(one.ui, ACCEPT, 1, 0);
    EXPECT_EQ(vorlin_runtime_ui_wants_text_input(one.ui), 1);
    // 127 characters and the terminator; the rest of the host's 200 is dropped from the entry,
    // though the host's own text is still whole.
    EXPECT_EQ(std::string(one.ui->edit), std::string(127, 'n'));

    char buffer[8];
    // Filled with x first, so a missing terminator or a buffer left untouched would show in the
    // comparison.
    std::memset(buffer, 'x', sizeof buffer);
    vorlin_runtime_ui_current_text(one.ui, &one.it, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "nnnnnnn");
    // Refuses reads as well as writes: the read yields an empty string rather than the old
    // characters, and the commit returns 0 without a status.
    one.host.refuse_text = true;
    vorlin_runtime_ui_current_text(one.ui, &one.it, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(vorlin_runtime_ui_commit_text(one.ui, &one.it, "Ann"), 0);
    EXPECT_EQ(one.ui->status_frames, 0);
    one.host.refuse_text = false;
    // Forgets the refused attempt, so that the next comparison covers the accepted commit alone.
    one.host.calls.clear();
    EXPECT_EQ(vorlin_runtime_ui_commit_text(one.ui, &one.it, "Ann"), 1);
    EXPECT_EQ(one.host.calls, (Calls{"text Name Ann", "changed"}));
    EXPECT_STREQ(one.ui->status, "Saved");
    // A null buffer or a size of 0 leaves no room even for the terminator, so both calls must
    // return without writing.
    vorlin_runtime_ui_current_text(one.ui, &one.it, nullptr, 4);
    vorlin_runtime_ui_current_text(one.ui, &one.it, buffer, 0);

    // A failed read starts entry with an empty buffer; closing ends it.
    one.host.refuse_text = true;
    vorlin_runtime_ui_handle_input(one.ui, ACCEPT, 1, 0);
    // The 127 characters of the first entry must not come back; a failed read clears the buffer.
    EXPECT_STREQ(one.ui->edit, "");
    EXPECT_EQ(vorlin_runtime_ui_wants_text_input(one.ui), 1);
    // Closing ends the entry without a commit. If it stayed on, the closed overlay would still ask
    // for the keyboard.
    vorlin_runtime_ui_close(one.ui);
    EXPECT_EQ(vorlin_runtime_ui_wants_text_input(one.ui), 0);
    EXPECT_EQ(one.ui->editing, 0);
}

TEST(RuntimeUiModel, StatusToastAndBackdropAreCutAndClamped) {
    UiHost host;
    const VorlinRuntimeUiItem items[] = {item("A", "a", 0)};
    const VorlinRuntimeUiConfig c = host.config(items, 1);
    VorlinRuntimeUi *ui = vorlin_runtime_ui_create(&c);
    vorlin_runtime_ui_set_status(ui, std::string(60, 's').c_str());
    // The text passed in was a temporary that is gone by now, so this also shows that the overlay
    // copied it. 47 characters and the terminator fit.
    EXPECT_EQ(std::string(ui->status), std::string(47, 's'));
    EXPECT_EQ(ui->status_frames, 180);
    vorlin_runtime_ui_set_status(ui, "");
    EXPECT_EQ(ui->status_frames, 0);
    vorlin_runtime_ui_set_status(ui, "x");
    // Null acts like the empty text: it takes down a status that is still showing, here the "x" of
    // the line before.
    vorlin_runtime_ui_set_status(ui, nullptr);
    EXPECT_EQ(ui->status_frames, 0);

    vorlin_runtime_ui_set_toast(ui, std::string(100, 't').c_str(), std::string(400, 'b').c_str());
    // Title and text are cut separately, at 95 and 319 characters.
    EXPECT_EQ(std::string(ui->toast_title), std::string(95, 't'));
    EXPECT_EQ(std::string(ui->toast_text), std::string(319, 'b'));
    EXPECT_EQ(vorlin_runtime_ui_toast_visible(ui), 1);
    vorlin_runtime_ui_set_toast(ui, nullptr, "b");
    // Either part alone is enough for a visible toast; it goes away when both are empty or null,
    // as in the next call.
    EXPECT_EQ(vorlin_runtime_ui_toast_visible(ui), 1);
    vorlin_runtime_ui_set_toast(ui, "", nullptr);
    EXPECT_EQ(vorlin_runtime_ui_toast_visible(ui), 0);

    // Both numbers are held to 0 to 1 independently: a dim of -1 becomes 0 while an opacity of 2
    // becomes 1. The in-range values are exact in binary, which lets the comparison be exact.
    struct Case {
        float dim, opacity, want_dim, want_opacity;
    } const cases[] = {{0.25f, 0.5f, 0.25f, 0.5f}, {-1, 2, 0, 1}, {3, -0.5f, 1, 0}};
    for (const Case &k : cases) {
        vorlin_runtime_ui_set_backdrop(ui, k.dim, k.opacity);
        EXPECT_EQ(ui->dim, k.want_dim);
        EXPECT_EQ(ui->opacity, k.want_opacity);
    }
    vorlin_runtime_ui_destroy(ui);

    // A null overlay is ignored everywhere.
    vorlin_runtime_ui_set_status(nullptr, "x");
    vorlin_runtime_ui_set_toast(nullptr, "x", "y");
    vorlin_runtime_ui_set_backdrop(nullptr, 1, 1);
    vorlin_runtime_ui_open(nullptr);
    vorlin_runtime_ui_close(nullptr);
    vorlin_runtime_ui_enter_section(nullptr, 0);
    vorlin_runtime_ui_leave_section(nullptr);
    // Not consumed, the same answer as from a closed overlay, so a caller without one can pass all
    // input through.
    EXPECT_EQ(vorlin_runtime_ui_handle_input(nullptr, MENU, 1, 0), 0);
    EXPECT_EQ(vorlin_runtime_ui_is_open(nullptr), 0);
    EXPECT_EQ(vorlin_runtime_ui_toast_visible(nullptr), 0);
    EXPECT_EQ(vorlin_runtime_ui_wants_text_input(nullptr), 0);
    EXPECT_EQ(vorlin_runtime_ui_commit_text(nullptr, items, "x"), 0);
    EXPECT_EQ(vorlin_runtime_ui_section_item_count(nullptr, 0), 0u);
    EXPECT_EQ(vorlin_runtime_ui_section_item(nullptr, 0, 0), nullptr);
}

TEST(RuntimeUiModel, OpenAndEnterPlaceTheFirstItem) {
    UiHost host;
    const VorlinRuntimeUiItem items[] = {item("A", "a", 0), item("B", "b", 0), item("B", "c", 0)};
    const VorlinRuntimeUiConfig c = host.config(items, 3);
    VorlinRuntimeUi *ui = vorlin_runtime_ui_create(&c);
    vorlin_runtime_ui_open(ui);
    vorlin_runtime_ui_enter_section(ui, 1);
    vorlin_runtime_ui_handle_input(ui, DOWN, 1, 0);
    // Section B has two items, so down moves from b to c. The position other than 0 is what makes
    // the resets below visible.
    EXPECT_EQ(vorlin_runtime_ui_current_item(ui), 1u);
    vorlin_runtime_ui_enter_section(ui, 7); // out of range: nothing
    // A refused section must leave the item alone too, not just the section.
    EXPECT_EQ(vorlin_runtime_ui_current_section(ui), 1u);
    EXPECT_EQ(vorlin_runtime_ui_current_item(ui), 1u);
    vorlin_runtime_ui_open(ui); // open again: section level, first item, same section
    EXPECT_EQ(vorlin_runtime_ui_in_section(ui), 0);
    EXPECT_EQ(vorlin_runtime_ui_current_item(ui), 0u);
    EXPECT_EQ(vorlin_runtime_ui_current_section(ui), 1u);
    vorlin_runtime_ui_enter_section(ui, 1);
    vorlin_runtime_ui_handle_input(ui, DOWN, 1, 0);
    vorlin_runtime_ui_leave_section(ui);
    // Leaving puts the item back to the first, so the next entry does not start where the last one
    // stopped.
    EXPECT_EQ(vorlin_runtime_ui_current_item(ui), 0u);
    // The second open reset the position but sent no report, since the overlay was open already.
    EXPECT_EQ(host.calls, Calls{"open 1"});
    vorlin_runtime_ui_destroy(ui);
}

}  // namespace
}  // namespace runtime_ui_test
