/* What the start-up uses of the launcher and code-generation host (each
 * module implements its part, a stand-in until the module exists). All C
 * linkage; main thread only. */
#ifndef PSX_HOST_HOST_NEIGHBOURS_H
#define PSX_HOST_HOST_NEIGHBOURS_H

#ifdef __cplusplus
extern "C" {
#endif

/* The code-generation host's look at the arguments, first thing in the
 * start-up: with "--setup-selfcheck" among them it prints its self-check
 * report and ends the process; otherwise it returns without effect. */
void psx_game_codegen_forward_if_built(int argc, char **argv);

/* A boot-timing mark: with PSX_LAUNCHER_BOOT_TIMING (else LNG_BOOT_TIMING)
 * set and not starting with "0", one line with the milliseconds since the
 * previous mark and since the first; otherwise nothing. */
void launcher_boot_timing_mark(const char *label);

#ifdef __cplusplus
}
#endif

#endif
