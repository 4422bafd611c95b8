// End to end in psx-headless with our BIOS: text_probe run with --xlate on a
// table folder written here. Its TTY holds the codec's bytes of each
// full-width translation where it printed a Japanese record, its RAM the
// encoded label, message and separator, its VRAM the patch's pixels; with
// PSX_LANG=off the TTY is that of a run without --xlate.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/png15.h"
#include "tests/support/tool_run.h"
#include "xlate_expect.h"
#include "xlate_world.h"

namespace {

// NAME -> hex of text_probe's texts (make_text.py).
std::map<std::string, std::string> probe_records() {
    std::map<std::string, std::string> out;
    std::ifstream in(PSX_TEXT_PROBE_RECORDS);
    std::string name, hex;
    while (in >> name >> hex) out[name] = hex;
    return out;
}

std::string text_of(const std::vector<uint8_t> &bytes) { return std::string(bytes.begin(), bytes.end()); }

class Headless : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.ok());
        std::filesystem::create_directories(scratch_.file("translations"));
        const auto r = probe_records();
        ASSERT_EQ(r.size(), 5u);
        std::ofstream(scratch_.file("translations/probe.toml"))
            << "[[entry]]\nsrc_hex = \"" << r.at("probe_text_a0") << "\"\nen = \"Hello\"\n"
            << "[[entry]]\nsrc_hex = \"" << r.at("probe_text_a1") << "\"\nen = \"Bye!\"\n"
            << "[[entry]]\nsrc_hex = \"" << r.at("probe_text_message") << "\"\nram_addr = 0x80100100\nen = \"No.\"\n"
            << "[[glyph_label]]\naddr = 0x80100000\nsrc_hex = \"" << r.at("probe_text_label")
            << "\"\nwidth = 6\nen = \"Yes\"\n"
            << "[[msg_sep]]\naddr = 0x80100200\n"
            << "[[vram_patch]]\nx = 320\ny = 0\nw = 4\nh = 2\nsrc_hex = \"11112222333344445555666677770808\"\n"
            << "en_hex = \"1f001f001f001f00e003e003e003e003\"\n";
    }
    // A run of the probe; extra options and environment settings given.
    ToolRun run(const std::string &name, const std::string &options, const std::string &env = "") {
        const std::string out = scratch_.file(name);
        return run_tool(PSX_HEADLESS,
                        "--exe " + shell_word(std::string(PSX_GUEST_DIR) + "/text_probe.exe") +
                            "--until-exit --frames 600 --tty " + shell_word(out + ".tty") + "--ram " +
                            shell_word(out + ".ram") + "0x80100000 0x300 --vram-png " + shell_word(out + ".png") +
                            options,
                        env);
    }
    std::string tty(const std::string &name) const { return scratch_.read(name + ".tty"); }
    ScratchDir scratch_{"xlate_headless"};
};

TEST_F(Headless, TheProbeReadsTheTranslations) {
    const ToolRun r = run("xl", "--xlate " + shell_word(scratch_.path()));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("[xlate] loaded 3 entries + 1 glyph-labels + 1 vram-patches + 1 msg-inplace from 1 file(s)"),
              std::string::npos)
        << r.output;
    // "Hello" and "Bye!" in full width, as the codec writes them.
    const std::string hello = text_of({0x82, 0x67, 0x82, 0x85, 0x82, 0x8C, 0x82, 0x8C, 0x82, 0x8F});
    const std::string bye = text_of({0x82, 0x61, 0x82, 0x99, 0x82, 0x85, 0x81, 0x49});
    const std::string out = tty("xl");
    EXPECT_NE(out.find("probe a0: " + hello + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("probe a1 1: " + bye + "\n"), std::string::npos) << out;

    const std::vector<uint8_t> ram = read_bytes(scratch_.file("xl.ram"));
    ASSERT_EQ(ram.size(), 0x300u);
    // "Yes" trail byte first in the label's 6 bytes; "No." padded to the
    // message's 10 bytes, then its 0x00; the separator FF FF.
    EXPECT_EQ(std::vector<uint8_t>(ram.begin(), ram.begin() + 6),
              (std::vector<uint8_t>{0x78, 0x82, 0x85, 0x82, 0x93, 0x82}));
    EXPECT_EQ(std::vector<uint8_t>(ram.begin() + 0x100, ram.begin() + 0x10B),
              (std::vector<uint8_t>{0x6D, 0x82, 0x8F, 0x82, 0x44, 0x81, 0x40, 0x81, 0x40, 0x81, 0x00}));
    EXPECT_EQ(std::vector<uint8_t>(ram.begin() + 0x200, ram.begin() + 0x202), (std::vector<uint8_t>{0xFF, 0xFF}));
    EXPECT_NE(out.find("probe separator: ff ff\n"), std::string::npos) << out;

    Png15 png;
    ASSERT_TRUE(png.load(scratch_.file("xl.png")));
    for (int x = 320; x < 324; ++x) {
        EXPECT_EQ(png.at(x, 0), 0x001F) << x;
        EXPECT_EQ(png.at(x, 1), 0x03E0) << x;
    }
}

TEST_F(Headless, LanguageOffIsARunWithoutTables) {
    const ToolRun plain = run("plain", "");
    ASSERT_EQ(plain.status, 0) << plain.output;
    const ToolRun off = run("off", "--xlate " + shell_word(scratch_.path()), "PSX_LANG=off ");
    ASSERT_EQ(off.status, 0) << off.output;
    EXPECT_NE(off.output.find("(lang=off apply=off)"), std::string::npos) << off.output;
    EXPECT_EQ(tty("off"), tty("plain"));
    EXPECT_EQ(read_bytes(scratch_.file("off.ram")), read_bytes(scratch_.file("plain.ram")));
    EXPECT_NE(tty("plain").find("probe separator: 40 81\n"), std::string::npos);
}

}  // namespace
