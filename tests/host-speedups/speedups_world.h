// The speed-ups' test world: the neighbours that decide what a frame is
// (the game's start, the drive's loading and reading, a state load's wait,
// the HLE boot's turbo, MDEC's decodes and XA, netplay and the self-check)
// answer what the test sets; the load-transition note, the on-screen
// messages and the host keymap are recording doubles; the SPU, netplay and the host volume are the audio tests'
// doubles (tests/host-audio/spu_double.h). All linked in with --wrap.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_frame_neighbours.h"
#include "host/host_speedups.h"
#include "host/startup_globals.h"
#include "tests/host-audio/spu_double.h"

namespace speedups_test {

struct Note {
    int reading, loading, turbo, load_run;
    bool operator==(const Note &o) const {
        return reading == o.reading && loading == o.loading && turbo == o.turbo && load_run == o.load_run;
    }
};
struct Osd {
    std::string text;
    int ms;
    bool operator==(const Osd &o) const { return text == o.text && ms == o.ms; }
};

// One call of the audio pump, with the fade-in and resync it found.
struct Pump {
    bool sink;
    int fadein_left;
    int unmute_resync;
    bool operator==(const Pump &o) const {
        return sink == o.sink && fadein_left == o.fadein_left && unmute_resync == o.unmute_resync;
    }
};
// The host frame's pumps (the cycle core's are not counted), recorded on
// their way to the real pump.
std::vector<Pump> &pumps();

// The frame pacer's waits (their periods), on their way to the real pacer,
// which runs on a test clock of kClockFrequency ticks a second: clock_now.
std::vector<double> &paces();
constexpr uint64_t kClockFrequency = 1000000;
uint64_t clock_now();

struct World {
    // What the neighbours answer.
    int game_started = 1;
    int load_in_progress = 0;
    int cd_wait = 0;
    int data_read = 0;
    int boot_turbo = 0;
    uint32_t mdec_decodes = 0;
    int xa = 0;
    int resim = 0;
    int turbo_key = 0;   // host_keymap_down(Turbo)
    // What was recorded.
    std::vector<Note> notes;
    std::vector<Osd> osd;
    int keymap_asks = 0;
};
World &world();

// Everything back to a new session's state: the speed-ups' own state, the
// settings they read, the doubles, the audio gate's shared state.
void reset_all();

class SpeedupsTest : public ::testing::Test {
protected:
    void SetUp() override { reset_all(); }
};

}  // namespace speedups_test
