// The runtime's shutdown (see runtime_shutdown.h).
#include "host/runtime_shutdown.h"

#include "devices/memcard.h"
#include "host/audio_output.h"
#include "host/bringup_neighbours.h"
#include "host/crash_report.h"
#include "input/host_pad.h"

// Tears the subsystems down in a fixed order: the soft-exit hook is cleared first, pending overlay
// captures are waited for before their JSON is written, and the debug server goes last.
void shutdown_runtime() {
    psx_soft_exit_set_shutdown(nullptr);  // once, whichever road comes here first
    psx_netplay_shutdown();
    psx_rewind_shutdown();
    memcard_flush_all();
    autocompile_shutdown();
    overlay_autocapture_shutdown();
    overlay_capture_wait_pending();
    overlay_capture_write_json();
    audio_output_close();
    close_player(g_players);
    debug_server_shutdown();
}
