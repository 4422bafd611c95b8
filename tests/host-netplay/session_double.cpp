// The session double (see session_double.h).
#include "tests/host-netplay/session_double.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/crash_report.h"
#include "host/netplay_frame_seams.h"

namespace session {

// Replaces the netplay library at link time: calls land in the __wrap_ functions, which answer
// from g_script or with a fixed value and, apart from the two display queries near the end, log
// themselves in g_calls. Time is simulated: here g_now_ms advances only in fake_delay and
// wait_recv, so a polling loop reaches its time-outs without real waiting. wait_recv also counts
// the passes on which poll_admit's answer depends. All of this is global, so a test has to call
// reset() first, which also puts the fake clock into g_netplay_frame_seams.
Script g_script;
std::vector<std::string> g_calls;
std::vector<NetplayPadRecord> g_staged;
std::vector<uint32_t> g_delays;
uint64_t g_now_ms = 0;
int g_passes = 0;

namespace {

// The pass the barrier is in: wait_recv ends each one.
int pass() { return g_passes; }

uint64_t fake_ticks() { return g_now_ms; }
// The low 32 bits of the same clock, so both clocks agree until g_now_ms passes 4294967295.
uint32_t fake_mono() { return uint32_t(g_now_ms); }
void fake_delay(uint32_t ms) {
    g_delays.push_back(ms);
    // Advancing the clock lets a loop that only pauses still reach its deadline: after a reset,
    // pauses of 5 and 10 leave it at 1015.
    g_now_ms += ms;
}

}  // namespace

void reset() {
    g_script = Script{};
    g_calls.clear();
    g_staged.clear();
    g_delays.clear();
    // Not 0, because a mismatch time of 0 means that there is none.
    g_now_ms = 1000;
    g_passes = 0;
    g_netplay_frame_seams = {fake_ticks, fake_mono, fake_delay};
}

// Compares whole entries, so a call logged with its reason is found only when the reason is given
// too.
int count(const std::string &call) { return int(std::count(g_calls.begin(), g_calls.end(), call)); }

}  // namespace session

using session::g_calls;
using session::g_script;

namespace {

// Returns the answer so that a wrapper can log and reply in one expression.
int note(const char *call, int answer) {
    g_calls.push_back(call);
    return answer;
}

}  // namespace

extern "C" {

// The linker's --wrap redirects undefined references to the plain name here, so each name must
// match exactly and needs C linkage.
int __wrap_psx_netplay_active(void) { return note("psx_netplay_active", g_script.active); }
int __wrap_psx_netplay_is_running(void) { return note("psx_netplay_is_running", g_script.running); }
void __wrap_psx_netplay_pump(void) { note("psx_netplay_pump", 0); }
void __wrap_psx_netplay_touch_peer_liveness(void) { note("psx_netplay_touch_peer_liveness", 0); }
int __wrap_psx_netplay_in_load_barrier(void) { return note("psx_netplay_in_load_barrier", g_script.in_load_barrier); }
int __wrap_psx_netplay_running_liveness_timeout_ms(void) {
    // At the default 250 ms a pass, this time-out is reached after six passes.
    return note("psx_netplay_running_liveness_timeout_ms", 1500);
}
int __wrap_psx_netplay_peer_disconnected(void) {
    return note("psx_netplay_peer_disconnected", g_script.peer_disconnected);
}
uint32_t __wrap_psx_netplay_rb_boot_dig0_mismatch_since_ms(void) {
    note("psx_netplay_rb_boot_dig0_mismatch_since_ms", 0);
    return g_script.mismatch_since;
}
// As the netplay library decides it: the mismatch has lasted hold_ms.
int __wrap_netplay_boot_mismatch_final(uint32_t since, uint32_t now, uint32_t hold) {
    // The unsigned difference survives a wrap of the clock: since 4294967000 and now 200 give 496
    // ms.
    return note("netplay_boot_mismatch_final", since != 0 && now - since >= hold ? 1 : 0);
}
int __wrap_psx_netplay_consume_load_apply_failed(void) {
    const int failed = g_script.load_apply_failed;
    // Reading clears it, so a failure scripted once is reported to one call only.
    g_script.load_apply_failed = 0;
    return note("psx_netplay_consume_load_apply_failed", failed);
}
void __wrap_psx_netplay_admit_wait_info(char *text, int size, uint32_t *sim, int *lead) {
    note("psx_netplay_admit_wait_info", 0);
    if (text && size > 0) std::snprintf(text, size_t(size), "%s", g_script.stall.c_str());
    if (sim) *sim = g_script.sim;
    if (lead) *lead = g_script.lead;
}
void __wrap_psx_lobby_pump(void) { note("psx_lobby_pump", 0); }
int __wrap_psx_netplay_input_desync(uint32_t *tick, uint32_t *local, uint32_t *remote) {
    note("psx_netplay_input_desync", 0);
    // Counts down per call: desync_passes = 3 gives three answers of 1, then 0. The outputs are
    // written only with a 1, and the caller must pass real pointers.
    if (g_script.desync_passes <= 0) return 0;
    --g_script.desync_passes;
    *tick = g_script.desync_tick;
    *local = g_script.desync_local;
    *remote = g_script.desync_remote;
    return 1;
}
int __wrap_psx_netplay_needs_local_sample(void) {
    return note("psx_netplay_needs_local_sample", g_script.needs_sample);
}
int __wrap_psx_netplay_rb_tip_holding(void) { return note("psx_netplay_rb_tip_holding", g_script.tip_holding); }
int __wrap_psx_netplay_input_player(void) { return note("psx_netplay_input_player", 0); }
int __wrap_psx_netplay_local_slot(void) { return note("psx_netplay_local_slot", g_script.local_slot); }
// As the library does it: present, the axes' dead zone, digital axes centred.
void __wrap_psx_netplay_normalize_pad(NetplayPadRecord *r) {
    note("psx_netplay_normalize_pad", 0);
    if (!r) return;
    r->valid = 1;
    // On an analog pad 105 to 151 become 128, while 104 and 152 stay; on a digital pad every axis
    // becomes 128.
    for (uint8_t &axis : r->sticks)
        if (!r->analog || (axis >= 105 && axis <= 151)) axis = 128;
}
void __wrap_psx_netplay_pad_trace_dev(int, const NetplayPadRecord *) { note("psx_netplay_pad_trace_dev", 0); }
void __wrap_psx_netplay_stage_local(int, const NetplayPadRecord *r) {
    note("psx_netplay_stage_local", 0);
    // Stores a copy, so later changes to the caller's record do not alter what was staged.
    session::g_staged.push_back(*r);
}
int __wrap_psx_netplay_poll_admit(void) {
    // With admit_at_pass = 2, passes 0 and 1 are refused, and admission starts after the second
    // wait_recv.
    return note("psx_netplay_poll_admit", g_script.admit_at_pass >= 0 && session::pass() >= g_script.admit_at_pass);
}
void __wrap_psx_netplay_rb_flush_resume(void) { note("psx_netplay_rb_flush_resume", 0); }
int __wrap_psx_netplay_rb_media_kf_busy(void) { return note("psx_netplay_rb_media_kf_busy", 0); }
int __wrap_psx_netplay_rb_fmv_media_active(void) { return note("psx_netplay_rb_fmv_media_active", g_script.fmv_media); }
int __wrap_psx_netplay_rb_active(void) { return note("psx_netplay_rb_active", 0); }
int __wrap_psx_netplay_rb_is_resimulating(void) { return note("psx_netplay_rb_is_resimulating", 0); }
void __wrap_psx_netplay_wait_recv(void) {
    note("psx_netplay_wait_recv", 0);
    // Runs before the count and the clock move: the first call gets pass 0, and a pass_ms changed
    // here already applies to this step.
    if (g_script.on_wait) g_script.on_wait(session::g_passes);
    ++session::g_passes;
    session::g_now_ms += g_script.pass_ms;
}
int __wrap_psx_netplay_is_resimulating(void) { return note("psx_netplay_is_resimulating", g_script.resimulating); }
uint32_t __wrap_psx_netplay_sim_tick(void) {
    note("psx_netplay_sim_tick", 0);
    return g_script.sim;
}
uint32_t __wrap_psx_netplay_rb_confirmed_remaining(void) {
    note("psx_netplay_rb_confirmed_remaining", 0);
    return g_script.confirmed_remaining;
}
uint32_t __wrap_psx_netplay_rb_episode_target(void) {
    note("psx_netplay_rb_episode_target", 0);
    return g_script.episode_target;
}
void __wrap_psx_netplay_shutdown(void) { note("psx_netplay_shutdown", 0); }

// The library's texts for two of the reasons.
const char *__wrap_netplay_exit_reason_text(const char *reason) {
    // A null reason is logged as "(null)", since a std::string cannot be appended with a null
    // pointer.
    g_calls.push_back(std::string("netplay_exit_reason_text ") + (reason ? reason : "(null)"));
    if (reason && std::strcmp(reason, "netplay_link_stall") == 0)
        return "The match ended: could not connect to the other player in time.";
    if (reason && std::strcmp(reason, "netplay_admit_stall") == 0)
        return "The match ended: the players' games stopped running in step.";
    // Other reasons have no text, which lets a test reach what the caller does without one.
    return nullptr;
}

// Freeze detection's pause, recorded and passed on.
int __real_freeze_heartbeat_set_paused(int paused);
int __wrap_freeze_heartbeat_set_paused(int paused) {
    g_calls.push_back(paused ? "freeze paused" : "freeze resumed");
    return __real_freeze_heartbeat_set_paused(paused);
}

int __wrap_gpu_display_is_depth24(void) { return g_script.depth24; }
// Answers only for a count of 8, so a caller asking with another number gets 0 even when the
// script says recent.
int __wrap_mdec_recently_active(uint32_t n) { return n == 8 && g_script.mdec_recent; }

}

// The shutdown (a C++ name) says on stderr that it ran and with which exit
// origin, for a test that watches the process end.
void wrap_shutdown_runtime() __asm__("__wrap__Z16shutdown_runtimev");
// The asm label gives this function the symbol --wrap looks for, built from the mangled name. The
// real shutdown is not run.
void wrap_shutdown_runtime() {
    g_calls.push_back("shutdown_runtime");
    std::fprintf(stderr, "shutdown_runtime origin=%s\n", psx_crash_trace_exit_origin());
}
