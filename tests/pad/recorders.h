// Link-time wrappers of the pad's neighbours (the test program is linked
// with --wrap for each): the serial port's three per-frame stores pass
// through to the real port and are counted; the self-check's pad note and
// the start diagnostics, whose modules do not exist yet, are recorded, and
// the diagnostics and netplay can be switched on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/pad/pad_world.h"

namespace pad_test {

struct PadNote {
    int slot;
    uint16_t buttons;
    std::vector<int> sticks;
    int analog;
};

struct BisectLine {
    std::string path;
    uint32_t frame;
    int host_start, captured_start, debounced_start, sio_start, latch, tip_hold, resim;
};

struct ConsumerNote {
    int slot;
    uint32_t frame;
    uint16_t buttons;
};

struct Recorders {
    int state_stores = 0, stick_stores = 0, type_requests = 0;
    std::vector<int> requested_types;
    std::vector<PadNote> pad_notes;
    bool consumer_on = false, bisect_on = false, netplay_on = false;
    uint32_t next_offline_frame = 1;
    std::vector<ConsumerNote> consumer_notes;
    std::vector<BisectLine> bisect_lines;
};
extern Recorders g_rec;

// The port's stores made so far.
inline int port_stores() { return g_rec.state_stores + g_rec.stick_stores + g_rec.type_requests; }

// PadWorld with every recorder cleared and switched off.
class RecordedWorld : public PadWorld {
protected:
    void SetUp() override {
        PadWorld::SetUp();
        g_rec = Recorders{};
    }
    void TearDown() override {
        g_rec = Recorders{};
        PadWorld::TearDown();
    }
};

}  // namespace pad_test
