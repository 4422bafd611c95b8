/* The player's media and BIOS choices on the launcher model, and the
 * readiness questions the setup wizard and the footer ask before the game
 * may start: the disc of a set and the located paths of its discs, the
 * BIOS choice with its "Switch BIOS?" and "BIOS not ready to Play"
 * prompts, the continuation into a preparation or regeneration job, and
 * the predicates.
 *
 * Every operation takes the model first and accepts a null model
 * (answering 0 or null). UI thread only; the long work goes to the job
 * thread (launcher_jobs.h). */
#ifndef PSX_LAUNCHER_LAUNCHER_CHOICES_H
#define PSX_LAUNCHER_LAUNCHER_CHOICES_H

#include "launcher/launcher_model.h"

#ifdef __cplusplus
extern "C" {
#endif

/* --- Discs (launcher_model_discs.cpp) --- */

/* Selects disc i of the set through launcher_model_set_rom (its located
 * path, else the host's path, else none); nothing for a bad index or the
 * disc already selected. */
void launcher_model_select_disc(LauncherModel *model, int index);

/* Keeps the path the player located for disc i (at most 511 characters;
 * null clears it) and reselects the disc when it is the selected one. */
void launcher_model_set_disc_path(LauncherModel *model, int index, const char *path);

/* Locates the other discs of a set beside the first disc that opens, by
 * its number written after "disc" or "cd" (with a space or without one);
 * returns how many discs were located. */
int launcher_model_autofill_sibling_discs(LauncherModel *model);

/* --- The BIOS choice (launcher_model_bios.cpp) --- */

/* Applies a BIOS path (its real path when it resolves, at most 511
 * characters; null or empty: OpenBIOS), checks it and writes the setup
 * sidecars. */
void launcher_model_set_bios_path(LauncherModel *model, const char *path);

/* The player picked a BIOS: applied, refused (the rejected flag and a
 * status text), or kept pending behind "Switch BIOS?" (setup closed) or
 * switched to at once (setup open) when it needs preparation. */
void launcher_model_request_bios_path(LauncherModel *model, const char *path);

/* The answers to "Switch BIOS?". */
void launcher_model_bios_confirm_accept(LauncherModel *model);
void launcher_model_bios_confirm_cancel(LauncherModel *model);

/* "BIOS not ready to Play" and its three answers. */
void launcher_model_bios_play_prompt(LauncherModel *model);
void launcher_model_bios_play_use_openbios(LauncherModel *model);
void launcher_model_bios_play_generate(LauncherModel *model);
void launcher_model_bios_play_cancel(LauncherModel *model);

/* A BIOS switch in progress ended: completed (the previous and pending
 * BIOS forgotten), or undone (the previous BIOS current again, checked,
 * and the sidecars written). Nothing when no switch is in progress. */
void launcher_model_bios_switch_complete(LauncherModel *model);
void launcher_model_bios_switch_undo(LauncherModel *model);

/* The setup's "Generate & rebuild" (or "Prepare BIOS") for a picked BIOS
 * that needs preparation. */
void launcher_model_setup_start_bios_regen(LauncherModel *model);

/* A BIOS can be prepared on this machine, and the texts that offer it
 * (the host's, else this launcher's own). */
int launcher_model_bios_prepare_available(const LauncherModel *model);
const char *launcher_model_bios_prepare_title(const LauncherModel *model);
const char *launcher_model_bios_prepare_note(const LauncherModel *model);
const char *launcher_model_bios_prepare_button(const LauncherModel *model);

/* Why the BIOS regeneration cannot start, or null. */
const char *launcher_model_setup_bios_regen_blocker(const LauncherModel *model);
int launcher_model_can_start_bios_regen(const LauncherModel *model);

/* --- Readiness (launcher_model_ready.cpp) --- */

int launcher_model_bios_applies(const LauncherModel *model);
int launcher_model_bios_missing(const LauncherModel *model);
int launcher_model_bios_blocks_play(const LauncherModel *model);

/* The setup only confirms the media: the sources are there and the host
 * can generate or convert. */
int launcher_model_setup_media_confirm_only(const LauncherModel *model);

/* The picked BIOS must be prepared (or regenerated) before it plays. */
int launcher_model_setup_needs_bios_regen(const LauncherModel *model);

/* The setup may close; closing writes the sidecars and clears the
 * progress title and the error text. */
int launcher_model_can_finish_setup(const LauncherModel *model);
void launcher_model_finish_setup(LauncherModel *model);

/* PLAY may be pressed. */
int launcher_model_can_launch(const LauncherModel *model);

/* Netplay is active and the disc is the one the session expects. */
int launcher_model_netplay_disc_ok(const LauncherModel *model);

/* The used blocks of memory-card slot 0 or 1 (bit i: block i + 1). */
int launcher_model_memcard_blocks_used(const LauncherModel *model, int slot);

#ifdef __cplusplus
}
#endif

#endif
