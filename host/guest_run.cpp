// The guest run, its exit trace and the end of the process.
//
// The guest thread scheduler runs the console on the main thread (the host
// frame at every vblank) until the top-level dispatch ends. Then the exit
// trace (host/exit_trace.h); PSX_EXIT_HALT (set, first character neither
// "0" nor the end) ends the run as a fatal halt for a live look at an
// abnormal boot exit; the two completion lines; the shutdown
// (host/runtime_shutdown.h); the renderers and SDL torn down; exit code 0.
// A return to the lobby (netplay, not in this build) would end the process
// with 0 before the trace.
#include <cstdlib>
#include <cstdio>

#include <SDL3/SDL.h>

#include "core/dirty_ram_interp.h"
#include "core/psx_precise_slice.h"
#include "core/traps.h"
#include "host/bringup_neighbours.h"
#include "host/exit_trace.h"
#include "host/runtime_bringup.h"
#include "host/runtime_shutdown.h"
#include "host/startup_phases.h"

namespace {

bool exit_halt_asked() {
    const char *value = std::getenv("PSX_EXIT_HALT");
    return value && value[0] != '\0' && value[0] != '0';
}

}  // namespace

StartupPhaseAnswer guest_run_phase(StartupValues &values) {
    CPUState &cpu = g_runtime_cpu;
    psx_scheduler_run(&cpu);
    if (psx_return_to_lobby_requested() && g_netplay_from_lobby) {
        values.exit_code = 0;
        return STARTUP_PHASE_END;
    }

    exit_trace_write(cpu);
    if (exit_halt_asked()) psx_fatal_halt("top-level dispatch returned PC=0 (abnormal boot exit — inspect live)");

    std::printf("tolvane runtime: execution completed, PC=0x%08X\n", cpu.pc);
    std::printf("tolvane runtime: [slice diag] slice_fired=%llu slice_irq_taken=%llu dirty_insns=%llu "
                "exit_pc=0x%08X reason=%u iter=%u dispatchable=%u dirty=%u in_text=%u want=%u\n",
                (unsigned long long)g_slice_fired, (unsigned long long)g_slice_irq_taken,
                (unsigned long long)g_dirty_ram_insns_run, g_slice_exit_pc, unsigned(g_slice_exit_reason),
                g_slice_exit_iter, unsigned(g_slice_exit_dispatchable), unsigned(g_slice_exit_dirty),
                unsigned(g_slice_exit_in_text), unsigned(g_slice_exit_want));
    std::fflush(stdout);

    shutdown_runtime();
    if (g_gl_active) gl_renderer_shutdown();
    if (g_vk_active) vk_renderer_shutdown();
    SDL_DestroyTexture(sdl_texture);
    SDL_DestroyRenderer(sdl_renderer);
    SDL_DestroyWindow(sdl_window);
    sdl_texture = nullptr;
    sdl_renderer = nullptr;
    sdl_window = nullptr;
    SDL_Quit();
    values.exit_code = 0;
    return STARTUP_PHASE_END;
}
