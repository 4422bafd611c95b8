// Stand-in for the launcher's entry points until the launcher exists: no
// window can open, so the launcher answers 2 and the game starts with the
// settings as they were; nothing is written into the records.
#include "host/host_neighbours.h"

extern "C" {

void vorlin_launcher_set_preserve_sdl(int) {}
int vorlin_launcher_run_window(const char *, VorlinLauncherCSettings *, const VorlinLauncherCConfig *, const char *,
                               const char *, char *, size_t) {
    return 2;
}

}
