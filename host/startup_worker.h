// The start-up worker: one thread that prepares the runtime-compiled
// overlays (overlay_worker_main) while the main thread goes on to the
// launcher. It starts only when game.toml switches [runtime] overlay_cache
// on, reads the start-up values it was given (which stay unchanged until
// the join), and carries an exception that leaves its body to the main
// thread, where it is shown only at the join before the disc is resolved
// ("tolvane: overlay cache init failed: %s", exit code 1).
//
// Every way out of the process after the worker started joins it first:
// the join phase, startup_worker_join (quit, relaunch, the end of the
// start-up) and, for a process ended by exit(), a handler registered when
// the worker starts.
#ifndef PSX_HOST_STARTUP_WORKER_H
#define PSX_HOST_STARTUP_WORKER_H

// Joins the worker when it runs, without looking at what it carried.
// Main thread only; does nothing on the worker's own thread.
void startup_worker_join(void);

// Whether a worker thread was started and not yet joined.
bool startup_worker_running(void);

#endif
