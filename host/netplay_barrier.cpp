// The netplay frame barrier, the session's exit, the local pad it stages
// and the barrier's timing (host/netplay_frame.h).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL3/SDL.h>

#include "core/psx_neighbours.h"
#include "core/starvation_ring.h"
#include "core/traps.h"
#include "devices/sio.h"
#include "host/crash_report.h"
#include "host/diagnostics_neighbours.h"
#include "host/freeze_heartbeat.h"
#include "host/host_time.h"
#include "host/netplay_frame.h"
#include "host/netplay_frame_seams.h"
#include "host/present_cadence.h"
#include "host/runtime_shutdown.h"
#include "host/startup_globals.h"
#include "input/controller_map.h"
#include "input/controller_policy.h"
#include "input/host_pad.h"
#include "input/pad_sample.h"
#include "input/psx_keybinds.h"
#include "state/netplay.h"

namespace {

constexpr uint64_t kLinkStallMs = 90000;   // no running link, or a state load that never ends
constexpr uint64_t kAdmitStallMs = 20000;  // a running link that admits nothing
constexpr uint64_t kProgressMs = 2000;
constexpr uint32_t kBootMismatchHoldMs = 3000;
constexpr uint32_t kDesyncPauseMs = 16;
constexpr int kKeyboardPlayer = 1;
constexpr uint8_t kCentre = 0x80;
// A button's bit is 0 while it is pressed, so all ones means that nothing is held.
constexpr uint16_t kReleased = 0xFFFF;

uint64_t sdl_ticks_ms() { return SDL_GetTicks(); }

// Cut to 32 bits, the clock wraps after about 49.7 days. Unsigned differences stay right across
// the wrap: from 0xFFFFFF00 to 0x00000100 is 512 ms.
uint32_t monotonic_ms() { return uint32_t(psx_host_mono_ms()); }

void sdl_delay_ms(uint32_t ms) { SDL_Delay(ms); }

constexpr NetplayFrameSeams kRealSeams = {sdl_ticks_ms, monotonic_ms, sdl_delay_ms};

// -1 means that the environment has not been read yet; netplay_timing_enabled turns it into 0 or
// 1.
int s_np_timing_enabled = -1;
// These count performance-counter ticks, unlike the present gaps below, which are milliseconds. An
// s_np_last_admit_end of 0 means that no tick has been admitted with timing on.
uint64_t s_np_timing_frames = 0, s_np_guest_ticks = 0, s_np_admit_ticks = 0, s_np_last_admit_end = 0;
uint32_t s_present_gaps_ms[NETPLAY_TIMING_GAPS];
uint32_t s_present_gaps_n = 0;
uint64_t s_present_last_ms = 0;
// The input-desync line was printed for the current stall.
int desync_logged = 0;

// ---- the local pad ---------------------------------------------------------------------

NetplayPadRecord idle_record(uint8_t analog, uint8_t valid) {
    NetplayPadRecord r;
    r.buttons = kReleased;
    std::memset(r.sticks, kCentre, sizeof r.sticks);
    r.analog = analog;
    r.valid = valid;
    return r;
}

// A word of -1, used when there is no source, becomes 0xFFFF, which reads as no button pressed.
uint16_t low_word(int word) { return uint16_t(word & 0xFFFF); }

// The host player's pad as the session's input: the keyboard or the
// player's gamepad, analog or digital as the controller policy decides.
NetplayPadRecord sample_player(int slot) {
    const PlayerInput &player = g_players;
    // The record starts as invalid and idle; the end of the function marks it valid.
    NetplayPadRecord r = idle_record(0, 0);
    const PadSources sources{true, true, false};
    const bool keyboard = player.source == PLAYER_INPUT_KEYBOARD;
    const bool gamepad = player.source == PLAYER_INPUT_GAMEPAD;
    const bool policy = g_mod_controller_policy.callback != nullptr;
    const bool digital_tap = sio_pad_on_multitap(slot) && !sio_get_multitap_analog();
    // A keyboard, or a slot on a multitap without analog support, is proposed as digital whatever
    // mode the player has configured. The policy resolver below has the final word.
    const int hint = digital_tap || keyboard ? PAD_MODE_DIGITAL : player.mode;
    const bool *keys = host_pad_keyboard_state();
    const ControllerMap &map = controller_map_for(player);

    // The sticks, read before the decision only where it may need them.
    uint8_t sticks[4] = {kCentre, kCentre, kCentre, kCentre};
    // A keyboard without a policy, or a gamepad not set to analog without one, skips this and
    // leaves all four bytes centred.
    if ((digital_tap && policy) || (keyboard && policy) || (gamepad && (player.mode == PAD_MODE_ANALOG || policy))) {
        if (keyboard)
            psx_keybinds_sticks(keys, kKeyboardPlayer, sticks);
        else if (gamepad)
            pad_sticks_for(player, sticks);
    }
    // The mode decision needs the buttons, but reading a gamepad's buttons needs the mode. So they
    // are read here as if analog, and again below with the mode that was decided.
    const int preview = keyboard  ? psx_keybinds_pad_word(keys, kKeyboardPlayer)
                        : gamepad ? controller_pad_buttons(map, player.gamepad, true, player.deadzone)
                                  : -1;
    const bool analog =
        controller_policy_resolve_mode(hint, sources, player, low_word(preview), sticks) == PAD_MODE_ANALOG;
    const int word = keyboard  ? psx_keybinds_pad_word(keys, kKeyboardPlayer)
                     : gamepad ? controller_pad_buttons(map, player.gamepad, analog, player.deadzone)
                               : -1;
    r.buttons = low_word(word);
    // A digital record keeps the centred sticks of idle_record, even if the sticks were read for
    // the decision.
    if (analog) std::memcpy(r.sticks, sticks, sizeof sticks);
    r.analog = analog ? 1 : 0;
    r.valid = 1;
    return r;
}

// A player without a device still stages a valid, idle analog record. A headless run stages the
// same record directly, without the normalising and tracing of the other path.
void stage_local_input(bool tip_hold) {
    // The core is asked which player's input it takes before the slot it
    // is staged for; this host has one player, who feeds it.
    psx_netplay_input_player();
    const int slot = psx_netplay_local_slot();
    NetplayPadRecord r;
    if (g_headless) {
        r = idle_record(1, 1);
    } else {
        r = g_players.source == PLAYER_INPUT_NONE ? idle_record(1, 1) : sample_player(slot);
        psx_netplay_normalize_pad(&r);
        psx_netplay_pad_trace_dev(slot, &r);
        // The buttons are active low, so the log shows 1 when bit 0x0008 is clear: 0xFFF7 logs 1
        // and 0xFFFF logs 0.
        if (psx_start_bisect_enabled())
            psx_start_bisect_log("netplay_stage", psx_netplay_sim_tick(), -1, (r.buttons & 0x0008) ? 0 : 1, -1, -1,
                                 -1, tip_hold ? 1 : 0, psx_netplay_is_resimulating() ? 1 : 0);
    }
    psx_netplay_stage_local(slot, &r);
}

// ---- the barrier's passes ----------------------------------------------------------------

uint64_t perf_now() { return SDL_GetPerformanceCounter(); }

// Leaves the session; true when the barrier must stop (a return to the
// lobby was asked for).
bool leave(const char *reason) {
    // This returns only for a session that came from the lobby; otherwise the process ends inside
    // it.
    netplay_soft_exit(reason);
    return psx_return_to_lobby_requested() != 0;
}

struct WaitInfo {
    char stall[96];
    uint32_t sim = 0;
    int lead = 0;
};

WaitInfo wait_info() {
    WaitInfo w;
    w.stall[0] = '\0';
    psx_netplay_admit_wait_info(w.stall, int(sizeof w.stall), &w.sim, &w.lead);
    // The text is empty when the core wrote none, and the log lines then show a question mark.
    if (!w.stall[0]) std::snprintf(w.stall, sizeof w.stall, "?");
    return w;
}

// A time-out's line and its leave; true when the barrier must stop.
bool time_out(const char *what, const char *reason) {
    // The wait state is read before leave, which shuts the session down.
    const WaitInfo w = wait_info();
    std::printf("tolvane: netplay %s timeout sim=%u stall=%s lead=%d \xE2\x80\x94 returning to lobby\n", what, w.sim,
                w.stall, w.lead);
    std::fflush(stdout);
    return leave(reason);
}

// Events while the tick is not admitted: a closed window or Escape leaves
// the session, gamepads coming and going refresh the player's devices.
// True when the barrier must stop.
bool barrier_events() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_EVENT_QUIT:
            if (leave("sdl_window_close")) return true;
            break;
        case SDL_EVENT_KEY_DOWN:
            if (e.key.key == SDLK_ESCAPE && leave("netplay_barrier_escape")) return true;
            break;
        case SDL_EVENT_GAMEPAD_ADDED: refresh_player_devices(); break;
        case SDL_EVENT_GAMEPAD_REMOVED:
            // Only the player's own gamepad is closed, and before the refresh, so that the devices
            // are looked up again with the lost one already let go. Another pad's removal just
            // refreshes.
            if (e.gdevice.which == SDL_JoystickID(g_players.joystick_id)) close_player(g_players);
            refresh_player_devices();
            break;
        default: break;
        }
    }
    return false;
}

// The barrier's loop; true when the tick was admitted.
bool admit_loop(uint64_t start_ms, uint64_t start_perf) {
    // running_since is set once, when the link is first seen running in this wait. A link that
    // drops and comes back does not restart it.
    uint64_t running_since = 0;
    bool ran = false;
    uint64_t last_progress = start_ms;
    // The loop's step also runs on continue, so first is true for one pass only.
    for (bool first = true;; first = false) {
        const uint64_t now = g_netplay_frame_seams.ticks_ms();
        // Read before the pump, so a link that comes up during the pump counts as running from the
        // next pass.
        const bool running = psx_netplay_is_running() != 0;
        psx_netplay_pump();
        // Touched once per wait. Doing it on each pass would keep renewing the peer's liveness
        // from this side however long the wait lasts.
        if (first) psx_netplay_touch_peer_liveness();
        if (!psx_netplay_in_load_barrier() && running) psx_netplay_running_liveness_timeout_ms();

        // The session's errors.
        if (psx_netplay_peer_disconnected() && leave("netplay_peer_disconnect")) return false;
        const uint32_t mismatch_since = psx_netplay_rb_boot_dig0_mismatch_since_ms();
        const uint32_t mono = g_netplay_frame_seams.mono_ms();
        if (netplay_boot_mismatch_final(mismatch_since, mono, kBootMismatchHoldMs)) {
            std::printf("tolvane: netplay boot digest mismatch held %u ms \xE2\x80\x94 returning to lobby\n",
                        mono - mismatch_since);
            std::fflush(stdout);
            if (leave("netplay_boot_mismatch")) return false;
        }
        if (psx_netplay_consume_load_apply_failed() && leave("netplay_load_failed")) return false;

        if (running && !ran) {
            ran = true;
            running_since = now;
        }

        // Time-outs and progress.
        const uint64_t waited = now >= start_ms ? now - start_ms : 0;
        // Counted from the link coming up, not from the start of the wait: a link that starts
        // running after 50 s has its own 20 s and times out at 70 s.
        const uint64_t running_for = ran && now >= running_since ? now - running_since : 0;
        if (psx_netplay_in_load_barrier() && waited >= kLinkStallMs) {
            if (time_out("state barrier", "netplay_load_stall")) return false;
        } else if (!running && waited >= kLinkStallMs) {
            if (time_out("link stall", "netplay_link_stall")) return false;
        } else if (running && running_for >= kAdmitStallMs) {
            if (time_out("admit stall", "netplay_admit_stall")) return false;
        } else if (now >= last_progress + kProgressMs) {
            // last_progress starts at the beginning of the wait, so waits shorter than 2 s print
            // nothing.
            last_progress = now;
            const WaitInfo w = wait_info();
            std::printf("tolvane: netplay admit waiting sim=%u stall=%s lead=%d (%llums%s)\n", w.sim, w.stall, w.lead,
                        (unsigned long long)(ran ? running_for : waited), running ? "" : ", linking");
            std::fflush(stdout);
        }

        psx_lobby_pump();

        uint32_t tick = 0, local = 0, remote = 0;
        // While the inputs disagree, nothing is staged or admitted. The loop still pumps the core
        // and checks the time-outs, so the stall cannot last for ever on a running link.
        if (psx_netplay_input_desync(&tick, &local, &remote)) {
            if (!desync_logged) {
                std::printf("tolvane: netplay INPUT desync tick=%u local=%08x remote=%08x \xE2\x80\x94 stalled\n",
                            tick, local, remote);
                std::fflush(stdout);
                desync_logged = 1;
            }
            // The continue skips psx_netplay_wait_recv at the end of the loop, so without this
            // pause the loop would spin.
            g_netplay_frame_seams.delay_ms(kDesyncPauseMs);
            continue;
        }

        const bool tip_hold = psx_netplay_rb_tip_holding() != 0;
        // Staging comes before the admission poll, so a sample taken in this pass can already
        // count towards it.
        if (psx_netplay_needs_local_sample() || (tip_hold && !psx_start_bisect_no_tiphold_capture())) {
            stage_local_input(tip_hold);
        } else if (psx_start_bisect_spin_log() && sdl_window) {
            psx_start_bisect_log("spin", psx_netplay_sim_tick(), -1, -1, -1, -1, -1, tip_hold ? 1 : 0,
                                 psx_netplay_is_resimulating() ? 1 : 0);
        }

        if (psx_netplay_poll_admit()) {
            // Cleared on admission, so that a later desync prints its line again.
            desync_logged = 0;
            if (netplay_timing_enabled()) {
                // The time from entering the barrier to here is the wait. The end is kept, because
                // the next barrier measures the guest's frame from it.
                const uint64_t end = perf_now();
                if (end >= start_perf) s_np_admit_ticks += end - start_perf;
                s_np_last_admit_end = end;
            }
            return true;
        }

        // Freeze detection is live only around this call, as the rest of the wait is idle by
        // design. It has to be paused again before the loop goes on.
        freeze_heartbeat_set_paused(0);
        psx_netplay_rb_flush_resume();
        freeze_heartbeat_set_paused(1);
        if (!g_headless) {
            if (barrier_events()) return false;
            if (!psx_start_bisect_no_gc_update_in_admit()) SDL_UpdateGamepads();
        }

        // Catches a return to the lobby requested by something other than the leave calls above.
        if (psx_return_to_lobby_requested()) return false;
        if (tip_hold || psx_netplay_rb_media_kf_busy() ||
            (psx_netplay_rb_fmv_media_active() && psx_netplay_rb_active() && !psx_netplay_rb_is_resimulating()))
            netplay_hold_last_present_tick();
        // This wait keeps the loop from spinning, and the heartbeat after it marks a long wait as
        // alive.
        psx_netplay_wait_recv();
        starvation_watchdog_heartbeat();
    }
}

}  // namespace

NetplayFrameSeams g_netplay_frame_seams = kRealSeams;

void netplay_frame_seams_reset() { g_netplay_frame_seams = kRealSeams; }

extern "C" {

int netplay_barrier_admit(int) {
    if (!psx_netplay_active()) return 0;
    SDL_PumpEvents();
    // Pumping first brings pending system events into the queue, so this drops quit requests from
    // before the wait. One that arrives during it still reaches barrier_events.
    SDL_FlushEvent(SDL_EVENT_QUIT);
    const uint64_t start_ms = g_netplay_frame_seams.ticks_ms();
    uint64_t start_perf = 0;
    if (netplay_timing_enabled()) {
        start_perf = perf_now();
        // The guest's frame ran from the last admission to this entry. The first barrier has no
        // earlier admission and counts no frame.
        if (s_np_last_admit_end != 0 && s_np_last_admit_end < start_perf) {
            ++s_np_timing_frames;
            s_np_guest_ticks += start_perf - s_np_last_admit_end;
        }
    }
    freeze_heartbeat_set_paused(1);
    const bool admitted = admit_loop(start_ms, start_perf);
    // admit_loop returns with detection still paused on each of its ways out, so this one call
    // undoes it.
    freeze_heartbeat_set_paused(0);
    return admitted ? 1 : 0;
}

void netplay_soft_exit(const char *reason) {
    if (!reason) reason = "unknown";
    // The mismatch time is asked of the core, so this has to come before psx_netplay_shutdown.
    if (std::strcmp(reason, "netplay_peer_disconnect") == 0 && psx_netplay_rb_boot_dig0_mismatch_since_ms() != 0)
        reason = "netplay_boot_mismatch";
    g_netplay_exit_reason_text = netplay_exit_reason_text(reason);
    psx_crash_trace_set_exit_origin(reason);
    // The flag is cleared before the cadence is applied, the reverse of what
    // netplay_launch_lockstep does when it forces vsync off.
    if (g_netplay_vsync_forced_off) {
        g_netplay_vsync_forced_off = 0;
        apply_present_cadence();
    }
    psx_netplay_shutdown();
    if (g_netplay_from_lobby) {
        std::printf("tolvane: netplay ended (%s) \xE2\x80\x94 returning to lobby\n", reason);
        std::fflush(stdout);
        psx_request_return_to_lobby();
        return;
    }
    if (g_netplay_exit_reason_text) std::fprintf(stderr, "tolvane: %s\n", g_netplay_exit_reason_text);
    // std::exit does not unwind the callers' local objects, so the runtime is shut down explicitly
    // first.
    shutdown_runtime();
    std::exit(0);
}

int netplay_timing_enabled(void) {
    if (s_np_timing_enabled < 0) {
        // Only the first character counts: "1" and "on" turn timing on, while "0", "01" and an
        // empty value leave it off.
        const char *v = std::getenv("PSX_NETPLAY_TIMING");
        s_np_timing_enabled = v && v[0] && v[0] != '0' ? 1 : 0;
    }
    return s_np_timing_enabled;
}

void netplay_note_present(void) {
    if (!psx_netplay_active() || !netplay_timing_enabled()) return;
    const uint64_t now = g_netplay_frame_seams.ticks_ms();
    // Presents at 1000 and 1017 ms store a gap of 17. The first present, two within the same
    // millisecond, and those after the array is full store nothing.
    if (s_present_last_ms != 0 && s_present_last_ms < now && s_present_gaps_n < NETPLAY_TIMING_GAPS)
        s_present_gaps_ms[s_present_gaps_n++] = uint32_t(std::min<uint64_t>(now - s_present_last_ms, UINT32_MAX));
    // 0 stands for no present yet, so a clock reading of 0 is kept as 1.
    s_present_last_ms = now ? now : 1;
}

int netplay_timing_take(NetplayFrameTiming *out) {
    if (!netplay_timing_enabled() || s_np_timing_frames == 0) return 0;
    // A null out just discards the figures. Otherwise the whole array is copied, and only its
    // first gap_count entries belong to this report.
    if (out) {
        out->frames = s_np_timing_frames;
        out->guest_ticks = s_np_guest_ticks;
        out->admit_ticks = s_np_admit_ticks;
        out->gap_count = s_present_gaps_n;
        std::memcpy(out->gaps_ms, s_present_gaps_ms, sizeof s_present_gaps_ms);
    }
    // The last admission and the last present are kept, so the interval that spans two reports is
    // still measured.
    s_np_timing_frames = s_np_guest_ticks = s_np_admit_ticks = 0;
    s_present_gaps_n = 0;
    return 1;
}

}
