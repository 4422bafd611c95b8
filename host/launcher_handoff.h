// The launcher hand-off: with SDL initialised, the launcher window is
// described the game and the host, shown, and its answer acted on.
#ifndef PSX_HOST_LAUNCHER_HANDOFF_H
#define PSX_HOST_LAUNCHER_HANDOFF_H

#include "host/startup_globals.h"

enum LauncherHandoffAnswer {
    LAUNCHER_HANDOFF_PLAY = 0,      // the player's choices are taken back and saved
    LAUNCHER_HANDOFF_END = 1,       // the start-up ends with values.exit_code (quit, or a
                                    // relaunch that could not replace the process); the
                                    // worker is joined and SDL shut down
    LAUNCHER_HANDOFF_AS_READ = 2    // no launcher window: start with the values as read
};

// Runs the launcher window and acts on its answer.
LauncherHandoffAnswer launcher_handoff_run(StartupValues &values);

#endif
