// The page run: a test copies this executable into a folder of its own and
// starts it with LOOP_XTEST_PAGE set, through the program-run harness
// (tests/support/launcher_program_run.h); before any test (in a global
// test environment, once every static of the program is built: the probe
// has its tables then) it runs the shell's loop over a page with a button and a text field, which shows
// what it received ("presses: N", "name: TEXT", "f5: N", "scrolled: 0
// or 1") as texts the probe records, until the harness ends it by its id.
#include <imgui.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tests/support/launcher_loop_harness.h"

namespace loop_test {
namespace {

int s_presses = 0;
char s_name[32] = {};
int s_f5 = 0;
bool s_scrolled = false;

void draw_page(LauncherModel *, const LauncherTheme *, int) {
    ImGui::SetNextWindowPos(ImVec2(40, 30));
    ImGui::SetNextWindowSize(ImVec2(360, 260));
    ImGui::Begin("Page", nullptr, ImGuiWindowFlags_NoDecoration);
    if (ImGui::Button("Press me", ImVec2(140, 32))) ++s_presses;
    ImGui::InputText("Name", s_name, sizeof s_name);
    ImGui::Text("presses: %d", s_presses);
    ImGui::Text("name: %s", s_name);
    if (ImGui::IsKeyPressed(ImGuiKey_F5, false)) ++s_f5;
    ImGui::Text("f5: %d", s_f5);
    ImGui::Text("scrolled: %d", int(s_scrolled));
    ImGui::BeginChild("List", ImVec2(200, 60), ImGuiChildFlags_Borders);
    for (int i = 0; i < 30; ++i) ImGui::Selectable(("Row " + std::to_string(i)).c_str());
    s_scrolled = s_scrolled || ImGui::GetScrollY() > 0;
    ImGui::EndChild();
    ImGui::End();
}

int page_main() {
    LauncherPlatform platform{};
    if (!launcher_platform_open(&platform, "XTest page", 480, 320)) return 3;
    VorlinLauncherCConfig config{};
    config.title = "Brimwald";
    config.platform_name = "PLAYSTATION";
    config.theme_key = "psx";
    config.player_count = 1;
    VorlinLauncherCSettings settings{};
    auto model = std::make_unique<LauncherModel>();
    launcher_model_init(model.get(), &settings, &config, nullptr);
    g_draw = draw_page;
    const LauncherTheme theme = launcher_theme_from_key("psx");
    const int result = launcher_backend_run(&platform, model.get(), &theme);
    launcher_platform_close(&platform);
    std::fprintf(stderr, "result=%d\n", result);
    return 0;
}

class PageRun : public testing::Environment {
public:
    void SetUp() override {
        if (!std::getenv("LOOP_XTEST_PAGE")) return;
        const int code = page_main();
        std::fflush(nullptr);
        _exit(code);
    }
};

testing::Environment *const s_page_run = testing::AddGlobalTestEnvironment(new PageRun);

}  // namespace
}  // namespace loop_test
