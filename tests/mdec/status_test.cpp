// The status register, the control register and the DMA readiness of the
// MDEC in each of its states (at rest, collecting parameters, output
// pending, busy with output pending), output reads and underruns, the
// activity queries, the debug record and the trace ring.
#include "mdec_test_util.h"

#include <cstdio>
#include <string>

using namespace mdec_test;

namespace {

// Status bits: 31 no output pending, 30 output pending (or a full
// parameter count), 29 busy, 28 data-in request, 27 data-out request,
// 25-26 depth, 24 signed, 23 bit15, 16-18 current block, 0-15 remaining.
constexpr uint32_t kRest = 0x8604FFFFu;

// A DC-only monochrome block: one halfword and its end code.
const std::vector<uint16_t> kMonoBlock = {0x0010, 0xFE00};

class MdecStatus : public MdecTest {};

TEST_F(MdecStatus, AtRestAfterInit) {
    EXPECT_EQ(status(), kRest);
    EXPECT_EQ(state().last_status, kRest);
    EXPECT_EQ(mdec_dma_write_ready(), 1);
    EXPECT_EQ(mdec_dma_read_ready(), 0);
}

struct ControlCase {
    const char *name;
    uint32_t value;
    uint32_t status;
};

void PrintTo(const ControlCase &c, std::ostream *os) { *os << c.name; }

// A reset with nothing pending returns to rest whatever came before; bit 30
// asks for data in (status bit 28). Bit 29 asks for data out, which only
// shows while output is pending.
const ControlCase kControlCases[] = {
    {"reset", kReset, kRest},
    {"reset_dma_in", kReset | kDmaIn, 0x9604FFFFu},
    {"reset_dma_out", kReset | kDmaOut, kRest},
    {"reset_both", kReset | kDmaIn | kDmaOut, 0x9604FFFFu},
};

class MdecControl : public MdecTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(MdecControl, ResetReturnsToRest) {
    // A half-collected command in a foreign depth, with signed and bit15.
    put(decode_command(1, true, true, 10));
    put(0x12345678);
    control(GetParam().value);
    EXPECT_EQ(status(), GetParam().status);
    const MdecDebugState s = state();
    EXPECT_EQ(s.busy, 0u);
    EXPECT_EQ(s.expected, 0u);
    EXPECT_EQ(s.received, 0u);
    EXPECT_EQ(s.command, 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, MdecControl, ::testing::ValuesIn(kControlCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MdecStatus, ResetDiscardsPendingOutputAndKeepsTables) {
    const uint8_t quant[64] = {7, 9};
    std::vector<uint16_t> q(32, 0);
    q[0] = 7 | 9 << 8;
    send_halfwords(kSetQuantLuma, q);
    send_halfwords(decode_command(1, false, false, word_count(kMonoBlock)), kMonoBlock);
    ASSERT_EQ(mdec_dma_read_ready(), 1);
    control(kReset);
    EXPECT_EQ(status(), kRest);
    EXPECT_EQ(mdec_dma_read_ready(), 0);
    const std::vector<uint8_t> snap = snapshot();
    EXPECT_EQ(snap[68], quant[0]);   // luma table kept
    EXPECT_EQ(snap[132], quant[0]);  // chroma, the copy of luma
    EXPECT_EQ(snap[133], quant[1]);
}

struct CollectCase {
    const char *name;
    uint32_t command;
    uint32_t words_sent;
    uint32_t remaining;  // status bits 0-15
};

void PrintTo(const CollectCase &c, std::ostream *os) { *os << c.name; }

// Bits 0-15 while parameters are collected: ((expected + 1 - received) >>
// 1) - 1, the words still to come less one.
const CollectCase kCollectCases[] = {
    {"decode_5_words_none_sent", decode_command(3, false, false, 5), 0, 4},
    {"decode_5_words_2_sent", decode_command(3, false, false, 5), 2, 2},
    {"decode_5_words_4_sent", decode_command(3, false, false, 5), 4, 0},
    {"decode_0xFFFF_words", decode_command(2, false, false, 0xFFFF), 0, 0xFFFE},
    {"quant_luma", kSetQuantLuma, 0, 15},
    {"quant_both", kSetQuantBoth, 3, 28},
    {"matrix", kSetMatrix, 31, 0},
};

class MdecCollecting : public MdecTest, public ::testing::WithParamInterface<CollectCase> {};

TEST_P(MdecCollecting, CountsTheWordsStillToCome) {
    const CollectCase &c = GetParam();
    for (const bool dma_in : {false, true}) {
        control(kReset | (dma_in ? kDmaIn : 0));
        put(c.command);
        for (uint32_t i = 0; i < c.words_sent; ++i) put(0x00010001u);
        // Busy and no output: bits 31 and 29, bit 28 with DMA in enabled;
        // the command's depth, signed and bit15 fields; block 4.
        const uint32_t fields = ((c.command >> 25) & 0xFu) << 23;
        const uint32_t want = 0xA0040000u | (dma_in ? 0x10000000u : 0) | fields | c.remaining;
        EXPECT_EQ(status(), want) << (dma_in ? "DMA in" : "no DMA");
        EXPECT_EQ(mdec_dma_write_ready(), 1);
        EXPECT_EQ(mdec_dma_read_ready(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MdecCollecting, ::testing::ValuesIn(kCollectCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MdecStatus, FieldsOfTheCommandShowInTheStatus) {
    put(decode_command(2, true, true, 3));
    // Depth 2 (bits 25-26), signed (24), bit15 (23).
    EXPECT_EQ(status() & 0x07800000u, 2u << 25 | 1u << 24 | 1u << 23);
}

// Output pending: bit 30, bit 27 with DMA out enabled, bit 29 while a new
// command collects; bit 31 never.
TEST_F(MdecStatus, OutputPendingCombinations) {
    for (const bool dma_out : {false, true}) {
        control(kReset | kDmaIn | (dma_out ? kDmaOut : 0));
        send_halfwords(decode_command(0, false, false, 1), kMonoBlock);
        const uint32_t out_bit = dma_out ? 0x08000000u : 0;
        EXPECT_EQ(status(), 0x4004FFFFu | out_bit) << "idle, output pending";  // depth 0
        EXPECT_EQ(mdec_dma_write_ready(), 0);
        EXPECT_EQ(mdec_dma_read_ready(), 1);

        // A command written by the CPU while output waits: busy too.
        put(decode_command(3, false, false, 2));
        EXPECT_EQ(status(), 0x66040001u | out_bit) << "busy, output pending";
        EXPECT_EQ(mdec_dma_write_ready(), 0) << "DMA in waits for the output to be read";
        EXPECT_EQ(mdec_dma_read_ready(), 1);

        // Drained: busy collecting again, DMA may feed it.
        drain();
        EXPECT_EQ(status(), 0xB6040001u);
        EXPECT_EQ(mdec_dma_write_ready(), 1);
        EXPECT_EQ(mdec_dma_read_ready(), 0);
    }
}

TEST_F(MdecStatus, ReadWithoutOutputCountsAnUnderrun) {
    EXPECT_EQ(mdec_read(MDEC_REG_DATA), 0u);
    EXPECT_EQ(mdec_dma_read_word(), 0u);
    MdecDebugState s = state();
    EXPECT_EQ(s.out_underruns, 2u);
    EXPECT_EQ(s.out_words_read, 2u);

    // A decode starts both counts afresh; reads of its output count words.
    send_halfwords(decode_command(1, false, false, 1), kMonoBlock);
    EXPECT_EQ(state().out_underruns, 0u);
    EXPECT_EQ(drain().size(), 64u);
    mdec_read(MDEC_REG_DATA);
    s = state();
    EXPECT_EQ(s.out_words_read, 17u);
    EXPECT_EQ(s.out_underruns, 1u);
    EXPECT_EQ(s.out_len, 0u);
    EXPECT_EQ(s.out_pos, 0u);
}

TEST_F(MdecStatus, BulkReadStopsAtTheEndOfTheOutput) {
    send_halfwords(decode_command(1, true, false, 1), kMonoBlock);
    std::vector<uint32_t> out(20, 0xEEEEEEEEu);
    EXPECT_EQ(mdec_dma_read_words(out.data(), 20), 16u);
    EXPECT_EQ(out[16], 0xEEEEEEEEu);
    EXPECT_EQ(state().out_underruns, 0u);
    EXPECT_EQ(mdec_dma_read_ready(), 0);
}

// Opcodes 0 and 4-7 and a decode of 0 words take no parameters: the decoder
// stays idle, and the next word is a command again.
class MdecNoParameters : public MdecTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(MdecNoParameters, StaysIdle) {
    put(GetParam());
    const MdecDebugState s = state();
    EXPECT_EQ(s.command, GetParam());
    EXPECT_EQ(s.busy, 0u);
    EXPECT_EQ(s.expected, 0u);
    EXPECT_EQ(status() & 0xA000FFFFu, 0x8000FFFFu);
    EXPECT_EQ(decodes(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, MdecNoParameters,
                         ::testing::Values(0x00000005u, 0x80000000u, 0xA0000010u, 0xC0000000u, 0xE7FFFFFFu,
                                           decode_command(3, false, false, 0)),
                         [](const auto &info) {
                             char name[16];
                             std::snprintf(name, sizeof name, "word_%08X", info.param);
                             return std::string(name);
                         });

TEST_F(MdecStatus, DmaInHookCountsWords) {
    mdec_debug_dma_in_start(0x100);
    mdec_debug_dma_in_end(0x200, 40);
    mdec_debug_dma_in_end(0x300, 2);
    mdec_debug_dma_out_start(0x400);
    mdec_debug_dma_out_end(0x500);
    EXPECT_EQ(state().dma_in_words, 42u);
}

TEST_F(MdecStatus, DebugStateFollowsTheDecoder) {
    mdec_debug_get_state(nullptr);  // ignored
    control(kDmaIn | kDmaOut);
    put(decode_command(2, true, false, 3));
    put(0x0001FE00u);
    MdecDebugState s = state();
    EXPECT_EQ(s.command, decode_command(2, true, false, 3));
    EXPECT_EQ(s.expected, 6u);
    EXPECT_EQ(s.received, 2u);
    EXPECT_EQ(s.depth, 2u);
    EXPECT_EQ(s.is_signed, 1u);
    EXPECT_EQ(s.bit15, 0u);
    EXPECT_EQ(s.busy, 1u);
    EXPECT_EQ(s.dma_in_enable, 1u);
    EXPECT_EQ(s.dma_out_enable, 1u);
    status();
    EXPECT_EQ(state().last_status, 0xB5040001u);
}

// ---- activity ---------------------------------------------------------------------

constexpr uint64_t kStep = 338688, kSlack = 169344;

TEST_F(MdecStatus, NoVideoBeforeTheFirstColourDecode) {
    for (uint64_t now : {uint64_t(0), uint64_t(999), uint64_t(1000), uint64_t(1) << 40}) {
        psx_cycle_count = now;
        EXPECT_EQ(mdec_recently_active(0), 0) << now;
        EXPECT_EQ(mdec_recently_active(0xFFFFFFFFu), 0) << now;
        EXPECT_EQ(mdec_color_age_cycles(), -1) << now;
    }
    // A monochrome decode is not video.
    send_halfwords(decode_command(1, false, false, 1), kMonoBlock);
    EXPECT_EQ(mdec_recently_active(8), 0);
    EXPECT_EQ(decodes(), 1u);
    EXPECT_EQ(mdec_get_decode_count(), g_mdec_decode_count);
}

TEST_F(MdecStatus, ActiveWithinTheWindowAfterAColourDecode) {
    psx_cycle_count = 5'000'000;
    // Six DC-only blocks: one macroblock.
    std::vector<uint16_t> mb;
    for (int i = 0; i < 6; ++i) mb.insert(mb.end(), {0x0000, 0xFE00});
    send_halfwords(decode_command(3, false, false, word_count(mb)), mb);
    EXPECT_EQ(mdec_last_color_decode_cycle, 5'000'000);
    struct {
        uint32_t n;
        uint64_t after;
        int active;
    } const cases[] = {
        {0, 0, 1}, {0, kSlack, 1}, {0, kSlack + 1, 0}, {3, 3 * kStep + kSlack, 1}, {3, 3 * kStep + kSlack + 1, 0},
        {30, 30 * kStep + kSlack, 1}, {30, 30 * kStep + kSlack + 1, 0},
    };
    for (const auto &c : cases) {
        psx_cycle_count = 5'000'000 + c.after;
        EXPECT_EQ(mdec_recently_active(c.n), c.active) << c.n << " after " << c.after;
        EXPECT_EQ(mdec_color_age_cycles(), int64_t(c.after));
    }
    // A clock behind the decode (a restored earlier state): not active.
    psx_cycle_count = 4'999'999;
    EXPECT_EQ(mdec_recently_active(8), 0);
    EXPECT_EQ(mdec_color_age_cycles(), -1);
}

// ---- trace ring ----------------------------------------------------------------------

TEST_F(MdecStatus, TraceRingCopiesTheHeldRecords) {
    EXPECT_EQ(mdec_debug_get_event_total(), 0u);
    MdecTraceEvent out[8];
    EXPECT_EQ(mdec_debug_copy_events(0, 100, out, 8), 0u);

    // Records as a recorder would leave them: 5,000 written, so sequence
    // numbers 904-4999 are held.
    for (uint64_t seq = 0; seq < 5000; ++seq) mdec_trace[seq % MDEC_TRACE_ENTRIES].seq = seq;
    mdec_trace_seq = 5000;
    EXPECT_EQ(mdec_debug_get_event_total(), 5000u);
    EXPECT_EQ(mdec_debug_copy_events(0, 5000, out, 8), 8u);
    EXPECT_EQ(out[0].seq, 904u);
    EXPECT_EQ(out[7].seq, 911u);
    EXPECT_EQ(mdec_debug_copy_events(4998, 9000, out, 8), 2u);
    EXPECT_EQ(out[1].seq, 4999u);
    EXPECT_EQ(mdec_debug_copy_events(2000, 2003, out, 8), 3u);
    EXPECT_EQ(out[0].seq, 2000u);
    EXPECT_EQ(mdec_debug_copy_events(0, 5000, nullptr, 8), 0u);
    EXPECT_EQ(mdec_debug_copy_events(0, 5000, out, 0), 0u);

    mdec_debug_clear();
    EXPECT_EQ(mdec_debug_get_event_total(), 0u);
    EXPECT_EQ(mdec_trace[5].seq, 0u);
}

}  // namespace
