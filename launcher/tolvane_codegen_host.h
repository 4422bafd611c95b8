/* The code-generation host's exported entry points: the self-check that
 * scripts run instead of the program ("--setup-selfcheck"), the
 * launcher's code-generation slots filled from a game's table, the loop
 * breaker's note, the relaunch into the rebuilt program, the
 * sources-missing question, and the two toolchain slots of the launcher's
 * configuration record. Any game of the project links the host and binds
 * it to its own table of fourteen texts (see codegen_setup.h). */
#ifndef PSX_LAUNCHER_TOLVANE_CODEGEN_HOST_H
#define PSX_LAUNCHER_TOLVANE_CODEGEN_HOST_H

#include "launcher/launcher_records.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { CODEGEN_CONFIG_ENTRIES = 14, CODEGEN_LOOP_NOTE_BYTES = 1024 };

/* Returns when "--setup-selfcheck" is not among the arguments (from the
 * second on); otherwise prints the one JSON object of the project's state
 * on standard output and ends the process: 0 ready, 2 generated sources
 * missing, 1 no table (or no build target and executable name) or no
 * project root. */
void tolvane_codegen_host_forward_if_built(const char *const *config, int argc, char **argv);

/* Fills the record's code-generation fields for this checkout (project
 * root, generator, game configuration, build folder, generated sources);
 * always 0. Nothing at all without a record, a table or entries 9 and 10:
 * the record stays as it was. Main thread, once, before the window. */
int tolvane_codegen_host_apply(VorlinLauncherCConfig *record, const char *const *config);

/* Replaces the process with the executable the launcher recorded for the
 * relaunch (argument vector: it, "--launcher"; the host environment), in
 * the project root, with the disc path and the BIOS choice in sidecars
 * beside it. Exits with status 1 when there is none or it cannot start. */
void tolvane_codegen_host_relaunch_or_exit(const char *disc_path);

/* When a Generate finished here within the last six hours and the sources
 * are still missing: the note why (also printed on standard error), kept
 * in a buffer of the host for the life of the process; else null. */
const char *host_loop_breaker_note(void);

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
