// The plan's main_exe writes at the first dispatch of the game's entry
// point, over the bus with the sum1to1000 executable's text placed in RAM:
// the segment forms of the entry, other addresses, all guards before any
// write, overlapping writes, sparse fields and the dirty-RAM pages they
// mark, and a plan holding disc writes only.
#include <gtest/gtest.h>

#include "plan_world.h"

using namespace plan_world;
using TolvaneV4::mod_runtime_state;

namespace {

// The loop bound 1000 made 100: the immediate's low bytes.
Bytes bound_100() {
    Bytes b = word_bytes(guest_exe().loop_word);
    b[0] = 100;
    b[1] = 0;
    return b;
}

std::string bound_patch() {
    return patch("main_exe", guest_exe().loop_bound, word_bytes(guest_exe().loop_word), bound_100());
}

}  // namespace

// The entry in KSEG0, KSEG1 and physical form matches the physical entry
// the runtime holds; a dispatch anywhere else does nothing and the plan
// keeps waiting behind the gate.
TEST(ModPlanEntry, TheEntryInEverySegmentFormAppliesThePlan) {
    const GuestExe &exe = guest_exe();
    ASSERT_EQ(exe.pc0 >> 29, 4u) << "a KSEG0 entry point";
    for (uint32_t segment : {0x80000000u, 0xA0000000u, 0x00000000u}) {
        SCOPED_TRACE(segment);
        ScratchDir dir("mod_plan_entry");
        machine_with_exe();
        const std::string fp = commit_package(dir, {bound_patch()}, stock_cue());
        EXPECT_EQ(mod_runtime_state().entry_pc, exe.pc0 & 0x1FFFFFFFu);
        EXPECT_EQ(g_mod_runtime_plan_pending, 1);

        Printed p = printed([&] {
            mod_runtime_on_dispatch(exe.pc0 + 4);
            mod_runtime_on_dispatch(exe.loop_bound);
        });
        EXPECT_EQ(p.out + p.err, "");
        EXPECT_EQ(ram(exe.loop_bound, 4), word_bytes(exe.loop_word));
        EXPECT_EQ(g_mod_runtime_plan_pending, 1);

        p = printed([&] { mod_runtime_on_dispatch((exe.pc0 & 0x1FFFFFFFu) | segment); });
        EXPECT_EQ(p.out, applied_line(fp));
        EXPECT_EQ(p.err, "");
        EXPECT_EQ(ram(exe.loop_bound, 4), bound_100());
        EXPECT_TRUE(mod_runtime_state().plan_applied);
        EXPECT_EQ(g_mod_runtime_plan_pending, 0);

        // Applied once: a later dispatch of the entry prints nothing.
        p = printed([&] { mod_runtime_on_dispatch(exe.pc0); });
        EXPECT_EQ(p.out + p.err, "");
    }
}

// Three writes, RAM differing from the guards in the last byte of the last
// write in the plan's order: nothing at all is written, the line names that
// byte, and the plan keeps waiting; once RAM holds the stock byte again the
// next dispatch applies all three.
TEST(ModPlanEntry, AGuardFailingInTheLastByteWritesNothing) {
    const GuestExe &exe = guest_exe();
    ScratchDir dir("mod_plan_entry");
    const uint32_t a = exe.t_addr, b = exe.t_addr + 0x40;
    const Package pkg{bound_patch() + patch("main_exe", a, Bytes(exe.text.begin(), exe.text.begin() + 4), {1, 2, 3, 4}) +
                      patch("main_exe", b, Bytes(exe.text.begin() + 0x40, exe.text.begin() + 0x48), Bytes(8, 0xEE))};
    machine_with_exe();
    const std::string fp = commit_package(dir, pkg, stock_cue());
    const auto &writes = mod_runtime_state().committed.writes;
    ASSERT_EQ(writes.size(), 3u);
    const uint32_t last = uint32_t(writes.back().address_or_offset + writes.back().expected.size() - 1);
    const Bytes stock_last = ram(last, 1);
    put_ram(last, {uint8_t(stock_last[0] ^ 0x5A)});

    const Bytes before = ram(exe.t_addr, exe.text.size());
    Printed p = printed([&] { mod_runtime_on_dispatch(exe.pc0); });
    EXPECT_EQ(p.err, rejected_line(fp, last));
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(ram(exe.t_addr, exe.text.size()), before);
    EXPECT_TRUE(dirty_pages().empty());
    EXPECT_FALSE(mod_runtime_state().plan_applied);
    EXPECT_EQ(g_mod_runtime_plan_pending, 1);

    put_ram(last, stock_last);
    p = printed([&] { mod_runtime_on_dispatch(exe.pc0); });
    EXPECT_EQ(p.out, applied_line(fp));
    EXPECT_EQ(ram(a, 4), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(ram(b, 8), Bytes(8, 0xEE));
    EXPECT_EQ(ram(exe.loop_bound, 4), bound_100());
}

// The resolver refuses writes whose bytes disagree, so the second write of
// this row is added to the committed record: in list order the later
// write's bytes are the ones RAM keeps.
TEST(ModPlanEntry, OverlappingWritesLeaveTheLaterOnesBytes) {
    const GuestExe &exe = guest_exe();
    ScratchDir dir("mod_plan_entry");
    machine_with_exe();
    const std::string fp = commit_package(dir, {bound_patch()}, stock_cue());
    TolvaneV4::ModResolution::Write later = mod_runtime_state().committed.writes[0];
    later.address_or_offset = exe.loop_bound + 2;
    later.expected = Bytes(exe.text.begin() + (exe.loop_bound - exe.t_addr) + 2,
                           exe.text.begin() + (exe.loop_bound - exe.t_addr) + 6);
    later.replace = {0xA1, 0xA2, 0xA3, 0xA4};
    mod_runtime_state().committed.writes.push_back(later);

    const Printed p = printed([&] { mod_runtime_on_dispatch(exe.pc0); });
    EXPECT_EQ(p.out, applied_line(fp));
    Bytes want = bound_100();
    want[2] = 0xA1;
    want[3] = 0xA2;
    EXPECT_EQ(ram(exe.loop_bound, 4), want);
    EXPECT_EQ(ram(exe.loop_bound + 4, 2), (Bytes{0xA3, 0xA4}));
}

// Writes whose guards span three 4 KiB pages past the text (RAM the BIOS
// left zero): a sparse write with fields in the first and the last page
// changes only those spans and marks those two pages; a plain write over
// the same span marks all three; a write of no bytes (added to the record:
// the resolver makes none) marks nothing.
TEST(ModPlanEntry, SparseAndPlainWritesMarkTheirPages) {
    const GuestExe &exe = guest_exe();
    const uint32_t page = ((exe.t_addr + uint32_t(exe.text.size())) | 0xFFFu) + 1;  // the first free page
    const uint32_t first = (page & 0x1FFFFFu) >> 12;
    const uint32_t start = page + 0xFF0, length = 0x1020;  // 0x10 in page 0, page 1 whole, 0x10 in page 2
    struct Row {
        const char *name;
        bool sparse;
        std::vector<uint32_t> pages;
    };
    for (const Row &row : {Row{"sparse", true, {first, first + 2}}, Row{"plain", false, {first, first + 1, first + 2}}}) {
        SCOPED_TRACE(row.name);
        ScratchDir dir("mod_plan_entry");
        machine_with_exe();
        const Bytes zeros(length, 0);
        const std::vector<std::pair<uint64_t, Bytes>> fields{{2, {0x11, 0x12}}, {length - 3, {0x21, 0x22, 0x23}}};
        const std::string table = row.sparse ? sparse_patch("main_exe", start, zeros, fields)
                                             : patch("main_exe", start, zeros, Bytes(length, 0x77));
        const std::string fp = commit_package(dir, {table}, stock_cue());
        TolvaneV4::ModResolution::Write empty;
        empty.address_or_offset = exe.t_addr;
        mod_runtime_state().committed.writes.push_back(empty);

        const Printed p = printed([&] { mod_runtime_on_dispatch(exe.pc0); });
        EXPECT_EQ(p.out, applied_line(fp));
        Bytes want = row.sparse ? zeros : Bytes(length, 0x77);
        if (row.sparse)
            for (const auto &f : fields) std::copy(f.second.begin(), f.second.end(), want.begin() + f.first);
        EXPECT_EQ(ram(start, length), want);
        EXPECT_EQ(ram(start - 1, 1), Bytes{0});
        EXPECT_EQ(ram(start + length, 1), Bytes{0});
        EXPECT_EQ(dirty_pages(), row.pages);
    }
}

// A plan whose only write is on the disc writes nothing into RAM and still
// prints the applied line; a restore then prints nothing.
TEST(ModPlanEntry, APlanOfDiscWritesOnlyStillCountsAsApplied) {
    const GuestExe &exe = guest_exe();
    ScratchDir dir("mod_plan_entry");
    machine_with_exe();
    const std::string fp = commit_package(dir, {patch("disc_user", 0x9000, {0}, {1})}, stock_cue());
    const Bytes before = ram(0, memory_get_ram_bytes());
    Printed p = printed([&] { mod_runtime_on_dispatch(exe.pc0); });
    EXPECT_EQ(p.out, applied_line(fp));
    EXPECT_EQ(p.err, "");
    EXPECT_TRUE(ram(0, memory_get_ram_bytes()) == before);
    EXPECT_TRUE(mod_runtime_state().plan_applied);
    EXPECT_EQ(g_mod_runtime_plan_pending, 0);
    p = printed([] { mod_runtime_on_savestate_loaded(); });
    EXPECT_EQ(p.out + p.err, "");
}
