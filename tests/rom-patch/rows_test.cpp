// The cartridge profiles' rows on real models: Transfer Pak ports with
// their gate, state table and inspection, the battery save's backup,
// import and clear in a scratch folder, the solar texts and limits, the
// audio-pack patch beside the ROM with its messages, the light gun handed
// to the bindings store, the stylus, the switches and folders, and the
// ROM patch rows.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <initializer_list>
#include <vector>

#include "core/file_write.h"
#include "input/launcher_binds.h"
#include "tests/rom-patch/cart_support.h"

namespace {

namespace fs = std::filesystem;

// The light gun's switches as the bindings store wrote them into the
// key-bindings file's [zapper] section: "<mouse> <crosshair>", "" without
// the file.
std::string zapper_switches(const std::string &path) {
    // A file that does not exist leaves the stream failed, so the loop does not run and the result
    // is empty.
    std::ifstream in(path);
    std::string line, mouse, crosshair;
    bool in_zapper = false;
    while (std::getline(in, line)) {
        // Each section header switches the flag on or off, so keys of the same name in another
        // section are ignored. The lengths 8 and 12 cut off "mouse = " and "crosshair = ".
        if (!line.empty() && line[0] == '[') in_zapper = line == "[zapper]";
        else if (in_zapper && line.rfind("mouse = ", 0) == 0) mouse = line.substr(8);
        else if (in_zapper && line.rfind("crosshair = ", 0) == 0) crosshair = line.substr(12);
    }
    // With one key missing the blank stays in the result, so a half-written section differs from a
    // complete one and from none.
    return mouse.empty() && crosshair.empty() ? std::string() : mouse + " " + crosshair;
}

// Every call of the host's pak inspector: image and save (null: "-").
struct PakCall {
    // A null save is kept as "-" to tell it from an empty path; a null image is kept as empty
    // text.
    std::string image, save;
};
// The inspector is a plain function without a context argument, so its calls are collected in a
// global that SetUp empties for each test.
std::vector<PakCall> g_pak_calls;

int record_pak(const char *image, const char *save, void *out, int size) {
    g_pak_calls.push_back({image ? image : "", save ? save : "-"});
    // A marker in the first byte lets a test see that the model passed its own result buffer and
    // kept what was written there.
    if (out && size > 0) static_cast<unsigned char *>(out)[0] = 0x42;
    return 1;
}

// Sends the bindings to a scratch file and resets the recorded inspector calls, so that no row
// test touches real key bindings or sees another test's calls.
class RowsTest : public carttest::CartTest {
protected:
    void SetUp() override {
        CartTest::SetUp();
        g_pak_calls.clear();
        keybinds = at("keybinds.ini");
        // A global pointer into the member string: the string has to stay unchanged while the
        // pointer is set, and TearDown clears the pointer before the string is destroyed.
        g_launcher_keybinds_path = keybinds.c_str();
    }
    void TearDown() override {
        g_launcher_keybinds_path = nullptr;
        // The writer's injected failure would otherwise outlast the test that asked for it.
        file_write_inject_failure(FILE_WRITE_STEP_NONE, 0);
        CartTest::TearDown();
    }

    // Runs the action and returns what it printed to stderr. GoogleTest allows one such capture at
    // a time, so the action must not start another.
    std::string capture_stderr(const std::function<void()> &f) {
        testing::internal::CaptureStderr();
        f();
        return testing::internal::GetCapturedStderr();
    }

    std::string keybinds;  // the key-bindings file the light gun's switches go to
};

TEST_F(RowsTest, PakPortsFollowThePlayersThePortLimitAndTheProfile) {
    // The host allows four ports but there are two players, and the smaller number counts. With a
    // limit of 1 below, the limit is the smaller one.
    config.pak_ports = 4;
    EXPECT_EQ(launcher_model_pak_ports(start()), 2);  // two players
    config.pak_ports = 1;
    LauncherModel *m = start();
    EXPECT_EQ(launcher_model_pak_ports(m), 1);
    // A profile with a pak on every port ignores the limit.
    LauncherSystemProfile every = *m->profile;
    // The model's profile is const, so a changed copy takes its place. The copy is a local and
    // must live as long as the model uses it, which is why nothing may go through m after this
    // test ends.
    every.pak_every_port = 1;
    m->profile = &every;
    EXPECT_EQ(launcher_model_pak_ports(m), 2);
    EXPECT_EQ(launcher_model_pak_ports(nullptr), 0);
}

TEST_F(RowsTest, PortsPastTheLimitAreIgnoredByEveryPakOperation) {
    config.pak_ports = 4;
    config.pak_inspect = record_pak;
    // Ports 2 and 3 exist in the settings but have no player here. They are filled with
    // recognisable values first, so that a stray write or clear would show.
    for (int port : {2, 3}) {
        std::snprintf(settings.tpak_rom[port], sizeof settings.tpak_rom[port], "kept%d.gb", port);
        std::snprintf(settings.tpak_save[port], sizeof settings.tpak_save[port], "kept%d.sav", port);
        settings.tpak_state[port] = -1;
    }
    LauncherModel *m = start();
    ASSERT_EQ(launcher_model_pak_ports(m), 2);
    // Calls made during start() do not belong to the operations tested below.
    g_pak_calls.clear();
    const VorlinLauncherCSettings before = m->settings;
    // Two kinds of bad port: 2 and 3 have storage but lie past the usable count, while -1 and 4
    // lie outside the four ports.
    for (int port : {2, 3, -1, 4}) {
        launcher_model_set_tpak_rom(m, port, "new.gb");
        launcher_model_set_tpak_save(m, port, "new.sav");
        launcher_model_toggle_tpak(m, port);
        launcher_model_clear_tpak(m, port);
        EXPECT_EQ(launcher_model_tpak_enabled(m, port), 0);
    }
    // Compares the whole settings block, so a write to an unrelated field is caught as well.
    EXPECT_EQ(std::memcmp(&before, &m->settings, sizeof before), 0);
    EXPECT_TRUE(g_pak_calls.empty());
}

TEST_F(RowsTest, PakStateTable) {
    // 1 is on and -1 is off whatever the ROM path says. 0 leaves it to the path: on with a ROM,
    // off without one.
    struct Row {
        int state;
        const char *rom;
        int enabled, toggled;
    } rows[] = {
        {1, "", 1, -1}, {1, "a.gb", 1, -1}, {-1, "", 0, 1}, {-1, "a.gb", 0, 1}, {0, "a.gb", 1, -1}, {0, "", 0, 1},
    };
    config.pak_ports = 2;
    LauncherModel *m = start();
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.state) + " " + row.rom);
        m->settings.tpak_state[1] = row.state;
        std::snprintf(m->settings.tpak_rom[1], sizeof m->settings.tpak_rom[1], "%s", row.rom);
        EXPECT_EQ(launcher_model_tpak_enabled(m, 1), row.enabled);
        // The toggle reverses what is in effect, not the stored number: state 0 with "a.gb" counts
        // as on and becomes -1, while state 0 without a ROM counts as off and becomes 1. It does
        // not return to 0.
        launcher_model_toggle_tpak(m, 1);
        EXPECT_EQ(m->settings.tpak_state[1], row.toggled);
    }
}

TEST_F(RowsTest, SettingAndClearingAPakInspectsThePortAgain) {
    config.pak_ports = 2;
    config.pak_inspect = record_pak;
    LauncherModel *m = start();
    // Choosing a ROM also switches the pak on and inspects it at once, before a save is known; the
    // inspector then gets a null save.
    launcher_model_set_tpak_rom(m, 1, "red.gb");
    EXPECT_EQ(m->settings.tpak_state[1], 1);
    // A new save triggers a second inspection of the same ROM, now with both paths.
    launcher_model_set_tpak_save(m, 1, "red.sav");
    ASSERT_EQ(g_pak_calls.size(), 2u);
    EXPECT_EQ(g_pak_calls[0].image, "red.gb");
    EXPECT_EQ(g_pak_calls[0].save, "-");
    EXPECT_EQ(g_pak_calls[1].save, "red.sav");
    EXPECT_EQ(m->pak[1].inspected, 1);
    EXPECT_EQ(m->pak[1].ok, 1);
    EXPECT_EQ(m->pak[1].result[0], 0x42);

    // Clearing returns the state to 0, the automatic one, and drops the old inspection, so that
    // the result of the removed pak is not shown any longer.
    launcher_model_clear_tpak(m, 1);
    EXPECT_STREQ(m->settings.tpak_rom[1], "");
    EXPECT_STREQ(m->settings.tpak_save[1], "");
    EXPECT_EQ(m->settings.tpak_state[1], 0);
    EXPECT_EQ(m->pak[1].inspected, 0);
    EXPECT_EQ(g_pak_calls.size(), 2u);  // nothing to inspect without a ROM

    // An empty ROM path leaves the state as it was.
    m->settings.tpak_state[0] = -1;
    // Without a path there is no pak to switch on, so the explicit "off" stays.
    launcher_model_set_tpak_rom(m, 0, nullptr);
    EXPECT_EQ(m->settings.tpak_state[0], -1);
}

TEST_F(RowsTest, ImportingABatterySaveKeepsTheOldOneAsBak) {
    const std::string save = at("saves/game.srm");
    config.save_path = save.c_str();
    lmtest::write_text(save, "old save");
    lmtest::write_text(at("import/other.srm"), "imported save");
    LauncherModel *m = start();
    // The old save must reach the backup before the new bytes replace it. The imported file itself
    // is copied, not moved.
    EXPECT_EQ(launcher_model_import_sram(m, at("import/other.srm").c_str()), 1);
    EXPECT_EQ(lmtest::read_text(save + ".bak"), "old save");
    EXPECT_EQ(lmtest::read_text(save), "imported save");
    EXPECT_EQ(lmtest::read_text(at("import/other.srm")), "imported save");

    // Nothing happens without a path, or when the file does not read.
    EXPECT_EQ(launcher_model_import_sram(m, ""), 0);
    EXPECT_EQ(launcher_model_import_sram(m, nullptr), 0);
    EXPECT_EQ(launcher_model_import_sram(m, at("import/missing.srm").c_str()), 0);
    EXPECT_EQ(lmtest::read_text(save), "imported save");
    // The save now holds "imported save", so a backup made before the unreadable import was
    // noticed would have replaced "old save" here.
    EXPECT_EQ(lmtest::read_text(save + ".bak"), "old save");

    // A first save has nothing to keep.
    fs::remove(save);
    fs::remove(save + ".bak");
    EXPECT_EQ(launcher_model_import_sram(m, at("import/other.srm").c_str()), 1);
    EXPECT_EQ(lmtest::read_text(save), "imported save");
    EXPECT_FALSE(fs::exists(save + ".bak"));
}

TEST_F(RowsTest, ClearingABatterySaveCopiesThenDeletes) {
    const std::string save = at("saves/game.srm");
    config.save_path = save.c_str();
    lmtest::write_text(save, "progress");
    LauncherModel *m = start();
    // Clearing leaves the progress recoverable: the content is in the backup by the time the save
    // is gone.
    EXPECT_EQ(launcher_model_clear_sram(m), 1);
    EXPECT_FALSE(fs::exists(save));
    EXPECT_EQ(lmtest::read_text(save + ".bak"), "progress");
    // With no save on disk the call still succeeds, and it leaves the earlier backup alone instead
    // of replacing it with nothing.
    EXPECT_EQ(launcher_model_clear_sram(m), 1);  // nothing left to clear
    EXPECT_EQ(lmtest::read_text(save + ".bak"), "progress");
}

// The config has no save path here, so both operations report 0 before they touch a file, even
// though the file to import exists and is readable.
TEST_F(RowsTest, SaveRowsWithoutASavePathDoNothing) {
    lmtest::write_text(at("x.srm"), "x");
    LauncherModel *m = start();
    EXPECT_EQ(launcher_model_import_sram(m, at("x.srm").c_str()), 0);
    EXPECT_EQ(launcher_model_clear_sram(m), 0);
    EXPECT_EQ(launcher_model_clear_sram(nullptr), 0);
    EXPECT_EQ(lmtest::read_text(at("x.srm")), "x");
}

TEST_F(RowsTest, SolarTextsAreTrimmedAndCutAndItsNumbersLimited) {
    config.offers_solar = 1;
    LauncherModel *m = start();
    // Blanks are trimmed at both ends, then the text is cut to 15 characters for the zip and 7 for
    // the country. A cut can uncover a new blank at the end: the first 15 characters of "ABCDEF
    // HIJKLMN OPQ" end in one, so 14 remain.
    struct Text {
        const char *in, *zip, *country;
    } texts[] = {
        {" 12345  ", "12345", "12345"},
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNO", "ABCDEFG"},
        {"\t 90210\t", "90210", "90210"},
        {"ABCDEF HIJKLMN OPQ", "ABCDEF HIJKLMN", "ABCDEF"},  // no blank kept at a cut
        {nullptr, "", ""},
    };
    for (const Text &t : texts) {
        SCOPED_TRACE(t.in ? t.in : "(null)");
        launcher_model_set_solar_zip(m, t.in);
        launcher_model_set_solar_country(m, t.in);
        EXPECT_STREQ(m->settings.solar_zip, t.zip);
        EXPECT_STREQ(m->settings.solar_country, t.country);
    }
    // Each input goes to both setters. The step is held to 0 through 8 and the level to 300
    // through 1200, so 100 gives step 8 and level 300, while 700 gives step 8 and passes as a
    // level.
    struct Number {
        int in, step, level;
    } numbers[] = {{9, 8, 300}, {-1, 0, 300}, {4, 4, 300}, {100, 8, 300}, {5000, 8, 1200}, {700, 8, 700}};
    for (const Number &n : numbers) {
        launcher_model_set_solar_manual_step(m, n.in);
        launcher_model_set_solar_full_sun(m, n.in);
        EXPECT_EQ(m->settings.solar_manual_step, n.step) << n.in;
        EXPECT_EQ(m->settings.solar_full_sun, n.level) << n.in;
    }
    // The source is stored as 0 or 1, so 5 becomes 1.
    launcher_model_set_solar_source(m, 5);
    EXPECT_EQ(m->settings.solar_source, 1);
    launcher_model_set_solar_source(m, 0);
    EXPECT_EQ(m->settings.solar_source, 0);
}

TEST_F(RowsTest, SwitchesOffTheirOfferChangeNothing) {
    LauncherModel *m = start();
    // Nothing is offered by this config, so each setter and toggle below has to return without
    // effect. Comparing against a full copy covers fields that a call is not expected to touch.
    const VorlinLauncherCSettings before = m->settings;
    launcher_model_set_solar_zip(m, "12345");
    launcher_model_set_solar_manual_step(m, 3);
    launcher_model_set_solar_source(m, 1);
    launcher_model_toggle_msu1(m);
    launcher_model_toggle_integer_scale(m);
    launcher_model_toggle_hdpack(m);
    launcher_model_toggle_virtual_stylus(m);
    launcher_model_set_rom_patch(m, "a.ips");
    launcher_model_toggle_rom_patch(m);
    launcher_model_toggle_zapper_mouse(m);
    launcher_model_toggle_zapper_crosshair(m);
    EXPECT_EQ(std::memcmp(&before, &m->settings, sizeof before), 0);
    EXPECT_FALSE(fs::exists(keybinds));  // the bindings store was never reached
    // The light gun's flag is kept on the model, outside the compared settings, so it needs a
    // check of its own.
    EXPECT_EQ(m->zapper_mouse, 0);
    EXPECT_EQ(launcher_model_virtual_stylus_available(m), 0);
    EXPECT_EQ(launcher_model_virtual_stylus_enabled(m), 0);
}

TEST_F(RowsTest, OfferedSwitchesFlipAndFoldersAreStored) {
    config.offers_audio_pack = 1;
    config.offers_integer_scale = 1;
    config.offers_hd_pack = 1;
    LauncherModel *m = start();
    launcher_model_toggle_msu1(m);
    launcher_model_toggle_integer_scale(m);
    launcher_model_toggle_hdpack(m);
    EXPECT_EQ(m->settings.Msu1Enabled, 1);
    EXPECT_EQ(m->settings.integer_scale, 1);
    EXPECT_EQ(m->settings.hdpack_enabled, 1);
    // A second round shows that the toggles return to 0 and do not merely set the flag.
    launcher_model_toggle_msu1(m);
    launcher_model_toggle_integer_scale(m);
    launcher_model_toggle_hdpack(m);
    EXPECT_EQ(m->settings.Msu1Enabled, 0);
    EXPECT_EQ(m->settings.integer_scale, 0);
    EXPECT_EQ(m->settings.hdpack_enabled, 0);

    // Longer than the setting holds: the path is cut to 511 characters and stays terminated.
    const std::string longer(600, 'p');
    launcher_model_set_hdpack_dir(m, longer.c_str());
    launcher_model_set_msu1_dir(m, "music/");
    EXPECT_EQ(std::strlen(m->settings.hdpack_dir), 511u);
    EXPECT_STREQ(m->settings.Msu1Dir, "music/");
    // A null folder clears the setting instead of being ignored.
    launcher_model_set_hdpack_dir(m, nullptr);
    launcher_model_set_msu1_dir(m, nullptr);
    EXPECT_STREQ(m->settings.hdpack_dir, "");
    EXPECT_STREQ(m->settings.Msu1Dir, "");
}

TEST_F(RowsTest, LightGunTogglesHandBothFlagsToTheBindings) {
    config.offers_light_gun = 1;
    LauncherModel *m = start();
    // Each toggle changes one flag but hands over both, so the file must always show the current
    // value of the other one too. The steps go through false/false, true/false, true/true and
    // false/true.
    launcher_model_toggle_zapper_mouse(m);
    EXPECT_EQ(zapper_switches(keybinds), "true false");
    launcher_model_toggle_zapper_crosshair(m);
    EXPECT_EQ(zapper_switches(keybinds), "true true");
    launcher_model_toggle_zapper_mouse(m);
    EXPECT_EQ(zapper_switches(keybinds), "false true");
    EXPECT_EQ(m->zapper_mouse, 0);
    EXPECT_EQ(m->zapper_crosshair, 1);
}

TEST_F(RowsTest, StylusToggleTurnsNegativeIntoOneAndAnythingElseIntoMinusOne) {
    config.offers_virtual_stylus = 1;
    LauncherModel *m = start();
    EXPECT_EQ(launcher_model_virtual_stylus_available(m), 1);
    struct Row {
        // Zero counts as on, so a stylus that was not set explicitly is enabled once the host
        // offers it, and its first toggle turns it off. The toggle stores 1 or -1, so a value such
        // as -5 or 3 is not restored by toggling twice.
        int before, after, enabled_before;
    } rows[] = {{-5, 1, 0}, {-1, 1, 0}, {0, -1, 1}, {3, -1, 1}};
    for (const Row &row : rows) {
        m->settings.stylus = row.before;
        EXPECT_EQ(launcher_model_virtual_stylus_enabled(m), row.enabled_before) << row.before;
        launcher_model_toggle_virtual_stylus(m);
        EXPECT_EQ(m->settings.stylus, row.after) << row.before;
    }
}

TEST_F(RowsTest, RomPatchRows) {
    config.offers_rom_patch = 1;
    LauncherModel *m = start();
    // Stands in for a finished preparation. It is repeated before each operation, because every
    // one of them should drop these results.
    auto prepared = [&] {
        std::snprintf(m->patched_rom_path, sizeof m->patched_rom_path, "%s", "cache/x.rom");
        std::snprintf(m->patched_rom_sha1, sizeof m->patched_rom_sha1, "%s", "abc");
        std::snprintf(m->rom_status, sizeof m->rom_status, "%s", "status");
    };
    prepared();
    // Selecting a patch also switches patching on. The prepared image belonged to the earlier
    // choice, so its path, digest and message must go.
    launcher_model_set_rom_patch(m, "fix.bps");
    EXPECT_STREQ(m->settings.rom_patch_path, "fix.bps");
    EXPECT_EQ(m->settings.rom_patch_enabled, 1);
    EXPECT_STREQ(m->patched_rom_path, "");
    EXPECT_STREQ(m->patched_rom_sha1, "");
    EXPECT_STREQ(m->rom_status, "");

    prepared();
    // Switching off drops the prepared path as well; it would otherwise still name the patched
    // file.
    launcher_model_toggle_rom_patch(m);
    EXPECT_EQ(m->settings.rom_patch_enabled, 0);
    EXPECT_STREQ(m->patched_rom_path, "");
    EXPECT_STREQ(m->patched_rom_sha1, "");
    launcher_model_toggle_rom_patch(m);
    EXPECT_EQ(m->settings.rom_patch_enabled, 1);

    prepared();
    std::snprintf(m->settings.rom_patch_source, sizeof m->settings.rom_patch_source, "%s", "rom.z64");
    std::snprintf(m->settings.rom_patch_sha1, sizeof m->settings.rom_patch_sha1, "%s", "def");
    std::snprintf(m->settings.rom_patch_crc, sizeof m->settings.rom_patch_crc, "%s", "12345678");
    launcher_model_clear_rom_patch(m);
    EXPECT_EQ(m->settings.rom_patch_enabled, 0);
    const VorlinLauncherCSettings &s = m->settings;
    // The list mixes the stored settings with the model's run-time fields, since clearing has to
    // empty both.
    for (const char *field : std::initializer_list<const char *>{s.rom_patch_path, s.rom_patch_source, s.rom_patch_sha1,
                                                                 s.rom_patch_crc, m->patched_rom_path,
                                                                 m->patched_rom_sha1, m->rom_status})
        EXPECT_STREQ(field, "");

    // Clearing removed the path, so there is nothing to switch on: the toggle stays at 0 and says
    // why.
    launcher_model_toggle_rom_patch(m);
    EXPECT_EQ(m->settings.rom_patch_enabled, 0);
    EXPECT_STREQ(m->rom_status, "Select a patch file first.");
    // An empty selection does not switch patching on, unlike a real path.
    launcher_model_set_rom_patch(m, nullptr);
    EXPECT_EQ(m->settings.rom_patch_enabled, 0);
}

// The audio pack: an IPS patch the test writes, over a ROM whose CRC-32
// the host expects (zlib's).
class AudioPackTest : public RowsTest {
protected:
    // Sets up an offer that applies: a ROM with the expected CRC-32, a readable patch and a host
    // that offers audio packs.
    void SetUp() override {
        RowsTest::SetUp();
        rom = lmtest::generated(2048, 9);
        lmtest::write_bytes(at("roms/Quest Game.sfc"), rom);
        lmtest::write_text(at("msu/pack.ips"),
                           std::string("PATCH") + std::string("\x00\x00\x08\x00\x04", 5) + "MSU1" + "EOF");
        patched = rom;
        // The record lies inside the ROM, at offset 8 with 4 bytes, so the patched copy keeps the
        // length of 2048.
        std::memcpy(patched.data() + 8, "MSU1", 4);
        config.offers_audio_pack = 1;
        pack = at("msu/pack.ips");
        config.audio_pack_source = pack.c_str();
        config.has_expected_crc32 = 1;
        // Taken from the file on disk, so it must come after the ROM is written.
        config.expected_crc32 = digests("roms/Quest Game.sfc").crc32;
    }
    std::vector<uint8_t> rom, patched;
    std::string pack;
};

TEST_F(AudioPackTest, PatchedCopyBesideTheRomBecomesTheSelection) {
    LauncherModel *m = start("roms/Quest Game.sfc");
    // Checks the offer first: without one, applying does nothing and the checks below would blame
    // the patching.
    ASSERT_EQ(m->audio_pack_applies, 1);
    // ".msu1" goes in before the last extension, and the blank in the name is kept.
    const std::string out = at("roms/Quest Game.msu1.sfc");
    const std::string err = capture_stderr([&] { launcher_model_apply_msu1_patch(m); });
    EXPECT_EQ(err, "launcher: wrote MSU-1 patched ROM: " + out + "\n");
    EXPECT_EQ(read_bytes(out), patched);
    EXPECT_EQ(read_bytes(at("roms/Quest Game.sfc")), rom);
    // The copy replaces the original as the selected ROM, which also ends the offer for this
    // model.
    EXPECT_EQ(std::string(launcher_model_rom_path(m)), out);
    EXPECT_EQ(m->audio_pack_applies, 0);
    EXPECT_EQ(m->audio_pack_handled, 1);
    // Once answered, the offer is gone.
    EXPECT_EQ(capture_stderr([&] { launcher_model_apply_msu1_patch(m); }), "");
}

TEST_F(AudioPackTest, RomWithoutExtensionGetsTheBareSuffix) {
    lmtest::write_bytes(at("roms/quest"), rom);
    LauncherModel *m = start("roms/quest");
    // The captured text is dropped on purpose; capturing just keeps the message out of the test's
    // output.
    capture_stderr([&] { launcher_model_apply_msu1_patch(m); });
    EXPECT_EQ(read_bytes(at("roms/quest.msu1")), patched);
}

TEST_F(AudioPackTest, UnwritableFolderIsReported) {
    LauncherModel *m = start("roms/Quest Game.sfc");
    const std::string out = at("roms/Quest Game.msu1.sfc");
    // Running as root no folder refuses a file: the writer's seam stands in
    // for one that does.
    file_write_inject_failure(FILE_WRITE_STEP_CREATE, EACCES);
    EXPECT_EQ(capture_stderr([&] { launcher_model_apply_msu1_patch(m); }), "launcher: cannot write " + out + "\n");
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(std::string(launcher_model_rom_path(m)), at("roms/Quest Game.sfc"));
    // After a failure the original ROM stays selected and the offer stays open, so the later
    // attempts in this test still reach the writer.
    EXPECT_EQ(m->audio_pack_applies, 1);

    // A folder in the way of the temporary file, as a real failure.
    fs::create_directories(out + ".tmp");
    EXPECT_EQ(capture_stderr([&] { launcher_model_apply_msu1_patch(m); }), "launcher: cannot write " + out + "\n");

    file_write_inject_failure(FILE_WRITE_STEP_WRITE, ENOSPC);
    // With the folder out of the way the temporary file can be created, so the failure now comes
    // from the write step, which has a message of its own.
    fs::remove(out + ".tmp");
    EXPECT_EQ(capture_stderr([&] { launcher_model_apply_msu1_patch(m); }), "launcher: short write to " + out + "\n");
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(AudioPackTest, BadPatchIsReportedAndUnreadableFilesAreSilent) {
    lmtest::write_text(pack, "PATCH" "\x00\x00\x01" "\x00\x09" "ab");
    LauncherModel *m = start("roms/Quest Game.sfc");
    EXPECT_EQ(capture_stderr([&] { launcher_model_apply_msu1_patch(m); }),
              "launcher: IPS patch failed (" + pack + ")\n");
    // A patch that cannot be read prints nothing, unlike one that is read and rejected. In both
    // cases the offer remains.
    fs::remove(pack);
    EXPECT_EQ(capture_stderr([&] { launcher_model_apply_msu1_patch(m); }), "");
    EXPECT_EQ(m->audio_pack_applies, 1);
}

TEST_F(AudioPackTest, SkippingClearsTheOffer) {
    LauncherModel *m = start("roms/Quest Game.sfc");
    // Skipping counts as an answer: the offer is marked as handled, and a later apply neither
    // prints nor writes anything.
    launcher_model_skip_msu1_patch(m);
    EXPECT_EQ(m->audio_pack_applies, 0);
    EXPECT_EQ(m->audio_pack_handled, 1);
    EXPECT_EQ(capture_stderr([&] { launcher_model_apply_msu1_patch(m); }), "");
    EXPECT_FALSE(fs::exists(at("roms/Quest Game.msu1.sfc")));
}

}  // namespace
