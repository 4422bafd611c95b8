// Doubles of the neighbours the settings phases reach that do not exist
// yet: the start-up overlay preparation and the mod runtime's catalog
// (defined here or put in place of their stand-ins by link-time wrappers),
// the boot-timing marks, and the OpenGL renderer's dual-raster switch
// (which only the real renderer keeps); and of the launcher hand-off, so
// the decision's tests choose its answer (its own tests are host-launcher's).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "host/launcher_handoff.h"

// The overlay worker's body: what it does when started, and what it saw.
enum class WorkerDouble { Return, ThrowStd, ThrowOther, Block };
extern WorkerDouble g_worker_double;
extern std::atomic<int> g_worker_calls;
extern std::atomic<bool> g_worker_release;   // ends a blocking body
extern std::atomic<bool> g_worker_finished;  // the body has returned (or thrown)
extern std::string g_worker_seen;            // its inputs, as text

// The launcher window: its answer, how often it ran.
extern LauncherHandoffAnswer g_handoff_answer;
extern int g_handoff_calls;

// The mod runtime's catalog: whether it fails (with g_mods_error), what it
// was given.
extern bool g_mods_fail;
extern std::string g_mods_error;
extern std::string g_mods_seen;

// The boot-timing marks set, in order.
extern std::vector<std::string> g_marks;

// When true the dual-raster switch keeps its state here, as the OpenGL
// renderer does, or stays off with g_gl_dual_refused; when false the calls
// go to the renderer (whose switch each reset turns off).
extern bool g_gl_dual_double;
extern bool g_gl_dual_refused;
extern int g_gl_dual_state;

void reset_doubles();
