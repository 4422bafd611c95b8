// The speed-ups' state (host/host_speedups.h), kept apart from their steps
// so that what only reads it (the render pass, the debug server) links
// without the host frame's neighbours.
#include "host/host_speedups.h"

extern "C" {

int g_manual_turbo_latched = 0;
int s_presentation_fast_forward = 0;
uint64_t g_turbo_loads_frames = 0;
uint32_t g_turbo_audio_sink_active = 0;
int s_turbo_present_skip = 0, s_fmv_skip_present_skip = 0;
int s_fmv_skip_hold = 0;
uint32_t s_fmv_skip_last_mdec = 0;
FastForwardState s_fast_forward = {0, 0};
TurboLoadState s_turbo_load = {0, 0};
AudioGateState s_audio_mute = {0, 0, 0};

int psx_presentation_fast_forward(void) { return s_presentation_fast_forward; }

void presentation_fast_forward_set(int on) { s_presentation_fast_forward = on ? 1 : 0; }

void host_speedups_reset_session(void) {
    s_turbo_present_skip = 0;
    s_fmv_skip_present_skip = 0;
    s_fmv_skip_hold = 0;
    s_fmv_skip_last_mdec = 0;
}

}
