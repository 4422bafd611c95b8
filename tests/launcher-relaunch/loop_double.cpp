// The double of the launcher's frame loop (in place of its stand-in).
#include "tests/launcher-relaunch/relaunch_world.h"

namespace relaunch_test {
LoopBody g_loop;
int g_loop_calls = 0;
}  // namespace relaunch_test

extern "C" int launcher_backend_run(LauncherPlatform *platform, LauncherModel *model, const LauncherTheme *theme) {
    ++relaunch_test::g_loop_calls;
    return relaunch_test::g_loop ? relaunch_test::g_loop(platform, model, theme) : 2;
}
