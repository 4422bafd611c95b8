// The start-up's launcher decision. --launcher opens the launcher whatever
// else says; otherwise PSX_NO_LAUNCHER (present at all, even empty), the
// no-launcher flag (--no-launcher, --headless, PSX_HEADLESS) or
// settings.toml's skip_launcher skips it. An SDL that cannot be
// initialised (video and gamepads) skips it too, without a word: the
// bring-up reports an SDL that stays unusable.
#include <cstdlib>

#include <SDL3/SDL_init.h>

#include "host/host_neighbours.h"
#include "host/launcher_handoff.h"
#include "host/startup_phases.h"

namespace {

bool launcher_wanted(const StartupValues &v) {
    if (v.force_launcher) return true;
    return !(std::getenv("PSX_NO_LAUNCHER") || v.no_launcher || v.skip_launcher);
}

}  // namespace

StartupPhaseAnswer launcher_handoff_phase(StartupValues &values) {
    if (!launcher_wanted(values)) return STARTUP_PHASE_NEXT;
    launcher_boot_timing_mark("host:before_sdl_init");
    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) return STARTUP_PHASE_NEXT;
    launcher_boot_timing_mark("host:after_sdl_init");
    return launcher_handoff_run(values) == LAUNCHER_HANDOFF_END ? STARTUP_PHASE_END : STARTUP_PHASE_NEXT;
}
