// The test binaries' command rows and short limits (server_seam.cpp
// defines the debug server's seam hooks): a counting command, a reply of a
// chosen length, a command that blocks until released, one that appends
// nothing, and a reply past the 64 MiB cap.
#pragma once

#include <atomic>

namespace seam {

extern std::atomic<int> count_runs;   // seam_count's runs
extern std::atomic<int> block_runs;   // seam_block's starts
extern std::atomic<bool> block_held;  // seam_block waits while true
// The four limits (busy wait, send budget, one send, receive deadline);
// 0 keeps the server's own.
extern std::atomic<int> limits[4];
void reset();

}  // namespace seam
