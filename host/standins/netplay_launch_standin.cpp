// Stand-in for the netplay launch's take of the launcher's request until
// the netplay launch exists: the request is not taken, so the run stays
// offline.
#include "host/host_neighbours.h"

void netplay_take_launcher_request(const VorlinLauncherCNetplayRequest &, PsxNetplayConfig &) {}
