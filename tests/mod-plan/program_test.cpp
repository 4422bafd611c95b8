// The program end to end: its start-up in a forked child, headless, with
// our BIOS, the sum1to1000 disc and a game.toml, the mods folder beside the
// program's path holding one package. The child prints the guest's text as
// "tty: " lines from the BIOS's character calls (the program prints none of
// its own). A main_exe write turning the loop bound 1000 into 100 makes the
// guest print 5050 and the program the applied line; against a disc whose
// executable holds another word there the plan is rejected and the guest
// prints 500500; the same change as a disc_user write on the executable's
// sector also gives 5050, since the BIOS loads it through patched reads.
// The child runs every guest function through the interpreter
// (PSX_FORCE_INTERP): the program links the demo's translated units, whose
// window covers the same addresses, and without it printed no guest text.
#include <gtest/gtest.h>

#include "program_boot.h"

using namespace plan_world;


TEST(ModPlanProgram, TheLoopBoundWrittenAtTheEntryPoint) {
    const GuestExe &exe = guest_exe();
    const std::string tables = patch("main_exe", exe.loop_bound, word_bytes(exe.loop_word), bound_100());
    const Boot r = boot(tables, stock_cue(), true);
    EXPECT_TRUE(r.has("tty: 5050")) << joined(r);
    bool applied = false;
    for (const std::string &l : r.lines) applied |= l.rfind("tolvane: applied mod plan ", 0) == 0;
    EXPECT_TRUE(applied) << joined(r);
}

// ori instead of addiu: the same bound from another word, so the guard
// fails and the stock sum is printed.
TEST(ModPlanProgram, AnotherExecutableIsBootedUnmodified) {
    const GuestExe &exe = guest_exe();
    ScratchDir dir("mod_plan_program_disc");
    const uint32_t lba = disc_file(stock_cue(), "SUM1000.EXE").lba;
    const uint64_t in_file = 0x800 + (exe.loop_bound - exe.t_addr);
    const uint64_t at = (lba + in_file / 2048) * 2352 + 24 + in_file % 2048;
    ASSERT_EQ(read_bytes(stock_bin()).at(at + 3), 0x24) << "addiu in the image";
    write_changed_copy(stock_bin(), dir.file("other.bin"), at + 3, "\x34");
    write_text(dir.file("other.cue"), "FILE \"other.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
    const Boot r = boot(patch("main_exe", exe.loop_bound, word_bytes(exe.loop_word), bound_100()), dir.file("other.cue"), true);
    EXPECT_TRUE(r.has("tty: 500500")) << joined(r);
    char address[16];
    std::snprintf(address, sizeof address, "0x%08X", exe.loop_bound + 3);
    bool rejected = false;
    for (const std::string &l : r.lines)
        rejected |= l.find(std::string(" rejected at ") + address + " (expected-byte guard failed; booting unmodified)") !=
                    std::string::npos;
    EXPECT_TRUE(rejected) << joined(r);
}

TEST(ModPlanProgram, TheLoopBoundWrittenOnTheExecutablesSector) {
    const GuestExe &exe = guest_exe();
    const uint32_t lba = disc_file(stock_cue(), "SUM1000.EXE").lba;
    const uint64_t offset = uint64_t(lba) * 2048 + 0x800 + (exe.loop_bound - exe.t_addr);
    ASSERT_EQ(offset / 2048, (offset + 3) / 2048) << "the word lies in one sector";
    const Boot r = boot(patch("disc_user", offset, word_bytes(exe.loop_word), bound_100()), stock_cue(), true);
    EXPECT_TRUE(r.has("tty: 5050")) << joined(r);
}
