// What the launcher window is given: the configuration record's texts and
// lists, the console profiles, the window title, the cut BIOS text, and
// the card inspection.
#include <gtest/gtest.h>

#include <cstring>

#include "cdrom/launcher_callbacks.h"
#include "devices/memcard.h"
#include "host/launcher_config.h"
#include "host/launcher_exchange.h"
#include "launcher_world.h"

namespace {

using Config = LauncherWorld;

// Checks what reaches the launcher window by filling the fixture's values, opening the launcher
// and reading the captured g_window. The values persist between openings within a test, so a later
// opening builds on the earlier settings unless they are overwritten, and g_window has to be read
// after the opening it belongs to. The remaining tests call the record filling, profile, progress
// and card functions directly, without opening a window.
TEST_F(Config, TitleRegionAndWindowTitle) {
    const struct {
        std::string name, serial, region;
        bool has_title;
        std::string label, window;
    } cases[] = {
        {"", "slps00001", "", false, "(Japan)", "PSX - Launcher"},
        {"Brimwald", "SCUS_942.00", "", true, "(USA)", "Brimwald - Launcher"},
        {"Brimwald", "SLUS_907.13", "", true, "(USA)", "Brimwald - Launcher"},
        {"Brimwald", "LSP12345", "", true, "(USA)", "Brimwald - Launcher"},
        {"Brimwald", "SCES_000.01", "", true, "(Europe)", "Brimwald - Launcher"},
        {"Brimwald", "SLES_000.01", "", true, "(Europe)", "Brimwald - Launcher"},
        {"Brimwald", "SLPM_000.01", "", true, "(Japan)", "Brimwald - Launcher"},
        {"Brimwald", "SC", "", true, "", "Brimwald - Launcher"},
        {"Brimwald", "TOLV-00001", "", true, "", "Brimwald - Launcher"},
        {"Brimwald", "SLUS_907.13", "NTSC-U", true, "NTSC-U", "Brimwald - Launcher"},
    };
    // A given region is shown as it stands and wins over the serial. Otherwise the serial's prefix
    // picks a label in parentheses, ignoring case, as slps00001 gives (Japan). The too short SC
    // and the unknown TOLV-00001 give no label at all.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name + " " + c.serial + " " + c.region);
        values.game_name = c.name;
        values.game_id = c.serial;
        values.region = c.region;
        EXPECT_EQ(open_launcher(), LAUNCHER_HANDOFF_AS_READ);
        EXPECT_EQ(g_window.has_title, c.has_title);
        // Without a game name there is no config title to compare, and the window title falls back
        // to PSX.
        if (c.has_title) {
            EXPECT_EQ(g_window.config_title, c.name);
        }
        EXPECT_EQ(g_window.has_region, !c.label.empty());
        if (!c.label.empty()) {
            EXPECT_EQ(g_window.region, c.label);
        }
        EXPECT_EQ(g_window.title, c.window);
        // The expected serial is passed on exactly as configured, with its case and punctuation,
        // although the region lookup ignores case.
        EXPECT_EQ(g_lnch_expected_serial, c.serial);
    }
}

TEST_F(Config, TheListsTheWindowOffers) {
    values.players = 2;
    values.languages = {{"en", "English"}, {"de", "Deutsch"}};
    values.language = "de";
    open_launcher();
    EXPECT_EQ(g_window.renderers, (std::vector<std::string>{"Software", "OpenGL (Recommended)"}));
    EXPECT_EQ(g_window.shortcuts,
              (std::vector<std::string>{"Rewind", "Save states", "Fast-forward", "Fast-forward toggle"}));
    EXPECT_EQ(g_window.config.offers_assist_binds, 1);
    EXPECT_EQ(g_window.languages, (std::vector<std::string>{"English", "Deutsch"}));
    // The record holds a position in the language list, not the code: "de" is the second entry,
    // hence 1.
    EXPECT_EQ(g_window.record.language, 1);
    EXPECT_EQ(g_window.config.player_count, 2);
    EXPECT_EQ(g_window.resolutions.size(), 8u);
    EXPECT_EQ(g_window.resolutions.back(), "Match display");
    EXPECT_EQ(g_window.resolution_note,
              "Above 4x: OpenGL only. Past 16x on Apple GPUs only the displayed frame is kept at full resolution.");
    EXPECT_EQ(g_window.platform, "PLAYSTATION");
    EXPECT_EQ(g_window.theme, "psx");
    EXPECT_EQ(g_window.noun, "Disc");
    EXPECT_EQ(g_window.exe_dir, exe_dir().string());
    EXPECT_EQ(g_window.preserve_sdl, 1);
    EXPECT_EQ(g_vui_keybinds_path, (exe_dir() / "keybinds.ini").string());
    EXPECT_EQ(g_vui_config_ini_path, (exe_dir() / "config.ini").string());
    EXPECT_EQ(std::string(g_window.config.keybinds_path ? "set" : "null"), "set");
    EXPECT_TRUE(g_window.discs.empty()) << "no set for one disc";

    // The second opening keeps the languages and players set above and adds to them. Vulkan goes
    // to the end of the list, so the positions of the other two renderers do not move.
    values.offer_vulkan = true;
    values.discs = {at("d/one.iso"), at("d/two.iso")};
    open_launcher();
    EXPECT_EQ(g_window.renderers, (std::vector<std::string>{"Software", "OpenGL (Recommended)", "Vulkan"}));
    // Two discs make a set, numbered from 1 in the order of values.discs.
    EXPECT_EQ(g_window.discs, (std::vector<std::string>{"1 <null> " + at("d/one.iso").string(),
                                                        "2 <null> " + at("d/two.iso").string()}));
}

TEST_F(Config, ThePadRulesOfTheGame) {
    open_launcher();
    EXPECT_EQ(g_window.config.offers_analog, 1);
    EXPECT_EQ(g_window.config.controller_panel_flag, 0);
    // Both locks are set together, so this shows their joint effect: analog is no longer offered
    // and the panel flag goes up. The pad mode 2 arrives as the default pad type.
    values.lock_mode = values.lock_device = true;
    values.pad_mode = 2;
    open_launcher();
    EXPECT_EQ(g_window.config.offers_analog, 0);
    EXPECT_EQ(g_window.config.default_pad_type, 2);
    EXPECT_EQ(g_window.config.controller_panel_flag, 1);
}

// The conversion is offered only with our script found within the
// project above the executable.
TEST_F(Config, TheDiscConversionOffer) {
    open_launcher();
    EXPECT_EQ(g_window.config.disc_convert, nullptr);
    EXPECT_EQ(g_window.regen_label, "<null>");

    // Both files are empty, so their presence alone brings the offer. They must exist before the
    // launcher is opened again, because the first opening has already answered without them.
    bctest::write_text(at("CMakeLists.txt"), "");
    bctest::write_text(at("tools/prepare_disc.py"), "");
    open_launcher();
    EXPECT_NE(g_window.config.disc_convert, nullptr);
    EXPECT_EQ(g_window.regen_label, "Convert 2448-byte dump\u2026");
}

// (A path that long cannot name its file through the field, so the setup
// check would clear it; the cut is seen where the record is filled.)
TEST_F(Config, ALongBiosPathArrivesCutAndTerminated) {
    const std::string bios = "/" + std::string(599, 'b');
    // Left uninitialized on purpose of the check below: the terminator has to come from the
    // filling code, not from a zeroed record.
    VorlinLauncherCSettings record;
    launcher_settings_send(launcher_exchange_begin(values, bios), values, record);
    // The path has 600 characters and the field takes 511 plus the terminator. With strnlen, a
    // missing terminator gives the full field size and a failed check instead of a read past the
    // field.
    EXPECT_EQ(strnlen(record.bios_path, sizeof record.bios_path), sizeof record.bios_path - 1);
    EXPECT_EQ(std::string(record.bios_path), bios.substr(0, 511));
}

TEST(Profiles, MatchIgnoringAsciiCaseOnly) {
    EXPECT_EQ(lps_streq_ci("PSX", "psx"), 1);
    EXPECT_EQ(lps_streq_ci("PlayStation", "playstation"), 1);
    EXPECT_EQ(lps_streq_ci("psx", "ps"), 0);
    // These are the UTF-8 forms of a capital and a small A with umlaut. Their last bytes differ by
    // 0x20, just as ASCII letter cases do, so folding by that bit alone would wrongly match them.
    EXPECT_EQ(lps_streq_ci("\xC3\x84", "\xC3\xA4"), 0) << "bytes outside A-Z compare as they are";
    // 0x5B and 0x7B also differ by 0x20, but "[" comes right after "Z" and is no letter.
    EXPECT_EQ(lps_streq_ci("[", "{"), 0);
    EXPECT_EQ(lps_streq_ci(nullptr, "psx"), 0);

    const struct {
        const char *name, *title, *key, *noun;
    } cases[] = {
        {"PS1", "PLAYSTATION", "psx", "Disc"},
        {"megadrive", "SEGA GENESIS", "genesis", "ROM"},
        {"SFC", "SUPER NINTENDO", nullptr, "ROM"},
        {"ds", "NINTENDO DS", "nds", "ROM"},
        {"dreamcast", "", "", "ROM"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VorlinLauncherCConfig config{};
        launcher_profile_apply(&config, c.name);
        EXPECT_STREQ(config.platform_name, c.title);
        // A null key and an empty one are different results: SFC leaves the pointer null, while
        // dreamcast gets an empty string.
        if (c.key) {
            EXPECT_STREQ(config.theme_key, c.key);
        } else {
            EXPECT_EQ(config.theme_key, nullptr);
        }
        EXPECT_STREQ(config.media_noun, c.noun);
    }
    VorlinLauncherCConfig psx{};
    launcher_profile_apply(&psx, "psx");
    // With each flag being 0 or 1, a sum of 4 means that all four are offered.
    EXPECT_EQ(psx.offers_scanlines + psx.offers_rewind + psx.offers_fmv_filter + psx.offers_internal_resolution, 4);
    EXPECT_EQ(psx.offers_rom_patch, 0);
}

TEST(BiosPrepareProgress, ReachesTheLaunchersFunctionOnlyWhenThere) {
    struct Seen {
        int calls = 0;
        float fraction = 0;
        std::string text;
    } seen;
    // The lambda captures nothing, so it can serve as a plain function pointer; the counters reach
    // it through the user pointer.
    auto record = [](void *user, float fraction, const char *text) {
        Seen *s = static_cast<Seen *>(user);
        s->calls++;
        s->fraction = fraction;
        s->text = text;
    };
    ae_bios_prepare_progress(nullptr, 0.5f, "nothing");
    // A context may exist without a function. Like the null context above, it makes the call do
    // nothing, which the count of 0 confirms for both.
    AeBiosPrepareContext none{nullptr, &seen};
    ae_bios_prepare_progress(&none, 0.5f, "nothing");
    EXPECT_EQ(seen.calls, 0);
    AeBiosPrepareContext context{record, &seen};
    ae_bios_prepare_progress(&context, 0.25f, "Compiling");
    EXPECT_EQ(seen.calls, 1);
    EXPECT_FLOAT_EQ(seen.fraction, 0.25f);
    EXPECT_EQ(seen.text, "Compiling");
}

TEST_F(Config, MemoryCardInspection) {
    VorlinLauncherCMemcard card;
    EXPECT_EQ(ae_memcard_inspect(nullptr, &card), 0);
    EXPECT_EQ(ae_memcard_inspect("", &card), 0);
    EXPECT_EQ(ae_memcard_inspect(at("card1.mcd").c_str(), nullptr), 0);

    // The fill pattern exposes any field checked below that the inspection does not write.
    std::memset(&card, 0x55, sizeof card);
    // A missing file is still a successful inspection: it returns 1 and describes an unformatted
    // card with 15 blocks, none used. Only a null or empty path or a null output gives 0.
    EXPECT_EQ(ae_memcard_inspect(at("missing.mcd").c_str(), &card), 1);
    EXPECT_EQ(card.formatted, 0);
    EXPECT_EQ(card.blocks_used, 0);
    EXPECT_EQ(card.block_count, 15);
    for (unsigned char used : card.in_use) EXPECT_EQ(used, 0);

    // A formatted card with blocks 1, 2 and 7 in use (directory frames
    // 0x51: first block of a save).
    std::vector<uint8_t> image(MEMCARD_IMAGE_BYTES);
    memcard_format(image.data());
    // Directory frames are 128 bytes long and frame 0 is the header, so block 7 has its state byte
    // at 7 * 128 = 896.
    for (int block : {1, 2, 7}) image[size_t(block) * 128] = 0x51;
    bctest::write_bytes(at("card1.mcd"), image);
    EXPECT_EQ(ae_memcard_inspect(at("card1.mcd").c_str(), &card), 1);
    EXPECT_EQ(card.formatted, 1);
    EXPECT_EQ(card.blocks_used, 3);
    // in_use counts from 0 while card blocks count from 1, so blocks 1, 2 and 7 appear at 0, 1 and
    // 6.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(card.in_use[i], (i == 0 || i == 1 || i == 6) ? 1 : 0) << i;
}

}  // namespace
