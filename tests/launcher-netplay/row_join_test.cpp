// The lobby table's rows clicked: one click selects a row and clears the
// status, a double click joins it (a free guest port is taken, so this
// runs under the UDP tests' lock), a locked lobby asks for its password,
// and a disc not accepted for netplay stops the join with its message.
#include <filesystem>

#include "tests/launcher-netplay/page_harness.h"
#include "tests/support/scratch_dir.h"

namespace netplay_pages_test {
namespace {

class RowJoin : public PageWorld {
protected:
    void SetUp() override {
        PageWorld::SetUp();
        ASSERT_TRUE(scratch_.ok());
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(scratch_.path());  // the lobby list's settings file stays here
        model_->np_listing = 1;
        script_.connected = 1;
        script_.lobbies = {netplay_script::lobby("lan:10.0.0.5:7777", "Alpha", 1, 4),
                           netplay_script::lobby("srv:b", "Beta", 1, 2, 1)};
    }
    void TearDown() override {
        std::filesystem::current_path(old_cwd_);
        PageWorld::TearDown();
    }
    // The n-th row's full-width selectable of the last record (the probe
    // has no label for it).
    static const UiProbeItem *row(int n) {
        // Unlabelled, in the lobby table, a row high (the headers are lower).
        for (const UiProbeItem &it : ui_probe_last().items)
            if (it.label.empty() && it.window.find("##lobbies") != std::string::npos && it.h >= 32.0f && n-- == 0)
                return &it;
        return nullptr;
    }
    // Clicks (once or twice, a frame per mouse event) at the row's centre.
    bool click_row(int n, int clicks) {
        frame(kList);
        const UiProbeItem *it = row(n);
        if (!it) return false;
        float ox = 0, oy = 0;
        for (const UiProbeWindow &w : ui_probe_last().windows)
            if (w.name == it->window) {
                ox = w.x;
                oy = w.y;
            }
        ImGuiIO &io = ImGui::GetIO();
        io.AddMousePosEvent(ox + it->x + it->w / 2, oy + it->y + it->h / 2);
        frame(kList);
        for (int i = 0; i < clicks; ++i) {
            io.AddMouseButtonEvent(0, true);
            frame(kList);
            io.AddMouseButtonEvent(0, false);
            frame(kList);
        }
        // Half a second away from the table: the next click is a first
        // click again (the library's double-click time is 0.3 s).
        io.AddMousePosEvent(-1000, -1000);
        frames(kList, 30);
        return true;
    }
    const Body kList = [](LauncherModel *m, const LauncherTheme *t) { draw_netplay(m, t); };
    LauncherSystemProfile profile_{};
    ScratchDir scratch_{"netplay_row_join_cwd"};
    std::filesystem::path old_cwd_;
};

TEST_F(RowJoin, ClicksSelectAndDoubleClicksJoin) {
    model_->profile = &profile_;
    const struct {
        const char *name;
        int row, clicks;
        bool disc_ok;
        int joins, password_prompt;
        const char *status;
    } cases[] = {
        {"one click selects", 0, 1, true, 0, 0, ""},
        {"double click on a locked lobby", 1, 2, true, 0, 1, ""},
        {"double click joins", 0, 2, true, 1, 0, ""},
        {"disc not accepted", 0, 2, false, 0, 0, "Mount the supported .cue dump before joining."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        profile_.is_disc = c.disc_ok ? 0 : 1;
        model_->np_lobby_selected = -1;
        model_->join_lobby_open = 0;
        model_->np_lan_lobby = 0;
        model_->np_lan_endpoint[0] = 0;
        std::snprintf(model_->np_status, sizeof model_->np_status, "old");
        const int joins = script_.count("join_lobby");
        ASSERT_TRUE(click_row(c.row, c.clicks));
        EXPECT_EQ(model_->np_lobby_selected, c.row);
        EXPECT_EQ(script_.count("join_lobby") - joins, c.joins);
        EXPECT_EQ(model_->join_lobby_open, c.password_prompt);
        EXPECT_STREQ(model_->np_status, c.status);
        if (c.joins) {
            EXPECT_EQ(script_.join_target, "lan:10.0.0.5:7777");
            EXPECT_EQ(script_.join_password, "");
            EXPECT_FALSE(script_.join_bind.empty());
            EXPECT_EQ(model_->np_lan_lobby, 1);
            EXPECT_STREQ(model_->np_lan_endpoint, "10.0.0.5:7777");
            EXPECT_EQ(model_->np_room_size, 4);
        }
    }
}

}  // namespace
}  // namespace netplay_pages_test
