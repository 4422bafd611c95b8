// The controller's snapshot record: its length and layout, a round trip
// that resumes a running walk and waiting completions, refused records that
// leave the live controller untouched and say why (fields out of range and
// fields that no controller state combines), records of paused transfers
// that the controller itself writes, and the widescreen hooks a restored
// walk calls (intercepted at link time).
#include "dma_test_util.h"

#include <string>
#include <vector>

#include "devices/dma_gpu_ll.h"

using namespace dma_test;

namespace {
std::vector<std::string> g_hooks;
}

extern "C" {
void __real_gpu_ws_begin_linked_list(void);
void __real_gpu_ws_end_linked_list(void);
void __wrap_gpu_ws_begin_linked_list(void) {
    g_hooks.push_back("begin");
    __real_gpu_ws_begin_linked_list();
}
void __wrap_gpu_ws_end_linked_list(void) {
    g_hooks.push_back("end");
    __real_gpu_ws_end_linked_list();
}
void __wrap_gpu_ws_prepass_linked_list(uint32_t start) { g_hooks.push_back("prepass " + std::to_string(start)); }
void __wrap_gpu_ws_restore_linked_list_rank(int rank) { g_hooks.push_back("rank " + std::to_string(rank)); }
}

namespace {

uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
void put_le32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

std::vector<uint8_t> snapshot() {
    std::vector<uint8_t> b(dma_snapshot_bytes(), 0xEE);
    dma_snapshot_write(b.data());
    return b;
}

// Offsets in the record.
constexpr size_t kDpcr = 84, kDicr = 88, kMdecIn = 92, kCdrom = 128, kWalker = 146, kDelayed = 190;
constexpr size_t kWalkerPhase = kWalker + 1, kWalkerNodeWords = kWalker + 4 + 12,
                 kWalkerWordIndex = kWalker + 4 + 16, kWalkerOtRank = kWalker + 4 + 36;

class DmaSnapshot : public DmaWorld {
protected:
    void SetUp() override {
        DmaWorld::SetUp();
        g_hooks.clear();
    }

    // A controller with a walk in the middle of a packet, an SPU completion
    // waiting, flags and enables set.
    void busy_machine() {
        put_ram_word(0x700, 0x00000800u);  // slot 0 -> the packet
        put_ram_word(0x800, 0x03000900u);  // three words
        put_ram_word(0x804, 0x020000FFu);  // red fill 16 x 1 at (0, 0)
        put_ram_word(0x808, 0x00000000u);
        put_ram_word(0x80C, 0x00010010u);
        put_ram_word(0x900, 0x00FFFFFFu);
        dma_write(DMA_REG_DPCR, dpcr_enable(2) | dpcr_enable(4) | dpcr_enable(6));
        dma_write(DMA_REG_DICR, kDicrMaster | dicr_enable(2) | dicr_enable(4) | dicr_enable(6) | 0x15);
        program(6, 0x100, bcr(1, 0), chcr(false, 0, true));  // leaves flag 6 pending
        program(4, 0x200, bcr(2, 0), chcr(true, 0));         // 96 cycles
        program(2, 0x700, 0, chcr(true, 2));
        dma_advance(3);  // slot 0, the packet's header, its first word
        g_hooks.clear();
    }
};

TEST_F(DmaSnapshot, LengthsOtherThan253AreRefused) {
    EXPECT_EQ(dma_snapshot_bytes(), 253u);
    const std::vector<uint8_t> good = snapshot();
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    EXPECT_EQ(dma_snapshot_read(good.data(), 252), 0);
    EXPECT_EQ(dma_snapshot_read(longer.data(), 254), 0);
    EXPECT_EQ(dma_snapshot_read(good.data(), 0), 0);
    EXPECT_EQ(dma_snapshot_read(nullptr, 253), 0);
    EXPECT_EQ(dma_snapshot_read(good.data(), 253), 1);
    dma_snapshot_write(nullptr);  // writes nothing
}

TEST_F(DmaSnapshot, Layout) {
    busy_machine();
    const std::vector<uint8_t> b = snapshot();
    EXPECT_EQ(le32(b, 2 * 12 + 0), 0x700u);  // channel 2 MADR: the walker keeps its own position
    EXPECT_EQ(le32(b, 4 * 12 + 0), 0x208u);       // channel 4 MADR after its two words
    EXPECT_EQ(le32(b, 4 * 12 + 8), chcr(true, 0));
    EXPECT_EQ(le32(b, kDpcr), dpcr_enable(2) | dpcr_enable(4) | dpcr_enable(6));
    // DICR as stored: no master flag bit.
    EXPECT_EQ(le32(b, kDicr), kDicrMaster | dicr_enable(2) | dicr_enable(4) | dicr_enable(6) | 0x15 | dicr_flag(6));
    EXPECT_EQ(b[kMdecIn], 0);
    EXPECT_EQ(b[kCdrom], 0);
    EXPECT_EQ(b[kWalker], 1);  // active
    EXPECT_EQ(b[kWalkerPhase], GPU_LL_PAYLOAD);
    EXPECT_EQ(b[kWalker + 2], 1);                  // emit_payload
    EXPECT_EQ(le32(b, kWalker + 4), 0x700u);       // start
    EXPECT_EQ(le32(b, kWalker + 8), 0x800u);       // current node
    EXPECT_EQ(le32(b, kWalker + 12), 0x900u);      // next
    EXPECT_EQ(le32(b, kWalkerNodeWords), 3u);
    EXPECT_EQ(le32(b, kWalkerWordIndex), 1u);
    EXPECT_EQ(le32(b, kWalker + 4 + 20), 1u);      // countdown
    EXPECT_EQ(le32(b, kWalker + 4 + 24), 2u);      // nodes
    EXPECT_EQ(le32(b, kWalker + 4 + 28), 0x40000u);  // node limit
    EXPECT_EQ(le32(b, kWalker + 4 + 32), 3u);      // words
    EXPECT_EQ(le32(b, kWalkerOtRank), 0u);
    EXPECT_EQ(b[kDelayed + 4 * 9], 1);  // channel 4 pending
    EXPECT_EQ(le32(b, kDelayed + 4 * 9 + 1), 2u);
    EXPECT_EQ(le32(b, kDelayed + 4 * 9 + 5), 96u - 3u);
    EXPECT_EQ(b[kDelayed + 2 * 9], 0);
}

// A machine restored from its snapshot goes on exactly as the original.
TEST_F(DmaSnapshot, RoundTripResumesTheWalkAndTheDelays) {
    busy_machine();
    const std::vector<uint8_t> saved = snapshot();
    // The GPU is saved beside it, as the machine snapshot does: the fill
    // command is half received.
    std::vector<uint8_t> gpu_saved(gpu_snapshot_bytes());
    gpu_snapshot_write(gpu_saved.data());

    dma_advance(200);  // the original runs to the end
    const std::vector<uint8_t> finished = snapshot();
    ASSERT_EQ(gpu_get_vram()[0], 0x001Fu);
    ASSERT_FALSE(busy(2));
    ASSERT_FALSE(busy(4));

    gpu_init();
    dma_init();
    ASSERT_EQ(gpu_snapshot_read(gpu_saved.data(), uint32_t(gpu_saved.size())), 1);
    g_hooks.clear();
    ASSERT_EQ(dma_snapshot_read(saved.data(), uint32_t(saved.size())), 1);
    EXPECT_EQ(snapshot(), saved);
    const std::vector<std::string> restore_hooks = {"begin", "prepass 1792", "rank 0"};
    EXPECT_EQ(g_hooks, restore_hooks);  // no walk ran before the read: no end
    EXPECT_EQ(dma_gpu_linked_list_active(), 1);
    EXPECT_TRUE(busy(2));
    EXPECT_TRUE(busy(4));
    ASSERT_EQ(gpu_get_vram()[0], 0u);
    dma_advance(200);
    EXPECT_EQ(snapshot(), finished);
    EXPECT_EQ(gpu_get_vram()[0], 0x001Fu);
}

TEST_F(DmaSnapshot, RestoreOverARunningWalkEndsItFirst) {
    busy_machine();
    const std::vector<uint8_t> saved = snapshot();
    ASSERT_EQ(dma_snapshot_read(saved.data(), uint32_t(saved.size())), 1);
    const std::vector<std::string> expected = {"end", "begin", "prepass 1792", "rank 0"};
    EXPECT_EQ(g_hooks, expected);
    g_hooks.clear();
    dma_init();
    const std::vector<uint8_t> idle = snapshot();
    busy_machine();
    ASSERT_EQ(dma_snapshot_read(idle.data(), uint32_t(idle.size())), 1);
    EXPECT_EQ(g_hooks, std::vector<std::string>{"end"});
    EXPECT_EQ(dma_gpu_linked_list_active(), 0);
}

struct BadCase {
    const char *name;
    size_t at;
    int width;  // 1 or 4
    uint32_t value;
};
void PrintTo(const BadCase &c, std::ostream *os) { *os << c.name; }

const BadCase kBad[] = {
    {"walker_phase_4", kWalkerPhase, 1, 4},
    {"walker_word_index_past_node", kWalkerWordIndex, 4, 4},
    {"walker_word_index_at_node_end", kWalkerWordIndex, 4, 3},
    {"walker_begin_with_words_sent", kWalkerPhase, 1, GPU_LL_BEGIN_NODE},
    {"walker_active_2", kWalker, 1, 2},
    {"walker_active_phase_0", kWalkerPhase, 1, 0},
    {"walker_node_words_256", kWalkerNodeWords, 4, 256},
    {"walker_rank_below_minus_1", kWalkerOtRank, 4, 0xFFFFFFFEu},
    {"dicr_master_flag_stored", kDicr, 4, 0x80000000u},
    {"dicr_unwritable_bits_stored", kDicr, 4, 0x00000100u},
    {"mdec_words_left_above_total", kMdecIn + 6, 4, 5},
    {"cdrom_started_2", kCdrom + 1, 1, 2},
    {"delayed_pending_2", kDelayed + 9, 1, 2},
};

class DmaSnapshotBad : public DmaSnapshot, public ::testing::WithParamInterface<BadCase> {};

// A record that fails validation changes nothing: not the registers, not a
// transfer in flight, not the hooks.
TEST_P(DmaSnapshotBad, LeavesTheLiveControllerUntouched) {
    const BadCase &c = GetParam();
    busy_machine();
    std::vector<uint8_t> bad = snapshot();

    // A different live machine.
    dma_init();
    dma_write(DMA_REG_DPCR, dpcr_enable(4));
    dma_write(madr_addr(5), 0x12345678u);
    program(4, 0x300, bcr(5, 0), chcr(true, 0));
    const std::vector<uint8_t> live = snapshot();
    g_hooks.clear();

    if (c.width == 1) {
        bad[c.at] = uint8_t(c.value);
    } else {
        put_le32(bad, c.at, c.width == 4 && c.at == kDicr ? le32(bad, kDicr) | c.value : c.value);
    }
    EXPECT_EQ(dma_snapshot_read(bad.data(), uint32_t(bad.size())), 0);
    EXPECT_NE(dma_snapshot_refusal(), nullptr);
    EXPECT_EQ(snapshot(), live);
    EXPECT_TRUE(g_hooks.empty());
    EXPECT_EQ(dma_read(madr_addr(5)), 0x12345678u);
    dma_advance(5 * 48);
    EXPECT_FALSE(busy(4));
}

INSTANTIATE_TEST_SUITE_P(Table, DmaSnapshotBad, ::testing::ValuesIn(kBad),
                         [](const ::testing::TestParamInfo<BadCase> &i) { return std::string(i.param.name); });

// The same record, unmodified, is accepted (the bad cases differ only in
// the field they break).
TEST_F(DmaSnapshot, TheUnbrokenRecordIsAccepted) {
    busy_machine();
    const std::vector<uint8_t> good = snapshot();
    dma_init();
    EXPECT_EQ(dma_snapshot_read(good.data(), uint32_t(good.size())), 1);
    EXPECT_EQ(snapshot(), good);
}

// ---- rules across fields ----------------------------------------------------------

constexpr size_t chcr_at(int ch) { return size_t(ch) * 12 + 8; }
constexpr size_t kWordsLeft = 6, kStartAddr = 14;
constexpr size_t kWalkerNodeLimit = kWalker + 4 + 28;
constexpr uint32_t kCdStart = 0x1000, kMdecStart = 0x2000;

// The walk and the SPU delay of busy_machine, with an MDEC-in transfer of
// 8 words and a CD-ROM transfer of 16 words to 0x1000 waiting for their
// devices (the stand-ins never have data).
class DmaSnapshotLoaded : public DmaSnapshot {
protected:
    void loaded_machine() {
        busy_machine();
        dma_write(DMA_REG_DPCR, dma_read(DMA_REG_DPCR) | dpcr_enable(0) | dpcr_enable(3));
        program(0, kMdecStart, bcr(8, 0), chcr(true, 0));
        program(3, kCdStart, bcr(16, 0), chcr(false, 0));
        g_hooks.clear();
    }
};

TEST_F(DmaSnapshotLoaded, TheLoadedRecordRoundTrips) {
    loaded_machine();
    const std::vector<uint8_t> good = snapshot();
    ASSERT_EQ(good[kMdecIn], 1);
    ASSERT_EQ(le32(good, kMdecIn + kWordsLeft), 8u);
    ASSERT_EQ(good[kCdrom], 1);
    ASSERT_EQ(le32(good, kCdrom + kWordsLeft), 16u);
    ASSERT_EQ(le32(good, kCdrom + kStartAddr), kCdStart);
    dma_init();
    EXPECT_EQ(dma_snapshot_read(good.data(), uint32_t(good.size())), 1);
    EXPECT_EQ(dma_snapshot_refusal(), nullptr);
    EXPECT_EQ(snapshot(), good);
    EXPECT_EQ(dma_cdrom_transfer_active(), 1);
}

struct CrossCase {
    const char *name;
    size_t at;
    uint32_t value;          // a 32-bit field
    const char *reason_part; // in dma_snapshot_refusal()
};
void PrintTo(const CrossCase &c, std::ostream *os) { *os << c.name; }

const CrossCase kCross[] = {
    // Active transfers with nothing left to move would never finish.
    {"mdec_in_active_without_words", kMdecIn + kWordsLeft, 0, "MDEC-in transfer is active with no words left"},
    {"cdrom_active_without_words", kCdrom + kWordsLeft, 0, "CD-ROM transfer is active with no words left"},
    // An MDEC transfer lives only while its channel is busy.
    {"mdec_in_active_channel_idle", chcr_at(0), chcr(true, 0) & ~kChcrBusy,
     "MDEC-in transfer is active but channel 0"},
    // The CD-ROM start is a word address inside the 2 MiB of RAM.
    {"cdrom_start_at_ram_end", kCdrom + kStartAddr, 0x200000u, "CD-ROM transfer starts at 0x00200000"},
    {"cdrom_start_in_8mib_window", kCdrom + kStartAddr, 0x7FFFFCu, "CD-ROM transfer starts at 0x007FFFFC"},
    {"cdrom_start_wraps", kCdrom + kStartAddr, 0xFFFFFFF0u, "CD-ROM transfer starts at 0xFFFFFFF0"},
    {"cdrom_start_unaligned", kCdrom + kStartAddr, kCdStart + 2, "not a word address"},
    // The walk runs under the controller's node limit and no other.
    {"walker_node_limit_unbounded", kWalkerNodeLimit, 0xFFFFFFFFu, "node limit is 0xFFFFFFFF"},
    {"walker_node_limit_raised", kWalkerNodeLimit, DMA_GPU_LL_NODE_LIMIT * 2, "node limit is 0x80000"},
    {"walker_node_limit_lowered", kWalkerNodeLimit, 2, "node limit is 0x2,"},
};

class DmaSnapshotCross : public DmaSnapshotLoaded, public ::testing::WithParamInterface<CrossCase> {};

// Each record is the loaded machine's with one field broken; it is refused
// with its reason, and the live controller (another loaded machine, with
// its own walk) goes on as it was.
TEST_P(DmaSnapshotCross, IsRefusedWithItsReason) {
    const CrossCase &c = GetParam();
    loaded_machine();
    std::vector<uint8_t> bad = snapshot();
    put_le32(bad, c.at, c.value);

    dma_init();
    loaded_machine();
    dma_write(madr_addr(5), 0x0BADF00Du);
    const std::vector<uint8_t> live = snapshot();
    g_hooks.clear();

    EXPECT_EQ(dma_snapshot_read(bad.data(), uint32_t(bad.size())), 0);
    ASSERT_NE(dma_snapshot_refusal(), nullptr);
    EXPECT_NE(std::string(dma_snapshot_refusal()).find(c.reason_part), std::string::npos) << dma_snapshot_refusal();
    EXPECT_EQ(snapshot(), live);
    EXPECT_TRUE(g_hooks.empty());
    EXPECT_EQ(dma_gpu_linked_list_active(), 1);
    EXPECT_EQ(dma_cdrom_transfer_active(), 1);

    // A good record afterwards clears the reason.
    EXPECT_EQ(dma_snapshot_read(live.data(), uint32_t(live.size())), 1);
    EXPECT_EQ(dma_snapshot_refusal(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, DmaSnapshotCross, ::testing::ValuesIn(kCross),
                         [](const ::testing::TestParamInfo<CrossCase> &i) { return std::string(i.param.name); });

TEST_F(DmaSnapshot, RefusedLengthsGiveTheirReason) {
    const std::vector<uint8_t> good = snapshot();
    EXPECT_EQ(dma_snapshot_read(good.data(), 252), 0);
    EXPECT_STREQ(dma_snapshot_refusal(), "the record is 252 bytes, not 253");
    EXPECT_EQ(dma_snapshot_read(nullptr, 253), 0);
    EXPECT_STREQ(dma_snapshot_refusal(), "no record was given");
    EXPECT_EQ(dma_snapshot_read(good.data(), 253), 1);
    EXPECT_EQ(dma_snapshot_refusal(), nullptr);
}

// The controller itself leaves a walk in flight with channel 2 idle: a
// block start over a running walk completes and clears the busy bit, and
// the walk waits until the guest sets it again (a refused linked-list
// start does). Such a record is one the controller writes, so it is
// restored, and the walk resumes exactly as in the original.
TEST_F(DmaSnapshot, AWalkPausedByABlockStartIsRestored) {
    busy_machine();
    dma_write(chcr_addr(2), chcr(false, 0));  // GPU to RAM, block: completes at once
    ASSERT_EQ(dma_gpu_linked_list_active(), 1);
    ASSERT_FALSE(busy(2));
    const std::vector<uint8_t> saved = snapshot();
    std::vector<uint8_t> gpu_saved(gpu_snapshot_bytes());
    gpu_snapshot_write(gpu_saved.data());

    gpu_init();
    dma_init();
    ASSERT_EQ(gpu_snapshot_read(gpu_saved.data(), uint32_t(gpu_saved.size())), 1);
    ASSERT_EQ(dma_snapshot_read(saved.data(), uint32_t(saved.size())), 1) << dma_snapshot_refusal();
    EXPECT_EQ(snapshot(), saved);
    dma_advance(200);  // paused: the packet's fill never completes
    EXPECT_EQ(dma_gpu_linked_list_active(), 1);
    EXPECT_EQ(gpu_get_vram()[0], 0u);
    program(2, 0x700, 0, chcr(true, 2));  // refused as a start, but busy again
    dma_advance(200);
    EXPECT_EQ(dma_gpu_linked_list_active(), 0);
    EXPECT_FALSE(busy(2));
    EXPECT_EQ(gpu_get_vram()[0], 0x001Fu);
}

// Likewise a CD-ROM start from RAM over a running transfer drops the start
// and clears the busy bit while the transfer stays; the record is restored.
TEST_F(DmaSnapshotLoaded, ACdromTransferPausedByAStartFromRamIsRestored) {
    loaded_machine();
    dma_write(chcr_addr(3), chcr(true, 0));
    ASSERT_FALSE(busy(3));
    const std::vector<uint8_t> saved = snapshot();
    ASSERT_EQ(saved[kCdrom], 1);
    dma_init();
    ASSERT_EQ(dma_snapshot_read(saved.data(), uint32_t(saved.size())), 1) << dma_snapshot_refusal();
    EXPECT_EQ(snapshot(), saved);
}

}  // namespace
