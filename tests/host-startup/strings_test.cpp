// The start-up's text helpers, its environment number reader and the
// initial state of its shared globals.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <string>

#include "host/startup_globals.h"
#include "host/startup_strings.h"

TEST(StartupStrings, TrimCopy) {
    // White space is taken from both ends, vertical tab and form feed included; a text made of
    // nothing else becomes empty.
    const struct {
        std::string in, out;
    } cases[] = {
        {" \tabc \r\n", "abc"},
        {"   ", ""},
        {"", ""},
        {"\v\fa b\t", "a b"},  // inner white space stays
        {"x", "x"},
    };
    // The quotes in the message make leftover white space visible when a row fails.
    for (const auto &c : cases) EXPECT_EQ(trim_copy(c.in), c.out) << '"' << c.in << '"';
}

TEST(StartupStrings, CaseConversionsTouchOnlyAsciiLetters) {
    // Each input is checked in both directions. The row of neighbours catches a range that is one
    // too wide: '@' and '[' enclose A to Z, '`' and '{' enclose a to z.
    const struct {
        std::string in, upper, lower;
    } cases[] = {
        {"slus_907.13", "SLUS_907.13", "slus_907.13"},
        {"Scph1001.BIN", "SCPH1001.BIN", "scph1001.bin"},
        {"caf\xc3\xa9 \xe9\xff", "CAF\xc3\xa9 \xe9\xff", "caf\xc3\xa9 \xe9\xff"},  // bytes above 127 kept
        {"[@`{]", "[@`{]", "[@`{]"},  // the neighbours of the letter ranges
        {"", "", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(uppercase_ascii(c.in), c.upper) << c.in;
        EXPECT_EQ(lower_copy(c.in), c.lower) << c.in;
    }
}

TEST(StartupStrings, EnvU32OrReadsWithBaseDetection) {
    const char *kName = "PSX_HOST_STARTUP_TEST_NUMBER";
    // Unset and empty give the fallback, but a text without a number gives 0. The prefix picks the
    // base: "0x10" is 16 and "010" is octal, so 8.
    const struct {
        const char *value;  // null: unset
        uint32_t expect;
    } cases[] = {
        {nullptr, 0xA000E35Cu},
        {"", 0xA000E35Cu},
        {"0x10", 16},
        {"010", 8},
        {"zz", 0},
        {"12ab", 12},
        {"0x800CD3F8", 0x800CD3F8u},
        {"99999999999", 0xFFFFFFFFu},  // past 32 bits: clamped
    };
    for (const auto &c : cases) {
        if (c.value) setenv(kName, c.value, 1);
        else unsetenv(kName);
        // The fallback differs from every parsed result in the table, so it cannot be mistaken for
        // one.
        EXPECT_EQ(env_u32_or(kName, 0xA000E35Cu), c.expect) << (c.value ? c.value : "(unset)");
    }
    unsetenv(kName);
}

// Reads the globals as the process starts with them, so it holds only while no earlier test in the
// same process has left one changed.
TEST(StartupGlobals, InitialState) {
    EXPECT_EQ(g_headless, 0);
    EXPECT_EQ(s_picker_game_name, "Tolvane");  // before game.toml names the game
    EXPECT_EQ(s_bundled_bios_rel, "bios/openbios.bin");
    EXPECT_EQ(g_mod_controller_mode_override, -1);
    EXPECT_TRUE(s_bios_exe_dir.empty());
    EXPECT_TRUE(g_disc_serials.empty());
    EXPECT_TRUE(g_disc_netplay_fps.empty());
    EXPECT_TRUE(g_lnch_settings_path.empty());
    EXPECT_TRUE(g_active_config_path.empty());
    // The program's shared instance, not a fresh StartupValues.
    const StartupValues &v = g_startup_values;
    EXPECT_STREQ(v.bios_path, "bios/OpenBIOS.BIN");
    EXPECT_FALSE(v.bios_chosen);
    EXPECT_EQ(v.cli_game_path, nullptr);
    EXPECT_EQ(v.cli_renderer, -1);
    EXPECT_EQ(v.window_title, "Brimwald - Gate of Ostermere");
    EXPECT_EQ(v.disc_number, 1);
    EXPECT_EQ(v.players, 1);
    EXPECT_TRUE(v.card1_enabled && v.card2_enabled);
}
