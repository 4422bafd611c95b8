// The host frame (host/host_frame.h): the vblank callback, the frame's
// steps in their order, pacing, the mod frame hooks and the shutdown on a
// closed window.
#include "host/host_frame.h"

#include <cstdlib>
#include <vector>

#include <SDL3/SDL.h>

#include "cdrom/cdrom.h"
#include "debug/input_override.h"
#include "core/fntrace.h"
#include "core/starvation_ring.h"
#include "core/traps.h"
#include "devices/sio.h"
#include "gpu/gpu.h"
#include "host/cpu_frame.h"
#include "host/crash_report.h"
#include "host/frame_pacing.h"
#include "host/host_frame_neighbours.h"
#include "host/host_frame_parts.h"
#include "host/host_frame_seams.h"
#include "host/host_speedups.h"
#include "host/present.h"
#include "host/present_cadence.h"
#include "host/startup_globals.h"
#include "input/host_pad.h"
#include "input/pad_sample.h"

namespace {

// The input guard's two spans after a modal view closes or a load is asked for.
constexpr uint64_t kGuardMinMs = 90;
constexpr uint64_t kGuardMaxMs = 700;
constexpr uint32_t kModalPauseMs = 8;
constexpr uint16_t kReleased = 0xFFFF;

uint64_t sdl_ticks_ms() { return SDL_GetTicks(); }
void sdl_delay_ms(uint32_t ms) { SDL_Delay(ms); }
constexpr HostFrameSeams kRealSeams = {sdl_ticks_ms, sdl_delay_ms};

// The pacer's deadline (performance-counter ticks; 0: none yet).
uint64_t s_pacer_deadline = 0;

// Created on first use, released at process exit.
std::vector<void (*)(void)> &frame_hooks() {
    static std::vector<void (*)(void)> hooks;
    return hooks;
}

// Waits in the pacer for the frame period, unless there is none or
// OpenGL's frame interpolation paces presents itself.
void pace_frame() {
    if (!(g_frame_period_ms > 0)) return;
    if (g_frame_interpolation && g_gl_active && gl_renderer_interpolation_owns_cadence()) return;
    if (debug_turbo_live()) return;  // the debug server's turbo: as unlimited fast forward
    host_frame_pace(g_frame_period_ms);
}

// A section of the frame timed into its runtime-performance counter.
void timed_section(int section, void (*body)(void)) {
    if (!runtime_perf_enabled()) {
        body();
        return;
    }
    const uint64_t start = SDL_GetPerformanceCounter();
    body();
    const uint64_t end = SDL_GetPerformanceCounter();
    if (end >= start) runtime_perf_add(section, end - start);
}

void poll_code_provider() {
    const CodeProvider *provider = code_provider_active();
    if (provider && provider->poll) provider->poll();
}

// The debug server's forced word (and sticks) in place of the player's,
// while the server is started; false when it forces none.
bool debug_pad_override() {
    uint16_t word;
    uint8_t sticks[4];
    int forced = 0;
    if (!debug_input_take_frame(&word, sticks, &forced)) return false;
    apply_input_override_to_sio(word);
    if (forced) sio_set_pad_sticks(0, sticks[0], sticks[1], sticks[2], sticks[3]);
    return true;
}

// The host player into pad slot 0: the self-check's word when it gives one,
// else the debug server's.
void sample_host_pad() {
    uint16_t word;
    if (psx_selfcheck_mash_override(&word))
        apply_input_override_to_sio(word);
    else if (!debug_pad_override())
        sample_pad_into_sio(0);
}

// The frame's input, offline: the multitap once the game runs with more
// than two pads, the pads, the self-check's end of input.
void offline_input() {
    if (g_offline_pad_count > 2 && fntrace_is_game_started() && !sio_get_multitap()) {
        sio_set_multitap(1);
        // Pad 0 on a digital multitap: a digital pad that takes no
        // configuration commands.
        if (sio_pad_on_multitap(0) && !sio_get_multitap_analog()) {
            sio_set_pad_config_capable(0, 0);
            sio_set_pad_analog(0, 0, 128, 128, 128, 128);
        }
    }
    if (!psx_selfcheck_replay_input()) {
        uint16_t word;
        if (psx_selfcheck_mash_override(&word)) {
            apply_input_override_to_sio(word);
        } else if (debug_pad_override()) {
        } else if (g_headless) {
            sio_set_pad_state_slot(0, kReleased);
            sio_set_pad_state_slot(1, kReleased);
        } else {
            sample_pad_into_sio(0);
        }
    }
    psx_selfcheck_finish_frame(g_offline_pad_count > 2 && !sio_get_multitap() ? 1 : 0);
}

// Widescreen engages once the game's own code runs; every frame refreshes
// the projection.
void widescreen_frame() {
    if (!g_ws_engaged && fntrace_is_game_started()) {
        g_ws_engaged = true;
        g_ws_projection_mode = -1;
    }
    refresh_widescreen_projection();
}

bool resimulating() { return psx_netplay_is_resimulating() || psx_selfcheck_resim_active(); }

// Steps 12 to 19 of a frame with a window; 1 when the picture was presented.
int windowed_frame(HostFrameOutcome &out, int turbo, int fmv_skip) {
    if (sdl_window) refresh_host_display_cadence(0, 0);
    int paced = 0;
    if (speedups_skip_present(turbo, fmv_skip, &paced)) {
        out.skipped = 1;
        return 0;
    }
    if (netplay_depth24_present_skip()) return 0;

    if (!out.netplay && !psx_selfcheck_resim_active()) {
        if (!paced) pace_frame();
        latency_ring_mark(1);
        // Low-latency input: the pad sampled again right before the present.
        if (g_low_latency_input && !psx_selfcheck_input_locked()) {
            SDL_UpdateGamepads();
            SDL_PumpEvents();
            sample_host_pad();
            latency_ring_restamp_input();
        }
    }

    for (void (*hook)(void) : frame_hooks()) hook();
    refresh_adaptive_display_aspect();
    if (gpu_depth24_present_hold_tick()) return 0;
    widescreen_frame();
    if (netplay_resim_present_hold()) return 0;
    present_host_frame();
    return 1;
}

}  // namespace

HostFrameSeams g_host_frame_seams = kRealSeams;

void host_frame_pace(double period_ms) {
    const bool timed = runtime_perf_enabled() != 0;
    const uint64_t start = timed ? SDL_GetPerformanceCounter() : 0;
    frame_pacer_wait(&s_pacer_deadline, period_ms);
    if (timed) {
        const uint64_t end = SDL_GetPerformanceCounter();
        if (end >= start) runtime_perf_add(RUNTIME_PERF_PACER, end - start);
    }
}

void host_frame_seams_reset() { g_host_frame_seams = kRealSeams; }

uint64_t host_frame_now_ms() { return g_host_frame_seams.ticks_ms(); }

void host_frame_set_input_guard(uint64_t now) {
    g_savestate_input_guard_min_until = uint32_t(now + kGuardMinMs);
    g_savestate_input_guard_max_until = uint32_t(now + kGuardMaxMs);
}

void host_frame_pacer_restart() { s_pacer_deadline = 0; }

void host_frame_quit() {
    psx_crash_trace_set_exit_origin("sdl_window_close");
    shutdown_runtime();
    std::exit(0);
}

void host_frame_modal_pause() {
    rewind_pause_present();
    starvation_watchdog_heartbeat();
    g_host_frame_seams.delay_ms(kModalPauseMs);
}

bool host_frame_modal_device_event(const SDL_Event &event) {
    switch (event.type) {
    case SDL_EVENT_QUIT:
        host_frame_quit();
    case SDL_EVENT_GAMEPAD_ADDED:
        refresh_player_devices();
        return true;
    case SDL_EVENT_GAMEPAD_REMOVED:
        close_player(g_players);
        refresh_player_devices();
        return true;
    default:
        return false;
    }
}

extern "C" void mod_register_frame_hook(void (*hook)(void)) {
    if (hook) frame_hooks().push_back(hook);
}

void host_frame_reset_session() {
    s_pacer_deadline = 0;
    s_disabled_frame_presented = false;
    s_force_present_after_load = false;
    s_sw_hold_valid = 0;
    s_fps_base_title.clear();
    depth24_cutover_reset();
    sdl_audio_fadein_left = 0;
}

HostFrameOutcome sdl_vblank_present_body() {
    HostFrameOutcome out = {0, 0, -1};
    int turbo = 0;
    int presented = 0;

    psx_scheduler_top_level_resume_clear();
    ++s_frame_count;
    psx_soft_exit_poll();
    runtime_diagnostics_frame();
    timed_section(RUNTIME_PERF_AUTOCAPTURE, overlay_autocapture_tick);
    timed_section(RUNTIME_PERF_PROVIDER_POLL, poll_code_provider);

    if (!g_headless) {
        if (host_frame_events()) goto done;
        savestate_menu_run();
        rewind_view_run();
    }

    out.netplay = psx_netplay_active() ? 1 : 0;
    if (out.netplay)
        psx_netplay_finish_frame();
    else
        offline_input();
    if (!g_headless) host_rumble_frame();

    latency_ring_frame_begin();
    if (!resimulating()) cdrom_savestate_boost_vblank();

    {
        turbo = turbo_load_frame();
        const int fmv_skip = fmv_skip_frame();
        if (!resimulating()) audio_gate_frame(fmv_skip, turbo);
        presentation_fast_forward_set(turbo || fmv_skip ? 1 : 0);

        if (g_headless) {
            widescreen_frame();
            out.skipped = 1;
            goto done;
        }
        presented = windowed_frame(out, turbo, fmv_skip);
    }

done:
    runtime_perf_frame_end();
    post_load_probe_on_vblank(turbo, presented);
    return out;
}

void sdl_vblank_present() {
    sync_guest_cadence_to_video_standard();
    const HostFrameOutcome out = sdl_vblank_present_body();
    psx_selfcheck_flush_load();
    if (!out.netplay) return;  // offline pacing happened in the body

    if (!psx_return_to_lobby_requested()) netplay_barrier_admit(out.admit_slot);
    psx_netplay_rb_flush_resume();
    if (out.skipped || psx_return_to_lobby_requested() || psx_netplay_is_resimulating() ||
        psx_netplay_rb_tip_holding())
        return;
    if (!gpu_display_is_depth24() && psx_netplay_catchup_budget() > 0) {
        psx_netplay_catchup_consume_frame();
        return;
    }
    pace_frame();
    latency_ring_mark(1);
}
