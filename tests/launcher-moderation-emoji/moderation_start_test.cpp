// A launcher start with the build's assets beside this executable and a
// moderation.ini there: the start says which emoji back end and flag sheet
// it has (and nothing about a missing sheet), loads the list, and the
// "Ignored & Blocked" modal, opened through its model flag, lists the
// entries through the display text (the flag in a label as its glyph);
// "Remove" takes one out of the file.
#include <SDL3/SDL.h>

#include <filesystem>
#include <fstream>

#include "launcher/launcher_shell_pages.h"
#include "tests/launcher-frame/frame_world.h"
#include "tests/launcher-moderation-emoji/emoji_atlas.h"
#include "tests/launcher-moderation-emoji/moderation_world.h"

namespace frame_test {
namespace {

namespace fs = std::filesystem;
using emoji_test::flag;
using emoji_test::glyph;
using loop_test::count_of;

constexpr char kModal[] = "Ignored & Blocked";

class ModerationStart : public FrameWorld {
protected:
    void SetUp() override {
        FrameWorld::SetUp();
        const char *base = SDL_GetBasePath();
        ASSERT_TRUE(base);
        beside = (fs::path(base) / "moderation.ini").string();
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove(beside, ec);
        FrameWorld::TearDown();
    }
    std::string beside;
};

std::string slurp_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(ModerationStart, TheListBesideTheProgramIsShownAndRemoveRewritesIt) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    {
        std::ofstream out(beside, std::ios::binary);
        out << "[ignored]\nabc = Tanaka " << flag('J', 'P') << "\n[blocked]\nghi = Rook\n";
    }
    static VorlinLauncherCNetplayCallbacks client{};
    const std::string path = beside;
    const std::vector<Step> steps = {
        [](LauncherModel *m, Checks &c) {
            c.eq(vorlin_moderation_count(), 2, "entries loaded at start");
            m->moderation_open = 1;
        },
        [](LauncherModel *, Checks &c) {
            c.yes(popup_open(kModal), "the modal did not open");
            const auto found = g_emoji_lookup.find(flag('J', 'P'));
            c.yes(found != g_emoji_lookup.end() && g_emoji_sprites[size_t(found->second)].ready,
                  "no ready sprite for the label's flag");
            if (found != g_emoji_lookup.end())
                c.yes(has_text_part("Tanaka " + glyph(uint32_t(found->second))), "the label is not its display text");
            c.yes(has_text_part("Rook"), "no Rook");
            c.yes(has_text_part("Ignored") && has_text_part("Blocked"), "no states");
            c.yes(click_in("Remove", kModal), "no Remove to click");
        },
        [path](LauncherModel *, Checks &c) {
            c.eq(vorlin_moderation_count(), 1, "entries after Remove");
            c.eq(vorlin_moderation_level("abc"), 0, "abc after Remove");
            c.eq(vorlin_moderation_level("ghi"), 2, "ghi after Remove");
            const std::string text = slurp_file(path);
            c.eq(text, moderation_test::kHeader + "\n[blocked]\nghi = Rook\n", "the file after Remove");
            c.yes(popup_open(kModal), "the modal closed on Remove");
        },
    };
    const ChildEnd end = run_steps([](LauncherModel *m) { m->netplay = &client; }, steps);
    EXPECT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
    EXPECT_EQ(count_of(end.err, "[vui] color emoji backend: none; flags: bundled sheet\n"), 1) << end.err;
    EXPECT_EQ(end.err.find("no flag sheet"), std::string::npos) << end.err;
}

}  // namespace
}  // namespace frame_test
