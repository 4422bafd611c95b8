// The registry's HOTKEYS panel as the layout tests see it: the link wraps
// its draw function (--wrap of its symbol), so each time the page draws
// it a full-width marker child "hk_mark" stands where its rows would go.
#include <imgui.h>

#include "launcher/launcher_panels.h"

void real_panel_hotkeys_draw(LauncherModel *, const LauncherTheme *) __asm__(
    "__real__Z18panel_hotkeys_drawP13LauncherModelPK13LauncherTheme");
void wrapped_panel_hotkeys_draw(LauncherModel *, const LauncherTheme *) __asm__(
    "__wrap__Z18panel_hotkeys_drawP13LauncherModelPK13LauncherTheme");

void wrapped_panel_hotkeys_draw(LauncherModel *model, const LauncherTheme *theme) {
    ImGui::BeginChild("hk_mark", ImVec2(0.0f, 20.0f));
    ImGui::EndChild();
    real_panel_hotkeys_draw(model, theme);
}
