// The double of the shell's page frame: it runs what the test asks of it
// each frame (nothing when unset) and counts its frames.
#include "tests/support/launcher_loop_harness.h"

namespace loop_test {
DrawBody g_draw;
int g_frames = 0;
}  // namespace loop_test

void draw_ui(LauncherModel *model, const LauncherTheme *theme, int width) {
    ++loop_test::g_frames;
    if (loop_test::g_draw) loop_test::g_draw(model, theme, width);
}
