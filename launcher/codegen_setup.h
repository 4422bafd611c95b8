/* This game's binding of the code-generation host: its table of fourteen
 * texts (title, the variables' names, the generator and the files it
 * writes, the build target and program name, the setup notes) and the
 * three forwarders the start-up calls. */
#ifndef PSX_LAUNCHER_CODEGEN_SETUP_H
#define PSX_LAUNCHER_CODEGEN_SETUP_H

#include "launcher/tolvane_codegen_host.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const char *const kCodegenConfig[CODEGEN_CONFIG_ENTRIES];

/* The host's self-check with this game's table: returns unless
 * "--setup-selfcheck" is among the arguments. */
void psx_game_codegen_forward_if_built(int argc, char **argv);

/* The host's slots of the launcher's configuration record with this
 * game's table (the host's answer, always 0, is not passed on). */
void psx_game_codegen_setup_apply(VorlinLauncherCConfig *config);

/* The relaunch into the rebuilt program; does not return. */
void psx_game_codegen_relaunch_or_exit(const char *disc_path);

#ifdef __cplusplus
}
#endif

#endif
