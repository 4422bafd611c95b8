// The debug server's input override, input route and turbo switch.
#include "debug/input_override.h"


namespace {

struct RouteStep {
    uint32_t frames;
    uint16_t buttons;
};

int32_t s_input_override = -1;
// Counts down only while a word is forced.
int32_t s_input_frames = 0;  // 0 or less: held until cleared
int s_axis_override = 0;
uint8_t s_axis_st[4] = {0x80, 0x80, 0x80, 0x80};
RouteStep s_input_route[DEBUG_INPUT_ROUTE_STEPS];
uint32_t s_input_route_count = 0, s_input_route_index = 0, s_input_route_remaining = 0;
int s_input_route_active = 0;
int s_turbo_enabled = 0;
int s_live = 0;

}  // namespace

extern "C" {

// Each call uses up one frame, so a second call in the same frame would shorten the step or the
// override. An active route answers before the plain override, whose own count stands still
// meanwhile.
int32_t debug_server_get_input_override(void) {
    if (s_input_route_active && s_input_route_index < s_input_route_count) {
        // Taken before the index moves on, so a step's last frame still returns that step's word.
        // A step of 2 frames answers two calls, and the second loads the next step.
        const int32_t word = s_input_route[s_input_route_index].buttons;
        if (s_input_route_remaining == 0) return word;  // the step holds forever
        if (--s_input_route_remaining == 0) {
            if (++s_input_route_index < s_input_route_count)
                s_input_route_remaining = s_input_route[s_input_route_index].frames;
            else
                s_input_route_active = 0;
        }
        return word;
    }
    const int32_t word = s_input_override;
    // The word was copied first, so with 3 frames the third call still returns it and the fourth
    // returns -1.
    if (word >= 0 && s_input_frames > 0 && --s_input_frames == 0) s_input_override = -1;
    return word;
}

int debug_server_get_axis_override(uint8_t out[4]) {
    if (!s_axis_override) return 0;
    for (int i = 0; i < 4; ++i) out[i] = s_axis_st[i];
    return 1;
}

int debug_server_turbo_enabled(void) { return s_turbo_enabled ? 1 : 0; }

void input_override_peek(int32_t *word, int32_t *frames, uint8_t axes[4], int *axes_forced) {
    if (word) *word = s_input_override;
    if (frames) *frames = s_input_frames;
    if (axes)
        for (int i = 0; i < 4; ++i) axes[i] = s_axis_st[i];
    if (axes_forced) *axes_forced = s_axis_override;
}

// One axis of 0 or more forces all four sticks, with negative ones centred: {-1, 300, -1, -1}
// becomes 128, 255, 128, 128. An active route is not stopped and keeps answering first.
void input_override_set(int32_t buttons, int32_t frames, const int axes[4]) {
    s_input_override = buttons;
    s_input_frames = frames;
    int forced = 0;
    for (int i = 0; i < 4; ++i) {
        const int v = axes[i];
        if (v >= 0) forced = 1;
        s_axis_st[i] = uint8_t(v < 0 ? 128 : v > 255 ? 255 : v);
    }
    s_axis_override = forced;
}

// Stops the route but keeps its step count, so input_route_start can replay the same steps.
void input_override_clear(void) {
    s_input_route_active = 0;
    s_input_route_index = 0;
    s_input_route_remaining = 0;
    s_input_override = -1;
    s_input_frames = 0;
    s_axis_override = 0;
    for (uint8_t &a : s_axis_st) a = 0x80;
}

void input_route_clear(void) {
    s_input_route_active = 0;
    s_input_route_count = 0;
    s_input_route_index = 0;
    s_input_route_remaining = 0;
}

// Steps cannot be added while the route plays. The checks come before the write, so a refused step
// changes nothing.
const char *input_route_append(int frames, int buttons) {
    if (s_input_route_active) return "input route is active";
    if (frames <= 0) return "frames must be positive";
    if (buttons < 0 || buttons > 0xFFFF) return "buttons must be a 16-bit pad word";
    if (s_input_route_count >= DEBUG_INPUT_ROUTE_STEPS) return "input route is full";
    s_input_route[s_input_route_count++] = RouteStep{uint32_t(frames), uint16_t(buttons)};
    return nullptr;
}

const char *input_route_start(void) {
    if (s_input_route_count == 0) return "input route is empty";
    // Drops the plain override so that no old word or stick position comes back when the route
    // ends.
    s_input_override = -1;
    s_input_frames = 0;
    s_axis_override = 0;
    s_input_route_index = 0;
    s_input_route_remaining = s_input_route[0].frames;
    s_input_route_active = 1;
    return nullptr;
}

// Keeps the steps and the index, so the status still shows where it stopped; a new start begins at
// step 0.
void input_route_stop(void) {
    s_input_route_active = 0;
    s_input_route_remaining = 0;
}

void input_route_status(int *active, uint32_t *steps, uint32_t *index, uint32_t *remaining) {
    *active = s_input_route_active;
    *steps = s_input_route_count;
    *index = s_input_route_index;
    *remaining = s_input_route_remaining;
}

void debug_turbo_set(int on) { s_turbo_enabled = on ? 1 : 0; }

void debug_input_set_live(int on) { s_live = on ? 1 : 0; }
int debug_input_live(void) { return s_live; }

int debug_input_take_frame(uint16_t *word, uint8_t sticks[4], int *sticks_forced) {
    // While the server is not started, this returns before the getter, so no frame is used up.
    if (!s_live) return 0;
    const int32_t w = debug_server_get_input_override();
    // Forced sticks take effect only along with a forced word; without one the outputs stay
    // unwritten.
    if (w < 0) return 0;
    *word = uint16_t(w);
    *sticks_forced = debug_server_get_axis_override(sticks);
    return 1;
}

int debug_turbo_live(void) { return s_live && s_turbo_enabled ? 1 : 0; }

}  // extern "C"
