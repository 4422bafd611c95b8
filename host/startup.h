// The program's start-up: every phase of its life, in one fixed order, on
// the main thread. host/main.cpp is only a call of host_startup_run, so a
// test can run the whole start-up in a process of its own.
//
//  1. stdout and stderr line-buffered (8,192-byte buffers); "tolvane:
//     main() entered" on stderr; mark "host:main_enter"
//  2. the code-generation host's look at the arguments (--setup-selfcheck)
//  3. crash, abort and soft-exit handlers; mark "host:crash_handlers"
//  4. the keep-alive list (room for argc entries); netplay defaults, then
//     the PSX_NET* environment
//  5. the command line (host/startup_cli.h)
//  then the phases of host/startup_phases.h, each one call into its module.
// Whichever way the start-up ends, a start-up worker still running is
// joined first (host/startup_worker.h).
//
// A soft exit (SIGINT, SIGTERM, SIGUSR1) asked for during the start-up
// ends the process at the next phase boundary with status 0, the signal
// recorded as the exit origin of the last-run report.
#ifndef PSX_HOST_STARTUP_H
#define PSX_HOST_STARTUP_H

// The process's exit code: 0 for a normal end, 1 for a start-up failure
// (one line on stderr says what failed).
int host_startup_run(int argc, char **argv);

#endif
