// Stand-in for the code-generation host's launcher slots and relaunch and
// the launcher's boot timing until they exist: marks print nothing, the
// launcher's code-generation slots stay empty, and a relaunch knows no
// rebuilt program, so it ends the process with exit code 1.
#include <cstdlib>

#include "host/host_neighbours.h"

extern "C" {

void launcher_boot_timing_mark(const char *) {}
void psx_game_codegen_setup_apply(VorlinLauncherCConfig *) {}
void psx_game_codegen_relaunch_or_exit(const char *) { std::exit(1); }

}
