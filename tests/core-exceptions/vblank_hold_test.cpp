// A vertical blank that falls due while it is held back: inside a handler,
// and while memory-card traffic keeps the serial port moving. The clock
// steps the devices in event-sized steps through the hold, not cycle by
// cycle, and the blank still goes out on the cycle it always did: at the
// first charge after the handler, on the cycle the card hold runs out, at
// the first charge after a register access ends the card exchange.
//
// The serial port is a fake here: a card exchange flag, a progress counter
// and one programmable event; every step the clock gives it is counted.
#include "exc_world.h"

#include <vector>

#include "core/psx_video_timing.h"

namespace {

struct FakeSio {
    int card_active = 0;
    uint32_t seq = 0;
    uint64_t event_at = 0;    // absolute cycle of the next serial event, 0 = none
    int event_ends_card = 0;  // the event ends the exchange (else it moves the port on)
    uint64_t steps = 0;       // sio_advance calls
    std::vector<uint32_t> ctrl_writes;
};
FakeSio s_sio;

std::vector<uint64_t> s_raise_cycles;
void note_raise() { s_raise_cycles.push_back(psx_get_cycle_count()); }

}  // namespace

extern "C" {
// The savestate slots' and rewind's polls: these tests post no request and
// capture nothing, and the real polls would link in the machine snapshot
// with every device.
void savestate_poll(CPUState *, uint32_t) {}
void psx_rewind_poll(CPUState *, uint32_t) {}
uint32_t sio_cycles_to_irq(uint32_t) {
    if (!s_sio.event_at) return 0xFFFFFFFFu;
    return s_sio.event_at > psx_cycle_count ? (uint32_t)(s_sio.event_at - psx_cycle_count) : 0u;
}
void sio_advance(uint32_t) {
    ++s_sio.steps;
    if (s_sio.event_at && psx_cycle_count >= s_sio.event_at) {
        s_sio.event_at = 0;
        if (s_sio.event_ends_card) {
            s_sio.card_active = 0;
        } else {
            ++s_sio.seq;
        }
    }
}
uint32_t sio_get_seq(void) { return s_sio.seq; }
int sio_card_protocol_active(void) { return s_sio.card_active; }
int sio_hold_present_for_card(void) { return 0; }
uint32_t sio_read(uint32_t) { return 0; }
// JOY_CTRL with the select line (bit 1) low ends every card exchange.
void sio_write(uint32_t address, uint32_t value, int) {
    if (address != 0x1F80104Au) return;
    s_sio.ctrl_writes.push_back(value);
    if (!(value & 2u)) s_sio.card_active = 0;
}
void sio_tick(uint32_t) {}
void sio_card_handoff_on_imask(uint32_t, uint32_t) {}
// What a fatal end's freeze dump reads: the card flag, nothing else counted.
void sio_get_freeze_diag(int *pending, int *countdown, uint16_t *stat, uint16_t *ctrl, int *card_active) {
    if (pending) *pending = 0;
    if (countdown) *countdown = 0;
    if (stat) *stat = 0;
    if (ctrl) *ctrl = 0;
    if (card_active) *card_active = s_sio.card_active;
}
uint32_t sio_get_tx_writes(void) { return 0; }
uint32_t sio_get_mc_max_state(void) { return 0; }
}

namespace {

class VblankHold : public ExcWorld {
protected:
    uint32_t period = 0;

    void SetUp() override {
        ExcWorld::SetUp();
        s_sio = FakeSio{};
        s_raise_cycles.clear();
        psx_set_midframe_audio_pump(note_raise);  // called right after every raise
        period = g_psx_vblank_cycles;
        psx_advance_cycles(1);  // the boot service: devices synced, service point placed
    }
    void TearDown() override {
        psx_set_midframe_audio_pump(nullptr);
        ExcWorld::TearDown();
    }

    // The serial port moves now (a routed byte), inside a card exchange.
    // Returns the cycle the controller notes it at: the charge's service
    // looks at the port first on the cycle the devices were synced to.
    uint64_t card_progress() {
        const uint64_t now = psx_get_cycle_count();
        s_sio.card_active = 1;
        ++s_sio.seq;
        psx_advance_cycles(1);
        return now;
    }
};

// A handler that runs 200,000 cycles in 20,000 blocks while the blank falls
// due 1,000 cycles in: the devices are stepped a few times, not once per
// cycle, and the blank is raised at the first charge after the handler.
TEST_F(VblankHold, DueInsideAHandlerWaitsWithoutPerCycleStepsAndGoesOutAtTheNextCharge) {
    const uint64_t start = psx_get_cycle_count();
    interrupts_set_cycles_since_vblank(period - 1000);
    psx_cycles_resync_after_restore(&cpu);  // the service point placed afresh for the phase
    psx_advance_cycles(1);
    ASSERT_EQ(interrupts_cycles_to_vblank(), 999u);
    xb_handler_mode = XB_LONG;
    xb_long_blocks = 20000;
    xb_long_block_cycles = 10;
    arm_irq(PSX_IRQ_CDROM);
    const uint64_t steps0 = s_sio.steps;

    block_end_check(0x80012340u);

    ASSERT_EQ(xb_obs.handler_runs, 1);
    EXPECT_EQ(xb_obs.long_vblank_distance, 0xFFFFFFFFu) << "inside the handler nothing is raised";
    EXPECT_LT(s_sio.steps - steps0, 100u) << "event-sized steps through the hold";
    EXPECT_TRUE(s_raise_cycles.empty()) << "the blank waits for the handler";
    EXPECT_GE(interrupts_get_cycles_since_vblank(), period);
    EXPECT_EQ(interrupts_cycles_to_vblank(), 0u) << "due: the next service raises it";

    const uint64_t after_handler = psx_get_cycle_count();
    psx_advance_cycles(1);
    ASSERT_EQ(s_raise_cycles.size(), 1u) << "the first charge after the handler raises it";
    EXPECT_EQ(s_raise_cycles[0], after_handler) << "on the cycle the handler ended";
    EXPECT_EQ(interrupts_get_cycles_since_vblank(), (after_handler + 1 - start) - 1000u) << "the phase runs on";
}

// Card traffic that stops moving holds a due blank for ten periods after
// its last byte: the blank goes out on exactly that cycle, and the devices
// are stepped in a handful of steps through those ten periods.
TEST_F(VblankHold, CardHoldRunsOutOnItsCycleInEventSizedSteps) {
    const uint64_t last_progress = card_progress();
    psx_advance_cycles(period);  // the blank falls due; the exchange holds it
    EXPECT_TRUE(s_raise_cycles.empty());
    EXPECT_EQ(g_vblank_held_for_card, 1);
    const uint64_t expiry = last_progress + 10ull * period;
    EXPECT_EQ(interrupts_cycles_to_vblank(), (uint32_t)(expiry - psx_get_cycle_count()));
    EXPECT_EQ(psx_idle_cycles_to_next_observable_event(), 1u) << "the idle skipper counts a held blank as due";

    const uint64_t steps0 = s_sio.steps;
    const uint32_t phase_at_expiry = interrupts_get_cycles_since_vblank() + (uint32_t)(expiry - psx_get_cycle_count());
    const size_t held = phase_at_expiry / period;
    psx_advance_cycles(12u * period);
    ASSERT_GE(s_raise_cycles.size(), held);
    for (size_t i = 0; i < held; ++i) EXPECT_EQ(s_raise_cycles[i], expiry) << "raised on the cycle the hold ran out";
    const uint64_t end = psx_get_cycle_count();
    const uint64_t next_on_time = expiry + (period - phase_at_expiry % period);
    const size_t on_time = next_on_time <= end ? 1 + (size_t)((end - next_on_time) / period) : 0;
    ASSERT_EQ(s_raise_cycles.size(), held + on_time) << "the rest on time";
    for (size_t i = 0; i < on_time; ++i) EXPECT_EQ(s_raise_cycles[held + i], next_on_time + i * period);
    EXPECT_LT(s_sio.steps - steps0, 40u) << "not one step per cycle through the hold";
    EXPECT_EQ(g_vblank_held_for_card, 0);
}

// A serial event that moves the port on extends the hold; one that ends the
// exchange lets the blank go on its own cycle.
TEST_F(VblankHold, SerialEventsExtendOrEndTheHoldOnTheirCycle) {
    card_progress();
    psx_advance_cycles(period + 100);
    ASSERT_TRUE(s_raise_cycles.empty());
    cpu.write_byte(0x1F801040u, 0x00u);  // JOY_DATA: the byte starts shifting
    const uint64_t byte_at = psx_cycle_count + 3000;
    s_sio.event_at = byte_at;  // and is routed then
    psx_advance_cycles(5000);
    ASSERT_EQ(s_sio.event_at, 0u) << "the event was stepped onto";
    EXPECT_TRUE(s_raise_cycles.empty());
    EXPECT_EQ(interrupts_cycles_to_vblank(), (uint32_t)(byte_at + 10ull * period - psx_get_cycle_count()))
        << "the hold runs ten periods from the byte";

    cpu.write_byte(0x1F801040u, 0x00u);
    const uint64_t end_at = psx_cycle_count + 7777;
    s_sio.event_at = end_at;  // the exchange's last byte
    s_sio.event_ends_card = 1;
    const uint64_t steps0 = s_sio.steps;
    psx_advance_cycles(20000);
    ASSERT_EQ(s_raise_cycles.size(), 1u);
    EXPECT_EQ(s_raise_cycles[0], end_at);
    EXPECT_LT(s_sio.steps - steps0, 10u);
}

// A register access that ends the card exchange (the select line falls):
// the blank goes out at the first charge after the access, as it did while
// every charge serviced the devices.
TEST_F(VblankHold, AccessThatEndsTheExchangeReleasesTheBlankAtTheNextCharge) {
    card_progress();
    psx_advance_cycles(period + 500);
    ASSERT_TRUE(s_raise_cycles.empty());
    ASSERT_EQ(g_vblank_held_for_card, 1);
    EXPECT_GT(psx_next_service_cycle, psx_cycle_count + 1) << "the service point follows the hold";

    cpu.write_half(0x1F80104Au, 0x0001u);  // JOY_CTRL: TX enable, select low
    ASSERT_EQ(s_sio.ctrl_writes.size(), 1u);
    EXPECT_EQ(s_sio.card_active, 0);
    EXPECT_TRUE(s_raise_cycles.empty()) << "the access itself raises nothing";
    EXPECT_EQ(psx_next_service_cycle, psx_cycle_count + 1);

    const uint64_t at_access = psx_get_cycle_count();
    psx_advance_cycles(1);
    ASSERT_EQ(s_raise_cycles.size(), 1u) << "the first charge after the access raises it";
    EXPECT_EQ(s_raise_cycles[0], at_access) << "on the cycle of the access";
    EXPECT_EQ(g_vblank_held_for_card, 0);
}

// Without card traffic an access leaves the service point where the
// devices' events put it.
TEST_F(VblankHold, AccessesOutsideAHoldLeaveTheServicePointAlone) {
    psx_advance_cycles(1000);
    cpu.write_half(0x1F80104Au, 0x0003u);
    EXPECT_EQ(psx_next_service_cycle, psx_cycle_count + PSX_SERVICE_HORIZON);
}

}  // namespace
