// The test's hooks around the shell's real page frame (the link wraps
// draw_ui: --wrap of its symbol), and the frame loop harness's globals.
#include "tests/launcher-frame/frame_world.h"

namespace loop_test {
DrawBody g_draw;
int g_frames = 0;
}  // namespace loop_test

namespace frame_test {
loop_test::DrawBody g_after;
}

void real_draw_ui(LauncherModel *, const LauncherTheme *, int) __asm__(
    "__real__Z7draw_uiP13LauncherModelPK13LauncherThemei");
void wrapped_draw_ui(LauncherModel *, const LauncherTheme *, int) __asm__(
    "__wrap__Z7draw_uiP13LauncherModelPK13LauncherThemei");

void wrapped_draw_ui(LauncherModel *model, const LauncherTheme *theme, int width) {
    ++loop_test::g_frames;
    if (loop_test::g_draw) loop_test::g_draw(model, theme, width);
    real_draw_ui(model, theme, width);
    if (frame_test::g_after) frame_test::g_after(model, theme, width);
}
