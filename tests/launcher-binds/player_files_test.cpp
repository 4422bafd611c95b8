// The player's binding files are never lost: a file that cannot be read is
// left alone, a failed write leaves the old file and no temporary, and a
// gamepad's name cannot add lines or sections to input.ini.
#include <SDL3/SDL.h>

#include <cerrno>
#include <cstdlib>

#include "input/controller_map.h"
#include "input/input_ini.h"
#include "input/keybinds.h"
#include "kb_world.h"
#include "pad_world.h"

using namespace binds_test;

namespace {

// ---- unreadable files ------------------------------------------------------------------------

TEST_F(PadStore, AnInputIniThatCannotBeReadIsNeverRewrittenAtLoad) {
    // A file the store would rewrite at once (no stick directions) if it could read it.
    const std::string mine = lines({"[controller]", "deadzone = 4000", "[gamepads]", "pad1 = Mine", "[mapping]",
                                    "cross = b"});
    write_file(ini_, mine);
    binding_file_inject_read_failure(EIO);
    init();
    EXPECT_EQ(file(), mine);
    EXPECT_EQ(other_files(dir_.path(), {"input.ini"}), std::vector<std::string>{});
    EXPECT_NE(err_.find(ini_), std::string::npos) << err_;
    EXPECT_NE(err_.find("Input/output error"), std::string::npos) << err_;

    // While it cannot be read the defaults answer, and an edit changes nothing on disk.
    binding_file_inject_read_failure(EIO);
    EXPECT_EQ(label("", CROSS), "a");
    binding_file_inject_read_failure(EIO);
    vui_psx_pad_binds_remember(ini(), kGuidA.c_str(), "Pad A", -1);
    EXPECT_EQ(file(), mine);

    // Readable again: the player's pads are back, and the next edit keeps them.
    EXPECT_EQ(label("", CROSS), "b");
    EXPECT_EQ(name("pad1"), "Mine");
    vui_psx_pad_binds_rename(ini(), "pad1", "Still mine");
    EXPECT_EQ(file(), lines({"[controller]", "deadzone = 4000", "[gamepads]", "pad1 = Still mine", ""}) +
                          default_section({{CROSS, "b"}}) + pad_section("pad1", 10, 1));
}

TEST_F(PadStore, AnInputIniThatCannotBeReadWhenAnEditIsWrittenIsLeftAlone) {
    const std::string mine = lines({"; mine", "[mapping]", "cross = b", "ls_up = lefty-"});
    init(mine);
    binding_file_inject_read_failure(EACCES);  // the writer reads the file to keep its other lines
    vui_psx_pad_binds_remember(ini(), kGuidA.c_str(), "Pad A", -1);
    EXPECT_EQ(file(), mine);
    EXPECT_EQ(name(kGuidA), "Pad A");  // memory changed
}

TEST_F(KbStore, AKeybindsIniThatCannotBeReadIsNeverRewrittenAtLoad) {
    const std::string mine = lines({"[player1]", "up = W", "cross = K"});
    write_file(kb_, mine);
    binding_file_inject_read_failure(EACCES);
    init();
    EXPECT_EQ(file(), mine);
    EXPECT_EQ(other_files(dir_.path(), {"keybinds.ini"}), std::vector<std::string>{});
    EXPECT_NE(err_.find(kb_), std::string::npos) << err_;
    EXPECT_NE(err_.find("Permission denied"), std::string::npos) << err_;

    // While it cannot be read the defaults answer, and an edit changes nothing on disk.
    binding_file_inject_read_failure(EACCES);
    EXPECT_EQ(vui_psx_binds_get(kb(), 0, CROSS), 27);
    binding_file_inject_read_failure(EACCES);
    vui_psx_binds_set(kb(), 0, CIRCLE, 15);
    binding_file_inject_read_failure(EACCES);
    vui_psx_binds_save(kb());
    EXPECT_EQ(file(), mine);

    // Readable again: the player's bindings are back.
    EXPECT_EQ(vui_psx_binds_get(kb(), 0, UP), 26);
    EXPECT_EQ(vui_psx_binds_get(kb(), 0, CROSS), 14);
    EXPECT_EQ(vui_psx_binds_get(kb(), 0, CIRCLE), 22);
    EXPECT_EQ(file(), mine);

    // Not even a file of another program's is replaced while it cannot be read.
    const std::string foreign = lines({"[player1]", "up = W", "start = Space"});
    write_file(kb_, foreign);
    binding_file_inject_read_failure(EACCES);
    init();
    EXPECT_EQ(file(), foreign);
}

TEST_F(BindsFolder, TheGenericStoresFileThatCannotBeReadIsNeverRewritten) {
    const std::string kb = path("keybinds.ini"), mine = "[player1]\na = F1\n";
    write_file(kb, mine);
    binding_file_inject_read_failure(EACCES);
    std::string out, err;
    captured([&] { vorlinui_keybinds_init(path("runner").c_str()); }, &out, &err);
    EXPECT_EQ(read_file(kb), mine);
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find(kb), std::string::npos) << err;
    EXPECT_EQ(vorlinui_keybinds_get_button(1, 0), 27);  // the default X
}

// ---- failed writes ---------------------------------------------------------------------------

const FileWriteStep kSteps[] = {FILE_WRITE_STEP_CREATE, FILE_WRITE_STEP_WRITE, FILE_WRITE_STEP_CLOSE,
                                FILE_WRITE_STEP_RENAME};

TEST_F(PadStore, AFailedWriteLeavesTheOldInputIniAndNoTemporary) {
    init(kSeedKept);
    const std::string old = file();
    for (FileWriteStep step : kSteps) {
        SCOPED_TRACE(int(step));
        file_write_inject_failure(step, ENOSPC);
        vui_psx_pad_binds_set(ini(), kGuidA.c_str(), CROSS, 1, 3, 0);
        EXPECT_EQ(file(), old);
        EXPECT_EQ(other_files(dir_.path(), {"input.ini"}), std::vector<std::string>{});
        EXPECT_EQ(label(kGuidA, CROSS), "y") << "memory keeps the edit";
        vui_psx_pad_binds_delete(ini(), kGuidA.c_str());  // written: back to the old file
        EXPECT_EQ(file(), old);
    }
    // A file that could not be created stays missing.
    std::filesystem::remove(ini_);
    file_write_inject_failure(FILE_WRITE_STEP_RENAME, EIO);
    init();
    EXPECT_EQ(other_files(dir_.path(), {}), std::vector<std::string>{});
}

TEST_F(KbStore, AFailedWriteLeavesTheOldKeybindsIniAndNoTemporary) {
    init();
    const std::string old = file();
    for (FileWriteStep step : kSteps) {
        SCOPED_TRACE(int(step));
        file_write_inject_failure(step, ENOSPC);
        vui_psx_binds_set_slot(kb(), 0, CROSS, 1, 513);
        EXPECT_EQ(file(), old);
        EXPECT_EQ(other_files(dir_.path(), {"keybinds.ini"}), std::vector<std::string>{});
        EXPECT_EQ(vui_psx_binds_get_slot(kb(), 0, CROSS, 1), 513) << "memory keeps the edit";
        vui_psx_binds_set_slot(kb(), 0, CROSS, 1, 0);
    }
    std::filesystem::remove(kb_);
    file_write_inject_failure(FILE_WRITE_STEP_CREATE, EROFS);
    init();
    EXPECT_EQ(other_files(dir_.path(), {}), std::vector<std::string>{});
}

TEST_F(BindsFolder, AFailedSaveOfTheGenericStoreLeavesTheOldFile) {
    const std::string kb = path("keybinds.ini"), runner = path("runner");
    std::string out;
    captured([&] { vorlinui_keybinds_init(runner.c_str()); }, &out);
    const std::string old = read_file(kb);
    for (FileWriteStep step : kSteps) {
        SCOPED_TRACE(int(step));
        vorlinui_keybinds_set_button(1, 0, 44);
        file_write_inject_failure(step, ENOSPC);
        captured([] { vorlinui_keybinds_save(); }, &out);
        EXPECT_EQ(out, "");
        EXPECT_EQ(read_file(kb), old);
        EXPECT_EQ(other_files(dir_.path(), {"keybinds.ini"}), std::vector<std::string>{});
    }
}

// ---- names from devices ----------------------------------------------------------------------

const char kHostileName[] = "Pad\n[mapping]\nup = none";

// The pad's name on one line, its control characters spaces; nothing else
// of the file changes.
void expect_one_line(const std::string &text, const std::string &guid) {
    EXPECT_EQ(text, lines({"[controller]", "enabled = true"}) + "[gamepads]\n" + guid + " = Pad [mapping] up = none\n\n" +
                        default_section() + pad_section(guid, 10, 0));
}

TEST_F(PadStore, AGamepadNameWithLineBreaksStaysOneLine) {
    init(lines({"[controller]", "enabled = true", "[mapping]", "ls_up = lefty-"}));
    vui_psx_pad_binds_remember(ini(), kGuidA.c_str(), kHostileName, -1);
    expect_one_line(file(), kGuidA);
    EXPECT_EQ(name(kGuidA), "Pad [mapping] up = none");

    // Every control character, in names given and names read.
    vui_psx_pad_binds_rename(ini(), kGuidA.c_str(), "a\rb\tc\x01" "d\x7f" "e\x1b");
    EXPECT_EQ(name(kGuidA), "a b c d e");  // without the blank that its line would drop
    write_file(ini_, bytes("[gamepads]\npad2 = x\x0by\ry\x00z\n[mapping.pad2]\nname_custom = 1\n"
                           "[mapping.pad\x01" "3]\nup = dp\x02up\nls_up = lefty-\n"));
    init();
    EXPECT_EQ(name("pad2"), "x y y");
    char guid[40], lbl[64];
    ASSERT_EQ(vui_psx_pad_binds_known_at(ini(), 1, guid, sizeof guid, lbl, sizeof lbl), 1);
    EXPECT_STREQ(guid, "pad 3");
    EXPECT_EQ(label("pad 3", UP), "dp up");

    // The runtime reads the one line as it is: up keeps its button.
    write_file(ini_, "");
    init();
    vui_psx_pad_binds_remember(ini(), kGuidA.c_str(), kHostileName, -1);
    std::string out;
    unsetenv("APPIMAGE");
    captured([&] { load_input_config(path("runner").c_str()); }, &out);
    ASSERT_EQ(controller_maps_by_guid.count(kGuidA), 1u);
    EXPECT_EQ(controller_map[0].sources, (std::vector<ControllerSource>{{CONTROLLER_SOURCE_BUTTON, 11}}));
    EXPECT_EQ(controller_maps_by_guid.at(kGuidA)[0].sources,
              (std::vector<ControllerSource>{{CONTROLLER_SOURCE_BUTTON, 11}}));
}

TEST_F(PadStore, AVirtualGamepadNamedWithLineBreaksIsRememberedOnOneLine) {
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
    ASSERT_TRUE(SDL_Init(SDL_INIT_GAMEPAD)) << SDL_GetError();
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
    desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
    desc.name = kHostileName;
    const SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
    ASSERT_NE(id, 0u) << SDL_GetError();
    ASSERT_TRUE(SDL_IsGamepad(id));
    char guid[33];
    SDL_GUIDToString(SDL_GetGamepadGUIDForID(id), guid, sizeof guid);
    const std::string device_name = SDL_GetGamepadNameForID(id);

    init(lines({"[controller]", "enabled = true", "[mapping]", "ls_up = lefty-"}));
    vui_psx_pad_binds_remember(ini(), guid, device_name.c_str(), -1);
    SDL_DetachVirtualJoystick(id);
    SDL_Quit();

    EXPECT_EQ(device_name, kHostileName) << "SDL hands the name on as the device gave it";
    expect_one_line(file(), guid);
}

}  // namespace
