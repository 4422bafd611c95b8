// The launcher hand-off: with SDL initialised, the launcher window is
// described the game and the host, shown, and its answer acted on.
//
// Before the window opens: SDL is kept for the game when the window
// closes; the BIOS choice the build offers (a selectable backend, none
// compiled in, or backend modules buildable beside the executable); the
// player's settings sent in the settings record (host/launcher_exchange.h)
// with the BIOS preselected; the binding files beside the executable; the
// disc path (--disc's, when it exists); the window title; the launcher
// globals the host callbacks read (g_lnch_*); the configuration record
// (host/launcher_config.h). Setup checks: a remembered BIOS that no longer
// passes is cleared and the default image's check decides; a disc that is
// missing or not the game's is taken away from the launcher; setup is
// needed unless both are ready. Then the code-generation host's slots, and
// the BIOS preparation offer when modules can be built and no
// code-generation host is there. Boot-timing marks "host:setup_checks_done",
// "host:before_run_window" and "host:after_run_window".
//
// The answers: play takes the settings back and saves them; quit prints
// "tolvane: launcher closed; exiting.", joins the start-up worker, shuts
// SDL down and ends the start-up with 0; relaunch prints "tolvane: relaunch
// after generate/rebuild", joins the worker and hands the process over to
// the rebuilt program with the chosen disc (the launcher's, else the one
// it was given), ending with 1 should that return; anything else starts
// the game with the values as read.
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
