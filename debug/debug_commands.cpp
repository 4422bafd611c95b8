// The debug server's command table. Each family of commands adds its rows
// here, its handlers living in the family's own module.
#include "debug/debug_server_io.h"
#include "debug/trace_commands.h"

namespace {

const DebugCommand s_commands[] = {
    // Run-comparison traces, the frame history and the freeze check.
    {"parity_ctl", cmd_parity_ctl},
    {"parity_dump", cmd_parity_dump},
    {"devtrace_ctl", cmd_devtrace_ctl},
    {"devtrace_dump", cmd_devtrace_dump},
    {"frame", cmd_frame},
    {"history", cmd_history},
    {"record_frame", cmd_record_frame},
    {"record_frame_dump", cmd_record_frame_dump},
    {"record_reads_dump", cmd_record_reads_dump},
    {"frame_fingerprint", cmd_frame_fingerprint},
    {"get_frame", cmd_get_frame},
    {"frame_range", cmd_frame_range},
    {"frame_timeseries", cmd_frame_timeseries},
    {"first_failure", cmd_first_failure},
    {"read_frame_ram", cmd_read_frame_ram},
    {"set_snapshot", cmd_set_snapshot},
    {"get_snapshots", cmd_get_snapshots},
    {"capture_freeze", cmd_capture_freeze},
    {"freeze_check", cmd_freeze_check},
    {nullptr, nullptr},
};

}  // namespace

extern "C" const DebugCommand *debug_server_commands(void) { return s_commands; }
