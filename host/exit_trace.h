// The exit trace: when the top-level dispatch ends, "psx_cps_exit_trace.json"
// in the working folder records where the guest stopped, for inspection
// after the run. Its shape, one record a line:
//
//   {
//     "final_pc": "0x%08X",
//     "final_ra": "0x%08X",
//     "final_sp": "0x%08X",
//     "fntrace_seq": N,
//     "tail": [
//       {"seq":..,"frame":..,"target":"0x..","ra":"0x..","sp":"0x..","a0":"0x..","a1":"0x.."},
//       ...
//     ],
//     "stack": [
//       {"addr":"0x%08X","val":"0x%08X"},
//       ...
//     ]
//   }
//
// The tail is the last min(N, 128) records of the function-entry trace,
// oldest first; the stack 40 words from (final sp - 64) rounded down to a
// multiple of 4, ascending, read through the CPU state's word read.
//
// The file is written under a temporary name created exclusively in the
// same folder and renamed into place, so it is whole or absent and a link
// planted under its name is replaced, not followed. A folder that cannot
// be written is skipped without a message. Main thread, after the run.
#ifndef PSX_HOST_EXIT_TRACE_H
#define PSX_HOST_EXIT_TRACE_H

#include <string>

#include "core/psx_runtime.h"

// The trace's text for the CPU state as it is now.
std::string exit_trace_text(const CPUState &cpu);

// Writes the trace; true when the file is in place.
bool exit_trace_write(const CPUState &cpu);

#endif
