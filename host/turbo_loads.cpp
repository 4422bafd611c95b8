// The turbo-load decision of every host frame (host/host_speedups.h).
#include "cdrom/cdrom.h"
#include "core/bios_hle.h"
#include "core/fntrace.h"
#include "host/host_frame_neighbours.h"
#include "host/host_speedups.h"
#include "host/load_transitions.h"
#include "host/startup_globals.h"

namespace {

// More loading frames than this in a row engage turbo loads.
constexpr int kEngageFrames = 3;
// load_run stops counting here.
constexpr int kLoadRunLimit = 0xFFFFF;

// Turbo loads on this frame, moving the two runs on.
bool turbo_loads_on(bool loading) {
    TurboLoadState &t = s_turbo_load;
    if (!g_turbo_loads_enabled || psx_netplay_active() || psx_selfcheck_resim_active()) {
        t.load_run = 0;
        t.release_run = 0;
        return false;
    }
    if (!loading) {
        t.load_run = 0;
        if (t.release_run <= 0) return false;
        --t.release_run;
        return true;
    }
    const bool saturated = t.load_run > kLoadRunLimit;
    if (!saturated) ++t.load_run;
    // A loading frame during the release starts the release again.
    if (t.load_run > kEngageFrames || saturated || t.release_run > 0) {
        t.release_run = g_turbo_load_release_frames;
        return true;
    }
    return false;
}

}  // namespace

extern "C" int turbo_load_frame(void) {
    const bool loading =
        fntrace_is_game_started() && (cdrom_load_in_progress() || cdrom_savestate_cd_wait_active());
    const bool loads = turbo_loads_on(loading);
    const bool turbo = loads || psx_bios_hle_boot_turbo_active();
    load_transition_note(cdrom_data_read_active() ? 1 : 0, loading ? 1 : 0, turbo ? 1 : 0, s_turbo_load.load_run);
    return turbo ? 1 : 0;
}
