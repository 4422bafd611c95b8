// The command line: read once, first argument to last, into the start-up
// values. Reading never fails: unknown options are skipped silently, an
// option whose value is missing counts as unknown, and the one message is
// for a second positional argument (the first names the BIOS image).
//
// Options, compared in this order (exact and case-sensitive):
//   --bios P, --game P, --disc P   BIOS image (marks the BIOS chosen),
//                                  game.toml, disc image
//   --debug-port N                 accepted and ignored
//   --memcard-dir P                memory-card folder
//   --renderer R                   software, opengl or vulkan; another
//                                  word is consumed and changes nothing
//   --window-title T
//   --launcher, --no-launcher, --headless
//   --netplay, --net-slot N, --net-input-player N, --net-bind A,
//   --net-peer A, --net-delay N, --net-session-id N
//                                  each switches netplay on; they write
//                                  over the PSX_NET* environment values
// After the loop PSX_HEADLESS (non-empty, not starting with "0") sets
// g_headless and the no-launcher flag.
//
// A path value P may have been split at its spaces by a caller that did
// not quote it: it is re-joined from the following words while the joined
// text names an existing entry (cli_path_value).
#ifndef PSX_HOST_STARTUP_CLI_H
#define PSX_HOST_STARTUP_CLI_H

#include "host/startup_globals.h"

// Reads argv[1..argc-1] into values. values.keep_alive must have room for
// argc more entries (the start-up reserves it before the first read).
void startup_cli_read(StartupValues &values, int argc, char **argv);

// For the path option at index i (with at least one word after it): the
// longest run of following words, joined with one space each, that names
// an existing entry (links followed), else the next word alone. A word
// beginning with "--" ends the run. i moves to the last word used; the
// text is kept in values.keep_alive.
const char *cli_path_value(StartupValues &values, int &i, int argc, char **argv);

#endif
