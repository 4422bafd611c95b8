// BIOS profiles on files the reader accepts: every key, the defaults, the
// [program] table over [game], the image found by its model token, the
// output stem, and the build's own profile of our BIOS against the layout
// its sources are built from (guest/bios/kit_bios.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/config_loader.h"
#include "guest/bios/kit_bios.h"
#include "tests/config/config_test_util.h"
#include "tests/config/fixture_cases.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;
using config_test::GameDir;
using TolvaneV4::BiosConfig;
using TolvaneV4::load_bios_config;

namespace {

// The fragments are joined as text, so order matters: a top-level key has to come before this one,
// since TOML gives a key to the last table opened.
const std::string kProgram = R"([program]
name = "KitBIOS"
rom = "bios/kit.bin"
load_address = "0xBFC00000"
text_size = "0x80000"
)";
const std::string kRecompiler = "\n[recompiler]\nseeds = \"kit_seeds.txt\"\n";

BiosConfig load(const GameDir &dir, const std::string &text) { return load_bios_config(dir.write(text, "p.toml")); }

// An empty result means the profile was accepted, so comparing with "" asserts that it loads.
std::string load_error(const GameDir &dir, const std::string &text) {
    try {
        load(dir, text);
    } catch (const std::exception &e) {
        return e.what();
    }
    return "";
}

TEST(BiosProfile, EveryKeyGiven) {
    GameDir dir;
    const fs::path root = dir.path();
    const BiosConfig got = load(dir, config_test::slurp(PSX_TABLES_DATA "/full_profile.toml"));

    // The whole struct is compared, so a field not set here has to come out at its default.
    // redistributable and strict are set against their defaults (false and true), so a reader that
    // ignored either key would fail.
    BiosConfig want;
    want.config_path = root / "p.toml";
    want.project_root = root;
    want.name = "RetailBIOS";
    want.id = "SCPH-1001";
    want.rom = root / "roms/scph1001.bin";  // nothing there: kept as resolved
    want.load_address = 0xBFC00000u;
    want.entry_pc = 0xBFC00010u;
    want.text_size = 0x80000u;
    want.sha256 = "5a1f4f8a0a3ec1d2b8a1c3f9d87f40b0f8b6a79f0f0e4c6d9b3a2e1f0c9d8b7a";
    want.redistributable = true;
    want.seeds = root / "seeds/bios_seeds.txt";
    want.out_dir = root / "out/bios";
    want.strict = false;
    want.out_stem = "SCPH1001_full";
    want.bios_vectors = {{0xA0, 9, 0x1FC10200, 192, 0}, {0xB0, 9, 0x1FC10500, 94, 0x874}};
    want.bios_aliases = {{0xC0, 0x1FC10800}};
    // Each row gives source start, source end (exclusive), RAM start and segment base: the kernel
    // row covers 0x1FC17B00 - 0x1FC10000 = 0x7B00 bytes going to 0x500, the shell row 16 bytes
    // going to 0x30000.
    want.address_copies = {{"kernel", 0x1FC10000, 0x1FC17B00, 0x500, 0x80000000, true, true},
                           {"shell", 0x1FC18000, 0x1FC18010, 0x30000, 0xA0000000, false, false}};
    want.install_slots = {{0x80000080, 0x20, 1}, {0x80000000, 0x10, 2}, {0x800000C0, 0x10, 0}};
    want.shell_entry_phys = 0x30000;
    want.deliver_event_ret = 0x80001234;
    EXPECT_EQ(got, want);
}

TEST(BiosProfile, DefaultsOfTheOptionalKeys) {
    GameDir dir;
    const BiosConfig got = load(dir, kProgram + kRecompiler);
    EXPECT_EQ(got.id, "");
    EXPECT_EQ(got.entry_pc, got.load_address);
    EXPECT_EQ(got.sha256, "");
    EXPECT_FALSE(got.redistributable);
    EXPECT_EQ(got.out_dir, fs::path(dir.path()) / "generated");
    EXPECT_TRUE(got.strict);
    EXPECT_EQ(got.out_stem, "kit");
    EXPECT_TRUE(got.bios_vectors.empty() && got.bios_aliases.empty() && got.address_copies.empty() &&
                got.install_slots.empty());
    EXPECT_EQ(got.shell_entry_phys, 0u);
    EXPECT_EQ(got.deliver_event_ret, 0u);

    // An install slot without len and resume: 16 bytes, resumed by jalr.
    const BiosConfig slot = load(dir, kProgram + kRecompiler + "[[recompiler.install_slots]]\nram_addr = \"0x80\"\n");
    ASSERT_EQ(slot.install_slots.size(), 1u);
    EXPECT_EQ(slot.install_slots[0], (TolvaneV4::BiosInstallSlot{0x80, 16, 0}));
    // A runtime key that is no [runtime] table is one more unknown key.
    EXPECT_EQ(load_error(dir, "runtime = 1\n" + kProgram + kRecompiler), "");
}

TEST(BiosProfile, ProgramOverGameAndExeForRom) {
    GameDir dir;
    const std::string game = "[game]\nname = \"Other\"\nrom = \"x.bin\"\n";
    // [game] comes first in the file and has both keys, yet name and rom come from [program]: the
    // choice goes by table, not by position.
    BiosConfig got = load(dir, game + kProgram + kRecompiler);
    EXPECT_EQ(got.name, "KitBIOS");
    EXPECT_EQ(got.rom, fs::path(dir.path()) / "bios/kit.bin");
    // A [game] table alone is read the same way, and "exe" stands in for "rom".
    got = load(dir, "[game]\nname = \"G\"\nexe = \"/abs/g.rom\"\nload_address = \"0x1\"\ntext_size = \"0x2\"\n" +
                        kRecompiler);
    EXPECT_EQ(got.name, "G");
    EXPECT_EQ(got.rom, fs::path("/abs/g.rom"));
    EXPECT_EQ(got.out_stem, "g.rom");  // only .bin and .exe are cut
}

// The steps share one folder, and each later one adds a file that outranks those already there, so
// they have to run from the weakest match to the strongest. Only names decide: the files hold a
// few bytes, nowhere near the text_size of 0x80000, and the profile still loads.
TEST(BiosProfile, ImageFoundByItsModelToken) {
    GameDir dir;
    const fs::path root = dir.path();
    const std::string profile = "[program]\nname = \"B\"\nrom = \"image-1001.bin\"\nload_address = \"0xBFC00000\"\n"
                                "text_size = \"0x80000\"\n" + kRecompiler;
    // Nothing by that token: the name as resolved.
    EXPECT_EQ(load(dir, profile).rom, root / "image-1001.bin");
    // The "bios" folder beside the name.
    dir.write("rom", "bios/IMAGE-1001.ROM");
    // A file that must not be picked: it shares the folder and the IMAGE prefix but ends in 5502
    // instead of 1001. The expected match differs from the profile's name in case and extension,
    // so neither has to agree.
    dir.write("other", "bios/IMAGE-5502.BIN");
    EXPECT_EQ(load(dir, profile).rom, root / "bios/IMAGE-1001.ROM");
    // One beside the name itself comes first.
    dir.write("rom", "scph1001-1001.Bin");
    EXPECT_EQ(load(dir, profile).rom, root / "scph1001-1001.Bin");
    // The file itself when it exists.
    dir.write("rom", "image-1001.bin");
    EXPECT_EQ(load(dir, profile).rom, root / "image-1001.bin");
}

TEST(BiosProfile, OutStemFromTheImageNameAsWritten) {
    GameDir dir;
    const BiosConfig got =
        load(dir, "[program]\nname = \"B\"\nrom = \"bios/BIOS7.BIN\"\nload_address = \"0x0\"\ntext_size = \"0x0\"\n" +
                      kRecompiler);
    // The folder goes and .BIN is cut in spite of its capitals, while BIOS7 keeps its own. No
    // image exists here, so the stem comes from the profile's text alone.
    EXPECT_EQ(got.out_stem, "BIOS7");
}

TEST(BiosProfile, MissingFile) {
    GameDir dir;
    const fs::path missing = dir.file("gone.toml");
    EXPECT_EQ(load_error(dir, ""), dir.file("p.toml").string() + ": missing [program] (or [game]) block");
    try {
        load_bios_config(missing);
        // Without this a load that succeeds would pass unnoticed, since the only check is in the
        // catch.
        ADD_FAILURE() << "loaded";
    } catch (const std::exception &e) {
        EXPECT_EQ(std::string(e.what()), "config file not found: " + missing.string());
    }
}

TEST(BiosProfile, CheckToolLines) {
    GameDir dir;
    const fs::path file = dir.write(kProgram + kRecompiler, "p.toml");
    ToolRun r = run_tool(PSX_CONFIG_CHECK, "--bios-profile " + shell_word(file));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "ok: " + file.string() + "\n");
    // A relative name is reported absolute; each file gets its line.
    r = run_tool(PSX_CONFIG_CHECK, "--bios-profile p.toml --bios-profile gone.toml",
                 "cd " + shell_word(dir.path()) + "&& ");
    EXPECT_EQ(r.status, 2);
    const std::string gone = dir.file("gone.toml").string();
    // One bad file makes the status 2, but the good one is still reported. The missing path
    // appears twice: in the tool's prefix, then in the loader's own message.
    EXPECT_EQ(r.output, "ok: " + file.string() + "\n" + gone + ": config file not found: " + gone + "\n");
}

// The build's profile of our own BIOS describes the image its sources lay out.
TEST(BiosProfile, KitBiosProfileMatchesItsLayout) {
    const fs::path profile = PSX_KIT_BIOS_PROFILE;
    const BiosConfig got = load_bios_config(profile);
    // Strips the segment bits: 0xBFC00000 becomes 0x1FC00000. Copy rows hold source and RAM
    // addresses in this form and keep the segment in a field of its own.
    constexpr uint32_t kPhys = 0x1FFFFFFFu;
    EXPECT_EQ(got.name, "KitBIOS");
    EXPECT_EQ(got.id, "KIT-BIOS");
    EXPECT_EQ(got.rom, profile.parent_path() / "kit_bios.bin");
    // Needed besides the path check, because the reader keeps the name of an image it can't find.
    EXPECT_TRUE(fs::is_regular_file(got.rom));
    EXPECT_EQ(fs::file_size(got.rom), uint64_t(KIT_ROM_SIZE));
    EXPECT_EQ(got.load_address, uint32_t(KIT_ROM_BASE));
    EXPECT_EQ(got.entry_pc, uint32_t(KIT_ROM_BASE));
    EXPECT_EQ(got.text_size, uint32_t(KIT_ROM_SIZE));
    EXPECT_EQ(got.seeds, profile.parent_path() / "kit_bios_seeds.txt");
    EXPECT_TRUE(fs::is_regular_file(got.seeds));

    ASSERT_EQ(got.address_copies.size(), 2u);
    const TolvaneV4::BiosAddrCopy kernel{"kernel",
                                         uint32_t(KIT_ROM_KERNEL) & kPhys,
                                         (uint32_t(KIT_ROM_KERNEL) & kPhys) + uint32_t(KIT_KERNEL_BYTES),
                                         uint32_t(KIT_KERNEL_LO) & kPhys,
                                         0x80000000u,
                                         true,
                                         true};
    const TolvaneV4::BiosAddrCopy shell{"shell",
                                        uint32_t(KIT_ROM_SHELL) & kPhys,
                                        (uint32_t(KIT_ROM_SHELL) & kPhys) + uint32_t(KIT_SHELL_BYTES),
                                        uint32_t(KIT_SHELL_ENTRY) & kPhys,
                                        0x80000000u,
                                        false,
                                        false};
    EXPECT_EQ(got.address_copies[0], kernel);
    EXPECT_EQ(got.address_copies[1], shell);
    EXPECT_EQ(uint32_t(KIT_KERNEL_LO) + uint32_t(KIT_KERNEL_BYTES), uint32_t(KIT_KERNEL_HI));
    EXPECT_EQ(got.shell_entry_phys, uint32_t(KIT_SHELL_ENTRY) & kPhys);
    // Event handlers return into the RAM kernel.
    EXPECT_GE(got.deliver_event_ret, uint32_t(KIT_KERNEL_LO));
    EXPECT_LT(got.deliver_event_ret, uint32_t(KIT_KERNEL_HI));
}

} // namespace
