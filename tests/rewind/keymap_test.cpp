// The host hotkey map: the hotkey file's grammar (sections, bindings,
// chords, unbound actions), the built-in defaults, the labels the rewind
// strip and the save-state menu show, and the matching of key events and
// keyboard state. Every file is written to a scratch folder and read back
// through host_keymap_load.
#include <gtest/gtest.h>

#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_keycode.h>
#include <SDL3/SDL_scancode.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/host_frame_neighbours.h"
#include "state/host_keymap.h"
#include "tests/support/scratch_dir.h"

namespace {

// Left and right modifiers are separate bits. The cases mix them to check that a binding written
// as Ctrl, Alt or Shift takes the key on either side, and they are OR-ed together when several
// keys are held.
constexpr uint32_t LSHIFT = SDL_KMOD_LSHIFT, RSHIFT = SDL_KMOD_RSHIFT;
constexpr uint32_t LCTRL = SDL_KMOD_LCTRL, RCTRL = SDL_KMOD_RCTRL;
constexpr uint32_t LALT = SDL_KMOD_LALT, RALT = SDL_KMOD_RALT;

// The buffer starts full of 'x', so an empty result shows that host_keymap_label wrote a
// terminator at the front, and not that the stack happened to hold a zero.
std::string label(int action) {
    char buf[64];
    std::memset(buf, 'x', sizeof buf);
    host_keymap_label(action, buf, sizeof buf);
    return buf;
}

// Writes the bytes as the hotkey file of a scratch folder and loads it.
void load_text(const ScratchDir &dir, const std::string &text) {
    // Every load of one folder reuses this file name, so truncation matters: a shorter text must
    // not keep the tail of the one before it.
    const std::string path = dir.file("config.ini");
    // Binary mode keeps CRLF as written, and the explicit length carries NUL bytes through. The
    // stream is a temporary, destroyed at the end of this statement, so the file is flushed and
    // closed before the load opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(text.data(), std::streamsize(text.size()));
    host_keymap_load(path.c_str());
}

// A key event: the key code SDL gives the name, its scancode, modifiers.
struct Event {
    // An SDL key name, from which match_named looks up both codes.
    const char *key;
    uint32_t mods;
    // The exact answer wanted, 1 for a match and 0 for none.
    int expect;
};

// Passes the key code and the scancode of the same name, as a real key press would, so an answer
// of 0 means that neither code matched. A name SDL does not know is reported as a failure, since
// otherwise a case that expects 0 would pass without testing a key.
int match_named(int action, const char *name, uint32_t mods) {
    SDL_Keycode key = SDL_GetKeyFromName(name);
    EXPECT_NE(key, SDLK_UNKNOWN) << name;
    return host_keymap_match_event(action, uint32_t(key), int(SDL_GetScancodeFromName(name)), mods);
}

// Runs first in the binary (and alone under ctest): nothing was loaded.
TEST(KeymapBeforeLoad, LabelsNameRewindAndMenuKeysAndNothingMatches) {
    // Indexed by action number, so the order follows the action constants. An added action needs
    // its own entry: an omitted one would be a null pointer, which cannot be compared with a
    // std::string.
    const char *const labels[HOST_KEYMAP_ACTIONS] = {"", "", "", "", "", "F8", "F7", "", ""};
    bool state[SDL_SCANCODE_COUNT] = {};
    // With the whole keyboard held, a 0 from host_keymap_down can only come from the action having
    // no chord yet, not from its key being up.
    for (bool &held : state) held = true;
    for (int a = 0; a < HOST_KEYMAP_ACTIONS; a++) {
        EXPECT_EQ(label(a), labels[a]) << "action " << a;
        EXPECT_EQ(host_keymap_match_event(a, SDLK_F8, SDL_SCANCODE_F8, 0), 0) << "action " << a;
        EXPECT_EQ(host_keymap_down(a, state, 0), 0) << "action " << a;
    }
}

// Loads that find no file must give the full set of defaults, whatever was bound before them.
// Fullscreen has two rows with one label, because a label shows only the first of an action's
// chords.
TEST(KeymapDefaults, EveryActionGetsTheBuiltInChordWithTheTableCodes) {
    // The key code and scancode of each default, as numbers, with the
    // modifiers it needs; each is matched once by key code alone and once
    // by scancode alone.
    struct Default {
        int action;
        uint32_t key;
        int scancode;
        uint32_t mods;
        const char *label;
    };
    // A key that types a character has that character's code, such as 0x66 for F. The others have
    // their scancode with bit 30 set: F8 is scancode 65, or 0x41, which gives key code 0x40000041.
    const Default table[] = {
        {HOST_ACTION_FULLSCREEN, 0x0D, 40, LALT, "Alt+RETURN"},
        {HOST_ACTION_FULLSCREEN, 0x66, 9, LCTRL, "Alt+RETURN"},
        {HOST_ACTION_TURBO, 0x09, 43, 0, "TAB"},
        {HOST_ACTION_VOLUME_UP, 0x40000057, 87, 0, "KEYPAD +"},
        {HOST_ACTION_VOLUME_DOWN, 0x40000056, 86, 0, "KEYPAD -"},
        {HOST_ACTION_DISPLAY_PERF, 0x66, 9, 0, "F"},
        {HOST_ACTION_REWIND, 0x40000041, 65, 0, "F8"},
        {HOST_ACTION_SAVE_STATE_MENU, 0x40000040, 64, 0, "F7"},
        {HOST_ACTION_SCANLINES, 0x4000003F, 63, 0, "F6"},
        {HOST_ACTION_TURBO_TOGGLE, 0x40000042, 66, 0, "F9"},
    };
    ScratchDir dir("keymap_defaults");
    ASSERT_TRUE(dir.ok());
    const std::string absent = dir.file("absent.ini");
    // Four paths without a hotkey file behind them: null, empty, a file that does not exist, and a
    // folder.
    const char *const paths[] = {nullptr, "", absent.c_str(), dir.path().c_str()};
    for (const char *path : paths) {
        // Binds Rewind to F1 before each path is tried. Without this the defaults of the previous
        // round would still be in place, and a load that did nothing would pass.
        load_text(dir, "[KeyMap]\nRewind = F1\n");
        host_keymap_load(path);
        const std::string which = path ? path : "(null)";
        for (const Default &d : table) {
            EXPECT_EQ(host_keymap_match_event(d.action, d.key, 0, d.mods), 1) << which << " action " << d.action;
            EXPECT_EQ(host_keymap_match_event(d.action, 0, d.scancode, d.mods), 1) << which << " action " << d.action;
            EXPECT_EQ(label(d.action), d.label) << which;
        }
        // The F1 bound at the top of the round must be gone, so the defaults replace the old
        // chords and are not added to them.
        EXPECT_EQ(host_keymap_match_event(HOST_ACTION_REWIND, SDLK_F1, SDL_SCANCODE_F1, 0), 0) << which;
    }
}

// Modifiers are compared as groups, and the groups must be equal. Either Alt, or both, satisfies
// Alt+Return, but Alt with Shift does not. That exactness keeps Ctrl+F and plain F apart: F with
// Ctrl answers for fullscreen and not for the performance readout.
TEST(KeymapDefaults, FullscreenTakesEitherAltAndPerfReadoutOnlyPlainF) {
    // The key table outlives a single test, so tests of the defaults load null first to drop what
    // an earlier test bound.
    host_keymap_load(nullptr);
    struct Case {
        int action;
        Event event;
    };
    const Case cases[] = {
        {HOST_ACTION_FULLSCREEN, {"Return", LALT, 1}},
        {HOST_ACTION_FULLSCREEN, {"Return", RALT, 1}},
        {HOST_ACTION_FULLSCREEN, {"Return", LALT | RALT, 1}},
        {HOST_ACTION_FULLSCREEN, {"Return", 0, 0}},
        {HOST_ACTION_FULLSCREEN, {"Return", LALT | LSHIFT, 0}},
        {HOST_ACTION_FULLSCREEN, {"Return", LCTRL, 0}},
        {HOST_ACTION_FULLSCREEN, {"F", LCTRL, 1}},
        {HOST_ACTION_FULLSCREEN, {"F", RCTRL, 1}},
        {HOST_ACTION_FULLSCREEN, {"F", 0, 0}},
        {HOST_ACTION_DISPLAY_PERF, {"F", 0, 1}},
        {HOST_ACTION_DISPLAY_PERF, {"F", LCTRL, 0}},
        {HOST_ACTION_DISPLAY_PERF, {"F", RCTRL, 0}},
        {HOST_ACTION_DISPLAY_PERF, {"F", RSHIFT, 0}},
        {HOST_ACTION_DISPLAY_PERF, {"F", RALT, 0}},
        // GUI keys and lock states play no part.
        {HOST_ACTION_DISPLAY_PERF, {"F", SDL_KMOD_LGUI | SDL_KMOD_CAPS | SDL_KMOD_NUM, 1}},
        {HOST_ACTION_FULLSCREEN, {"Return", RALT | SDL_KMOD_RGUI | SDL_KMOD_MODE, 1}},
        {HOST_ACTION_TURBO, {"Tab", 0, 1}},
        {HOST_ACTION_TURBO, {"F", 0, 0}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(match_named(c.action, c.event.key, c.event.mods), c.event.expect)
            << "action " << c.action << " key " << c.event.key << " mods " << c.event.mods;
    }
}

// One matching code is enough, so a chord works by the key's character or by its place on the
// keyboard. A negative scancode is not folded to its positive value, and an event with both codes
// zero names no key and matches nothing. Action numbers below 0 or from HOST_KEYMAP_ACTIONS
// upwards answer 0.
TEST(KeymapMatch, EventMatchesByKeyCodeOrPositiveScancode) {
    host_keymap_load(nullptr);
    struct Case {
        int action;
        uint32_t key;
        int scancode;
        uint32_t mods;
        int expect;
    };
    const Case cases[] = {
        {HOST_ACTION_DISPLAY_PERF, SDLK_F, SDL_SCANCODE_F, 0, 1},
        {HOST_ACTION_DISPLAY_PERF, SDLK_X, SDL_SCANCODE_F, 0, 1},  // another layout's key at F's place
        {HOST_ACTION_DISPLAY_PERF, SDLK_F, SDL_SCANCODE_X, 0, 1},  // F at another place
        {HOST_ACTION_DISPLAY_PERF, SDLK_X, SDL_SCANCODE_X, 0, 0},
        {HOST_ACTION_DISPLAY_PERF, SDLK_X, -int(SDL_SCANCODE_F), 0, 0},
        {HOST_ACTION_DISPLAY_PERF, SDLK_UNKNOWN, 0, 0, 0},
        {-1, SDLK_F, SDL_SCANCODE_F, 0, 0},
        {HOST_KEYMAP_ACTIONS, SDLK_F, SDL_SCANCODE_F, 0, 0},
        {1000, SDLK_TAB, SDL_SCANCODE_TAB, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(host_keymap_match_event(c.action, c.key, c.scancode, c.mods), c.expect)
            << "action " << c.action << " key " << c.key << " scancode " << c.scancode;
    }
}

// host_keymap_match has no scancode to fall back on. One case passes SDL_SCANCODE_F, which is 9,
// as a key code: there 9 means Tab, while the readout is bound to F, 0x66, so the answer is 0.
TEST(KeymapMatch, KeyCodeMatchIgnoresScancodes) {
    host_keymap_load(nullptr);
    struct Case {
        int action;
        uint32_t key;
        uint32_t mods;
        int expect;
    };
    const Case cases[] = {
        {HOST_ACTION_FULLSCREEN, SDLK_F, RCTRL, 1},
        {HOST_ACTION_FULLSCREEN, SDLK_RETURN, LALT, 1},
        {HOST_ACTION_FULLSCREEN, SDLK_F, 0, 0},
        {HOST_ACTION_DISPLAY_PERF, SDLK_F, 0, 1},
        {HOST_ACTION_DISPLAY_PERF, uint32_t(SDL_SCANCODE_F), 0, 0},
        {HOST_ACTION_TURBO_TOGGLE, SDLK_F9, 0, 1},
        {HOST_KEYMAP_ACTIONS, SDLK_F9, 0, 0},
        {-1, SDLK_F9, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(host_keymap_match(c.action, c.key, c.mods), c.expect) << "action " << c.action << " key " << c.key;
    }
}

// host_keymap_down reads the key from an array indexed by scancode and takes the modifiers from a
// separate argument, so a case must supply both. As with events, a missing or an extra modifier
// group makes the answer 0.
TEST(KeymapDown, HeldChordNeedsItsScancodeAndModifierGroups) {
    ScratchDir dir("keymap_down");
    ASSERT_TRUE(dir.ok());
    // "é" is a key SDL names by its key code alone: its chord's scancode is 0.
    ASSERT_NE(SDL_GetKeyFromName("\xC3\xA9"), SDLK_UNKNOWN);
    // A precondition of the Scanlines case below: if SDL had a scancode for this name, the case
    // would no longer test a chord without one.
    ASSERT_EQ(SDL_GetScancodeFromName("\xC3\xA9"), SDL_SCANCODE_UNKNOWN);
    // Covers a chord that needs two modifier groups, one with no scancode, and an action whose
    // second chord has a modifier that its first lacks. Turbo and Fullscreen are not named here
    // and so keep their defaults.
    load_text(dir, "[KeyMap]\nRewind = Ctrl+Shift+R\nScanlines = \xC3\xA9\nTurboToggle = Keypad 9, Alt+End\n");
    struct Case {
        int action;
        // Scancodes to mark as held; the rest of the keyboard stays up.
        std::vector<int> held;
        uint32_t mods;
        int expect;
    };
    const Case cases[] = {
        {HOST_ACTION_TURBO, {SDL_SCANCODE_TAB}, 0, 1},
        {HOST_ACTION_TURBO, {SDL_SCANCODE_TAB}, LSHIFT, 0},
        {HOST_ACTION_TURBO, {SDL_SCANCODE_Q}, 0, 0},
        {HOST_ACTION_TURBO, {}, 0, 0},
        {HOST_ACTION_FULLSCREEN, {SDL_SCANCODE_RETURN}, RALT, 1},
        {HOST_ACTION_FULLSCREEN, {SDL_SCANCODE_F}, LCTRL, 1},
        {HOST_ACTION_FULLSCREEN, {SDL_SCANCODE_F}, 0, 0},
        {HOST_ACTION_REWIND, {SDL_SCANCODE_R}, LCTRL | RSHIFT, 1},
        {HOST_ACTION_REWIND, {SDL_SCANCODE_R}, LCTRL, 0},
        {HOST_ACTION_TURBO_TOGGLE, {SDL_SCANCODE_KP_9}, 0, 1},
        {HOST_ACTION_TURBO_TOGGLE, {SDL_SCANCODE_END}, LALT, 1},
        {HOST_ACTION_TURBO_TOGGLE, {SDL_SCANCODE_END}, 0, 0},
        // A chord without a scancode is never held, whatever entry 0 says.
        {HOST_ACTION_SCANLINES, {0}, 0, 0},
        {HOST_KEYMAP_ACTIONS, {SDL_SCANCODE_TAB}, 0, 0},
        {-1, {SDL_SCANCODE_TAB}, 0, 0},
    };
    for (const Case &c : cases) {
        // A new array for each case, so that keys held in one do not stay down in the next.
        bool state[SDL_SCANCODE_COUNT] = {};
        for (int s : c.held) state[s] = true;
        EXPECT_EQ(host_keymap_down(c.action, state, c.mods), c.expect) << "action " << c.action;
    }
    // The chord that can never be held still matches an event by its key code, 0xE9. This shows
    // that Scanlines is bound, so its 0 above comes from the missing scancode.
    EXPECT_EQ(host_keymap_match_event(HOST_ACTION_SCANLINES, 0xE9, 0, 0), 1);
    EXPECT_EQ(host_keymap_down(HOST_ACTION_TURBO, nullptr, 0), 0);
}

// One hotkey file and what an action then answers.
struct FileCase {
    const char *name;
    // A std::string and not a C string, because some cases hold NUL bytes inside the text.
    std::string text;
    int action;
    // The label of the action's first chord, or empty when the action is unbound.
    const char *label;
    std::vector<Event> events;
};

// Runs the cases in order through one scratch file. They do not affect each other because each
// load rebuilds the whole table. The failed ASSERT returns only from this helper, while a failed
// case is reported by its name and the rest still run.
void check_file_cases(const char *stem, const std::vector<FileCase> &cases) {
    ScratchDir dir(stem);
    ASSERT_TRUE(dir.ok());
    for (const FileCase &c : cases) {
        load_text(dir, c.text);
        EXPECT_EQ(label(c.action), c.label) << c.name;
        for (const Event &e : c.events) {
            EXPECT_EQ(match_named(c.action, e.key, e.mods), e.expect) << c.name << ": " << e.key << " mods " << e.mods;
        }
    }
}

// A line that names an action replaces all its chords, the default and those of earlier lines
// included. At most four chords are kept: of F1 to F5, F5 is dropped, and the default F9 is gone
// too.
TEST(KeymapFile, BindingLinesSetReplaceAndLimitChords) {
    // Labels show one chord, so the events are what check the others: "F8, Ctrl+R" is labelled F8,
    // yet R with either Ctrl matches as well. Modifiers belong to their own chord, so Ctrl+F8 does
    // not match there.
    check_file_cases("keymap_bindings", {
        {"two chords", "[KeyMap]\nRewind = F8, Ctrl+R\n", HOST_ACTION_REWIND, "F8",
         {{"F8", 0, 1}, {"R", LCTRL, 1}, {"R", RCTRL, 1}, {"R", 0, 0}, {"F8", LCTRL, 0}}},
        {"five chords keep four", "[KeyMap]\nTurboToggle = F1, F2, F3, F4, F5\n", HOST_ACTION_TURBO_TOGGLE, "F1",
         {{"F1", 0, 1}, {"F2", 0, 1}, {"F3", 0, 1}, {"F4", 0, 1}, {"F5", 0, 0}, {"F9", 0, 0}}},
        {"second line replaces the first", "[KeyMap]\nRewind = F1, F2\nRewind = F3\n", HOST_ACTION_REWIND, "F3",
         {{"F1", 0, 0}, {"F2", 0, 0}, {"F3", 0, 1}, {"F8", 0, 0}}},
        {"None after chords unbinds", "[KeyMap]\nRewind = F1\nrewind = none\n", HOST_ACTION_REWIND, "",
         {{"F1", 0, 0}, {"F8", 0, 0}}},
        {"names and keys ignore case", "[KeyMap]\nSAVESTATEMENU = f3\n", HOST_ACTION_SAVE_STATE_MENU, "F3",
         {{"F3", 0, 1}, {"F7", 0, 0}}},
        {"empty items are skipped", "[KeyMap]\nTurbo = , ,F2,,\n", HOST_ACTION_TURBO, "F2",
         {{"F2", 0, 1}, {"Tab", 0, 0}}},
        {"None among chords adds nothing", "[KeyMap]\nTurbo = None, F2, (Unbound)\n", HOST_ACTION_TURBO, "F2",
         {{"F2", 0, 1}, {"Tab", 0, 0}}},
        {"prefixes in any order and repeated", "[KeyMap]\nScanlines = shift+CTRL+Ctrl+ F5\n", HOST_ACTION_SCANLINES,
         "Ctrl+Shift+F5", {{"F5", LCTRL | RSHIFT, 1}, {"F5", LCTRL, 0}, {"F5", RSHIFT, 0}}},
        {"other names leave the defaults", "[KeyMap]\nRewinder = F1\nVolume = F2\n", HOST_ACTION_REWIND, "F8",
         {{"F8", 0, 1}, {"F1", 0, 0}}},
        {"blanks, tabs and CRLF", "\t [KeyMap]\r\n \tRewind\t=\tF1 ,\tCtrl+F2 \r\n", HOST_ACTION_REWIND, "F1",
         {{"F1", 0, 1}, {"F2", RCTRL, 1}}},
        {"comment lines", "[KeyMap]\n# Rewind = F1\n  ; Rewind = F2\n", HOST_ACTION_REWIND, "F8",
         {{"F8", 0, 1}, {"F1", 0, 0}, {"F2", 0, 0}}},
        {"split at the first equals sign", "[KeyMap]\nRewind = =\n", HOST_ACTION_REWIND, "EQUAL",
         {{"=", 0, 1}, {"F8", 0, 0}}},
        {"a line without equals sign", "[KeyMap]\nRewind F1\n", HOST_ACTION_REWIND, "F8", {{"F8", 0, 1}}},
        {"an empty name", "[KeyMap]\n = F1\n", HOST_ACTION_REWIND, "F8", {{"F8", 0, 1}, {"F1", 0, 0}}},
    });
}

// Naming an action is enough to give up its default, even if the value yields no chord. Defaults
// go only to actions that the section does not name, which is how a user can switch a hotkey off.
TEST(KeymapFile, UnboundActionsGetNoDefault) {
    // For "Ctrl+" the default key is tried both alone and with Ctrl, to show that the lone
    // modifier is not attached to F6.
    check_file_cases("keymap_unbound", {
        {"None", "[KeyMap]\nFullscreen = None\n", HOST_ACTION_FULLSCREEN, "",
         {{"Return", LALT, 0}, {"F", LCTRL, 0}}},
        {"empty value", "[KeyMap]\nTurbo =\n", HOST_ACTION_TURBO, "", {{"Tab", 0, 0}}},
        {"(unbound)", "[KeyMap]\nVolumeUp = (UNBOUND)\n", HOST_ACTION_VOLUME_UP, "", {{"Keypad +", 0, 0}}},
        {"modifier without key", "[KeyMap]\nScanlines = Ctrl+\n", HOST_ACTION_SCANLINES, "",
         {{"F6", 0, 0}, {"F6", LCTRL, 0}}},
        {"only commas", "[KeyMap]\nTurboToggle = , ,\n", HOST_ACTION_TURBO_TOGGLE, "", {{"F9", 0, 0}}},
        {"unknown key only", "[KeyMap]\nDisplayPerf = NoSuchKey\n", HOST_ACTION_DISPLAY_PERF, "", {{"F", 0, 0}}},
        // The rewind and menu labels fall back to F8 and F7 only before a load.
        {"rewind unbound", "[KeyMap]\nRewind = None\n", HOST_ACTION_REWIND, "", {{"F8", 0, 0}}},
        {"menu unbound", "[KeyMap]\nSaveStateMenu =\n", HOST_ACTION_SAVE_STATE_MENU, "", {{"F7", 0, 0}}},
    });
}

// The section name is compared without regard to case but otherwise exactly, blanks inside the
// brackets included. Each header decides afresh whether the lines after it count, so even an empty
// one closes the section.
TEST(KeymapFile, OnlyTheKeyMapSectionIsRead) {
    check_file_cases("keymap_sections", {
        {"[keymap]", "[keymap]\nRewind = F1\n", HOST_ACTION_REWIND, "F1", {{"F1", 0, 1}, {"F8", 0, 0}}},
        {"[KEYMAP] after another", "[Video]\nRewind = F2\n[KEYMAP]\nRewind = F1\n", HOST_ACTION_REWIND, "F1",
         {{"F1", 0, 1}}},
        {"[KeyMap2]", "[KeyMap2]\nRewind = F1\n", HOST_ACTION_REWIND, "F8", {{"F8", 0, 1}, {"F1", 0, 0}}},
        {"[ KeyMap ]", "[ KeyMap ]\nRewind = F1\n", HOST_ACTION_REWIND, "F8", {{"F8", 0, 1}, {"F1", 0, 0}}},
        {"[] ends the section", "[KeyMap]\n[]\nRewind = F1\n", HOST_ACTION_REWIND, "F8",
         {{"F8", 0, 1}, {"F1", 0, 0}}},
        {"another section ends it", "[KeyMap]\nTurbo = F2\n[Audio]\nRewind = F1\n", HOST_ACTION_REWIND, "F8",
         {{"F8", 0, 1}, {"F1", 0, 0}}},
        {"lines before any section", "Rewind = F1\n[KeyMap]\n", HOST_ACTION_REWIND, "F8", {{"F8", 0, 1}}},
        {"name up to the end of the line", "[KeyMap\nRewind = F1\n", HOST_ACTION_REWIND, "F1", {{"F1", 0, 1}}},
        {"text after the bracket", "[KeyMap] ; hotkeys\nRewind = F1\n", HOST_ACTION_REWIND, "F1", {{"F1", 0, 1}}},
    });
}

// The label is built from the parsed chord and not copied from the file: modifiers come out as
// Ctrl, Alt, Shift whatever their order in the line, and punctuation keys get a word.
// "Shift+Ctrl+/" becomes "Ctrl+Shift+SLASH".
TEST(KeymapLabel, ModifierWordsThenUpperCaseKeyName) {
    struct Case {
        const char *value;
        const char *label;
    };
    // The plus that ends "Keypad +" is part of the key's name and not a separator, and "Left
    // Shift" is a key of its own here, not a modifier. The last case gives two question marks for
    // one letter because its UTF-8 form has two bytes.
    const Case cases[] = {
        {"F8, Ctrl+R", "F8"},
        {"alt+shift+f9", "Alt+Shift+F9"},
        {"Shift+Ctrl+/", "Ctrl+Shift+SLASH"},
        {"Shift+Alt+Ctrl+Escape", "Ctrl+Alt+Shift+ESCAPE"},
        {"Keypad +", "KEYPAD +"},
        {"Alt+r", "Alt+R"},
        {"Left Shift", "LEFT SHIFT"},
        {"'", "APOS"},
        {"-", "MINUS"},
        {".", "DOT"},
        {";", "SEMI"},
        {"=", "EQUAL"},
        {"[", "LBRK"},
        {"\\", "BSLH"},
        {"]", "RBRK"},
        {"`", "GRAVE"},
        {"1", "1"},
        // A name outside space to 'Z' once upper-cased shows question marks.
        {"\xC3\xA9", "??"},
    };
    ScratchDir dir("keymap_labels");
    ASSERT_TRUE(dir.ok());
    for (const Case &c : cases) {
        load_text(dir, std::string("[KeyMap]\nRewind = ") + c.value + "\n");
        EXPECT_EQ(label(HOST_ACTION_REWIND), c.label) << c.value;
    }
    host_keymap_load(nullptr);
    EXPECT_EQ(label(HOST_ACTION_VOLUME_UP), "KEYPAD +");
}

// The size counts the terminator. "Alt+Shift+F9" has 12 characters, so 13 bytes hold it whole, 12
// cut it to "Alt+Shift+F", and a single byte leaves room for the terminator alone.
TEST(KeymapLabel, CutToTheBufferAndEmptyOutOfRange) {
    ScratchDir dir("keymap_label_cut");
    ASSERT_TRUE(dir.ok());
    load_text(dir, "[KeyMap]\nTurboToggle = alt+shift+f9\n");
    struct Case {
        int action;
        // Must stay below the 40 bytes of the buffer in the loop, since the byte at this index is
        // checked as well.
        size_t size;
        const char *label;
    };
    const Case cases[] = {
        {HOST_ACTION_TURBO_TOGGLE, 13, "Alt+Shift+F9"},
        {HOST_ACTION_TURBO_TOGGLE, 12, "Alt+Shift+F"},
        {HOST_ACTION_TURBO_TOGGLE, 5, "Alt+"},
        {HOST_ACTION_TURBO_TOGGLE, 1, ""},
        {HOST_KEYMAP_ACTIONS, 32, ""},
        {-1, 32, ""},
    };
    for (const Case &c : cases) {
        char buf[40];
        std::memset(buf, '#', sizeof buf);
        const char *out = host_keymap_label(c.action, buf, c.size);
        EXPECT_EQ(out, buf);
        EXPECT_STREQ(buf, c.label) << "size " << c.size;
        // The byte just after the stated size must keep its fill, which shows that the cut happens
        // before writing.
        EXPECT_EQ(buf[c.size], '#') << "wrote past size " << c.size;
    }
    // With size 0 there is no room even for a terminator, so the buffer must stay as it is and the
    // empty string returned has to live elsewhere. A null buffer gets the same answer whatever
    // size is passed with it.
    char untouched[4] = {'#', '#', '#', '\0'};
    const char *empty = host_keymap_label(HOST_ACTION_TURBO_TOGGLE, untouched, 0);
    EXPECT_STREQ(empty, "");
    EXPECT_NE(empty, untouched);
    EXPECT_STREQ(untouched, "###");
    EXPECT_STREQ(host_keymap_label(HOST_ACTION_TURBO_TOGGLE, nullptr, 16), "");
}

// A bad item costs only itself: the message goes to stderr and the items after it are still bound.
// If none is left, the action ends up unbound. The message names the key without its modifiers and
// outer blanks, so "Alt+ Bogus Key " is reported as 'Bogus Key'.
TEST(KeymapFile, UnknownKeysPrintTheirNameAndAreSkipped) {
    struct Case {
        const char *line;
        const char *message;
        const char *label;
    };
    // The last three lines must print nothing: a modifier without a key and None are not unknown
    // keys, and the value of an unknown action brings no message.
    const Case cases[] = {
        {"Rewind = Ctrl+NoSuchKey, F2", "host_keymap: unknown key 'NoSuchKey'\n", "F2"},
        {"Rewind = Alt+ Bogus Key ,F3", "host_keymap: unknown key 'Bogus Key'\n", "F3"},
        {"Rewind = Foo, Bar", "host_keymap: unknown key 'Foo'\nhost_keymap: unknown key 'Bar'\n", ""},
        {"Rewind = Ctrl+", "", ""},
        {"Rewind = None", "", ""},
        {"Unknown = NoSuchKey", "", "F8"},
    };
    ScratchDir dir("keymap_unknown");
    ASSERT_TRUE(dir.ok());
    for (const Case &c : cases) {
        // Capture has to start before the load that prints, and GetCapturedStderr ends it, so each
        // round sees only its own messages.
        testing::internal::CaptureStderr();
        load_text(dir, std::string("[KeyMap]\n") + c.line + "\n");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.line;
        EXPECT_EQ(label(HOST_ACTION_REWIND), c.label) << c.line;
    }
}

// Neither a binding nor an unbinding survives the next load: Rewind goes from F1 back to F8, and
// Turbo from None back to TAB.
TEST(KeymapFile, SecondLoadStartsFromAClearedTable) {
    ScratchDir dir("keymap_reload");
    ASSERT_TRUE(dir.ok());
    load_text(dir, "[KeyMap]\nRewind = F1\nTurbo = None\n");
    // These two must hold first. If the first file had no effect, the checks after the second load
    // would pass on the defaults alone.
    ASSERT_EQ(label(HOST_ACTION_REWIND), "F1");
    ASSERT_EQ(label(HOST_ACTION_TURBO), "");
    load_text(dir, "[KeyMap]\nScanlines = F2\n");
    EXPECT_EQ(label(HOST_ACTION_REWIND), "F8");
    EXPECT_EQ(label(HOST_ACTION_TURBO), "TAB");
    EXPECT_EQ(label(HOST_ACTION_SCANLINES), "F2");
    EXPECT_EQ(host_keymap_match_event(HOST_ACTION_REWIND, SDLK_F1, SDL_SCANCODE_F1, 0), 0);
}

// Oversized input must neither spill into the next line nor hide it, so several cases check the
// line that follows.
TEST(KeymapFile, LongLinesNulBytesAndLongValuesStayInBounds) {
    const std::string pad(600, ' ');
    // The NUL is appended as a single character, because a string literal converted to std::string
    // would end at it. The reader drops the rest of that line, F2 included, but carries on with
    // the Turbo line.
    std::string nul_in_line = "[KeyMap]\nRewind = F1";
    nul_in_line += '\0';
    nul_in_line += "garbage, F2\nTurbo = F3\n";
    // With the NUL in front, the whole Rewind line counts as empty, so the action is never named
    // and keeps F8.
    std::string nul_first = "[KeyMap]\n";
    nul_first += '\0';
    nul_first += "Rewind = F4\nTurbo = F3\n";
    // 400 items of 8 characters make a value of 3200, far beyond both the value length and the
    // four chords that are kept. The first item still gives the label.
    std::string many_items = "[KeyMap]\nRewind = ";
    for (int i = 0; i < 400; i++) many_items += "Ctrl+F1,";
    many_items += "\nTurbo = F3\n";
    // The last two cases sit on either side of the limit. 253 commas and "F2" make 255 characters
    // and fit, while 254 commas and "F2" make 256, so the 2 is lost and the plain F key is bound.
    // The run of 5000 characters is no key, but its line names Rewind, so the default F8 is gone.
    check_file_cases("keymap_bounds", {
        {"padded line", "[KeyMap]\nRewind = F1" + pad + "\nTurbo = F3\n", HOST_ACTION_REWIND, "F1",
         {{"F1", 0, 1}}},
        {"line after a padded one", "[KeyMap]\nRewind = F1" + pad + "\nTurbo = F3\n", HOST_ACTION_TURBO, "F3",
         {{"F3", 0, 1}}},
        {"one long line without newline", "[KeyMap]\nRewind = " + std::string(5000, 'x'), HOST_ACTION_REWIND, "",
         {{"F8", 0, 0}}},
        {"a long name", "[KeyMap]\n" + std::string(700, 'n') + " = F1\nRewind = F2\n", HOST_ACTION_REWIND, "F2",
         {{"F2", 0, 1}}},
        {"NUL inside a line", nul_in_line, HOST_ACTION_REWIND, "F1", {{"F1", 0, 1}, {"F2", 0, 0}}},
        {"line after a NUL", nul_in_line, HOST_ACTION_TURBO, "F3", {{"F3", 0, 1}}},
        {"NUL first on a line", nul_first, HOST_ACTION_REWIND, "F8", {{"F8", 0, 1}, {"F4", 0, 0}}},
        {"many items", many_items, HOST_ACTION_REWIND, "Ctrl+F1", {{"F1", LCTRL, 1}}},
        {"value of 255 characters", "[KeyMap]\nRewind = " + std::string(253, ',') + "F2\n", HOST_ACTION_REWIND,
         "F2", {{"F2", 0, 1}}},
        {"value cut after 255 characters", "[KeyMap]\nRewind = " + std::string(254, ',') + "F2\n",
         HOST_ACTION_REWIND, "F", {{"F", 0, 1}, {"F2", 0, 0}}},
    });
}

}  // namespace
