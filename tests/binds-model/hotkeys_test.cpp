// The host hotkeys: chords as the capture writes them into config.ini, the
// labels at load with their defaults, and indexes out of range.
#include <SDL3/SDL_keycode.h>

#include <cerrno>

#include "model_world.h"

using namespace bmtest;
using binds_test::read_file;
using binds_test::write_file;

namespace {

// The base SetUp fills in the scratch paths before the model is built. Nothing is loaded here, so
// a test can first put its own config.ini in place; the hotkey setter takes no path, so load() has
// to come before any capture.
class Hotkeys : public ModelFolder {
protected:
    void SetUp() override {
        ModelFolder::SetUp();
        make_model();
    }
    // The pointer goes into the model itself, so a label fetched before an edit reads as the new
    // text afterwards.
    const char *label(int index) const { return model->hotkey_labels[index]; }
};

TEST_F(Hotkeys, ChordsKeepTheirPrefixOrder) {
    load();
    const struct {
        int index;
        uint32_t key;
        uint16_t mods;
        const char *value;
    } cases[] = {
        {0, SDLK_RETURN, SDL_KMOD_RALT, "Alt+Return"},
        {1, SDLK_F1, SDL_KMOD_LSHIFT | SDL_KMOD_RCTRL | SDL_KMOD_LALT, "Ctrl+Alt+Shift+F1"},
        {2, SDLK_P, SDL_KMOD_RSHIFT, "Shift+P"},
        {3, SDLK_P, SDL_KMOD_LCTRL | SDL_KMOD_RSHIFT, "Ctrl+Shift+P"},
        {7, SDLK_KP_PLUS, SDL_KMOD_NUM | SDL_KMOD_CAPS | SDL_KMOD_LGUI, "Keypad +"},  // other modifiers are not written
        {9, SDLK_F, 0, "F"},
        {16, SDLK_L, SDL_KMOD_LCTRL | SDL_KMOD_LALT, "Ctrl+Alt+L"},
    };
    // The cases share one config.ini that gains lines as they run, so each looks for its own line
    // inside the file. The line break at the end of the searched text matters: without it
    // "Shift+P" would also match "Shift+Pause".
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        launcher_binds_set_hotkey(model.get(), c.index, c.key, c.mods);
        EXPECT_STREQ(label(c.index), c.value);
        EXPECT_NE(read_file(config_ini).find(std::string(kHotkeyKey[c.index]) + " = " + c.value + "\n"),
                  std::string::npos);
    }
}

TEST_F(Hotkeys, BackspaceWritesNoneAndShowsUnbound) {
    load();
    launcher_binds_set_hotkey(model.get(), 14, SDLK_F5, 0);
    launcher_binds_set_hotkey(model.get(), 14, 0, 0);
    EXPECT_STREQ(label(14), "(unbound)");
    EXPECT_EQ(read_file(config_ini), "[KeyMap]\nRewind = None\n");
    // The whole chord is dropped: the held Ctrl must not leave a bare "Ctrl+" in the file or the
    // label.
    launcher_binds_set_hotkey(model.get(), 15, 0x7FFFFFF0u, SDL_KMOD_LCTRL);  // a code SDL cannot name
    EXPECT_STREQ(label(15), "(unbound)");
    EXPECT_EQ(read_file(config_ini), "[KeyMap]\nRewind = None\nSaveStateMenu = None\n");
}

TEST_F(Hotkeys, WithoutConfigIniOneCaptureMakesAFileOfTwoLines) {
    load();
    ASSERT_FALSE(fs::exists(config_ini));  // the defaults are display texts only
    launcher_binds_set_hotkey(model.get(), 1, SDLK_F1, SDL_KMOD_LCTRL | SDL_KMOD_LSHIFT);
    EXPECT_EQ(read_file(config_ini), "[KeyMap]\nReset = Ctrl+Shift+F1\n");
    EXPECT_STREQ(label(1), "Ctrl+Shift+F1");
}

TEST_F(Hotkeys, LabelsAtLoad) {
    write_file(config_ini,
               "[Video]\nFullscreen = F11\n"
               "  [ keymap ]\nReset = F2\n"   // not the section: the name is " keymap "
               "[KEYMAP]\r\n"
               "Fullscreen = none # old\r\n"
               "\tpause\t=\tShift+Pause   # default\n"
               "# Turbo = F3\n"
               "PauseDimmed = (UNBOUND)\n"
               "VolumeUp =\n"
               "Rewind = Alt+Return, Ctrl+F\n"
               "SaveStateMenu = F1\n"
               "SaveStateMenu = F2\n"
               "Unknown = F4\n"
               "OpenLauncher = " + std::string(40, 'k') + "\n"
               "[KeyMap2]\nTurboToggle = F12\n");
    load();
    // Fullscreen is unbound by "none", PauseDimmed by "(UNBOUND)" and VolumeUp by its empty value.
    // Reset keeps its default Ctrl+R because its line stands outside the section, and Turbo keeps
    // Tab because its line is commented out. Of the two SaveStateMenu lines the later one, F2,
    // counts, and the 40 letters of OpenLauncher are cut to fit the label.
    const char *const want[LAUNCHER_HOTKEY_COUNT] = {
        "(unbound)", "Ctrl+R",   "Shift+Pause", "(unbound)", "Tab", "",   "", "(unbound)", "Keypad -",
        "F",         "R",        "",            "",          "",    "Alt+Return, Ctrl+F", "F2",
        "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk", "F9"};
    for (int i = 0; i < LAUNCHER_HOTKEY_COUNT; i++) EXPECT_STREQ(label(i), want[i]) << kHotkeyKey[i];

    write_file(config_ini, "[KeyMap]\nFullscreen = Alt+Return # default\n");
    load();
    EXPECT_STREQ(label(0), "Alt+Return");
}

TEST_F(Hotkeys, DefaultsStandWithoutAReadableFile) {
    // The first pass has no file at all. The second writes one with Reset = F2 but makes its read
    // fail, so the label must be the default again and not F2.
    for (int pass = 0; pass < 2; pass++) {
        load();
        if (pass == 1) {
            write_file(config_ini, "[KeyMap]\nReset = F2\n");
            binding_file_inject_read_failure(EIO);
            launcher_hotkeys_load_labels(model.get());
        }
        for (int i = 0; i < LAUNCHER_HOTKEY_COUNT; i++) EXPECT_STREQ(label(i), kHotkeyDef[i]) << i;
    }
}

TEST_F(Hotkeys, AnIndexOutsideTheEighteenChangesNothing) {
    write_file(config_ini, "[KeyMap]\nReset = F2\n");
    load();
    char before[LAUNCHER_HOTKEYS][LAUNCHER_LABEL_BYTES];
    std::memcpy(before, model->hotkey_labels, sizeof before);
    // 18 is the first index past the end. The whole label array is compared, so a write into a
    // neighbouring label would show too.
    for (int index : {-1, 18, 1000}) launcher_binds_set_hotkey(model.get(), index, SDLK_F1, 0);
    EXPECT_EQ(std::memcmp(before, model->hotkey_labels, sizeof before), 0);
    EXPECT_EQ(read_file(config_ini), "[KeyMap]\nReset = F2\n");
}

}  // namespace
