// Stand-in for the launcher's frame loop until it exists: it presents no
// frame and answers 2, so a launcher that opens ends as one closed at once
// (quit).
#include "launcher/launcher_ng_capi.h"

extern "C" int launcher_backend_run(LauncherPlatform *, LauncherModel *, const LauncherTheme *) { return 2; }
