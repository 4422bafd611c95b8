// A netplay session as the barrier and the presentation see it, in place
// of this build's offline netplay interface (link-time --wrap): each
// wrapped call is recorded and answers from the script, and every
// wait_recv lets the fake clock run on, so the barrier's time-outs pass in
// a moment. The barrier's clocks are the fake clock through its seams.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "state/netplay.h"

namespace session {

struct Script {
    int active = 1;
    int running = 0;
    int in_load_barrier = 0;
    int peer_disconnected = 0;
    uint32_t mismatch_since = 0;  // monotonic ms of a boot-digest mismatch, 0 none
    int load_apply_failed = 0;
    int desync_passes = 0;        // passes that report an input desync
    uint32_t desync_tick = 0, desync_local = 0, desync_remote = 0;
    int needs_sample = 0;
    int tip_holding = 0;
    int admit_at_pass = -1;       // poll_admit answers 1 from this pass on (0 first); -1 never
    uint32_t sim = 0;
    int lead = 0;
    std::string stall;
    int local_slot = 0;
    int resimulating = 0;
    int fmv_media = 0;
    uint32_t confirmed_remaining = 0;
    uint32_t episode_target = 0;
    int depth24 = 0;
    int mdec_recent = 0;
    uint64_t pass_ms = 250;                 // the clock's step at every wait_recv
    std::function<void(int pass)> on_wait;  // run at every wait_recv, before the step
};

extern Script g_script;
// The wrapped calls in order (the reason with netplay_exit_reason_text).
extern std::vector<std::string> g_calls;
extern std::vector<NetplayPadRecord> g_staged;  // records handed to stage_local
extern std::vector<uint32_t> g_delays;          // the barrier's pauses
extern uint64_t g_now_ms;                       // the fake clock
extern int g_passes;                            // wait_recv calls

// The script, the records and the clock back to their start, and the
// barrier's seams on the fake clock.
void reset();
int count(const std::string &call);

}  // namespace session
