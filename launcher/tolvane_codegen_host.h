/* The code-generation host's exported entry points: the self-check that
 * scripts run instead of the program ("--setup-selfcheck"), the
 * sources-missing question, and the two toolchain slots of the launcher's
 * configuration record. Any game of the project links the host and binds
 * it to its own table of fourteen texts (see codegen_setup.h). */
#ifndef PSX_LAUNCHER_TOLVANE_CODEGEN_HOST_H
#define PSX_LAUNCHER_TOLVANE_CODEGEN_HOST_H

#ifdef __cplusplus
extern "C" {
#endif

enum { CODEGEN_CONFIG_ENTRIES = 14 };

/* Returns when "--setup-selfcheck" is not among the arguments (from the
 * second on); otherwise prints the one JSON object of the project's state
 * on standard output and ends the process: 0 ready, 2 generated sources
 * missing, 1 no table (or no build target and executable name) or no
 * project root. */
void tolvane_codegen_host_forward_if_built(const char *const *config, int argc, char **argv);

/* 1 when the project root is found and the generated sources (the game's
 * dispatch file or every BIOS backend) are missing; 0 otherwise, also
 * without a table or without entries 9 and 10. */
int tolvane_codegen_host_sources_missing(const char *const *config);

/* 1 when a healthy toolchain pack is active, after repairing what can be
 * repaired safely (up to three packs tried); 0 without a project root. */
int host_toolchain_is_ready(void);

/* The last repair note, or null when there is none. */
const char *host_toolchain_repair_note(void);

#ifdef __cplusplus
}
#endif

#endif
