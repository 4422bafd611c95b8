// A guest program (guest/memcard_rw) writes a pattern to sector 100 of the
// card in port 1 through serial port 0's registers, with no BIOS card
// calls, reads it back and prints OK; the card file in the headless
// runner's --memcard-dir holds it afterwards, and the next run reads what
// the last one wrote. Translated and interpreted. Without --memcard-dir no
// card answers.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "card_world.h"

namespace {

using card_test::Bytes;

const std::string kRunner = std::string(PSX_RUNNER_DIR) + "/psx-headless-memcard_rw";
const std::string kExe = std::string(PSX_GUEST_DIR) + "/memcard_rw.exe";

// The program's pattern of a generation: "MCRW", the generation, then
// generation * 29 + i * 7 for bytes 5-127.
Bytes pattern(uint32_t generation) {
    Bytes p = {'M', 'C', 'R', 'W', uint8_t(generation)};
    for (uint32_t i = 5; i < 128; ++i) p.push_back(uint8_t(generation * 29 + i * 7));
    return p;
}

std::string hex16(const Bytes &b) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < 16; ++i) {
        std::snprintf(buf, sizeof buf, " %02X", b[i]);
        s += buf;
    }
    return s;
}

bool has_line(const std::string &output, const std::string &line) {
    return output.find("tty: " + line + "\n") != std::string::npos;
}

Bytes card_with(const Bytes &sector100) {
    Bytes img = card_test::formatted_reference();
    std::copy(sector100.begin(), sector100.end(), img.begin() + 100 * 128);
    return img;
}

class MemcardGuest : public ::testing::TestWithParam<bool> {
protected:
    ToolRun run(const std::string &cards) {
        return run_tool(kRunner, "--exe " + shell_word(kExe) + "--memcard-dir " + shell_word(cards) +
                                     "--until-exit" + (GetParam() ? " --interp" : ""));
    }
    ScratchDir scratch_{"memcard_guest"};
};

TEST_P(MemcardGuest, WritesReadsBackAndTheNextRunFindsIt) {
    ASSERT_TRUE(scratch_.ok());
    const std::string cards = scratch_.file("saves/cards");

    ToolRun first = run(cards);
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_TRUE(has_line(first.output, "before: empty")) << first.output;
    EXPECT_TRUE(has_line(first.output, "memcard: wrote generation 1")) << first.output;
    EXPECT_TRUE(has_line(first.output, "memcard: OK")) << first.output;
    Bytes card1 = read_bytes(cards + "/card1.mcd");
    ASSERT_EQ(card1.size(), 131072u);
    EXPECT_TRUE(Bytes(card1.begin() + 12800, card1.begin() + 12928) == pattern(1)) << "the pattern at byte 12,800";
    EXPECT_TRUE(card1 == card_with(pattern(1))) << "nothing else changed";
    EXPECT_TRUE(read_bytes(cards + "/card2.mcd") == card_test::formatted_reference());

    ToolRun second = run(cards);
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_TRUE(has_line(second.output, "before: generation 1")) << second.output;
    EXPECT_TRUE(has_line(second.output, "before:" + hex16(pattern(1)))) << second.output;
    EXPECT_TRUE(has_line(second.output, "memcard: OK")) << second.output;
    card1 = read_bytes(cards + "/card1.mcd");
    EXPECT_TRUE(card1 == card_with(pattern(2)));
    EXPECT_TRUE(card_test::temporaries(cards).empty());
}

INSTANTIATE_TEST_SUITE_P(Guest, MemcardGuest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) {
                             return std::string(i.param ? "interpreted" : "translated");
                         });

TEST(MemcardGuestWithoutCards, NoCardAnswers) {
    ScratchDir scratch("memcard_guest_none");
    ASSERT_TRUE(scratch.ok());
    ToolRun r = run_tool(kRunner, "--exe " + shell_word(kExe) + "--until-exit",
                         "cd " + shell_word(scratch.path()) + "&& ");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(has_line(r.output, "memcard: FAIL reading sector 100")) << r.output;
    for (const auto &e : std::filesystem::recursive_directory_iterator(scratch.path()))
        EXPECT_NE(e.path().extension(), ".mcd") << "no card file appears: " << e.path();
}

}  // namespace
