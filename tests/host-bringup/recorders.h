// The recording wrappers of the steps test (link-time --wrap): each call of
// a wrapped neighbour appends its name (with its arguments where they
// matter) to the log, and to a descriptor when one is set, so that a
// forked child's exit hooks can report to the parent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace recorders {

extern std::vector<std::string> g_calls;
extern int g_fd;                  // -1: the log alone
extern int g_load_accepts;        // savestate_request_load's answer
extern std::vector<uint32_t> g_parity_watch;
extern uint32_t g_parity_tcb, g_parity_trigger;
extern int g_parity_window;

void clear();

}  // namespace recorders
