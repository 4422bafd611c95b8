// Serial-port diagnostics on scripted exchanges: one trace record per routed
// byte with consecutive sequence numbers, acknowledge interrupts in their
// ring, card transactions closed with each of their six kinds with their
// byte pairs and sectors, the hand-off ring written only once armed, and
// the counters of a script. Every check reads only the entries the test
// wrote.
#include "card_world.h"

#include <cstring>

#include "core/memory.h"
#include "core/psx_runtime.h"
#include "devices/sio_card.h"
#include "devices/sio_diag.h"

using namespace card_test;

namespace {

// Byte offsets into the snapshot record. A parked record takes 143 bytes: 4 for the state plus the
// 139 bytes from offset 42 through 180. Hence 181 + 143 = 324 for the second parked record and 324
// + 143 = 467 for the active device. A change of the snapshot layout must be repeated here, since
// park_in edits the bytes by position.
constexpr size_t kOffCardState = 34, kOffCardSlot = 38, kOffCardCommand = 42, kOffCardFlag = 180,
                 kOffParked0 = 181, kOffParked1 = 324, kOffActiveDevice = 467;

void put_word(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Maps a running sequence number to its ring entry. The mask stands in for a modulo, which holds
// as long as SIO_TRACE_ENTRIES is a power of two. The result refers to the ring itself, so a later
// record with the same low bits overwrites it.
const SioTraceEntry &trace_at(uint32_t seq) {
    const SioTraceEntry *ring = nullptr;
    sio_get_trace(&ring, nullptr);
    return ring[seq & (SIO_TRACE_ENTRIES - 1)];
}

// The transactions closed since the sequence given.
std::vector<SioCardTxn> closed_since(uint32_t seq0) {
    const SioCardTxn *ring = nullptr;
    const uint32_t seq = sio_get_card_txns(&ring, nullptr, nullptr);
    std::vector<SioCardTxn> out;
    // Stopping on inequality rather than on less-than keeps the walk right when the 32-bit
    // sequence wraps past zero. After more than SIO_TXN_ENTRIES closings the oldest would be
    // overwritten, so seq0 is best taken just before the step under test.
    for (uint32_t s = seq0; s != seq; ++s) out.push_back(ring[s & (SIO_TXN_ENTRIES - 1)]);
    return out;
}
uint32_t txn_seq() { return sio_get_card_txns(nullptr, nullptr, nullptr); }

class Diagnostics : public CardWorld {
protected:
    void SetUp() override {
        CardWorld::SetUp();
        fresh_cards();
        g_debug_current_func_addr = 0;
    }
    void TearDown() override {
        g_debug_current_func_addr = 0;
        // A test may have registered the address of a local variable, which is gone by now, so the
        // pointer is dropped before the base class takes the cards down.
        memory_set_sr_ptr(nullptr);
        CardWorld::TearDown();
    }
    // The card transaction in progress moved whole out of the active record
    // into a slot's parked record (card_slot: the slot of the last
    // transaction), with no device active, as only a restored snapshot
    // holds it.
    void park_in(size_t parked_offset, uint32_t card_slot) {
        // The edit works on a copy of the saved state, loaded back in one piece at the end. Both
        // copies must come before the active state is set to 0, or the parked record would hold an
        // idle state.
        Bytes record = snapshot();
        // A parked record is the active one without its slot: the state,
        // then command, sector, buffer, data index, checksum and flag.
        std::copy(record.begin() + kOffCardState, record.begin() + kOffCardState + 4, record.begin() + parked_offset);
        std::copy(record.begin() + kOffCardCommand, record.begin() + kOffCardFlag + 1,
                  record.begin() + parked_offset + 4);
        put_word(record, kOffCardState, 0);
        // A parked record has no slot field, so this word alone says whose transaction was last in
        // progress. The kind 4 test sets it to a slot other than the parked one.
        put_word(record, kOffCardSlot, card_slot);
        put_word(record, kOffActiveDevice, 0);
        ASSERT_EQ(sio_snapshot_read(record.data(), uint32_t(record.size())), 1);
    }
};

// ---- the byte trace ------------------------------------------------------------------------

TEST_F(Diagnostics, EveryRoutedByteMakesOneTraceRecord) {
    uint32_t sr = 0x40000401u;
    memory_set_sr_ptr(&sr);
    memory_get_ram_ptr()[0x7514] = 0x5C;
    g_debug_current_func_addr = 0x80012340u;
    const uint32_t seq0 = sio_get_seq();

    // 140 bytes: 10 of command, sector number and acknowledge, 128 of data, then the checksum and
    // the end byte. With the 5 of the pad poll the trace must grow by 145.
    const Bytes read = card::read_command(2);
    const Bytes pad = {0x01, 0x42, 0x00, 0x00, 0x00};
    const Bytes read_replies = replies(command(read));
    const Bytes pad_replies = replies(command(pad));
    ctrl(kSelect);  // TX disabled: nothing is sent, nothing is routed
    send(0x81);
    sio_advance(kByte + kAckDelay);
    ctrl(0);

    uint32_t index = 0;
    const uint32_t seq = sio_get_trace(nullptr, &index);
    ASSERT_EQ(seq, seq0 + 145);
    EXPECT_EQ(index, seq & (SIO_TRACE_ENTRIES - 1));
    const Bytes sent = card::cat(read, pad), received = card::cat(read_replies, pad_replies);
    for (uint32_t i = 0; i < 145; ++i) {
        const SioTraceEntry &e = trace_at(seq0 + i);
        ASSERT_EQ(e.seq, seq0 + i);
        EXPECT_EQ(e.sent, sent[i]) << i;
        EXPECT_EQ(e.received, received[i]) << i;
        EXPECT_EQ(e.device_after, i < 140 ? 2 : 1) << i;
        EXPECT_EQ(e.ctrl, kTx | kSelect) << i;
        EXPECT_EQ(e.func_addr, 0x80012340u);
        EXPECT_EQ(e.ram_7514, 0x5C);
        EXPECT_EQ(e.sr, 0x40000401u);
        EXPECT_EQ(e.in_exception, 0);
        EXPECT_EQ(e.card_abandoned, 0);
    }
    // Index 0 is the 0x81, 10 the first data byte and 139 the last byte of the read. The card step
    // stays at 10 across a data byte because one step serves the run of data, so steps end at 12
    // while bytes end at 139.
    const SioTraceEntry &address = trace_at(seq0), &end = trace_at(seq0 + 139), &data = trace_at(seq0 + 10);
    EXPECT_EQ(address.device_before, 0);
    EXPECT_EQ(address.card_step_before, 0);
    EXPECT_EQ(address.card_step_after, 1);
    EXPECT_EQ(data.card_step_before, 10);
    EXPECT_EQ(data.card_step_after, 10);
    EXPECT_EQ(end.card_step_before, 12);
    EXPECT_EQ(end.card_step_after, 0);
    EXPECT_EQ(trace_at(seq0 + 140).device_before, 0) << "a new selection";
    memory_get_ram_ptr()[0x7514] = 0;
}

TEST_F(Diagnostics, AnAcknowledgeInterruptIsRecordedWithItsByte) {
    uint32_t irq0 = sio_get_irq_ring(nullptr, nullptr);
    i_stat = 0;
    ctrl(kTx | kSelect | kIrqEnable);
    const uint32_t byte_seq = sio_get_seq();
    ASSERT_EQ(transfer(0x81), (Answer{0xFF, true}));
    ASSERT_TRUE(irq7());
    const SioIrqRecord *ring = nullptr;
    uint32_t index = 0;
    ASSERT_EQ(sio_get_irq_ring(&ring, &index), irq0 + 1);
    EXPECT_EQ(index, (irq0 + 1) & (SIO_IRQ_ENTRIES - 1));
    const SioIrqRecord &r = ring[irq0 & (SIO_IRQ_ENTRIES - 1)];
    EXPECT_EQ(r.seq, irq0);
    EXPECT_EQ(r.byte_seq, byte_seq) << "the 0x81's trace record";
    EXPECT_EQ(r.i_stat_before & 0x80u, 0u);
    EXPECT_EQ(r.i_stat_after & 0x80u, 0x80u);
    EXPECT_EQ(r.card_step, 1u);
    EXPECT_EQ(r.device, 2u);
    EXPECT_EQ(r.ctrl, kTx | kSelect | kIrqEnable);
    EXPECT_EQ(r.source, 1);
    EXPECT_EQ(r.slot, 0);
    EXPECT_EQ(r.delay, 170);
    ctrl(0);
    i_stat = 0;
}

// ---- card transactions -----------------------------------------------------------------------

struct Completed {
    const char *name;
    uint16_t port;
    Bytes sent;
    // The step at which the last byte was handled, not the one after it: a read closes at 12, the
    // step the byte trace shows before its final byte.
    uint8_t step, cmd;
    int16_t sector;
};

class CompletedTxn : public Diagnostics, public ::testing::WithParamInterface<Completed> {};

TEST_P(CompletedTxn, ClosesWithKind1AndItsBytePairs) {
    const Completed &c = GetParam();
    // Both numbers are taken before the command, so the closing must carry t0 and the first byte
    // s0. A 140-byte read then ends at trace record s0 + 139.
    const uint32_t t0 = txn_seq(), s0 = sio_get_seq();
    g_debug_current_func_addr = 0x80020000u;
    const Bytes got = replies(command(c.sent, c.port));
    const std::vector<SioCardTxn> closed = closed_since(t0);
    ASSERT_EQ(closed.size(), 1u);
    const SioCardTxn &t = closed[0];
    EXPECT_EQ(t.seq, t0);
    EXPECT_EQ(t.close_kind, SIO_TXN_COMPLETED);
    EXPECT_EQ(t.close_step, c.step);
    EXPECT_EQ(t.slot, c.port ? 1 : 0);
    EXPECT_EQ(t.cmd, c.cmd);
    EXPECT_EQ(t.sector, c.sector);
    EXPECT_EQ(t.acked_addresses, 1);
    EXPECT_EQ(t.byte_count, c.sent.size());
    EXPECT_EQ(t.trace_seq_open, s0);
    EXPECT_EQ(t.trace_seq_last, s0 + c.sent.size() - 1);
    EXPECT_EQ(t.func_open, 0x80020000u);
    EXPECT_EQ(t.func_close, 0x80020000u);
    EXPECT_EQ(Bytes(t.sent, t.sent + c.sent.size()), c.sent);
    EXPECT_EQ(Bytes(t.received, t.received + c.sent.size()), got);
    EXPECT_EQ(sio_get_card_txn_live(), nullptr);
    int open = 1;
    sio_get_card_txns(nullptr, nullptr, &open);
    EXPECT_EQ(open, 0);
}

// Sector 0x400 is 1024, one past the end: 131072 / 128 gives 1024 sectors numbered from 0. The
// exchange still runs to step 12 and closes as completed, so kind 1 says that the sequence
// finished, not that the sector exists.
INSTANTIATE_TEST_SUITE_P(
    Commands, CompletedTxn,
    ::testing::Values(Completed{"read", 0, card::read_command(0x123), 12, 'R', 0x123},
                      Completed{"write", 0, card::write_command(0x45, card::pattern(2)), 18, 'W', 0x45},
                      Completed{"identify", kPort2, card::ident_command(), 22, 'S', -1},
                      Completed{"read_past_the_card", kPort2, card::read_command(0x400), 12, 'R', 0x400}),
    [](const ::testing::TestParamInfo<Completed> &i) { return std::string(i.param.name); });

TEST_F(Diagnostics, AnUnknownCommandClosesWithKind5) {
    const uint32_t t0 = txn_seq();
    command({0x81, 0x50, 0x00});
    const std::vector<SioCardTxn> closed = closed_since(t0);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].close_kind, SIO_TXN_UNKNOWN_COMMAND);
    EXPECT_EQ(closed[0].close_step, 1);
    EXPECT_EQ(closed[0].cmd, 0x50);
    EXPECT_EQ(closed[0].sector, -1);
    EXPECT_EQ(closed[0].byte_count, 2) << "the third byte went to nobody";
}

TEST_F(Diagnostics, TheSelectLineFallingMidTransactionClosesWithKind6) {
    const uint32_t t0 = txn_seq();
    // The sector number travels as bytes 4 and 5, high byte first, so a cut after eight bytes
    // finds it complete while no data has been sent yet.
    const Bytes read = card::read_command(0x21);
    exchange_bytes(Bytes(read.begin(), read.begin() + 8));
    const std::vector<SioCardTxn> closed = closed_since(t0);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].close_kind, SIO_TXN_OTHER_END);
    EXPECT_EQ(closed[0].close_step, 8);
    EXPECT_EQ(closed[0].sector, 0x21) << "noted once past step 5";
    EXPECT_EQ(closed[0].byte_count, 8);
}

TEST_F(Diagnostics, AResetMidTransactionClosesWithKind3) {
    const uint32_t t0 = txn_seq();
    ctrl(kTx | kSelect);
    for (uint8_t b : {0x81, 0x52, 0x00, 0x00}) transfer(b);
    ctrl(SIO_CTRL_RESET);
    const std::vector<SioCardTxn> closed = closed_since(t0);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].close_kind, SIO_TXN_RESET);
    EXPECT_EQ(closed[0].close_step, 4);
    EXPECT_EQ(sio_get_mc_abort_count(), 1u);
    EXPECT_EQ(sio_get_mc_abort_state(), 4u);
    EXPECT_EQ(sio_get_mc_abort_ctrl(), SIO_CTRL_RESET);
}

TEST_F(Diagnostics, AddressingASlotWhoseTransactionIsParkedClosesItWithKind2) {
    const uint32_t t0 = txn_seq();
    ctrl(kTx | kSelect);
    for (uint8_t b : {0x81, 0x52, 0x00}) transfer(b);
    // With the record parked in slot 0 and no device active, the 0x81 below has two effects within
    // one byte: it closes the old transaction at step 3, then opens a new one.
    park_in(kOffParked0, 0);
    const uint32_t s = sio_get_seq();
    EXPECT_EQ(transfer(0x81), (Answer{0xFF, true}));
    EXPECT_EQ(trace_at(s).card_abandoned, 1);
    const std::vector<SioCardTxn> closed = closed_since(t0);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].close_kind, SIO_TXN_READDRESSED);
    EXPECT_EQ(closed[0].close_step, 3);
    EXPECT_EQ(closed[0].byte_count, 3);
    const SioCardTxn *live = sio_get_card_txn_live();
    ASSERT_NE(live, nullptr) << "the 0x81 opened the next one";
    EXPECT_EQ(live->seq, t0 + 1);
    EXPECT_EQ(live->byte_count, 1);
    EXPECT_EQ(live->trace_seq_open, s);
    EXPECT_EQ(sio_get_mc_abort_count(), 1u);
    ctrl(0);
}

TEST_F(Diagnostics, AByteResumingAnotherSlotsParkedTransactionClosesItWithKind4) {
    const uint32_t t0 = txn_seq();
    ctrl(kTx | kSelect);
    for (uint8_t b : {0x81, 0x52, 0x00}) transfer(b);
    park_in(kOffParked1, 0);  // slot 1's record, but slot 0 talked last
    ctrl(kTx | kSelect | kPort2);
    const uint32_t s = sio_get_seq();
    // Slot 1's card resumes at step 3, yet the transaction being recorded belongs to slot 0. The
    // mismatch ends it: no reply, no acknowledge, and no new transaction either, since 0x00 is not
    // an address byte.
    EXPECT_EQ(transfer(0x00), (Answer{0xFF, false}));
    EXPECT_EQ(trace_at(s).card_abandoned, 1);
    const std::vector<SioCardTxn> closed = closed_since(t0);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].close_kind, SIO_TXN_OTHER_SLOT);
    EXPECT_EQ(closed[0].close_step, 3);
    EXPECT_EQ(sio_get_card_txn_live(), nullptr);
    ctrl(0);
}

TEST_F(Diagnostics, AParkedTransactionResumedIsOneTransaction) {
    const uint32_t t0 = txn_seq();
    const Bytes read = card::read_command(9);
    ctrl(kTx | kSelect);
    // Twenty bytes put the break 10 bytes into the sector data, so the buffer, data index and
    // checksum must survive the parking for the read to finish.
    for (size_t i = 0; i < 20; ++i) transfer(read[i]);
    park_in(kOffParked0, 0);
    for (size_t i = 20; i < read.size(); ++i) transfer(read[i]);
    ctrl(0);
    const std::vector<SioCardTxn> closed = closed_since(t0);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].close_kind, SIO_TXN_COMPLETED);
    EXPECT_EQ(closed[0].byte_count, 140);
    EXPECT_EQ(Bytes(closed[0].sent, closed[0].sent + 140), read);
}

// ---- the hand-off ring -----------------------------------------------------------------------

// The hand-off ring's next index; the entries written since an index
// (fewer than the ring holds).
uint32_t handoff_total() {
    uint32_t index = 0;
    sio_get_card_handoff(&index, nullptr);
    return index;
}

std::vector<SioCardHandoffEntry> handoffs_since(uint32_t index0) {
    uint32_t index = 0;
    const SioCardHandoffEntry *ring = sio_get_card_handoff(&index, nullptr);
    std::vector<SioCardHandoffEntry> out;
    // The returned index is already reduced to a ring position, so i is masked before each
    // comparison. In a ring of 256, index0 254 and index 1 give the entries at 254, 255 and 0.
    for (uint32_t i = index0; (i & (SIO_HANDOFF_ENTRIES - 1)) != index; ++i)
        out.push_back(ring[i & (SIO_HANDOFF_ENTRIES - 1)]);
    return out;
}

TEST_F(Diagnostics, HandOffRecordsComeOnlyAfterACutReadArmsTheAudit) {
    EXPECT_EQ(sio_card_handoff_cap(), 256u);
    const uint32_t h0 = handoff_total();
    sio_card_handoff_on_imask(0, 0x80);
    ctrl(kTx);  // bytes go out with the select line high: the 0x81 does not arm
    // The bytes advance the card even without the select line. Raising and dropping the line below
    // then cuts that same transaction, which is why the first entry carries the command 0x52.
    for (uint8_t b : {0x81, 0x52, 0x00}) transfer(b);
    EXPECT_EQ(sio_card_handoff_armed(), 0);
    EXPECT_TRUE(handoffs_since(h0).empty());

    ctrl(kTx | kSelect);
    ctrl(0);  // the select line falls three bytes into "81 52": kind 6, and the audit arms
    EXPECT_EQ(sio_card_handoff_armed(), 1);
    psx_cycle_count = 777;
    i_stat = 0;
    // The audit follows bit 7 of the mask: 0x001 to 0x081 sets it (kind 2), 0x085 to 0x005 clears
    // it (kind 3), and the call between them changes bit 2 alone and adds nothing.
    sio_card_handoff_on_imask(0x001, 0x081);
    sio_card_handoff_on_imask(0x081, 0x085);  // bit 7 unchanged
    sio_card_handoff_on_imask(0x085, 0x005);
    ctrl(kTx | kSelect | kIrqEnable);
    transfer(0x81);  // kind 4 at the write, kind 5 at its interrupt
    transfer(0x53);
    ctrl(0);
    psx_cycle_count = 0;
    i_stat = 0;

    const std::vector<SioCardHandoffEntry> got = handoffs_since(h0);
    // One entry for the cut read, two for the mask, then a write and an interrupt for each of the
    // two bytes sent: 1 + 2 + 4 = 7.
    ASSERT_EQ(got.size(), 7u);
    const uint8_t kinds[] = {1, 2, 3, 4, 5, 4, 5};
    const uint8_t values[] = {0x52, 0, 0, 0x81, 0, 0x53, 0};
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, kinds[i]) << i;
        EXPECT_EQ(got[i].value, values[i]) << i;
    }
    EXPECT_EQ(got[1].i_mask, 0x081);
    EXPECT_EQ(got[2].i_mask, 0x005);
    EXPECT_EQ(got[1].cycle, 777u);
    EXPECT_EQ(got[3].ctrl, kTx | kSelect | kIrqEnable);
    EXPECT_EQ(got[4].card_step, 1u);
}

TEST_F(Diagnostics, WritingTheCardAddressWhileSelectedArmsTheAudit) {
    const uint32_t h0 = handoff_total();
    ctrl(kTx | kSelect);
    send(0x53);
    sio_advance(kByte + kAckDelay);
    EXPECT_EQ(sio_card_handoff_armed(), 0);
    // No time passes after this write, so the arming happens at the write itself. Releasing the
    // select line at once leaves no interrupt and no cut read that could add a second entry.
    send(0x81);
    EXPECT_EQ(sio_card_handoff_armed(), 1);
    ctrl(0);
    const std::vector<SioCardHandoffEntry> got = handoffs_since(h0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, SIO_HANDOFF_CARD_BYTE);
    EXPECT_EQ(got[0].value, 0x81);

    sio_init();
    EXPECT_EQ(sio_card_handoff_armed(), 0) << "power-on disarms";
}

// ---- counters --------------------------------------------------------------------------------

TEST_F(Diagnostics, TheCountersFollowTheScript) {
    // A null path takes the card from the directory. The final 0 turns slot 2 off, so the 0x81
    // sent to port 2 below goes unacknowledged.
    const MemcardSlotConfig only_slot_1 = {nullptr, 1, nullptr, 0};
    memcard_init_slots(dir().c_str(), &only_slot_1);
    sio_init();
    sio_set_pad_connected(0, 1);

    g_debug_current_func_addr = 0x80010000u;
    command(card::read_command(5));                     // 140 bytes, a completed read
    command({0x81, 0x53}, kPort2);                      // the absent card
    command(card::write_command(6, card::pattern(6)));  // 138 bytes
    command({0x81, 0x50});                              // an unknown command
    const Bytes read = card::read_command(8);
    exchange_bytes(Bytes(read.begin(), read.begin() + 20));  // a read cut short
    g_debug_current_func_addr = 0x80010ABCu;
    ctrl(kTx | kSelect);
    for (uint8_t b : {0x81, 0x52, 0x00, 0x00}) transfer(b);
    ctrl(SIO_CTRL_RESET);  // abandons it at step 4
    ctrl(kSelect);         // two bytes with TX disabled
    send(0x01);
    send(0x02);
    ctrl(0);

    // Six 0x81 bytes make six probes. The absent card acknowledges nothing, hence five acks and
    // five commands. Three of those commands are 0x52, and one of the reads ran to its end.
    EXPECT_EQ(sio_get_mc_probe_count(), 6u);
    EXPECT_EQ(sio_get_mc_ack_count(), 5u);
    EXPECT_EQ(sio_get_mc_cmd_count(), 5u);
    EXPECT_EQ(sio_get_mc_read_count(), 3u);
    EXPECT_EQ(sio_get_mc_read_done(), 1u);
    EXPECT_EQ(sio_get_mc_last_caller(), 0x80010ABCu);
    // The reset is the one abort counted: the read cut after 20 bytes ended by the select line
    // falling and adds nothing.
    EXPECT_EQ(sio_get_mc_abort_count(), 1u);
    EXPECT_EQ(sio_get_mc_abort_state(), 4u);
    EXPECT_EQ(sio_get_mc_abort_ctrl(), SIO_CTRL_RESET);
    EXPECT_EQ(sio_get_mc_max_state(), 18u);
    EXPECT_EQ(sio_get_tx_writes(), 140u + 2 + 138 + 2 + 20 + 4 + 2);
    EXPECT_EQ(sio_get_tx_gated(), 2u);
    EXPECT_EQ(sio_get_last_ctrl_on_tx(), kSelect);
}

TEST_F(Diagnostics, ThePaceStateCountsTheQueue) {
    const uint64_t called0 = sio_get_advance_called(), work0 = sio_get_advance_with_work();
    sio_advance(100);  // idle
    ctrl(kTx | kSelect);
    send(0x81);
    send(0x52);  // buffered behind the 0x81
    send(0x00);  // dropped: shifter and buffer busy
    // One byte time finishes the 0x81, starts its acknowledge delay and moves the 0x52 into the
    // shifter. Both are therefore seen with their full time still to run, 1088 and 170.
    sio_advance(kByte);
    SioPaceState p;
    std::memset(&p, 0xEE, sizeof p);
    sio_get_pace_state(&p);
    EXPECT_EQ(p.timing_model, 1u);
    EXPECT_EQ(p.quantum, 64u);
    EXPECT_EQ(p.shift_active, 1u) << "the 0x52, promoted";
    EXPECT_EQ(p.shift_remaining, 1088u);
    EXPECT_EQ(p.byte_buffered, 0u);
    EXPECT_EQ(p.pulse_pending, 1u);
    EXPECT_EQ(p.ack_remaining, 170u);
    EXPECT_EQ(p.bus_owner, 1u) << "the card's";
    EXPECT_EQ(p.bus_byte_index, 3u);
    EXPECT_EQ(p.bytes_buffered, 1u);
    EXPECT_EQ(p.bytes_dropped, 1u);
    EXPECT_EQ(p.reserved1, 0u);
    EXPECT_EQ(p.promotions, 1u);
    EXPECT_EQ(p.promotions_during_card, 1u);
    EXPECT_EQ(p.pad_bytes_during_card_data, 0u);
    EXPECT_EQ(p.reserved2, 0u);
    EXPECT_EQ(sio_get_advance_called(), called0 + 2);
    EXPECT_EQ(sio_get_advance_with_work(), work0 + 1);

    SioBurstStats b;
    std::memset(&b, 0xEE, sizeof b);
    sio_get_burst_stats(&b);
    EXPECT_EQ(b.bursts | b.bytes | b.longest | b.last_cycles, 0u);
    ctrl(0);
}

TEST_F(Diagnostics, APadAddressDuringTheCardsDataIsCounted) {
    const Bytes read = card::read_command(1);
    ctrl(kTx | kSelect);
    // Bytes 0 to 9 are the head of the command, so twelve bytes include two of data. The 0x01 that
    // follows is answered with data byte 2 of sector 1, which is 0x00 on a formatted card.
    for (size_t i = 0; i < 12; ++i) transfer(read[i]);
    EXPECT_EQ(transfer(0x01).reply, 0x00) << "the card takes it as a data byte";
    ctrl(0);
    SioPaceState p;
    sio_get_pace_state(&p);
    EXPECT_EQ(p.pad_bytes_during_card_data, 1u);
}

}  // namespace
