// The netplay pages' tests: a Dear ImGui context without a window or a
// renderer (the library builds its font atlas itself), a frame running a
// page or dialog inside one full-display window, the UI probe's record of
// it, and clicks given as the library's own mouse events at an item's
// centre. The model is the launcher's, with the scripted client table
// (tests/support/netplay_script.h) made current and lent to it; the
// shell's clock is the test's.
#pragma once

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "launcher/launcher_model.h"
#include "launcher/launcher_netplay_pages.h"
#include "launcher/launcher_shell_frame.h"
#include "launcher/launcher_shell_netplay.h"
#include "launcher/launcher_shell_pages.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_ui_probe.h"
#include "tests/support/netplay_script.h"

namespace netplay_pages_test {

inline double &clock_now() {
    static double t = 100.0;
    return t;
}
inline double test_clock() { return clock_now(); }

using Body = std::function<void(LauncherModel *, const LauncherTheme *)>;

class PageWorld : public ::testing::Test {
protected:
    void SetUp() override {
        ctx_ = ImGui::CreateContext();
        ImGuiIO &io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280.0f, 800.0f);
        io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
        ui_probe_arm(true);
        launcher_shell_set_clock(test_clock);
        clock_now() = 100.0;
        theme_ = launcher_theme_from_key("dark");
        model_ = std::make_unique<LauncherModel>();
        std::memset(model_.get(), 0, sizeof(LauncherModel));
        table_ = netplay_script::table();
        netplay_script::current() = &script_;
        model_->netplay = &table_;
        model_->netplay_active = 1;
        model_->np_lobby_selected = -1;
        model_->netplay_mode = 2;
    }
    void TearDown() override {
        ui_probe_arm(false);
        launcher_shell_set_clock(nullptr);
        netplay_script::current() = nullptr;
        ImGui::DestroyContext(ctx_);
    }

    // One frame of body; the probe's record of it in ui_probe_last().
    void frame(const Body &body) {
        ImGuiIO &io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ui_probe_frame_begin();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("body", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        body(model_.get(), &theme_);
        ImGui::End();
        ui_probe_frame_end();
        ImGui::Render();
    }
    void frames(const Body &body, int n) {
        for (int i = 0; i < n; ++i) frame(body);
    }

    static const UiProbeItem *item(const std::string &label, const std::string &window = "") {
        for (const UiProbeItem &it : ui_probe_last().items)
            if (it.label == label && (window.empty() || it.window == window)) return &it;
        return nullptr;
    }
    static bool text_shown(const std::string &part) {
        for (const std::string &t : ui_probe_last().texts)
            if (t.find(part) != std::string::npos) return true;
        return false;
    }
    static bool popup_open(const std::string &name) {
        for (const UiProbeWindow &w : ui_probe_last().windows)
            if (w.name == name && w.popup) return true;
        return false;
    }

    // The ID the library gives label in the named window (items that the
    // probe records without their label, such as combos); the item of the
    // last record with that ID.
    static ImGuiID id_in(const char *window, const char *label) {
        ImGuiWindow *w = ImGui::FindWindowByName(window);
        return w ? ImHashStr(label, 0, w->ID) : 0;
    }
    static const UiProbeItem *item_by_id(ImGuiID id) {
        for (const UiProbeItem &it : ui_probe_last().items)
            if (it.id == id) return &it;
        return nullptr;
    }

    // Moves the mouse to the item's centre and clicks it over frames of
    // body; false when the last record has no such item.
    bool click(const std::string &label, const Body &body, const std::string &window = "") {
        return click_item(item(label, window), body);
    }
    bool click_item(const UiProbeItem *found, const Body &body) {
        if (!found) return false;
        const UiProbeItem copy = *found;
        const UiProbeItem *it = &copy;
        float ox = 0, oy = 0;
        for (const UiProbeWindow &w : ui_probe_last().windows)
            if (w.name == it->window) {
                ox = w.x;
                oy = w.y;
            }
        ImGuiIO &io = ImGui::GetIO();
        io.AddMousePosEvent(ox + it->x + it->w / 2, oy + it->y + it->h / 2);
        frame(body);
        io.AddMouseButtonEvent(0, true);
        frame(body);
        io.AddMouseButtonEvent(0, false);
        frame(body);
        frame(body);
        return true;
    }
    // Puts the mouse over the item for a few frames (tooltips).
    bool hover(const std::string &label, const Body &body) { return hover_item(item(label), body); }
    bool hover_item(const UiProbeItem *found, const Body &body) {
        if (!found) return false;
        const UiProbeItem copy = *found;
        const UiProbeItem *it = &copy;
        float ox = 0, oy = 0;
        for (const UiProbeWindow &w : ui_probe_last().windows)
            if (w.name == it->window) {
                ox = w.x;
                oy = w.y;
            }
        ImGui::GetIO().AddMousePosEvent(ox + it->x + it->w / 2, oy + it->y + it->h / 2);
        for (int i = 0; i < 40; ++i) {
            ImGui::GetIO().DeltaTime = 0.05f;
            frame(body);
        }
        return true;
    }

    ImGuiContext *ctx_ = nullptr;
    LauncherTheme theme_{};
    std::unique_ptr<LauncherModel> model_;
    netplay_script::Script script_;
    VorlinLauncherCNetplayCallbacks table_{};
};

}  // namespace netplay_pages_test
