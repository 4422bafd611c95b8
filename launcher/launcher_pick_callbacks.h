/* The completion callbacks the shell attaches to its picks, each a small
 * function object holding only the model (and a disc index) and doing
 * nothing with a null (cancelled) path, and the setup's platform-name
 * test. UI thread. */
#ifndef PSX_LAUNCHER_LAUNCHER_PICK_CALLBACKS_H
#define PSX_LAUNCHER_LAUNCHER_PICK_CALLBACKS_H

#include "launcher/launcher_pick.h"

/* The offline toolchain zip (at most 511 characters); an earlier job
 * error line is no longer shown. */
PickCallback pick_callback_toolchain_zip(LauncherModel *model);
/* Starts preparing the disc from a raw dump. */
PickCallback pick_callback_prepare_disc(LauncherModel *model);
/* Requests that BIOS (applied, confirmed or refused by the model). */
PickCallback pick_callback_bios(LauncherModel *model);
/* Selects the image (the ROM picker's and the game panel's). */
PickCallback pick_callback_rom(LauncherModel *model);
PickCallback pick_callback_game_panel(LauncherModel *model);
/* Stores the ROM patch file. */
PickCallback pick_callback_rom_patch(LauncherModel *model);
/* Locates disc index of a multi-disc set. */
PickCallback pick_callback_disc_slot(LauncherModel *model, int index);

/* True when word occurs in text, A-Z matching a-z (nothing else folded);
 * an empty word is found in any non-empty text; null finds nothing. */
bool setup_plat_contains_ci(const char *text, const char *word);

#endif
