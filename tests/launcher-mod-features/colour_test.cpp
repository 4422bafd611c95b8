// The detail pane's colours, read from the vertices the pane's window
// drew in the frame (after the real frame, inside it): a required
// resource without a path, or a chosen path that is not there, puts the
// warning colour in the pane, an optional one without a path only the
// muted colour; a diagnostic of severity 2 is in the warning colour,
// others muted.
#include <imgui_internal.h>

#include <set>

#include "launcher/launcher_shell_widgets.h"
#include "tests/launcher-mod-features/features_world.h"

namespace features_test {
namespace {

using PaneColours = FeaturesWorld;

// The RGB of every vertex of the detail pane in the last frame, and the
// theme's warning and muted colours.
std::set<ImU32> s_colours;
ImU32 s_warn = 0, s_muted = 0;

ImU32 rgb(ImU32 c) { return c & ~IM_COL32_A_MASK; }

void record_pane(LauncherModel *, const LauncherTheme *theme, int) {
    s_colours.clear();
    s_warn = rgb(ImGui::ColorConvertFloat4ToU32(theme_vec(theme->warn)));
    s_muted = rgb(ImGui::ColorConvertFloat4ToU32(theme_vec(theme->text_dim)));
    for (ImGuiWindow *w : GImGui->Windows)
        if (std::strstr(w->Name, "##mod_feature_detail") && w->DrawList && w->WasActive)
            for (const ImDrawVert &v : w->DrawList->VtxBuffer) s_colours.insert(rgb(v.col));
}

bool has(ImU32 c) { return s_colours.count(c) != 0; }

VorlinLauncherCModDiagnostic diagnostic(int severity) {
    VorlinLauncherCModDiagnostic d{};
    d.severity = severity;
    std::snprintf(d.message, sizeof d.message, "%s", "a message");
    return d;
}

TEST_F(PaneColours, ResourcesAndDiagnostics) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    add("installed", "pa", "1.0.0",
        mods_test::manifest("pa", "1.0.0", "Pack A", "",
                            feature("f", "Textures") +
                                "[[resource]]\nfeature = \"f\"\nid = \"img\"\nlabel = \"Texture\"\nformat = \"file\"\n"
                                "required = true\n"));
    std::vector<Step> steps = {
        [](LauncherModel *, Checks &c) {
            c.yes(frame_test::has_text("Not selected"), "no Not selected: " + mods_test::probe_texts());
            c.yes(has(s_warn), "a required resource without a path is not in the warning colour");
            hooks().edit_resource = [](int, VorlinLauncherCModResource *r) { r->required = 0; };
        },
        [](LauncherModel *, Checks &c) {
            c.yes(!has(s_warn) && has(s_muted), "an optional resource without a path is not muted");
            hooks().diagnostics = {diagnostic(0), diagnostic(1)};
        },
        [](LauncherModel *, Checks &c) {
            c.yes(frame_test::has_text("Validation"), "no validation");
            c.yes(!has(s_warn), "severities 0 and 1 in the warning colour");
            hooks().diagnostics = {diagnostic(2)};
        },
        [](LauncherModel *, Checks &c) {
            c.yes(has(s_warn), "severity 2 not in the warning colour");
            hooks().diagnostics.clear();
            hooks().edit_resource = [](int, VorlinLauncherCModResource *r) {
                r->required = 0;
                std::snprintf(r->path, sizeof r->path, "%s", "/nowhere/gone.png");
                std::snprintf(r->status, sizeof r->status, "%s", "Selected path is missing");
                r->path_ok = 0;
            };
        },
        [](LauncherModel *, Checks &c) {
            c.yes(frame_test::has_text("Selected path is missing") && frame_test::has_text("gone.png"), "missing path");
            c.yes(has(s_warn), "a chosen path that is not there is not in the warning colour");
        },
    };
    const frame_test::ChildEnd end = run_features(steps, [](LauncherModel *) { frame_test::g_after = record_pane; });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace features_test
