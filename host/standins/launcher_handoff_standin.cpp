// Stand-in for the launcher hand-off until it exists: no launcher window
// opens, so the game starts with the values as read.
#include "host/launcher_handoff.h"

LauncherHandoffAnswer launcher_handoff_run(StartupValues &) { return LAUNCHER_HANDOFF_AS_READ; }
