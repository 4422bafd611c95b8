// The speed-ups' test doubles (speedups_world.h).
#include "tests/host-speedups/speedups_world.h"

#include "host/audio_output.h"
#include "host/frame_pacing.h"
#include "host/host_frame.h"
#include "host/host_speedups_seams.h"

namespace speedups_test {

World &world() {
    static World w;
    return w;
}

std::vector<Pump> &pumps() {
    static std::vector<Pump> p;
    return p;
}

std::vector<double> &paces() {
    static std::vector<double> p;
    return p;
}

// The pacer's clock: a microsecond counter that moves one tick per read,
// sleeps that move it by what they ask for.
namespace {
uint64_t s_clock_now = 0;
// The tick per read lets code that polls the clock without sleeping reach its deadline; with a
// frozen counter such a loop would never end.
uint64_t clock_counter() { return s_clock_now++; }
uint64_t clock_frequency() { return kClockFrequency; }
// A millisecond is 1000 ticks at kClockFrequency. Widened first, so that a long sleep cannot
// overflow 32 bits.
void clock_sleep(uint32_t ms) { s_clock_now += uint64_t(ms) * 1000; }
}  // namespace

// Looks at the time without moving it, unlike clock_counter, so a test can compare two moments for
// equality.
uint64_t clock_now() { return s_clock_now; }

// The settings are assigned after the reset calls, so the values here stand whatever those calls
// leave. A test that needs others, such as a frame period, must set them afterwards.
void reset_all() {
    world() = World{};
    pumps().clear();
    paces().clear();
    s_clock_now = 1000000;
    g_frame_pacer_clock = {clock_counter, clock_frequency, clock_sleep};
    host_frame_reset_session();
    spu_double::reset();
    speedup_seams_reset();

    g_manual_turbo_latched = 0;
    s_presentation_fast_forward = 0;
    g_turbo_loads_frames = 0;
    g_turbo_audio_sink_active = 0;
    s_fast_forward = FastForwardState{0, 0};
    s_turbo_load = TurboLoadState{0, 0};
    s_audio_mute = AudioGateState{0, 0, 0};
    host_speedups_reset_session();

    g_turbo_loads_enabled = 1;
    g_turbo_load_wall_multiplier = 0;
    g_turbo_load_release_frames = 6;
    g_auto_skip_fmv = 1;
    g_fmv_skip_no_xa = 0;
    g_fmv_skip_no_xa_hold = 4;
    g_fmv_skip_total_table = 0;
    g_fmv_skip_movie_id = 0;
    g_fmv_skip_end_total = 3;
    g_turbo_audio_sink_enabled = 0;
    g_frame_period_ms = 0;
    g_hotkey_pad_fast_forward = 0;  // no gamepad shortcut unless a test binds one

    s_audio_gate = AUDIO_GATE_OPEN;
    sdl_audio_fadein_left = 0;
    g_audio_unmute_resync = 0;
    g_audio_cycle_resync = 0;
    g_turbo_audio_sink_frames = 0;
}

}  // namespace speedups_test

using speedups_test::world;

extern "C" {

// The linker's --wrap sends calls of a wrapped function to its __wrap_ name, and __real_ reaches
// the function itself. C linkage keeps these names unmangled, as the linker needs them.
int __wrap_fntrace_is_game_started(void) { return world().game_started; }
int __wrap_cdrom_load_in_progress(void) { return world().load_in_progress; }
int __wrap_cdrom_savestate_cd_wait_active(void) { return world().cd_wait; }
int __wrap_cdrom_data_read_active(void) { return world().data_read; }
int __wrap_psx_bios_hle_boot_turbo_active(void) { return world().boot_turbo; }
uint32_t __wrap_mdec_get_decode_count(void) { return world().mdec_decodes; }
int __wrap_cdrom_xa_stream_active(void) { return world().xa; }
int __wrap_psx_selfcheck_resim_active(void) { return world().resim; }

void __wrap_load_transition_note(int reading, int loading, int turbo, int load_run) {
    world().notes.push_back({reading, loading, turbo, load_run});
}
void __wrap_host_osd_push(const char *text, int ms) { world().osd.push_back({text ? text : "", ms}); }
int __wrap_host_keymap_down(int action, const bool *, uint32_t) {
    // Counted before the answer and for any action, so 0 proves that the keyboard was not asked at
    // all. Only action 1, Turbo, can be down.
    ++world().keymap_asks;
    return action == 1 && world().turbo_key;
}


void __real_sdl_audio_pump(bool sink);
void __wrap_sdl_audio_pump(bool sink) {
    // Recorded before the real pump runs, which may change the fade-in and the resync.
    speedups_test::pumps().push_back({sink, sdl_audio_fadein_left, g_audio_unmute_resync});
    __real_sdl_audio_pump(sink);
}
// The pacer's waits, recorded on their way to the real pacer.
void __real_frame_pacer_wait(uint64_t *deadline, double period_ms);
void __wrap_frame_pacer_wait(uint64_t *deadline, double period_ms) {
    // Only the period is kept; the real pacer still works on the caller's deadline and moves the
    // test clock.
    speedups_test::paces().push_back(period_ms);
    __real_frame_pacer_wait(deadline, period_ms);
}
}
