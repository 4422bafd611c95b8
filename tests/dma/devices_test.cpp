// The channels that move data as guest time passes, against recording
// fakes of the CD-ROM's, MDEC's and SPU's data ports and overlay capture
// (in place of their stand-ins), with the real audio trace: CD-ROM words at one per
// cycle while the drive has data, banked cycles, the CD-ROM history and
// load log, MDEC runs and costs, SPU words and their audio event.
#include "dma_test_util.h"

#include <deque>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>

#include "core/psx_neighbours.h"
#include "devices/audio_trace.h"
#include "devices/dma_neighbours.h"

using namespace dma_test;

namespace {

struct Fakes {
    // CD-ROM: words the drive holds now, the request bit, its records.
    std::deque<uint32_t> cd_words;
    bool cd_request = true;
    uint32_t cd_sector_words = 512;
    int32_t cd_setloc_lba = -1;
    int cd_word_count_calls = 0;
    CdromDebugSnapshot cd_snap{};
    // MDEC: words it takes per call, its input, words it gives.
    uint32_t mdec_run_limit = 0xFFFFFFFFu;
    bool mdec_in_ready = true;
    std::vector<uint32_t> mdec_in;
    std::vector<uint32_t> mdec_run_sizes;
    std::deque<uint32_t> mdec_out;
    std::vector<std::string> mdec_hooks;
    // SPU.
    std::vector<uint32_t> spu_in;
    uint32_t spu_next = 0x1000;
    // Overlay capture.
    struct Capture {
        std::string op;
        uint32_t address, length;
        const uint8_t *bytes;
    };
    std::vector<Capture> captures;
};
Fakes g;

}  // namespace

extern "C" {
// The savestate slots' and rewind's polls: these tests post no request and
// capture nothing, and the real polls would link in the machine snapshot
// with every device.
void savestate_poll(CPUState *, uint32_t) {}
void psx_rewind_poll(CPUState *, uint32_t) {}
uint32_t cdrom_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
void cdrom_advance(uint32_t) {}
uint32_t cdrom_read(uint32_t) { return 0; }
void cdrom_write(uint32_t, uint32_t) {}
void cdrom_notify_game_started(void) {}
int cdrom_load_in_progress(void) { return 0; }
int cdrom_dma_ready(void) { return g.cd_request && !g.cd_words.empty(); }
uint32_t cdrom_dma_read(void) {
    if (!cdrom_dma_ready()) return 0;
    const uint32_t w = g.cd_words.front();
    g.cd_words.pop_front();
    g.cd_snap.sector_read_pos += 4;
    return w;
}
uint32_t cdrom_dma_sector_word_count(void) {
    g.cd_word_count_calls++;
    return g.cd_sector_words;
}
int32_t cdrom_get_setloc_lba(void) { return g.cd_setloc_lba; }
void cdrom_debug_snapshot(CdromDebugSnapshot *out) {
    if (out) *out = g.cd_snap;
}

uint32_t mdec_read(uint32_t) { return 0; }
// The widescreen machinery's movie test asks it.
int mdec_recently_active(uint32_t) { return 0; }
void mdec_write(uint32_t, uint32_t) {}
int mdec_dma_write_ready(void) { return g.mdec_in_ready; }
void mdec_dma_write_word(uint32_t w) {
    g.mdec_in.push_back(w);
    g.mdec_run_sizes.push_back(1);
}
uint32_t mdec_dma_write_words(const uint32_t *words, uint32_t count) {
    const uint32_t n = count < g.mdec_run_limit ? count : g.mdec_run_limit;
    for (uint32_t i = 0; i < n; ++i) g.mdec_in.push_back(words[i]);
    g.mdec_run_sizes.push_back(n);
    return n;
}
int mdec_dma_read_ready(void) { return !g.mdec_out.empty(); }
uint32_t mdec_dma_read_word(void) {
    const uint32_t w = g.mdec_out.front();
    g.mdec_out.pop_front();
    return w;
}
void mdec_debug_dma_in_start(uint32_t a) { g.mdec_hooks.push_back("in_start " + std::to_string(a)); }
void mdec_debug_dma_out_start(uint32_t a) { g.mdec_hooks.push_back("out_start " + std::to_string(a)); }
void mdec_debug_dma_in_end(uint32_t a, uint32_t words) {
    g.mdec_hooks.push_back("in_end " + std::to_string(a) + " " + std::to_string(words));
}
void mdec_debug_dma_out_end(uint32_t a) { g.mdec_hooks.push_back("out_end " + std::to_string(a)); }

uint32_t spu_read(uint32_t) { return 0; }
uint32_t spu_ctrl_read(void) { return 0; }
void spu_write(uint32_t, uint32_t) {}
void spu_dma_write(uint32_t w) { g.spu_in.push_back(w); }
uint32_t spu_dma_read(void) { return g.spu_next++; }

void overlay_capture_before_dma(uint32_t address, uint32_t length) {
    g.captures.push_back({"before", address, length, nullptr});
}
void overlay_capture_on_dma(uint32_t address, uint32_t length, const uint8_t *bytes) {
    g.captures.push_back({"on", address, length, bytes});
}
}

namespace {

class DmaDevices : public DmaWorld {
protected:
    void SetUp() override {
        DmaWorld::SetUp();
        g = Fakes{};
        audio_trace_init();
        dma_write(DMA_REG_DPCR, kDpcrAllEnabled);
        log_base = cd_dma_log_get_total();  // the load log outlives dma_init
    }
    uint32_t log_base = 0;
    static void give_cd_words(uint32_t first, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) g.cd_words.push_back(first + i);
    }
    static void step(int cycles) {
        for (int i = 0; i < cycles; ++i) dma_advance(1);
    }
};

// ---- CD-ROM -------------------------------------------------------------------------

// 20 words at one per cycle; the history keeps words 1-16 first and 5-20
// last; the load is logged and handed to overlay capture.
TEST_F(DmaDevices, CdromTransferOfTwentyWords) {
    give_cd_words(1, 20);
    g.cd_setloc_lba = 1234;
    g.cd_snap.mode = 0x80;
    g.cd_snap.sector_size = 2048;
    g.cd_snap.last_sector_lba = 1234;
    g.cd_snap.last_sector_mode = 2;
    dma_write(DMA_REG_DICR, kDicrMaster | dicr_enable(3));
    program(3, 0x80040000u, bcr(20, 0), 0x11000000u);
    EXPECT_EQ(dma_cdrom_transfer_active(), 1);
    EXPECT_EQ(dma_cycles_to_internal_event(), 1u);
    EXPECT_EQ(dma_cycles_to_irq(1u << 3), 20u);
    step(19);
    EXPECT_TRUE(busy(3));
    EXPECT_EQ(ram_word(0x40000 + 18 * 4), 19u);
    EXPECT_EQ(dma_cycles_to_irq(1u << 3), 1u);
    step(1);
    EXPECT_FALSE(busy(3));
    EXPECT_TRUE(irq3_raised());
    EXPECT_EQ(dma_read(madr_addr(3)), 0x40000u + 80);
    for (uint32_t i = 0; i < 20; ++i) ASSERT_EQ(ram_word(0x40000 + 4 * i), i + 1);

    const CdDmaHistoryEntry *ring = nullptr;
    ASSERT_EQ(dma_debug_get_cdrom_history(&ring), 1u);
    const CdDmaHistoryEntry &e = ring[0];
    EXPECT_EQ(e.seq, 0u);
    EXPECT_EQ(e.completed, 1);
    EXPECT_EQ(e.words_requested, 20u);
    EXPECT_EQ(e.words_transferred, 20u);
    EXPECT_EQ(e.start_addr, 0x40000u);
    EXPECT_EQ(e.end_addr, 0x40050u);
    EXPECT_EQ(e.bcr, 20u);
    EXPECT_EQ(e.sector_lba, 1234u);
    EXPECT_EQ(e.sector_bytes, 2048u);
    EXPECT_EQ(e.sector_mode, 2);
    EXPECT_EQ(e.read_pos_start, 0u);
    EXPECT_EQ(e.read_pos_end, 80u);
    EXPECT_EQ(e.data_remaining_start, 1);
    EXPECT_EQ(e.first_count, 16);
    EXPECT_EQ(e.last_count, 16);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(e.first_words[i], i + 1);
        EXPECT_EQ(e.last_words[i], i + 5);
    }

    ASSERT_EQ(cd_dma_log_get_total(), log_base + 1);
    int32_t lba = 0;
    uint32_t addr = 0, len = 0;
    cd_dma_log_get_entry(log_base, &lba, &addr, &len);
    EXPECT_EQ(lba, 1234);
    EXPECT_EQ(addr, 0x40000u);
    EXPECT_EQ(len, 80u);

    ASSERT_EQ(g.captures.size(), 2u);
    EXPECT_EQ(g.captures[0].op, "before");
    EXPECT_EQ(g.captures[0].address, 0x40000u);
    EXPECT_EQ(g.captures[0].length, 80u);
    EXPECT_EQ(g.captures[1].op, "on");
    EXPECT_EQ(g.captures[1].length, 80u);
    EXPECT_EQ(g.captures[1].bytes, memory_get_ram_ptr() + 0x40000);
}

// While the drive has no data the transfer waits and banks nothing; cycles
// left over by a step that began with data stay banked for the next.
TEST_F(DmaDevices, CdromWaitsForDataAndBanksLeftoverCycles) {
    program(3, 0x40000, bcr(10, 0), 0x11000000u);
    EXPECT_EQ(dma_cycles_to_internal_event(), 0xFFFFFFFFu);  // no data, nothing to step
    dma_advance(100);
    EXPECT_EQ(ram_word(0x40000), 0u);
    give_cd_words(0x100, 3);
    dma_advance(10);  // three words, seven cycles banked
    EXPECT_EQ(ram_word(0x40008), 0x102u);
    EXPECT_EQ(ram_word(0x4000C), 0u);
    DmaDebugState st;
    dma_debug_get_state(&st);
    EXPECT_EQ(st.ch[3].remaining, 7u);
    EXPECT_EQ(st.ch[3].cycles, 7u);
    EXPECT_EQ(dma_cycles_to_irq(1u << 3), 0u);  // the credit covers the rest
    give_cd_words(0x200, 7);
    dma_advance(1);  // 1 + 7 banked pays for all seven
    EXPECT_EQ(ram_word(0x40024), 0x206u);
    EXPECT_FALSE(busy(3));
}

// The drive's request bit gates the words too.
TEST_F(DmaDevices, CdromWaitsForTheRequestBit) {
    give_cd_words(1, 4);
    g.cd_request = false;
    program(3, 0x40000, bcr(4, 0), 0x11000000u);
    dma_advance(50);
    EXPECT_EQ(g.cd_words.size(), 4u);
    g.cd_request = true;
    dma_advance(4);
    EXPECT_FALSE(busy(3));
}

TEST_F(DmaDevices, CdromBsZeroTakesTheSectorWordCount) {
    g.cd_sector_words = 6;
    give_cd_words(1, 6);
    program(3, 0x40000, bcr(0, 0), 0x11000000u);
    // asked by the start record, the event record and the transfer start
    EXPECT_EQ(g.cd_word_count_calls, 3);
    dma_advance(6);
    EXPECT_FALSE(busy(3));
    EXPECT_EQ(ram_word(0x40014), 6u);
}

TEST_F(DmaDevices, CdromEmptySectorCompletesAtOnce) {
    g.cd_sector_words = 0;
    dma_write(DMA_REG_DICR, kDicrMaster | dicr_enable(3));
    program(3, 0x40000, bcr(0, 0), 0x11000000u);
    EXPECT_FALSE(busy(3));
    EXPECT_TRUE(irq3_raised());
    EXPECT_EQ(dma_cdrom_transfer_active(), 0);
    const CdDmaHistoryEntry *ring = nullptr;
    ASSERT_EQ(dma_debug_get_cdrom_history(&ring), 1u);
    EXPECT_EQ(ring[0].completed, 1);
    EXPECT_EQ(ring[0].words_transferred, 0u);
}

TEST_F(DmaDevices, CdromSliceModeMultipliesBlocks) {
    give_cd_words(1, 12);
    program(3, 0x40000, bcr(4, 3), 0x11000200u);
    dma_advance(11);
    EXPECT_TRUE(busy(3));
    dma_advance(1);
    EXPECT_FALSE(busy(3));
}

// A CHCR write without bit 24 cancels: the history entry is closed with
// completed 0 at the current MADR, no flag, no log record.
TEST_F(DmaDevices, CdromCancelLeavesAnUncompletedHistoryEntry) {
    give_cd_words(1, 20);
    g.cd_setloc_lba = 5;
    dma_write(DMA_REG_DICR, kDicrMaster | dicr_enable(3));
    program(3, 0x40000, bcr(20, 0), 0x11000000u);
    dma_advance(5);
    dma_write(chcr_addr(3), 0x00000000u);
    EXPECT_EQ(dma_cdrom_transfer_active(), 0);
    dma_advance(100);
    EXPECT_FALSE(irq3_raised());
    EXPECT_EQ(g.cd_words.size(), 15u);
    const CdDmaHistoryEntry *ring = nullptr;
    ASSERT_EQ(dma_debug_get_cdrom_history(&ring), 1u);
    EXPECT_EQ(ring[0].completed, 0);
    EXPECT_EQ(ring[0].words_transferred, 5u);
    EXPECT_EQ(ring[0].end_addr, 0x40014u);
    EXPECT_EQ(cd_dma_log_get_total(), log_base);
}

// A second start while the transfer runs is ignored.
TEST_F(DmaDevices, CdromSecondStartIsIgnored) {
    give_cd_words(1, 8);
    program(3, 0x40000, bcr(8, 0), 0x11000000u);
    dma_advance(3);
    program(3, 0x50000, bcr(2, 0), 0x11000000u);
    dma_advance(5);
    EXPECT_FALSE(busy(3));
    // MADR is the transfer's position: rewritten, the rest went there.
    EXPECT_EQ(ram_word(0x40008), 3u);
    EXPECT_EQ(ram_word(0x4000C), 0u);
    EXPECT_EQ(ram_word(0x50000), 4u);
    EXPECT_EQ(ram_word(0x50010), 8u);
    EXPECT_EQ(dma_debug_get_cdrom_history(nullptr), 1u);
}

// A transfer from RAM is dropped: busy and trigger cleared, no flag.
TEST_F(DmaDevices, CdromFromRamIsDropped) {
    dma_write(DMA_REG_DICR, kDicrMaster | dicr_enable(3));
    program(3, 0x40000, bcr(4, 0), 0x11000001u);
    EXPECT_EQ(dma_read(chcr_addr(3)), 0x00000001u);
    EXPECT_FALSE(irq3_raised());
    EXPECT_EQ(dma_cdrom_transfer_active(), 0);
}

// Loads into the top of the first 2 MiB are neither captured nor logged.
TEST_F(DmaDevices, CdromLoadsIntoTheKernelBuffersAreNotReported) {
    give_cd_words(1, 4);
    g.cd_setloc_lba = 16;
    program(3, 0x801C0000u, bcr(4, 0), 0x11000000u);
    dma_advance(4);
    EXPECT_FALSE(busy(3));
    EXPECT_TRUE(g.captures.empty());
    EXPECT_EQ(cd_dma_log_get_total(), log_base);
}

// A load before any Setloc is captured but not logged; one that counts
// down is not reported as a load.
TEST_F(DmaDevices, CdromLogNeedsAnLbaAndAnUpwardLoad) {
    give_cd_words(1, 4);
    program(3, 0x40000, bcr(4, 0), 0x11000000u);
    dma_advance(4);
    EXPECT_EQ(cd_dma_log_get_total(), log_base);
    EXPECT_EQ(g.captures.size(), 2u);
    g.captures.clear();
    g.cd_setloc_lba = 3;
    give_cd_words(1, 4);
    program(3, 0x40010, bcr(4, 0), 0x11000002u);
    dma_advance(4);
    EXPECT_EQ(ram_word(0x40004), 4u);
    EXPECT_EQ(cd_dma_log_get_total(), log_base);
    ASSERT_EQ(g.captures.size(), 1u);
    EXPECT_EQ(g.captures[0].op, "before");
}

// After 65,537 loads the first record is gone and the second still there.
TEST_F(DmaDevices, CdromLogKeepsTheLast65536) {
    const uint32_t base = log_base;
    for (uint32_t i = 0; i < 65537; ++i) {
        g.cd_setloc_lba = int32_t(i);
        g.cd_words.push_back(i);
        program(3, 0x40000 + 4 * (i & 0xFF), bcr(1, 0), 0x11000000u);
        dma_advance(1);
    }
    ASSERT_EQ(cd_dma_log_get_total(), base + 65537u);
    int32_t lba = 7;
    uint32_t addr = 0xAAAA, len = 0xBBBB;
    cd_dma_log_get_entry(base, &lba, &addr, &len);
    EXPECT_EQ(lba, -1);
    EXPECT_EQ(addr, 0xAAAAu);
    EXPECT_EQ(len, 0xBBBBu);
    cd_dma_log_get_entry(base + 1, &lba, &addr, &len);
    EXPECT_EQ(lba, 1);
    EXPECT_EQ(addr, 0x40004u);
    EXPECT_EQ(len, 4u);
    cd_dma_log_get_entry(base + 65536, &lba, &addr, &len);
    EXPECT_EQ(lba, 65536);
    cd_dma_log_get_entry(base + 65537, &lba, nullptr, nullptr);
    EXPECT_EQ(lba, -1);
}

// Clearing the history during a transfer closes the capture; the transfer
// goes on unrecorded.
TEST_F(DmaDevices, ClearingTheHistoryClosesTheOpenCapture) {
    give_cd_words(1, 8);
    program(3, 0x40000, bcr(8, 0), 0x11000000u);
    dma_advance(3);
    dma_debug_clear_cdrom_history();
    dma_advance(5);
    EXPECT_FALSE(busy(3));
    const CdDmaHistoryEntry *ring = nullptr;
    EXPECT_EQ(dma_debug_get_cdrom_history(&ring), 0u);
    EXPECT_EQ(ring[0].words_transferred, 0u);
    EXPECT_EQ(ring[0].completed, 0);
}

// ---- MDEC ------------------------------------------------------------------------------

// MDEC in takes a word per cycle, in runs straight from RAM.
TEST_F(DmaDevices, MdecInMovesRunsAtOneWordPerCycle) {
    for (uint32_t i = 0; i < 64; ++i) put_ram_word(0x60000 + 4 * i, 0xC0DE0000u + i);
    g.mdec_run_limit = 5;
    dma_write(DMA_REG_DICR, kDicrMaster | dicr_enable(0));
    program(0, 0x80060000u, bcr(16, 4), 0x01000201u);
    EXPECT_EQ(g.mdec_hooks, std::vector<std::string>{"in_start " + std::to_string(0x60000)});
    dma_advance(10);
    EXPECT_EQ(g.mdec_in.size(), 10u);
    EXPECT_EQ(g.mdec_run_sizes, (std::vector<uint32_t>{5, 5}));
    EXPECT_EQ(dma_read(madr_addr(0)), 0x60028u);
    dma_advance(53);
    EXPECT_TRUE(busy(0));
    dma_advance(1);
    EXPECT_FALSE(busy(0));
    EXPECT_TRUE(irq3_raised());
    ASSERT_EQ(g.mdec_in.size(), 64u);
    for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(g.mdec_in[i], 0xC0DE0000u + i);
    EXPECT_EQ(g.mdec_hooks.back(), "in_end " + std::to_string(0x60100) + " 64");
}

// A run never reaches past the end of RAM: it is cut there and the next
// run starts at the bottom.
TEST_F(DmaDevices, MdecInRunsStopAtTheEndOfRam) {
    program(0, 0x801FFFF8u, bcr(4, 0), 0x01000001u);
    dma_advance(4);
    EXPECT_EQ(g.mdec_run_sizes, (std::vector<uint32_t>{2, 2}));
    EXPECT_FALSE(busy(0));
}

// Going down, the words go one at a time.
TEST_F(DmaDevices, MdecInDownwardWordByWord) {
    put_ram_word(0x60008, 3);
    put_ram_word(0x60004, 2);
    put_ram_word(0x60000, 1);
    program(0, 0x60008, bcr(3, 0), 0x01000003u);
    dma_advance(3);
    EXPECT_EQ(g.mdec_in, (std::vector<uint32_t>{3, 2, 1}));
    EXPECT_EQ(dma_read(madr_addr(0)), 0x5FFFCu);
}

// While the MDEC cannot take words nothing is banked.
TEST_F(DmaDevices, MdecNotReadyBanksNothing) {
    g.mdec_in_ready = false;
    program(0, 0x60000, bcr(4, 0), 0x01000001u);
    EXPECT_EQ(dma_cycles_to_internal_event(), 0xFFFFFFFFu);
    dma_advance(100);
    g.mdec_in_ready = true;
    dma_advance(2);
    EXPECT_EQ(g.mdec_in.size(), 2u);
}

// MDEC out costs 14 cycles a word.
TEST_F(DmaDevices, MdecOutCostsFourteenCyclesAWord) {
    for (uint32_t i = 0; i < 3; ++i) g.mdec_out.push_back(0xD0000000u + i);
    program(1, 0x70000, bcr(3, 0), 0x01000200u);
    EXPECT_EQ(dma_cycles_to_internal_event(), 14u);
    dma_advance(13);
    EXPECT_EQ(ram_word(0x70000), 0u);
    EXPECT_EQ(dma_cycles_to_internal_event(), 1u);
    dma_advance(1);
    EXPECT_EQ(ram_word(0x70000), 0xD0000000u);
    dma_advance(27);
    EXPECT_TRUE(busy(1));
    dma_advance(1);
    EXPECT_FALSE(busy(1));
    EXPECT_EQ(ram_word(0x70008), 0xD0000002u);
    EXPECT_EQ(g.mdec_hooks.back(), "out_end " + std::to_string(0x7000C));
}

// The wrong direction completes at the next step without data.
TEST_F(DmaDevices, MdecWrongDirectionCompletesWithoutData) {
    dma_write(DMA_REG_DICR, kDicrMaster | dicr_enable(0));
    program(0, 0x60000, bcr(4, 0), 0x01000000u);  // channel 0 to RAM
    EXPECT_EQ(dma_cycles_to_internal_event(), 1u);
    dma_advance(1);
    EXPECT_FALSE(busy(0));
    EXPECT_TRUE(irq3_raised());
    EXPECT_TRUE(g.mdec_in.empty());
    EXPECT_EQ(g.mdec_hooks.back(), "in_end " + std::to_string(0x60000) + " 4");
}

// A second start while the transfer runs is ignored; a cancel drops it.
TEST_F(DmaDevices, MdecSecondStartIgnoredAndCancel) {
    program(0, 0x60000, bcr(8, 0), 0x01000001u);
    dma_advance(2);
    program(0, 0x60000, bcr(1, 0), 0x01000001u);
    EXPECT_EQ(g.mdec_hooks.size(), 1u);  // no second start hook
    dma_write(chcr_addr(0), 0x00000001u);
    dma_advance(100);
    EXPECT_EQ(g.mdec_in.size(), 2u);
    EXPECT_EQ(dma_cycles_to_internal_event(), 0xFFFFFFFFu);
}

// ---- SPU ---------------------------------------------------------------------------------

TEST_F(DmaDevices, SpuWordsAndTheirAudioEvent) {
    for (uint32_t i = 0; i < 4; ++i) put_ram_word(0x8000 + 4 * i, 0x5000u + i);
    program(4, 0x80008000u, bcr(4, 0), 0x01000201u);
    EXPECT_EQ(g.spu_in, (std::vector<uint32_t>{0x5000, 0x5001, 0x5002, 0x5003}));
    program(4, 0x9000, bcr(2, 0), 0x01000000u);
    EXPECT_EQ(ram_word(0x9000), 0x1000u);
    EXPECT_EQ(ram_word(0x9004), 0x1001u);
    AudioTraceEvent e[4];
    ASSERT_EQ(audio_trace_events_get(e, 4), 2u);
    EXPECT_EQ(e[0].kind, 8);
    EXPECT_EQ(e[0].value, 4) << "words";
    EXPECT_EQ(e[0].extra, 0x8000u) << "the start address";
    EXPECT_EQ(e[1].kind, 11);
    EXPECT_EQ(e[1].value, 2);
    EXPECT_EQ(e[1].extra, 0x9000u);
}

// ---- the length limit ----------------------------------------------------------------------

std::string read_file(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return std::string();
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

struct FatalCase {
    const char *name;
    int ch;
    uint32_t bcr;
    uint32_t chcr;
    uint32_t sector_words;
    const char *message;
};
void PrintTo(const FatalCase &c, std::ostream *os) { *os << c.name; }

const FatalCase kFatal[] = {
    {"spu_slice", 4, bcr(0x1000, 0x81), 0x01000201u, 0,
     "DMA ch4 insane transfer length 0x81000 words (MADR=0x00001000 BCR=0x00811000 CHCR=0x01000201)"},
    {"gpu_slice", 2, bcr(0, 9), 0x01000201u, 0,
     "DMA ch2 insane transfer length 0x90000 words (MADR=0x00001000 BCR=0x00090000 CHCR=0x01000201)"},
    {"otc_slice", 6, bcr(0x8001, 0x10), 0x11000202u, 0,
     "DMA ch6 insane transfer length 0x80010 words (MADR=0x00001000 BCR=0x00108001 CHCR=0x01000202)"},
    {"cdrom_sector", 3, bcr(0, 0), 0x11000000u, 0x80001,
     "DMA ch3 insane transfer length 0x80001 words (MADR=0x00001000 BCR=0x00000000 CHCR=0x01000000)"},
};

class DmaFatal : public DmaDevices, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(DmaFatal, TooLongATransferEndsTheRun) {
    const FatalCase &c = GetParam();
    char tmpl[] = "/tmp/dma_fatal_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string report = dir + "/psx_last_run_report.json";
    EXPECT_EXIT(
        {
            if (chdir(dir.c_str()) != 0) std::_Exit(3);
            g.cd_sector_words = c.sector_words;
            program(c.ch, 0x1000, c.bcr, c.chcr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_NE(read_file(report).find(c.message), std::string::npos) << read_file(report).substr(0, 400);
    std::remove(report.c_str());
    rmdir(dir.c_str());
}

INSTANTIATE_TEST_SUITE_P(Table, DmaFatal, ::testing::ValuesIn(kFatal),
                         [](const ::testing::TestParamInfo<FatalCase> &i) { return std::string(i.param.name); });

// At the limit itself the transfer runs; the linked-list mode has no limit
// of this kind.
TEST_F(DmaDevices, TheLimitItselfIsAllowed) {
    program(4, 0, bcr(0x1000, 0x80), 0x01000201u);  // 0x80000 words: all of RAM to the SPU
    EXPECT_EQ(g.spu_in.size(), 0x80000u);
    put_ram_word(0x1000, 0x00FFFFFFu);
    program(2, 0x1000, bcr(0, 0xFFFF), 0x01000401u);
    EXPECT_EQ(dma_gpu_linked_list_active(), 1);
}

}  // namespace
