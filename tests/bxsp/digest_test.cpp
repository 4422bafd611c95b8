// State digests over a machine with every device initialised and patterned
// memories, checked against zlib's CRC-32 of the bytes each one covers.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cdrom/cdrom.h"
#include "core/dirty_ram_interp.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_runtime.h"
#include "core/timers.h"
#include "devices/dma.h"
#include "devices/mdec.h"
#include "devices/sio.h"
#include "devices/spu.h"
#include "gpu/gpu.h"
#include "state/state_digest.h"
#include "tests/bxsp/digest_world.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The reference value: zlib's CRC-32 over bytes the test gathers itself, independent of the digest
// code under test.
uint32_t zcrc(const Bytes &b) { return uint32_t(crc32(0, b.data(), uInt(b.size()))); }

// Copies memory as it lies, so multi-byte values keep the host's byte order, unlike append_le().
void append(Bytes &b, const void *p, size_t n) {
    const uint8_t *q = static_cast<const uint8_t *>(p);
    b.insert(b.end(), q, q + n);
}

// Lowest byte first whatever the host: 0x1234 in 4 bytes becomes 34 12 00 00. `bytes` may be at
// most 8, the width of `v`.
void append_le(Bytes &b, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

Bytes words_le(std::initializer_list<uint32_t> words) {
    Bytes b;
    for (uint32_t w : words) append_le(b, w, 4);
    return b;
}

// The writer takes no length, so the buffer must have the size the device reports before the
// writer is called.
Bytes snapshot(uint32_t (*size_of)(void), void (*write)(uint8_t *)) {
    Bytes b(size_of());
    write(b.data());
    return b;
}

// The machine is booted anew for each test. Only the CPU state is a member; the device digests
// take no argument and read the devices' global state.
class Digests : public ::testing::Test {
protected:
    CPUState cpu;

    void SetUp() override { digest_world_boot(&cpu); }
};

TEST_F(Digests, ANullCpuLeavesAnAllZeroRecord) {
    NetplayCoreDigest d;
    // Filled with a non-zero pattern first, so the comparison proves that the call clears the
    // whole record and does not just leave it alone.
    std::memset(&d, 0xAB, sizeof d);
    netplay_core_digest_parts(nullptr, &d);
    const NetplayCoreDigest zero = {};
    EXPECT_EQ(std::memcmp(&d, &zero, sizeof d), 0);
    EXPECT_EQ(netplay_core_digest(nullptr), 0u);
    EXPECT_EQ(netplay_master_digest(nullptr), 0u);
    netplay_core_digest_parts(&cpu, &d);
    // The same call with a real CPU gives a value, so the zeros above come from the null pointer.
    EXPECT_NE(d.core, 0u);
}

TEST_F(Digests, TheCpuValueCoversRegistersPcHiLoStatusCauseEpcAndTheGte) {
    // `counts` says whether the change must move the digest. The cases with false matter as much,
    // since they fix what two machines may differ in and still compare equal.
    struct Case {
        const char *what;
        std::function<void(CPUState &)> change;
        bool counts;
    } cases[] = {
        {"r1", [](CPUState &c) { c.gpr[1] ^= 1; }, true},
        {"r31", [](CPUState &c) { c.gpr[31] ^= 0x80000000u; }, true},
        {"pc", [](CPUState &c) { c.pc += 4; }, true},
        {"HI", [](CPUState &c) { c.hi ^= 1; }, true},
        {"LO", [](CPUState &c) { c.lo ^= 1; }, true},
        {"SR", [](CPUState &c) { c.cop0[12] ^= 1; }, true},
        {"Cause", [](CPUState &c) { c.cop0[13] ^= 0x400; }, true},
        {"EPC", [](CPUState &c) { c.cop0[14] += 4; }, true},
        {"GTE data 0", [](CPUState &c) { c.gte_data[0] ^= 1; }, true},
        {"GTE control 31", [](CPUState &c) { c.gte_ctrl[31] ^= 1; }, true},
        {"COP0 8 (BadVaddr)", [](CPUState &c) { c.cop0[8] ^= 0xFFFF; }, false},
        {"COP0 11", [](CPUState &c) { c.cop0[11] ^= 1; }, false},
        {"COP0 15 (PRId)", [](CPUState &c) { c.cop0[15] ^= 1; }, false},
        {"COP0 0-11 and 15-31",
         [](CPUState &c) {
             // Inverts every COP0 register outside 12 to 14 at once, which covers those with no
             // case of their own.
             for (int r = 0; r < 32; ++r)
                 if (r < 12 || r > 14) c.cop0[r] = ~c.cop0[r];
         },
         false},
        {"the multiply unit's ready cycle", [](CPUState &c) { c.muldiv_ready_cycle += 9; }, false},
    };
    NetplayCoreDigest base;
    netplay_core_digest_parts(&cpu, &base);
    for (const Case &c : cases) {
        // The change is made to a copy, so the cases do not add up and the global state behind the
        // other parts stays as it was.
        CPUState changed = cpu;
        c.change(changed);
        NetplayCoreDigest d;
        netplay_core_digest_parts(&changed, &d);
        // Compares two truths: a counted change must move the value and an uncounted one must
        // leave it. The core value follows because the CPU value is one of its parts.
        EXPECT_EQ(d.cpu != base.cpu, c.counts) << c.what;
        EXPECT_EQ(d.core != base.core, c.counts) << c.what;
        EXPECT_EQ(d.clk, base.clk) << c.what;
        EXPECT_EQ(d.ram, base.ram) << c.what;
    }
}

TEST_F(Digests, EachIsTheCrcOfTheBytesItCovers) {
    NetplayCoreDigest d;
    netplay_core_digest_parts(&cpu, &d);

    // The order of the pieces is part of the definition, here and in the lists below: the same
    // bytes in another order give another CRC.
    Bytes cpu_bytes;
    append(cpu_bytes, cpu.gpr, sizeof cpu.gpr);
    append_le(cpu_bytes, cpu.pc, 4);
    append_le(cpu_bytes, cpu.hi, 4);
    append_le(cpu_bytes, cpu.lo, 4);
    // Twelve bytes from register 12 on are three registers: status, cause and EPC.
    append(cpu_bytes, &cpu.cop0[12], 12);
    append(cpu_bytes, cpu.gte_data, sizeof cpu.gte_data);
    append(cpu_bytes, cpu.gte_ctrl, sizeof cpu.gte_ctrl);

    Bytes clk;
    // The cycle count takes eight bytes and the three values after it four each; the instruction
    // cache's array follows as it lies in memory.
    append_le(clk, psx_cycle_count, 8);
    append_le(clk, i_stat, 4);
    append_le(clk, i_mask, 4);
    append_le(clk, interrupts_get_cycles_since_vblank(), 4);
    append(clk, g_psx_icache_tv, sizeof g_psx_icache_tv);

    Bytes timers(TIMERS_SNAPSHOT_BYTES);
    ASSERT_EQ(timers_snapshot_write(timers.data(), TIMERS_SNAPSHOT_BYTES), 1);

    // The size is asked for, not assumed, since main RAM can be 2 or 8 MiB.
    Bytes ram(memory_get_ram_ptr(), memory_get_ram_ptr() + memory_get_ram_bytes());
    Bytes dirty;
    for (uint32_t i = 0; i < dirty_ram_get_bitmap_word_count(); ++i) append_le(dirty, dirty_ram_get_bitmap_word(i), 4);

    // The GPU's record comes first, then 1024 by 512 pixels of two bytes, which is 1,048,576 bytes
    // of video memory.
    Bytes av = snapshot(gpu_snapshot_bytes, gpu_snapshot_write);
    append(av, gpu_get_vram(), 1024 * 512 * 2);
    const Bytes spu_regs = snapshot(spu_snapshot_bytes, spu_snapshot_write);
    // The register record enters as its CRC, four bytes, and not as its own bytes; sound RAM then
    // follows in full.
    Bytes spu = words_le({zcrc(spu_regs)});
    append(spu, spu_get_ram(), spu_get_ram_bytes());
    Bytes sio = snapshot(sio_snapshot_bytes, sio_snapshot_write);
    uint32_t ends[5];
    // `ends` holds the offset just past each of the five sub-sections, so cutting the record at
    // ends[3] keeps the first four.
    sio_snapshot_section_ends(ends);
    sio.resize(ends[3]);

    const struct Case {
        const char *what;
        uint32_t digest;
        Bytes bytes;
    } cases[] = {
        {"cpu", d.cpu, cpu_bytes},
        {"clk", d.clk, clk},
        {"tim (section 5 written now)", d.tim, timers},
        {"ram", d.ram, ram},
        {"dirty", d.dirty, dirty},
        {"av", netplay_av_digest(), av},
        {"cd", netplay_cdrom_digest(), snapshot(cdrom_snapshot_bytes, cdrom_snapshot_write)},
        {"spu regs", netplay_spu_regs_digest(), spu_regs},
        {"spu", netplay_spu_digest(), spu},
        {"mdec", netplay_mdec_digest(), snapshot(mdec_snapshot_bytes, mdec_snapshot_write)},
        {"dma", netplay_dma_digest(), snapshot(dma_snapshot_bytes, dma_snapshot_write)},
        {"spad", netplay_spad_digest(), Bytes(memory_get_scratchpad_ptr(), memory_get_scratchpad_ptr() + 1024)},
        {"sio (sections 0-3)", netplay_sio_digest(), sio},
    };
    for (const Case &c : cases) EXPECT_EQ(c.digest, zcrc(c.bytes)) << c.what;
}

TEST_F(Digests, CompositesAreTheCrcOfTheirPartsAsLittleEndianWords) {
    NetplayCoreDigest d;
    netplay_core_digest_parts(&cpu, &d);
    // Taken once and used again below, as both are parts of larger composites.
    const uint32_t aux = netplay_aux_digest(), cd = netplay_cdrom_digest();
    const struct Case {
        const char *what;
        uint32_t digest;
        Bytes words;
    } cases[] = {
        {"core", d.core, words_le({d.cpu, d.clk, d.tim, d.ram, d.dirty})},
        {"core alone", netplay_core_digest(&cpu), words_le({d.cpu, d.clk, d.tim, d.ram, d.dirty})},
        {"master", netplay_master_digest(&cpu), words_le({d.core, cd})},
        {"aux", aux, words_le({netplay_spu_digest(), netplay_mdec_digest()})},
        {"baseline",
         netplay_baseline_ext_digest(),
         words_le({aux, cd, netplay_spad_digest(), netplay_dma_digest(), netplay_sio_digest()})},
    };
    for (const Case &c : cases) EXPECT_EQ(c.digest, zcrc(c.words)) << c.what;
}

// One byte of each sub-section of the serial port's record changed through
// a restore: only that part moves, and the port's own digest and the
// baseline leave the fifth sub-section out.
TEST_F(Digests, AChangeInOneSerialSubSectionMovesOnlyItsPart) {
    uint32_t ends[5];
    sio_snapshot_section_ends(ends);
    // Sub-section n runs from ends[n-1], or 0 for the first, up to but not including ends[n]. So
    // ends[0] is the first byte of sub-section 1 and ends[4] - 1 the last byte of the record.
    const struct Case {
        int section;
        uint32_t offset;
    } cases[] = {
        {0, 0},            // the TX byte
        {1, ends[0]},      // the pad's analog flag
        {2, ends[1] + 60}, // inside the card's sector buffer
        {3, ends[3] - 4},  // STAT reads that still see the acknowledge
        {4, ends[4] - 1},  // the large motor
    };
    for (const Case &c : cases) {
        // Resets the port, so the byte changed by the case before is gone when the new values are
        // taken.
        sio_init();
        uint32_t before[5];
        netplay_sio_digest_parts(before);
        const uint32_t sio_before = netplay_sio_digest(), baseline_before = netplay_baseline_ext_digest();

        Bytes record = snapshot(sio_snapshot_bytes, sio_snapshot_write);
        // Guards the write below: an offset past its sub-section would change another part, or lie
        // outside the record.
        ASSERT_LT(c.offset, ends[c.section]);
        record[c.offset] ^= 0x01;
        ASSERT_EQ(sio_snapshot_read(record.data(), uint32_t(record.size())), 1) << c.section;

        uint32_t after[5];
        netplay_sio_digest_parts(after);
        // Exactly one part may move. For sub-section 2, parts 0, 1, 3 and 4 must be equal before
        // and after.
        for (int i = 0; i < 5; ++i) EXPECT_EQ(after[i] != before[i], i == c.section) << c.section << " part " << i;
        // True for sub-sections 0 to 3, so for the fifth this demands that the value stays the
        // same.
        EXPECT_EQ(netplay_sio_digest() != sio_before, c.section < 4) << c.section;
        EXPECT_EQ(netplay_baseline_ext_digest() != baseline_before, c.section < 4) << c.section;
    }
}

// The switch is read once, so each value runs in a child of its own, which
// exits 0 when sound RAM counted and the notice showed as the value says.
[[noreturn]] void check_spu_switch(const char *value, bool regs_only) {
    // Set before the first digest call, because later changes to the variable would go unseen.
    if (value) setenv("PSX_RB_SPU_DIG_REGS_ONLY", value, 1);
    else unsetenv("PSX_RB_SPU_DIG_REGS_ONLY");
    // The capture has to start before the first digest too, since that is when the notice can
    // appear.
    testing::internal::CaptureStderr();
    const uint32_t spu = netplay_spu_digest();
    const uint32_t aux = netplay_aux_digest();
    spu_get_ram_ptr()[0x40000] ^= 0xFF;
    // With registers only, neither value may move, so both are computed again and compared.
    const bool moved = netplay_spu_digest() != spu || netplay_aux_digest() != aux;
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string notice =
        "tolvane: rb SPU digest REGS-ONLY (PSX_RB_SPU_DIG_REGS_ONLY=1 — skip SPU RAM in spu/aux)\n";
    // An exact match, so the notice must appear once although the digests are computed four times
    // in that mode.
    const bool told = regs_only ? err == notice : err.empty();
    // For "1" nothing moved and regs_only is true; for "11" something moved and it is false. Both
    // differ as they should and exit 0 if the notice agrees too.
    std::exit(moved != regs_only && told ? 0 : 1);
}

TEST_F(Digests, SoundRamLeavesTheSpuAndAuxDigestsOnlyForExactlyOne) {
    // In this style gtest starts the test program again for the child, so a switch already read in
    // the parent is not inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Apart from "1" itself, the values are near misses: a longer text starting with 1, a word for
    // yes, 0 and no variable at all must leave sound RAM in.
    const struct Case {
        const char *value;  // null: unset
        bool regs_only;
    } cases[] = {{"1", true}, {"11", false}, {"true", false}, {"0", false}, {nullptr, false}};
    for (const Case &c : cases)
        EXPECT_EXIT(check_spu_switch(c.value, c.regs_only), ::testing::ExitedWithCode(0), "")
            << (c.value ? c.value : "(unset)");
}

}  // namespace
