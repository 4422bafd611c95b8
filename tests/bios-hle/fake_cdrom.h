// A test double of the CD-ROM drive for the event-horizon tests: a load in
// progress or not, and one interrupt at a distance the test chooses, raised
// on interrupt line 2 when the clock's device steps reach it.
#pragma once

#include <cstdint>

struct FakeCdrom {
    bool loading = false;
    bool irq_pending = false;
    uint32_t irq_in = 0;      // cycles still to run until the interrupt
    uint64_t advanced = 0;    // cycles the drive was stepped in all
    uint64_t irq_cycle = 0;   // the clock when it raised its interrupt
    int irqs = 0;

    // The interrupt, cycles from the drive's present time.
    void arm_irq(uint32_t cycles) {
        irq_pending = true;
        irq_in = cycles;
    }
};

extern FakeCdrom g_fake_cd;
