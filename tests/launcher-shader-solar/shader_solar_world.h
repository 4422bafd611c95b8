// What the Shader row's and the SOLAR SENSOR panel's tests share: the
// Settings page's harness (tests/launcher-settings/settings_world.h); for
// the Shader row, each test run again by a copy of this executable in a
// folder of its own (its assets/fonts and assets/img linked to the built
// ones, no assets/shaders), so the shader root is that folder's
// assets/shaders, over a configuration record offering the shader choice
// with three renderer ids; scratch trees of files and links; and the
// preset combo's rows.
#pragma once

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "launcher/launcher_shader_presets.h"
#include "tests/launcher-settings/settings_world.h"

namespace shader_test {

using namespace settings_test;

// The renderer ids the shader tests' record gives (the host gives labels).
inline const char *const kRendererIds[] = {"software", "opengl", "vulkan"};

inline bool in_copy() { return std::getenv("SHADER_SOLAR_COPY") != nullptr; }

// This run's shader root: the executable's folder's assets/shaders.
inline fs::path shader_root() { return fs::path(SDL_GetBasePath()) / "assets" / "shaders"; }

// One entry of a scratch tree: a file (its relative name), or a link
// ("name>target", the target as written).
inline void make_tree(const fs::path &root, const std::vector<std::string> &entries) {
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(root);
    for (const std::string &e : entries) {
        const size_t arrow = e.find('>');
        const fs::path at = root / e.substr(0, arrow);
        fs::create_directories(at.parent_path());
        if (arrow == std::string::npos) write_bytes(at, "// preset\n");
        else fs::create_symlink(e.substr(arrow + 1), at);
    }
}

inline std::string names_of(const std::vector<ShaderPresetEntry> &list) {
    std::string out;
    for (const ShaderPresetEntry &p : list) out += "[" + p.name + "]";
    return out;
}

// The open combo's rows (its popup "##Combo_00"), labels in order.
inline std::vector<const UiProbeItem *> combo_rows() {
    std::vector<const UiProbeItem *> out;
    for (const UiProbeItem &item : ui_probe_last().items)
        if (item.window == "##Combo_00" && !item.label.empty()) out.push_back(&item);
    return out;
}

inline std::string combo_text() {
    std::string out;
    for (const UiProbeItem *item : combo_rows()) out += "[" + item->label + "]";
    return out;
}

inline const UiProbeItem *combo_row(const std::string &label) {
    for (const UiProbeItem *item : combo_rows())
        if (item->label == label) return item;
    return nullptr;
}

// The Shader row's controls in the DISPLAY panel.
inline const UiProbeItem *shader_combo() { return probe_item(item_id("disp", {"##shader_preset"})); }
inline const UiProbeItem *shader_button(const char *label) { return probe_item(item_id("disp", {label})); }

// The row's line as logged, and its combo's preview.
inline std::string shader_line() {
    for (const std::string &t : ui_probe_last().texts)
        if (t.rfind("Shader ", 0) == 0) return t;
    return "";
}
inline std::string shader_preview() {
    const std::string line = shader_line();
    const size_t open = line.find("{ "), close = line.find(" }");
    if (open == std::string::npos || close == std::string::npos || close < open + 2) return "";
    return line.substr(open + 2, close - open - 2);
}

class ShaderWorld : public SettingsWorld {
protected:
    void SetUp() override {
        if (!in_copy()) return;
        SettingsWorld::SetUp();
        config.offers_shader = 1;
        config.renderer_ids = kRendererIds;
    }
    void TearDown() override {
        if (in_copy()) SettingsWorld::TearDown();
    }

    // In the test's own process: this test run by a copy of the executable
    // and its result checked; true there (the body then returns), false in
    // the copy.
    bool ran_in_copy() {
        if (in_copy()) return false;
        const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
        const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
        const fs::path dir = fs::path(scratch.path()) / "app";
        const fs::path built = fs::path(SDL_GetBasePath()) / "assets";
        fs::create_directories(dir / "assets");
        fs::create_directory_symlink(built / "fonts", dir / "assets" / "fonts");
        fs::create_directory_symlink(built / "img", dir / "assets" / "img");
        const fs::path exe = dir / "shader_copy";
        fs::copy_file("/proc/self/exe", exe);
        const std::string out = (dir / "copy.out").string();
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            if (!std::freopen(out.c_str(), "w", stdout)) _exit(126);
            dup2(1, 2);
            setenv("SHADER_SOLAR_COPY", "1", 1);
            execl(exe.c_str(), exe.c_str(), filter.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        int status = 0;
        const bool waited = pid > 0 && waitpid(pid, &status, 0) == pid;
        const std::string text = loop_test::slurp(out);
        EXPECT_TRUE(waited && WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
        EXPECT_NE(text.find("[  PASSED  ] 1 test."), std::string::npos) << text;
        return true;
    }
};

}  // namespace shader_test
