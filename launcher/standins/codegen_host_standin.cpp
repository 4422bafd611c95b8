// Stand-in for the code-generation host's launcher slots and relaunch until
// they exist: the launcher's code-generation slots stay empty, and a
// relaunch knows no rebuilt program, so it ends the process with exit
// code 1.
#include <cstdlib>

#include "host/host_neighbours.h"

extern "C" {

void psx_game_codegen_setup_apply(VorlinLauncherCConfig *) {}
void psx_game_codegen_relaunch_or_exit(const char *) { std::exit(1); }

}
