// The load-transition ring (host/load_transitions.h).
#include "host/load_transitions.h"

#include "core/psx_neighbours.h"
#include "host/diag_clock.h"
#include "host/seq_ring.h"

namespace {

// Notes from the host frame are reduced to 0 or 1, compared with the previous note and pushed to a
// sequence-numbered ring only on a change, while readers go straight to the ring.
static_assert(sizeof(LoadTransitionEntry) == 16);

SeqRing<LoadTransitionEntry, LOAD_TRANSITION_ENTRIES> s_load_transitions;

// The last note's states; -1 before the first, so that it always writes.
int s_prev_reading = -1, s_prev_loading = -1, s_prev_turbo = -1;

}  // namespace

extern "C" {

void load_transition_note(int reading, int loading, int turbo, int load_run) {
    // Any nonzero value becomes 1, so 1 followed by 2 is no change.
    reading = reading ? 1 : 0;
    loading = loading ? 1 : 0;
    turbo = turbo ? 1 : 0;
    // load_run is not compared: a growing run alone adds no entry.
    if (reading == s_prev_reading && loading == s_prev_loading && turbo == s_prev_turbo) return;
    s_prev_reading = reading;
    s_prev_loading = loading;
    s_prev_turbo = turbo;
    LoadTransitionEntry e{};
    e.frame = uint32_t(s_frame_count);
    e.ticks_ms = uint32_t(g_diag_clock.ticks_ms());
    // Clamped before narrowing: -5 gives 0 and 70000 gives 65535, where a plain cast would wrap to
    // 4464.
    e.load_run = load_run <= 0 ? 0 : load_run >= 0xFFFF ? 0xFFFF : uint16_t(load_run);
    e.reading = uint8_t(reading);
    e.loading = uint8_t(loading);
    e.turbo = uint8_t(turbo);
    s_load_transitions.push(e);
}

uint64_t load_transition_total(void) { return s_load_transitions.total(); }

int load_transition_get(uint64_t seq, LoadTransitionEntry *out) { return s_load_transitions.get(seq, out); }

}
