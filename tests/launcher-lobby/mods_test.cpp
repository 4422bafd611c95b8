// "Lobby Mods" as the host (the listed features of a recording mod
// provider with their switches) and as a guest (the host's plan, the
// summary, the warnings and the download controls, which only call the
// scripted table: the mods root's listing stays as it was).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/launcher-lobby/lobby_world.h"

namespace lobby_test {
namespace {

// Checks the Lobby Mods dialog from both sides: a host switching features through a recording
// provider, and a guest reading the host's plan through the scripted table. The provider callbacks
// capture nothing, so they reach the current fixture's record through one global pointer, set in
// SetUp and cleared in TearDown. Tests fill the provider or the plan, open the dialog, and redraw
// after later changes so the text reflects them. A small mods folder on disk is compared before
// and after the download clicks.
struct Provider {
    std::vector<VorlinLauncherCModFeature> features;
    std::vector<std::string> switched;  // "package feature on/off"
    // Returned by the enable callback: 1 accepts the switch, 0 refuses it and makes the dialog
    // show the error text.
    int enable_result = 1;
    std::string error = "the package is locked";
};
Provider *s_provider = nullptr;

// The package string doubles as the package's shown name, and the version is fixed at 1.2, which
// is why a row reads (speed-pack 1.2).
VorlinLauncherCModFeature feature(const char *package, const char *id, const char *name, int enabled,
                                  int hidden = 0) {
    VorlinLauncherCModFeature f{};
    std::snprintf(f.package_id, sizeof f.package_id, "%s", package);
    std::snprintf(f.package_name, sizeof f.package_name, "%s", package);
    std::snprintf(f.package_version, sizeof f.package_version, "%s", "1.2");
    std::snprintf(f.id, sizeof f.id, "%s", id);
    std::snprintf(f.name, sizeof f.name, "%s", name);
    f.enabled = enabled;
    f.hidden = hidden;
    return f;
}

// One row of the host's plan. The flags default to 0, so plan("Skins", 0) is a mod that is neither
// installed, built in nor failed, which the dialog shows as not installed.
HostModEntry plan(const char *name, int installed, int built_in = 0, int failed = 0, int other_disc = 0) {
    HostModEntry e{};
    std::snprintf(e.name, sizeof e.name, "%s", name);
    std::snprintf(e.version, sizeof e.version, "%s", "2.0");
    e.installed = installed;
    e.built_in = built_in;
    e.download_failed = failed;
    e.other_disc = other_disc;
    return e;
}

class LobbyMods : public LobbyWorld {
protected:
    void SetUp() override {
        LobbyWorld::SetUp();
        s_provider = &provider_;
        mods_.feature_count = [](void *) { return int(s_provider->features.size()); };
        // An index outside the list returns 0 and leaves the output struct untouched.
        mods_.feature_get = [](void *, int i, VorlinLauncherCModFeature *out) {
            if (i < 0 || size_t(i) >= s_provider->features.size()) return 0;
            *out = s_provider->features[size_t(i)];
            return 1;
        };
        mods_.feature_option_get = [](void *, const char *, const char *, int, VorlinLauncherCModOption *) { return 0; };
        // The request is recorded before the result is returned, so a refused switch is in the
        // list too. The feature's own enabled flag is not changed, so the dialog keeps seeing
        // Turbo as off.
        mods_.feature_enable = [](void *, const char *package, const char *id, int on) {
            s_provider->switched.push_back(std::string(package) + " " + id + (on ? " on" : " off"));
            return s_provider->enable_result;
        };
        // The pointer stays valid as long as the provider's error string is not changed or
        // destroyed.
        mods_.error = [](void *) { return s_provider->error.c_str(); };
        // With this set, features flagged hidden are left out of the host's list.
        mods_.hide_hidden_features = 1;
        model_->mod_provider = &mods_;
        lobby_.room_max = 2;
        lobby_.members = {member(0, "Hal", "h", 1, 1), member(1, "Bo", "b")};
        // A mods root with one package in it.
        std::filesystem::create_directories(root() + "/speed-pack");
        std::ofstream(root() + "/speed-pack/mod.toml") << "id = \"speed-pack\"\n";
    }
    void TearDown() override {
        s_provider = nullptr;
        LobbyWorld::TearDown();
    }
    std::string root() const { return home_.path() + "/mods"; }
    // A snapshot of every path under the mods root with its file size, or 0 for a directory.
    // Added, removed or resized files make two snapshots differ.
    std::set<std::string> listing() const {
        std::set<std::string> out;
        for (const auto &e : std::filesystem::recursive_directory_iterator(root()))
            out.insert(e.path().string() + ":" + std::to_string(e.is_regular_file() ? e.file_size() : 0));
        return out;
    }
    // The dialog is requested through the model's flag and appears while the lobby view is drawn,
    // so frames have to pass before the popup can be checked.
    void open() {
        model_->lobby_mods_open = 1;
        show(3);
        ASSERT_TRUE(popup_open("Lobby Mods"));
    }

    Provider provider_;
    VorlinLauncherCModProvider mods_{};
};

TEST_F(LobbyMods, HostSwitchesAListedFeatureAndTellsTheTable) {
    lobby_.is_host = 1;
    provider_.features = {feature("speed-pack", "turbo", "Turbo", 0), feature("speed-pack", "secret", "Secret", 0, 1)};
    open();
    EXPECT_TRUE(text_shown("Everyone in this lobby runs the mods you pick here."));
    EXPECT_NE(item("Turbo"), nullptr);
    EXPECT_EQ(item("Secret"), nullptr) << "a hidden feature is not listed";
    EXPECT_TRUE(text_shown("(speed-pack 1.2)"));
    ASSERT_TRUE(click("Turbo", view));
    EXPECT_EQ(provider_.switched, std::vector<std::string>{"speed-pack turbo on"});
    EXPECT_EQ(script_.count("lobby_mods_changed"), 1);

    // A refused switch must not be announced: the count stays at the 1 from the accepted click,
    // and the provider's error is shown instead.
    provider_.enable_result = 0;
    ASSERT_TRUE(click("Turbo", view));
    EXPECT_EQ(script_.count("lobby_mods_changed"), 1);
    EXPECT_TRUE(text_shown("the package is locked"));
}

TEST_F(LobbyMods, HostWithNothingListed) {
    lobby_.is_host = 1;
    open();
    EXPECT_TRUE(text_shown("No mod features installed."));
    // A provider whose features are all hidden is not the same as an empty one: the text changes
    // from nothing installed to nothing enabled.
    provider_.features = {feature("speed-pack", "secret", "Secret", 0, 1)};
    show(2);
    EXPECT_TRUE(text_shown("No mods enabled \xE2\x80\x94 vanilla match."));
}

TEST_F(LobbyMods, GuestSeesThePlanAndTheSummary) {
    // Turbo is installed and Core is built in, so both count as available. Maps failed to download
    // and Skins is absent, which makes the 2 unavailable mods of the summary.
    lobby_.host_mods = {plan("Turbo", 1), plan("Core", 0, 1), plan("Maps", 0, 0, 1), plan("Skins", 0)};
    open();
    EXPECT_TRUE(text_shown("The host picks this lobby's mods. You will run this set when the match starts."));
    EXPECT_TRUE(text_shown("OK"));
    EXPECT_TRUE(text_shown("--"));
    EXPECT_TRUE(text_shown("  [built-in]"));
    EXPECT_TRUE(text_shown("download failed"));
    EXPECT_TRUE(text_shown("not installed"));
    EXPECT_TRUE(text_shown("2 mod(s) unavailable. The match cannot start until they are."));
    EXPECT_TRUE(text_shown("This build cannot download mods from the host yet. Install them yourself to play."));
    EXPECT_EQ(item("Download All"), nullptr);

    lobby_.host_mods = {plan("Turbo", 1)};
    show(2);
    EXPECT_TRUE(text_shown("You have every mod this lobby needs."));
    lobby_.host_mods.clear();
    show(2);
    EXPECT_TRUE(text_shown("The host has not enabled any mods \xE2\x80\x94 vanilla match."));
    // The fifth argument marks the mod as made for another disc, which brings up its own warning.
    lobby_.host_mods = {plan("Turbo", 0, 0, 0, 1)};
    show(2);
    EXPECT_TRUE(text_shown("One or more mods target a different dump of this game than yours."));
}

TEST_F(LobbyMods, DownloadsOnlyCallTheTable) {
    lobby_.downloads_supported = 1;
    // Two missing mods are needed for the Download All button; a single one gets a plain Download
    // button.
    lobby_.host_mods = {plan("Turbo", 0), plan("Maps", 0)};
    const std::set<std::string> before = listing();
    open();
    EXPECT_TRUE(text_shown("Downloading runs the host's code on your machine"));
    ASSERT_TRUE(click("Download All", view));
    EXPECT_EQ(script_.count("download_all_mods"), 1);
    const UiProbeItem *arrow = item("\xE2\x86\x93");
    ASSERT_NE(arrow, nullptr);
    ASSERT_TRUE(click_item(arrow, view));
    // The first arrow found belongs to Turbo, and the table receives its index in the plan, 0.
    EXPECT_EQ(lobby_.downloads, std::vector<int>{0});
    EXPECT_EQ(listing(), before) << "the pages fetch and write nothing";

    // From here the table refuses: first the single download, whose message names the mod, then
    // the bulk one, whose message suggests joining again.
    lobby_.download_result = -1;
    ASSERT_TRUE(click_item(item("\xE2\x86\x93"), view));
    EXPECT_TRUE(text_shown("Could not start the download for Turbo."));
    lobby_.download_all_result = -1;
    ASSERT_TRUE(click("Download All", view));
    EXPECT_TRUE(text_shown("The download did not start. Leave and re-join to be offered these mods"));
    // Cancel is looked for only once the table reports a running download.
    lobby_.downloading = 1;
    show(2);
    ASSERT_TRUE(click("Cancel", view));
    EXPECT_EQ(script_.count("cancel_mod_downloads"), 1);
    lobby_.transfer_error = "host went away";
    show(2);
    EXPECT_TRUE(text_shown("Transfer failed: host went away"));
    EXPECT_EQ(listing(), before);
}

TEST_F(LobbyMods, OneMissingModOffersDownload) {
    lobby_.downloads_supported = 1;
    lobby_.host_mods = {plan("Turbo", 0)};
    open();
    EXPECT_NE(item("Download"), nullptr);
    EXPECT_EQ(item("Download All"), nullptr);
}

}  // namespace
}  // namespace lobby_test
