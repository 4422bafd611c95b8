// Test seams of the present path: what no real part gives on demand (a
// panel's refresh rate and a move to another display, a buffer swap that
// takes a quarter of a second, a clock to step, a WSL kernel). Each field
// starts as the real part; tests replace fields and restore them with
// present_seams_reset.
#ifndef PSX_HOST_PRESENT_SEAMS_H
#define PSX_HOST_PRESENT_SEAMS_H

#include <cstdint>

typedef struct SDL_Window SDL_Window;
typedef struct SDL_Renderer SDL_Renderer;

struct PresentSeams {
    uint64_t (*ticks_ms)();                    // SDL_GetTicks
    int (*window_display)(SDL_Window *);       // the window's display; -1 unknown
    float (*display_refresh_hz)(int display);  // its current mode's rate; 0 none
    double (*render_present)(SDL_Renderer *);  // SDL_RenderPresent; milliseconds it took
    const char *proc_version;                  // "/proc/version"
};

extern PresentSeams g_present_seams;

// The real parts again, and the driver-vsync verdict forgotten so that the
// next question decides it anew.
void present_seams_reset();

#endif
