// Recording fakes of the devices the clock steps, the interrupt controller's
// entry points and the slow loads, for the clock tests (linked instead of
// those modules' stand-ins).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/psx_runtime.h"

// An event source with programmable next-event times, in absolute cycles of
// psx_cycle_count. It reports the distance to its next event and checks,
// whenever it is advanced, that the step ended exactly on the event rather
// than past it.
struct FakeEventSource {
    std::deque<uint64_t> events;  // ascending absolute cycles
    uint64_t advanced = 0;        // cycles this device was advanced in total
    uint64_t hits = 0;            // events a step ended on exactly
    uint64_t overshoots = 0;      // events a step jumped past
    std::vector<uint32_t> steps;  // every advance, in order

    uint32_t distance() const;
    void advance(uint32_t n);     // psx_cycle_count already includes n
    void check_now();             // event bookkeeping at psx_cycle_count
};

struct FakeWorld {
    FakeEventSource sio, cdrom, dma, vblank, spu;
    uint32_t dma_deliverable = 0xFFFFFFFFu;  // dma_cycles_to_deliverable_irq
    std::vector<std::string> order;          // device names per advance, in call order
    uint64_t scheduled_event_calls = 0;
    int in_exception = 0;

    struct IrqRaise {
        int bit, source;
        uint64_t cycle;
    };
    std::vector<IrqRaise> irqs;

    struct Check {
        uint32_t resume_pc;
        uint64_t clock;
        uint32_t batch;
    };
    std::vector<Check> checks;  // psx_check_interrupts_at calls

    struct SlowLoad {
        char kind;  // 'w' word, 'h' half, 'b' byte, 't' timing only, '2' lwc2
        uint32_t addr, rt, regmask;
    };
    std::vector<SlowLoad> slow_loads;
    uint32_t slow_value = 0xDEADBEEF;

    bool record_order = false;
};

extern FakeWorld g_fake;

// Resets the fakes, the clock (psx_cycles_reset_for_boot), the timers and the
// lockstep/replay switches to a clean boot state.
void fake_reset();
