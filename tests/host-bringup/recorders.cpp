// The recording wrappers (see recorders.h).
#include "tests/host-bringup/recorders.h"

#include <unistd.h>

#include <cstdio>

#include "host/audio_resampler.h"

// An incomplete type is enough, since the wrappers only take the pointer and do not look into it.
typedef struct SDL_Gamepad SDL_Gamepad;

namespace recorders {

std::vector<std::string> g_calls;
int g_fd = -1;
int g_load_accepts = 1;
std::vector<uint32_t> g_parity_watch;
uint32_t g_parity_tcb = 0, g_parity_trigger = 0;
int g_parity_window = 0;

// g_fd is left as it is, so a descriptor set earlier goes on receiving lines after a clear.
void clear() {
    g_calls.clear();
    g_load_accepts = 1;
    g_parity_watch.clear();
    g_parity_tcb = g_parity_trigger = 0;
    g_parity_window = 0;
}

// The line goes out by a direct write with no stdio buffer, so calls noted just before the process
// ends are not lost with it.
void note(const std::string &call) {
    g_calls.push_back(call);
    if (g_fd >= 0) {
        const std::string line = call + "\n";
        // A failed write turns the descriptor off; later calls are still kept in g_calls.
        if (::write(g_fd, line.data(), line.size()) < 0) g_fd = -1;
    }
}

}  // namespace recorders

using recorders::note;

extern "C" {

int __wrap_savestate_request_load(int slot) {
    note("savestate_request_load " + std::to_string(slot));
    return recorders::g_load_accepts;
}

void __wrap_parity_trace_config(uint32_t tcb, uint32_t trigger, int window, int, const uint32_t *watch,
                                int count) {
    note("parity_trace_config");
    recorders::g_parity_tcb = tcb;
    recorders::g_parity_trigger = trigger;
    recorders::g_parity_window = window;
    // The list is copied, so the caller's array need not outlive the call, and it replaces the
    // previous one: a count of 0 leaves it empty.
    recorders::g_parity_watch.assign(watch, watch + count);
}

// The pixels are ignored and success is reported; only the size reaches the record.
int __wrap_gl_renderer_set_bezel(const uint8_t *, int width, int height) {
    note("gl_renderer_set_bezel " + std::to_string(width) + "x" + std::to_string(height));
    return 1;
}

// These wrappers note the call and do none of the real work, so the entries in g_calls give the
// order in which shutdown steps ran.
void __wrap_memcard_flush_all(void) { note("memcard_flush_all"); }
void __wrap_game_options_save_now(void) { note("game_options_save_now"); }
void __wrap_psx_netplay_shutdown(void) { note("psx_netplay_shutdown"); }
void __wrap_psx_rewind_shutdown(void) { note("psx_rewind_shutdown"); }
void __wrap_autocompile_shutdown(void) { note("autocompile_shutdown"); }
void __wrap_overlay_autocapture_shutdown(void) { note("overlay_autocapture_shutdown"); }
void __wrap_overlay_capture_wait_pending(void) { note("overlay_capture_wait_pending"); }
void __wrap_overlay_capture_write_json(void) { note("overlay_capture_write_json"); }
void __wrap_psx_sdl_audio_clear(void) { note("psx_sdl_audio_clear"); }
void __wrap_psx_sdl_audio_close(uint32_t device) { note("psx_sdl_audio_close " + std::to_string(device)); }
// Nothing is released here; the state passed in stays as it was.
void __wrap_rab_free(RabState *) { note("rab_free"); }
bool __wrap_SDL_RumbleGamepad(SDL_Gamepad *, uint16_t low, uint16_t high, uint32_t ms) {
    note("SDL_RumbleGamepad " + std::to_string(low) + " " + std::to_string(high) + " " + std::to_string(ms));
    return true;
}
void __wrap_SDL_CloseGamepad(SDL_Gamepad *) { note("SDL_CloseGamepad"); }
void __wrap_debug_server_shutdown(void) { note("debug_server_shutdown"); }

}
