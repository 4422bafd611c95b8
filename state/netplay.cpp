// The netplay interface of a build without the netplay library: the
// configuration record and its environment, pad normalisation and release,
// the Start-button diagnostics, and the session, rollback and input
// scheduler calls with the answers of a machine that never has a session.
// Every neighbour header that declares one of them is included, so the
// compiler holds each declaration to the definition here.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cdrom/cdrom_neighbours.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "gpu/gpu_neighbours.h"
#include "host/audio_neighbours.h"
#include "host/bringup_neighbours.h"
#include "host/diagnostics_neighbours.h"
#include "host/host_frame_neighbours.h"
#include "host/host_services_neighbours.h"
#include "host/host_time.h"
#include "host/present_neighbours.h"
#include "host/render_pass_neighbours.h"
#include "input/input_neighbours.h"
#include "state/netplay.h"

namespace {

// ---- configuration -------------------------------------------------------------------------

// A variable that is set and not empty; null otherwise.
const char *env_value(const char *name) {
    const char *v = std::getenv(name);
    // An empty variable counts as unset, so "PSX_NET_SLOT=" leaves the field as it was. The
    // callers rely on this: on_unless_zero reads the first character without checking for an end,
    // and the number readers would turn an empty text into 0.
    return v && v[0] ? v : nullptr;
}

// Only the first character decides: "0", "00" and "0x1" are off, while "1", "no" and "false" are
// all on. Needs a non-null text, which env_value's callers have already made sure of.
bool on_unless_zero(const char *v) { return v[0] != '0'; }

// A signed decimal number as strtol reads it, held to the int range.
int32_t signed_decimal(const char *v) {
    // Text after the digits is ignored and text without a leading number reads as 0, so "3x" gives
    // 3 and "abc" gives 0. Where long is 64 bits the two tests below do the limiting; where it is
    // 32 bits strtol has already stopped at the same limits.
    const long n = std::strtol(v, nullptr, 10);
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return int32_t(n);
}

// An unsigned decimal number as strtoul reads it, held to 32 bits.
uint32_t unsigned_decimal(const char *v) {
    // Too large a value sticks at the top instead of wrapping: 4294967296 gives 0xFFFFFFFF, not 0.
    // strtoul also accepts a minus sign and negates in unsigned long, so "-1" ends at 0xFFFFFFFF
    // as well.
    const unsigned long n = std::strtoul(v, nullptr, 10);
    return n > 0xFFFFFFFFul ? 0xFFFFFFFFu : uint32_t(n);
}

// Taking the array by reference keeps its size in the type, so sizeof is 64 and not the size of a
// pointer, and a field of another length does not compile. The "%s" format keeps percent signs in
// the value from being read as conversions.
void copy_text(char (&field)[64], const char *v) {
    std::snprintf(field, sizeof field, "%s", v);  // at most 63 characters, terminated
}

// Leaves the field alone when the variable is unset or empty, which is what lets the environment
// be laid over earlier values. Only the int range is enforced here, not what makes sense for the
// field.
void set_signed(int32_t &field, const char *name) {
    if (const char *v = env_value(name)) field = signed_decimal(v);
}

// "off" cut to fit size, terminated; nothing for a null text or size 0.
void write_off(char *text, int size) {
    // The size is tested before the cast because a negative int would become a huge size_t. A size
    // of 3 yields "of".
    if (text && size > 0) std::snprintf(text, size_t(size), "%s", "off");
}

// ---- Start-button diagnostics --------------------------------------------------------------

// A switch read once: on only for exactly "1", printing its notice the first
// time it is found on.
struct Switch {
    const char *variable;
    const char *notice;  // null: silent
    // Once 0 or 1, the state is never read from the environment again, so changing the variable
    // later in the run has no effect.
    int state;           // -1 not read yet
};

// Gates psx_start_bisect_log. The other bisect switches below are read on their own and do not
// need this one to be on.
Switch s_bisect{"PSX_START_BISECT",
                "tolvane: start-bisect ON (PSX_START_BISECT=1 \xE2\x80\x94 every SDL/cap/stage/sio Start sample; hold "
                "Start 1s offline + online; compare streams)\n",
                -1};
Switch s_bisect_no_gc{"PSX_START_BISECT_NO_GC_UPDATE_IN_ADMIT",
                      "tolvane: start-bisect NO GameControllerUpdate in admit spin\n", -1};
Switch s_bisect_no_tiphold{"PSX_START_BISECT_NO_TIPHOLD_CAPTURE", "tolvane: start-bisect NO TipHold capture refresh\n",
                           -1};
Switch s_bisect_no_catchup{"PSX_START_BISECT_NO_CATCHUP", "tolvane: start-bisect NO catch-up budget\n", -1};
Switch s_bisect_no_replay{"PSX_START_BISECT_NO_REPLAY_PRODUCE", "tolvane: start-bisect NO Replay tip produce\n", -1};
// Without a notice, switch_on turns this one on without printing anything.
Switch s_bisect_spin{"PSX_START_BISECT_SPIN", nullptr, -1};
// Gates both the offline frame counter and psx_start_consumer_note.
Switch s_consumer{"PSX_START_CONSUMER",
                  "tolvane: start-consumer ON (PSX_START_CONSUMER=1 \xE2\x80\x94 per-sim Start bit at SIO apply; hold "
                  "Start offline + online; compare game-visible timelines)\n",
                  -1};

// The first call reads the variable and stores the answer; later calls return the stored state,
// which also keeps the notice to a single print. The test is stricter than on_unless_zero: "01",
// "true" and "1 " all leave the switch off.
int switch_on(Switch &s) {
    if (s.state < 0) {
        const char *v = std::getenv(s.variable);
        s.state = v && std::strcmp(v, "1") == 0 ? 1 : 0;
        if (s.state && s.notice) std::fputs(s.notice, stderr);
    }
    return s.state;
}

// Both line counters are raised just before a line is printed, so the n= values of each stream
// start at 1 and show lost lines as gaps.
uint32_t s_bisect_lines = 0;
uint32_t s_consumer_lines = 0;
uint32_t s_consumer_offline_frame = 0;

// The last line logged for pad slots 0 and 1.
struct ConsumerSlot {
    // Tells an untouched, zeroed slot from one whose last line really was tick 0 with Start
    // released.
    bool logged;
    bool start;
    uint32_t tick;
};
// Indexed by pad slot; psx_start_consumer_note rejects other slots before it indexes.
ConsumerSlot s_consumer_slots[2];

// Three answers from one int: negative means there was no sample, 0 is released, and any positive
// value prints as "1".
const char *sample_text(int sample) { return sample < 0 ? "na" : sample ? "1" : "0"; }

// Keeps the low 32 bits, so the printed time wraps after 2^32 ms, about 49.7 days; differences
// taken in uint32_t stay right across one wrap.
uint32_t wall_ms() { return uint32_t(psx_host_mono_ms()); }

// Start (bit 3) pressed in an active-low button word.
bool start_pressed(uint16_t buttons) { return (buttons & 0x0008u) == 0; }

}  // namespace

extern "C" {

// ---- configuration -------------------------------------------------------------------------

void psx_netplay_config_defaults(PsxNetplayConfig *config) {
    if (!config) return;
    // Has to come before the assignments. Fields not set below, among them enabled, transport,
    // mode, force_turn and the peer text, start at zero through this.
    std::memset(config, 0, sizeof *config);
    config->slots = 2;
    config->input_player = -1;
    config->delay = 2;
    config->prediction = 4;
    config->session_id = 1;
    copy_text(config->bind, "0.0.0.0:7877");
}

// Writes only the fields whose variables are set, so the record must already hold values, for
// example from psx_netplay_config_defaults; calling that afterwards would discard what was read
// here.
void psx_netplay_apply_env(PsxNetplayConfig *config) {
    if (!config) return;
    // Can only switch on: PSX_NETPLAY=0 does not clear an enabled flag that is already set.
    // PSX_NET_FORCE_TURN below works the same way.
    if (const char *v = env_value("PSX_NETPLAY"); v && on_unless_zero(v)) config->enabled = 1;
    set_signed(config->slot, "PSX_NET_SLOT");
    set_signed(config->slots, "PSX_NET_SLOTS");
    set_signed(config->input_player, "PSX_NET_INPUT_PLAYER");
    set_signed(config->delay, "PSX_NET_DELAY");
    set_signed(config->prediction, "PSX_NET_PREDICTION");
    if (const char *v = env_value("PSX_NET_SESSION_ID")) config->session_id = unsigned_decimal(v);
    if (const char *v = env_value("PSX_NET_BIND")) copy_text(config->bind, v);
    if (const char *v = env_value("PSX_NET_PEER")) copy_text(config->peer, v);
    if (const char *v = env_value("PSX_NET_TRANSPORT")) {
        // Only the all-lower and all-upper spellings match; "Ice" or an unknown word leaves
        // transport at its earlier value.
        if (!std::strcmp(v, "ice") || !std::strcmp(v, "ICE")) config->transport = 1;
        if (!std::strcmp(v, "lan") || !std::strcmp(v, "LAN")) config->transport = 2;
    }
    if (const char *v = env_value("PSX_NET_FORCE_TURN"); v && on_unless_zero(v)) config->force_turn = 1;
    if (const char *v = env_value("PSX_NET_MODE")) {
        // These names are matched in lower case only, and an unknown word keeps the earlier mode.
        // Mode 0 can be chosen by name, so the environment can undo a 1 already in the record.
        if (!std::strcmp(v, "rollback") || !std::strcmp(v, "rb")) config->mode = 1;
        if (!std::strcmp(v, "delay") || !std::strcmp(v, "delay-sync")) config->mode = 0;
    }
    // Unlike enabled and force_turn, this and the next field are written both ways, so "0" clears
    // an earlier 1.
    if (const char *v = env_value("PSX_NET_GUEST_MEMCARD")) config->guest_memcard = on_unless_zero(v) ? 1 : 0;
    if (const char *v = env_value("PSX_NET_HOST_SPECTATES")) config->host_spectates = on_unless_zero(v) ? 1 : 0;
}

// ---- the session: never one in this build --------------------------------------------------

int psx_netplay_start(const PsxNetplayConfig *) { return -1; }
void psx_netplay_shutdown(void) {}
void psx_netplay_cold_reset(void) {}
void psx_netplay_bind_cpu(CPUState *) {}
void psx_netplay_bind_guest_saves(void) {}
int psx_netplay_active(void) { return 0; }
int psx_netplay_is_running(void) { return 0; }
int psx_netplay_is_host(void) { return 0; }
const char *psx_netplay_transport_name(void) { return "none"; }
int psx_netplay_local_slot(void) { return -1; }
int psx_netplay_input_player(void) { return 0; }
uint32_t psx_netplay_sim_tick(void) { return 0; }
int psx_netplay_is_resimulating(void) { return 0; }

// Each output may be null on its own; those given get defined values, so a caller can print them
// without asking first whether a session exists.
void psx_netplay_admit_wait_info(char *text, int size, uint32_t *sim, int *lead) {
    write_off(text, size);
    if (sim) *sim = 0;
    if (lead) *lead = 0;
}

int psx_netplay_needs_local_sample(void) { return 0; }
// The three outputs are left untouched, so a caller may not read them after the 0 unless it set
// them itself.
int psx_netplay_input_desync(uint32_t *, uint32_t *, uint32_t *) { return 0; }
int psx_netplay_peer_disconnected(void) { return 0; }
int psx_netplay_in_load_barrier(void) { return 0; }
int psx_netplay_consume_load_apply_failed(void) { return 0; }
int psx_netplay_catchup_budget(void) { return 0; }
int psx_netplay_cd_bisect_active(void) { return 0; }
int psx_netplay_poll_admit(void) { return 1; }  // every tick admitted at once
int psx_netplay_running_liveness_timeout_ms(void) { return 1500; }
int psx_netplay_request_save(int) { return 0; }
int psx_netplay_request_load(int) { return 0; }
void psx_netplay_pump(void) {}
void psx_netplay_wait_recv(void) {}
void psx_netplay_finish_frame(void) {}
void psx_netplay_touch_peer_liveness(void) {}
void psx_netplay_catchup_consume_frame(void) {}
// The record is neither read nor kept, so staging has no effect on later calls.
void psx_netplay_stage_local(int, const NetplayPadRecord *) {}
void psx_netplay_pad_trace_dev(int, const NetplayPadRecord *) {}
void psx_netplay_poll_snap(CPUState *, uint32_t) {}
void psx_netplay_on_rb_snap_loaded(void) {}

int psx_netplay_ice_failed(void) { return 0; }
int psx_netplay_is_spectator(void) { return 0; }
int psx_netplay_host_spectates(void) { return 0; }
int psx_netplay_remote_lead(void) { return 0; }
uint32_t psx_netplay_resolved_through(void) { return 0; }
uint32_t psx_netplay_hash_confirm_through(void) { return 0; }
int psx_netplay_rollback_mode(void) { return 0; }
// A constant equal to the default delay; it does not follow PSX_NET_DELAY or the configuration
// record.
int psx_netplay_input_delay(void) { return 2; }
void psx_netplay_diag_tick(void) {}
void psx_netplay_hc_fork_recovery_restart(void) {}
void psx_netplay_hc_fork_recovery_clear(void) {}
void psx_netplay_cd_bisect_arm(void) {}

// The word is active-low, so 0xFFFF means no button held, and start_pressed would answer false for
// it. The word is filled in even though the result is 0.
int psx_netplay_live_pad_buttons(uint16_t *buttons) {
    if (buttons) *buttons = 0xFFFFu;
    return 0;
}

int psx_netplay_diag_snapshot(char *text, int size, uint32_t *a, uint32_t *b) {
    write_off(text, size);
    if (a) *a = 0;
    if (b) *b = 0;
    return 0;
}

// ---- pads ----------------------------------------------------------------------------------

// A record as it is staged: present, sticks near the centre (105..151)
// centred, all four centred for a digital pad.
void psx_netplay_normalize_pad(NetplayPadRecord *record) {
    if (!record) return;
    record->valid = 1;
    // Changes the sticks in place. With analog set, 104 and 152 stay while 105 and 151 become 128;
    // with analog clear, even 255 becomes 128. As 128 lies inside the band, normalising twice
    // gives the same record.
    for (uint8_t &axis : record->sticks)
        if (!record->analog || (axis >= 105 && axis <= 151)) axis = 128;
}

// ---- the rollback engine: never running ----------------------------------------------------

int psx_netplay_rb_active(void) { return 0; }
int psx_netplay_rb_is_resimulating(void) { return 0; }
int psx_netplay_rb_tip_holding(void) { return 0; }
int psx_netplay_rb_fmv_media_active(void) { return 0; }
int psx_netplay_rb_media_kf_busy(void) { return 0; }
uint32_t psx_netplay_rb_episode_target(void) { return 0; }
uint32_t psx_netplay_rb_confirmed_remaining(void) { return 0; }
uint64_t psx_netplay_rb_take_replay_ticks(void) { return 0; }
uint32_t psx_netplay_rb_boot_dig0_mismatch_since_ms(void) { return 0; }  // no boot mismatch is ever timed
uint32_t psx_netplay_rb_sticky_bb_pc(void) { return 0; }  // callers discard 0 as not dispatchable
int psx_netplay_rb_recover_null_pc(CPUState *, uint32_t *) { return 0; }  // the scheduler handles pc 0
void psx_netplay_rb_flush_resume(void) {}

CPUState *psx_netplay_rb_cpu_for_present_digest(CPUState *destination, const CPUState *cpu) {
    // With no source the destination comes back unchanged, and a null destination comes back as
    // null, so the result can be null.
    if (!destination || !cpu) return destination;
    *destination = *cpu;
    // Cleared in the copy only, after the whole state is copied, so the running CPU keeps its pc.
    // That holds only while the two pointers differ; passing the same state twice would zero its
    // own pc.
    destination->pc = 0;
    return destination;
}

int psx_netplay_rb_top_level_resume_active(void) { return 0; }
int psx_netplay_rb_begin_rewind(void) { return 0; }
int psx_netplay_rb_tip_extend(void) { return 0; }
int psx_netplay_rb_rewind_suppressed(void) { return 0; }
int psx_netplay_rb_fmv_defer_rewind(void) { return 0; }
int psx_netplay_rb_lockstep_no_invent(void) { return 0; }
int psx_netplay_rb_fmv_settle_active(void) { return 0; }
int psx_netplay_rb_fmv_desync_hold(void) { return 0; }
int psx_netplay_rb_post_fmv_heal_eligible(void) { return 0; }
int psx_netplay_rb_fmv_episode_unsafe(void) { return 0; }
int psx_netplay_rb_media_kf_probe_match(void) { return 0; }
int psx_netplay_rb_media_kf_on_ready(void) { return 0; }
int psx_netplay_rb_take_promote_sweep(void) { return 0; }
int psx_netplay_rb_fmv_unlock_grace_active(void) { return 0; }
int psx_netplay_rb_boot_dig0_gate(void) { return 0; }
int psx_netplay_rb_tip_hold_invent_slack(void) { return 0; }
int psx_netplay_rb_tip_hold_rereplay_pending(void) { return 0; }
uint32_t psx_netplay_rb_tip_hold_rereplay_from(void) { return 0; }
uint32_t psx_netplay_rb_tip_runway(void) { return 0; }
int psx_netplay_rb_ignore_peer_frame_commit(void) { return 0; }
int psx_netplay_rb_abort_resim_core_mismatch(void) { return 0; }
int psx_netplay_rb_load_pending(void) { return 0; }
uint32_t psx_netplay_rb_baseline_fork_cap(void) { return 0; }
// Answers 0 where psx_netplay_poll_admit answers 1, so the two are not interchangeable as an
// admission test.
int psx_netplay_rb_try_admit(void) { return 0; }
uint32_t psx_netplay_rb_confirmed_frontier(void) { return 0; }
uint32_t psx_netplay_rb_episode_count(void) { return 0; }
uint64_t psx_netplay_rb_replay_ticks_total(void) { return 0; }
int psx_netplay_rb_phase(void) { return 0; }
int psx_netplay_rb_snap_count(void) { return 0; }
int psx_netplay_rb_rtt_estimate_ms(void) { return 0; }

void psx_netplay_rb_bind(CPUState *) {}
void psx_netplay_rb_start(void) {}
void psx_netplay_rb_shutdown(void) {}
void psx_netplay_rb_cold_reset(void) {}
void psx_netplay_rb_poll(CPUState *, uint32_t) {}
void psx_netplay_rb_request_snap(void) {}
void psx_netplay_rb_clear_fmv_desync_hold(void) {}
void psx_netplay_rb_request_post_fmv_heal_kf(void) {}
void psx_netplay_rb_poll_replay_stall(void) {}
void psx_netplay_rb_pump(void) {}
void psx_netplay_rb_boot_dig0_note_local(uint32_t) {}
void psx_netplay_rb_boot_dig0_note_peer(uint32_t) {}
void psx_netplay_rb_tip_hold_block_quiet(void) {}
void psx_netplay_rb_finish_frame(void) {}
void psx_netplay_rb_ownership_step(void) {}

// ---- the input scheduler -------------------------------------------------------------------

uint32_t np_sched_wire_for_sim(uint32_t tick) { return tick; }
int np_sched_real_delay_enabled(void) { return 1; }
int np_sched_pre_admit(void) { return 0; }

// The reason is a string literal, so the caller must neither free nor change it. The result is 1
// whatever the slot, tick and button words are.
int np_sched_on_remote_miss(int, uint32_t, uint16_t, uint16_t, int, const char **why) {
    if (why) *why = "stub";
    return 1;
}

const char *np_sched_admit_stall_tag(void) { return ""; }
void np_sched_bind(void) {}
void np_sched_reset_session(void) {}
void np_sched_sync_delay_from_session(void) {}
void np_sched_note_remote_hit(void) {}
void np_sched_post_admit(void) {}
// The tag is not kept, so np_sched_admit_stall_tag answers the same before and after this call.
void np_sched_set_admit_stall(const char *) {}
void np_sched_clear_admit_stall(void) {}
void np_sched_note_mispredict(void) {}
void np_sched_note_episode_boundary(void) {}
void psx_netplay_timesync_on_episode_boundary(void) {}
void np_sched_arm_absurd_invent_catchup(void) {}

// ---- Start-button diagnostics --------------------------------------------------------------

int psx_start_bisect_enabled(void) { return switch_on(s_bisect); }
int psx_start_bisect_no_gc_update_in_admit(void) { return switch_on(s_bisect_no_gc); }
int psx_start_bisect_no_tiphold_capture(void) { return switch_on(s_bisect_no_tiphold); }
int psx_start_bisect_no_catchup(void) { return switch_on(s_bisect_no_catchup); }
int psx_start_bisect_no_replay_produce(void) { return switch_on(s_bisect_no_replay); }
int psx_start_bisect_spin_log(void) { return switch_on(s_bisect_spin); }
int psx_start_consumer_enabled(void) { return switch_on(s_consumer); }

void psx_start_bisect_log(const char *path, uint32_t frame, int host_start, int captured_start,
                          int debounced_start, int sio_start, int latch, int tip_hold, int resim) {
    // Tested before the counter is raised, so calls made while the switch is off use up no line
    // numbers.
    if (!switch_on(s_bisect)) return;
    ++s_bisect_lines;
    std::fprintf(stderr,
                 "tolvane: start-bisect n=%u mode=%s path=%s wall_ms=%u sim=%u sdl=%s cap=%s deb=%s sio=%s latch=%d "
                 "tip_hold=%d resim=%d\n",
                 s_bisect_lines, "offline", path ? path : "?", wall_ms(), frame, sample_text(host_start),
                 sample_text(captured_start), sample_text(debounced_start), sample_text(sio_start), latch ? 1 : 0,
                 tip_hold ? 1 : 0, resim ? 1 : 0);
}

// Every call while the switch is on advances the count, so it should be called once per frame. The
// first call returns 1, which leaves 0 to mean that the switch is off.
uint32_t psx_start_consumer_offline_frame(void) {
    if (!switch_on(s_consumer)) return 0;
    return ++s_consumer_offline_frame;
}

void psx_start_consumer_note(int slot, uint32_t frame, uint16_t buttons) {
    // The slot test guards the two-entry array. The switch is asked first, so its notice can
    // appear even on a call whose slot is then rejected.
    if (!switch_on(s_consumer) || slot < 0 || slot > 1) return;
    ConsumerSlot &last = s_consumer_slots[slot];
    const bool start = start_pressed(buttons);
    // Drops a repeat only when both tick and Start level match the last line. A change within one
    // tick is still logged, and a new tick is logged even if the level stayed the same.
    if (last.logged && last.tick == frame && last.start == start) return;
    // Compares with the slot's last logged line, so it must run before that line is replaced
    // below. The first line of a slot or an unchanged level gives "-". Going from 0xFFFF to 0xFFF7
    // clears bit 3, so start turns true and the first arrow is used; going back uses the second.
    const char *edge = !last.logged || last.start == start ? "-" : start ? "\xE2\x86\x93" : "\xE2\x86\x91";
    ++s_consumer_lines;
    std::fprintf(stderr,
                 "tolvane: start-consumer n=%u mode=%s sim=%u slot=%d start=%d edge=%s buttons=%04x wall_ms=%u "
                 "resim=%d\n",
                 s_consumer_lines, "offline", frame, slot, start ? 1 : 0, edge, unsigned(buttons), wall_ms(), 0);
    // Stored in member order: logged, start, tick. A skipped call needs no update, since its level
    // and tick already equal the stored ones.
    last = {true, start, frame};
}

}  // extern "C"
