// The setup checks before the window opens: the remembered BIOS checked
// again, the default image's check in its place, the disc checked against
// the game's serial, and a retail dump near the executable adopted on a
// first run.
#include <gtest/gtest.h>

#include "disc_fixtures.h"
#include "identity_fixtures.h"
#include "launcher_world.h"

namespace {

namespace fs = std::filesystem;

// Each test sets up what the player has on disk, opens the launcher through the double and reads
// in g_window what the window would have been shown.
class Setup : public LauncherWorld {
protected:
    void SetUp() override {
        LauncherWorld::SetUp();
        // The same serial as SLUS_900.01 in the discs' boot line, spelled another way, so the
        // check has to compare them regardless of punctuation.
        values.game_id = "SLUS-90001";
    }
    // bios_path points into settings_bios_path, so the string is set first and must not change
    // afterwards without the pointer being set again.
    void choose_bios(const fs::path &p) {
        values.settings_bios_path = p.string();
        values.bios_path = values.settings_bios_path.c_str();
        values.bios_chosen = true;
    }
    // Writes a small disc image whose boot line names the serial. The path is returned even when
    // writing fails, as EXPECT_TRUE records the failure and goes on.
    fs::path disc(const std::string &rel, const std::string &serial) {
        EXPECT_TRUE(discfix::write_file(at(rel), idfix::cnf_volume(24, idfix::boot_line(serial))));
        return at(rel);
    }
};

TEST_F(Setup, ARememberedBiosThatPassesIsKeptResolved) {
    bctest::write_image(at("bin/SCPH1001.BIN"), bctest::kScph1001Crc);
    values.default_disc_path = disc("game.iso", "SLUS_900.01");
    choose_bios("SCPH1001.BIN");  // found beside the program
    open_launcher();
    EXPECT_EQ(std::string(g_window.record.bios_path), at("bin/SCPH1001.BIN").string());
    // Needs both halves: a BIOS that verifies and a disc of this game. Without the disc above it
    // would be 1.
    EXPECT_EQ(g_window.config.setup_required, 0);
    EXPECT_EQ(g_window.disc, at("game.iso").string());
}

// One that no longer verifies is cleared, and the default image decides.
TEST_F(Setup, ABiosThatNoLongerVerifiesLeavesItToTheDefaultImage) {
    values.default_disc_path = disc("game.iso", "SLUS_900.01");
    bctest::write_image(at("bin/old.bin"), bctest::kUnknownCrc);
    for (bool openbios : {true, false}) {
        SCOPED_TRACE(openbios ? "OpenBIOS allowed" : "OpenBIOS forbidden");
        s_openbios_allowed = openbios;
        // Chosen again in each pass, so the second starts from the same remembered BIOS as the
        // first. The disc is good in both, which leaves setup_required to the default image alone.
        choose_bios(at("bin/old.bin"));
        open_launcher();
        EXPECT_STREQ(g_window.record.bios_path, "");
        EXPECT_EQ(g_window.config.setup_required, openbios ? 0 : 1);
    }
}

TEST_F(Setup, AMissingOrForeignDiscIsTakenAway) {
    const struct {
        std::string name;
        fs::path disc;
    } cases[] = {
        {"missing", at("nowhere.iso")},
        {"not a disc", at("junk.bin")},
        {"another game", disc("other.iso", "SLES_900.02")},
    };
    // The table holds just the path of junk.bin, so writing it here is early enough, but it must
    // exist before the loop or the row would test a missing file a second time.
    bctest::write_text(at("junk.bin"), "not a disc image");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        values.default_disc_path = c.disc;
        open_launcher();
        EXPECT_EQ(g_window.disc, "");
        EXPECT_EQ(g_window.config.setup_required, 1);
    }
}

TEST_F(Setup, TheCommandLinesDiscIsShownWhenItExists) {
    values.default_disc_path = disc("game.iso", "SLUS_900.01");
    const std::string named = disc("named.iso", "SLUS_900.01").string();
    // A plain pointer into the local string, which therefore has to live until open_launcher has
    // returned.
    values.cli_disc_path = named.c_str();
    open_launcher();
    EXPECT_EQ(g_window.disc, named);
    const std::string missing = at("missing.iso").string();
    values.cli_disc_path = missing.c_str();
    open_launcher();
    // A missing disc on the command line does not empty the field; the remembered one is shown
    // instead.
    EXPECT_EQ(g_window.disc, at("game.iso").string());
}

TEST_F(Setup, ARetailDumpNearTheProgramIsAdoptedOnAFirstRun) {
    bctest::write_image(at("bin/bios/SCPH1001.BIN"), bctest::kScph1001Crc);
    std::string err;
    // No bios.cfg exists yet, and that is what makes this a first run. The dump found is also
    // written there, so the next start remembers it.
    open_launcher(&err);
    const std::string adopted = at("bin/bios/SCPH1001.BIN").string();
    EXPECT_EQ(err, "tolvane: setup adopted retail BIOS " + adopted + "\n");
    EXPECT_EQ(read("bin/bios.cfg"), adopted + "\n");
    EXPECT_EQ(std::string(g_window.record.bios_path), adopted);

    // An empty bios.cfg says the player chose none: no discovery.
    bctest::write_text(at("bin/bios.cfg"), "");
    // The dump still lies in bin/bios, so only the empty file can explain the silence.
    open_launcher(&err);
    EXPECT_EQ(err, "");
    EXPECT_EQ(read("bin/bios.cfg"), "");
    EXPECT_STREQ(g_window.record.bios_path, "");
}

TEST_F(Setup, TheLauncherGlobalsAndTheRegenerateFlag) {
    values.disc_crc = 0x1234u;
    values.has_disc_crc = true;
    // Set to true beforehand, so the false below has to come from the launch itself.
    g_lnch_netplay_available = true;
    open_launcher();
    EXPECT_EQ(g_lnch_expected_crc, 0x1234u);
    EXPECT_TRUE(g_lnch_has_crc);
    EXPECT_FALSE(g_lnch_netplay_available);
    EXPECT_STREQ(g_lnch_argv0, exe().c_str());
    EXPECT_FALSE(g_lnch_can_regen) << "backends compiled in, no code-generation host";
    EXPECT_EQ(g_window.config.bios_step, 1) << "a selectable retail backend";
    EXPECT_EQ(g_window.config.bios_prepare, nullptr) << "no module toolchain beside the program";

    use(bctest::Registry::Setup);
    open_launcher();
    EXPECT_TRUE(g_lnch_can_regen);
    EXPECT_EQ(g_window.config.bios_step, 1);
}

TEST_F(Setup, TheBiosPreparationIsOfferedWhenModulesCanBeBuilt) {
    // With this registry there is no BIOS step until modules() has run, so the step here comes
    // from being able to build modules and not from a backend to select.
    use(bctest::Registry::ShippedOnly);
    open_launcher();
    EXPECT_EQ(g_window.config.bios_step, 0);
    modules();
    open_launcher();
    EXPECT_EQ(g_window.config.bios_step, 1);
    ASSERT_NE(g_window.config.bios_prepare, nullptr);
    EXPECT_STREQ(g_window.config.bios_prepare_title, "Prepare this BIOS");
}

}  // namespace
