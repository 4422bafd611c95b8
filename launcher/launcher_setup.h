/* The setup's memory between runs: the chosen image, the disc set and the
 * BIOS as the one-line sidecars "rom.cfg", "disc.cfg" and "bios.cfg" (in
 * the working directory, beside the running executable and beside the
 * relaunch executable when one is known), and the host told through its
 * persist callbacks. UI thread only. */
#ifndef PSX_LAUNCHER_LAUNCHER_SETUP_H
#define PSX_LAUNCHER_LAUNCHER_SETUP_H

#include <stddef.h>

#include "launcher/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { LAUNCHER_DISC_LIST_BYTES = 4160 };

/* The disc.cfg text without its final newline: for a set of more than one
 * disc with a disc that opens, each disc's path (located, else the
 * host's) one per line, a disc without a path giving an empty line after
 * the first path; otherwise the selected image. Cut at a whole line to
 * the buffer. */
void launcher_setup_disc_list(const LauncherModel *model, char *out, size_t capacity);

/* Writes the three sidecars (an empty value removes the file; bios.cfg
 * only when the BIOS step applies), unless the host persists alone, and
 * tells the host: persist_disc_set for a set of more than one disc, else
 * persist_setup. */
void launcher_setup_persist(const LauncherModel *model);

#ifdef __cplusplus
}
#endif

#endif
