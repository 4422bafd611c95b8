// Root counters 0-2: counting, target and overflow events, interrupts, the
// register interface, the next-event query and the snapshot section.
#include "core/timers.h"

#include <cstring>

#include "core/interrupts.h"
#include "core/psx_neighbours.h"
#include "core/psx_video_timing.h"

extern "C" {
// Models three 16-bit counters fed with system clock cycles. A batch of cycles goes through a
// counter's divider, and the resulting ticks are walked from event to event, so a long batch still
// meets target matches and wraps in order and raises their interrupts. The next-interrupt query
// uses the same distance helpers as that walk, so the two have to agree. Registers, snapshots and
// debug reads share one array, which is only as current as the last advance.
uint64_t g_timer_irq_fired[3] = {0, 0, 0};
}

namespace {

constexpr uint32_t kBase = 0x1F801100;
constexpr uint32_t kEnd = 0x1F801130;  // exclusive
// Interrupt numbers per counter; timers_cycles_to_irq tests the same ones as mask bits 0x10 << i.
constexpr int kTimerIrq[3] = {4, 5, 6};
constexpr uint32_t kModeWritable = 0x3FF;
constexpr uint32_t kModeStored = 0x1FFF;  // everything a mode register can hold

struct Counter {
    uint16_t count;
    uint32_t mode;
    uint16_t target;
    uint32_t toggle;    // IRQ line state in toggle mode
    uint32_t fraction;  // source cycles towards the next tick
};

Counter s_timers[3];

// The result is used as a divisor, so a zero period becomes 1.
uint32_t line_period() { return g_psx_hblank_cycles ? g_psx_hblank_cycles : 1; }

// Source cycles per tick of counter i under its current mode (1 = the
// system clock).
uint32_t cycles_per_tick(int i) {
    uint32_t mode = s_timers[i].mode;
    switch (i) {
    case 0: return (mode & TIMER_MODE_SOURCE_1) ? 5u : 1u;          // dot clock
    // Read afresh on each call, so a switch from 2146 to 2157 cycles per line applies from the
    // next advance, with the collected fraction carried over.
    case 1: return (mode & TIMER_MODE_SOURCE_1) ? line_period() : 1u;  // horizontal blank
    default: return (mode & TIMER_MODE_SOURCE_2) ? 8u : 1u;         // system clock / 8
    }
}

uint32_t ticks_to_wrap(const Counter &t) { return 0x10000u - t.count; }

// Distance modulo 0x10000: count 0xFFF0 with target 0x0010 gives 32, across the wrap. A count
// already on the target gives a full lap of 0x10000, never 0, which keeps advance_ticks moving.
uint32_t ticks_to_target(const Counter &t) {
    uint32_t d = (uint32_t)(t.target - t.count) & 0xFFFFu;
    return d ? d : 0x10000u;
}

void fire(int i) {
    Counter &t = s_timers[i];
    // Counts events, including toggle-mode ones that only release the line and raise nothing.
    ++g_timer_irq_fired[i];
    if (!(t.mode & TIMER_MODE_TOGGLE)) {
        t.mode &= ~TIMER_MODE_IRQ_N;  // a pulse on the active-low request bit
        psx_irq_raise(kTimerIrq[i], i);
        t.mode |= TIMER_MODE_IRQ_N;
    } else {
        // Successive events alternate between asserting and releasing the line, so only every
        // second one raises an interrupt.
        t.toggle ^= 1u;
        if (t.toggle) {
            t.mode &= ~TIMER_MODE_IRQ_N;
            psx_irq_raise(kTimerIrq[i], i);
        } else {
            t.mode |= TIMER_MODE_IRQ_N;
        }
    }
    // One-shot mode: the first event drops both enables, so the counter stays silent until a mode
    // write sets them again. If target and wrap fall on one step, the overflow check already sees
    // its enable cleared.
    if (!(t.mode & TIMER_MODE_REPEAT)) t.mode &= ~(TIMER_MODE_IRQ_AT_TARGET | TIMER_MODE_IRQ_AT_OVERFLOW);
    event_ring_record_aux(10, 24 + i, t.count);
}

void advance_ticks(int i, uint64_t ticks) {
    Counter &t = s_timers[i];
    while (ticks > 0) {
        uint32_t to_wrap = ticks_to_wrap(t);
        uint32_t to_target = ticks_to_target(t);
        uint32_t m = ticks < to_target ? (uint32_t)ticks : to_target;
        // Stops at whichever comes first: the end of the batch, the target or the wrap. From
        // 0xFFF0 with target 0x0010, 40 ticks split into 16 (wrap), 16 (target) and 8.
        uint32_t step = m < to_wrap ? m : to_wrap;
        uint32_t old = t.count;
        t.count = (uint16_t)(old + step);
        ticks -= step;
        if (step == to_target) {
            t.mode |= TIMER_MODE_REACHED_TARGET;
            if (t.mode & TIMER_MODE_IRQ_AT_TARGET) fire(i);
            if (t.mode & TIMER_MODE_RESET_AT_TARGET) t.count = 0;
        }
        // Tests the untruncated sum, because the stored count has lost the carry and may have been
        // reset at the target.
        if (old + step > 0xFFFFu) {
            t.mode |= TIMER_MODE_REACHED_OVERFLOW;
            if (t.mode & TIMER_MODE_IRQ_AT_OVERFLOW) fire(i);
        }
    }
}

// Source cycles through the counter's divider: whole ticks advance it, the
// remainder stays in the fraction.
void advance_cycles(int i, uint32_t cycles) {
    uint32_t per_tick = cycles_per_tick(i);
    if (per_tick == 1) {
        advance_ticks(i, cycles);
        return;
    }
    Counter &t = s_timers[i];
    // Summed in 64 bits so a large batch can't overflow. With a divider of 8, fraction 5 and 20
    // cycles, the total 25 gives 3 ticks and leaves 1.
    uint64_t total = (uint64_t)t.fraction + cycles;
    t.fraction = (uint32_t)(total % per_tick);
    uint64_t ticks = total / per_tick;
    if (ticks) advance_ticks(i, ticks);
}

// Masking folds the cached and uncached address mirrors together. 0x1F801114 becomes counter 1,
// offset 4; on failure the outputs stay unset.
bool decode(uint32_t address, int *index, uint32_t *offset) {
    uint32_t phys = address & 0x1FFFFFFFu;
    if (phys < kBase || phys >= kEnd) return false;
    *index = (int)((phys - kBase) >> 4);
    *offset = (phys - kBase) & 0xFu;
    return true;
}

void put16(uint8_t *p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
void put32(uint8_t *p, uint32_t v) {
    for (int b = 0; b < 4; ++b) p[b] = (uint8_t)(v >> (8 * b));
}
uint16_t get16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t *p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

}  // namespace

extern "C" {

void timers_init(void) {
    std::memset(s_timers, 0, sizeof s_timers);
    for (uint64_t &n : g_timer_irq_fired) n = 0;
}

uint32_t timers_read(uint32_t address) {
    int i;
    uint32_t offset;
    if (!decode(address, &i, &offset)) return 0;
    Counter &t = s_timers[i];
    switch (offset) {
    case 0: return t.count;
    case 4: {
        uint32_t mode = t.mode;
        // The caller gets the flags as they were before clearing, so a second read shows them only
        // if the event happened again.
        t.mode &= ~(TIMER_MODE_REACHED_TARGET | TIMER_MODE_REACHED_OVERFLOW);  // cleared by the read
        return mode;
    }
    case 8: return t.target;
    default: return 0;
    }
}

void timers_write(uint32_t address, uint32_t value) {
    int i;
    uint32_t offset;
    if (!decode(address, &i, &offset)) return;
    Counter &t = s_timers[i];
    switch (offset) {
    case 0: t.count = (uint16_t)value; break;
    case 4:
        // A mode write restarts the counter: the reached flags go, the request bit returns to
        // inactive (high), and the count, toggle line and fraction start from 0. The target is
        // kept.
        t.mode = (value & kModeWritable) | TIMER_MODE_IRQ_N;
        t.count = 0;
        t.toggle = 0;
        t.fraction = 0;
        event_ring_record_aux(9, 24 + i, t.target);
        break;
    case 8: t.target = (uint16_t)value; break;
    default: break;
    }
}

void timers_advance(uint32_t cycles) {
    if (cycles == 0) return;
    for (int i = 0; i < 3; ++i) advance_cycles(i, cycles);
}

uint32_t timers_cycles_to_irq(uint32_t irq_mask) {
    uint64_t best = 0xFFFFFFFFu;
    for (int i = 0; i < 3; ++i) {
        const Counter &t = s_timers[i];
        if (!(irq_mask & (0x10u << i))) continue;
        if (!(t.mode & (TIMER_MODE_IRQ_AT_TARGET | TIMER_MODE_IRQ_AT_OVERFLOW))) continue;
        // UINT64_MAX is only a placeholder: with the target enable off, the overflow enable must
        // be on, so the next line replaces it before the multiplication.
        uint64_t ticks = (t.mode & TIMER_MODE_IRQ_AT_TARGET) ? ticks_to_target(t) : UINT64_MAX;
        if ((t.mode & TIMER_MODE_IRQ_AT_OVERFLOW) && ticks_to_wrap(t) < ticks) ticks = ticks_to_wrap(t);
        uint64_t cycles = ticks * cycles_per_tick(i);
        // Cycles already in the divider shorten the wait: 3 ticks of 8 with fraction 5 leave 19.
        cycles = cycles > t.fraction ? cycles - t.fraction : 0;
        if (cycles < best) best = cycles;
    }
    // 0xFFFFFFFF means no selected counter has an interrupt enabled.
    return (uint32_t)best;
}

void timers_get_snapshot(uint16_t counts[3], uint32_t modes[3], uint16_t targets[3], uint32_t toggles[3],
                         uint32_t fractions[3]) {
    for (int i = 0; i < 3; ++i) {
        counts[i] = s_timers[i].count;
        modes[i] = s_timers[i].mode;
        targets[i] = s_timers[i].target;
        toggles[i] = s_timers[i].toggle;
        fractions[i] = s_timers[i].fraction;
    }
}

void timers_set_snapshot(const uint16_t counts[3], const uint32_t modes[3], const uint16_t targets[3],
                         const uint32_t toggles[3], const uint32_t fractions[3]) {
    for (int i = 0; i < 3; ++i) {
        s_timers[i].count = counts[i];
        s_timers[i].mode = modes[i];
        s_timers[i].target = targets[i];
        s_timers[i].toggle = toggles[i];
        s_timers[i].fraction = fractions[i];
    }
}

uint32_t timers_snapshot_bytes(void) { return TIMERS_SNAPSHOT_BYTES; }

int timers_snapshot_write(uint8_t *out, uint32_t size) {
    if (!out || size < TIMERS_SNAPSHOT_BYTES) return 0;
    for (int i = 0; i < 3; ++i) {
        // Fields are grouped by kind, three counters each, little-endian and without padding:
        // counts at 0, modes at 6, targets at 18, toggles at 24, fractions at 36, ending at 48.
        // timers_snapshot_read must use the same offsets.
        put16(out + 0 + 2 * i, s_timers[i].count);
        put32(out + 6 + 4 * i, s_timers[i].mode);
        put16(out + 18 + 2 * i, s_timers[i].target);
        put32(out + 24 + 4 * i, s_timers[i].toggle);
        put32(out + 36 + 4 * i, s_timers[i].fraction);
    }
    return 1;
}

int timers_snapshot_read(const uint8_t *data, uint32_t size) {
    if (!data || size != TIMERS_SNAPSHOT_BYTES) return 0;
    // Decoded aside first, so a rejected record leaves the running counters untouched.
    Counter next[3];
    for (int i = 0; i < 3; ++i) {
        next[i].count = get16(data + 0 + 2 * i);
        next[i].mode = get32(data + 6 + 4 * i);
        next[i].target = get16(data + 18 + 2 * i);
        next[i].toggle = get32(data + 24 + 4 * i);
        next[i].fraction = get32(data + 36 + 4 * i);
        // A mode holds 13 bits and the toggle line is 0 or 1; anything else
        // did not come from a counter.
        if ((next[i].mode & ~kModeStored) || next[i].toggle > 1) return 0;
    }
    std::memcpy(s_timers, next, sizeof s_timers);
    return 1;
}

// Unlike timers_read, this leaves the reached flags alone; null outputs are skipped.
int timers_get_debug(int index, uint32_t *count, uint32_t *target, uint32_t *mode, uint64_t *fired) {
    if (index < 0 || index > 2) return 0;
    if (count) *count = s_timers[index].count;
    if (target) *target = s_timers[index].target;
    if (mode) *mode = s_timers[index].mode;
    if (fired) *fired = g_timer_irq_fired[index];
    return 1;
}

void timers_tick(uint32_t cycles) {
    advance_cycles(0, cycles);
    if (s_timers[1].mode & TIMER_MODE_SOURCE_1) {
        // Adds a whole frame of lines (263 or 314) whatever the cycle argument, even 0, and
        // bypasses the fraction; the call therefore stands for one frame.
        advance_ticks(1, g_psx_lines_per_frame);
    } else {
        advance_ticks(1, cycles);
    }
    advance_cycles(2, cycles);
}

}  // extern "C"
