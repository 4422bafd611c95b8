// Accessory paks over a test record of the profile with pak ports and a
// pak inspector of the test's: the kind chooser changing only on another
// kind, at most four cards with their upper-case headings, a cartridge's
// lines from its inspection (and the file's name when it fails), Remove
// keeping the pak, the cartridge and save buttons' built-in browser with
// a cancelled pick changing nothing; and no pak section on the
// PlayStation profile.
#include "tests/launcher-players/players_world.h"

#include <cstdio>
#include <cstring>

#include "launcher/launcher_ops.h"
#include "launcher/launcher_ops_profiles.h"
#include "launcher/launcher_pick.h"

namespace players_test {
namespace {

class Paks : public PlayersWorld {
protected:
    void SetUp() override {
        PlayersWorld::SetUp();
        // Makes the file buttons open the built-in browser, whose state the steps can read in
        // g_picker and end without a user.
        setenv("VORLIN_UI_BUILTIN_FILE_PICKER", "1", 1);
    }
    void TearDown() override {
        // The variable belongs to the whole process, so it is taken away again before later tests
        // run. The order mirrors SetUp.
        unsetenv("VORLIN_UI_BUILTIN_FILE_PICKER");
        PlayersWorld::TearDown();
    }
};

// The test's inspector: a cartridge named "bad..." fails; any other is a
// red cartridge with a header.
int inspect(const char *image, const char *, void *out, int size) {
    // The slash ties the match to the start of a path component, so "bad" in the middle of a file
    // name does not count. Only the path is looked at and no file is opened.
    if (std::strstr(image, "/bad")) return 0;
    // The record is copied whole into the caller's buffer below, so a buffer too small for it is
    // refused first. 0 stands for failure here as well.
    if (size < int(sizeof(LauncherPakCart))) return 0;
    LauncherPakCart cart{};
    std::snprintf(cart.name, sizeof cart.name, "Pocket Test");
    std::snprintf(cart.title, sizeof cart.title, "POCKETTEST");
    std::snprintf(cart.id, sizeof cart.id, "APTE");
    cart.colour = 1;
    std::memcpy(out, &cart, sizeof cart);
    return 1;
}

// The test's record of the profile with pak ports: the N64 profile's
// record under the PlayStation's id, the one profile whose multitap shows
// more than two players (the model shows two on every other one).
const LauncherSystemProfile &pak_record() {
    // Built once from a copy, so the shared N64 record keeps its own id. The model stores only the
    // record's address, which is why it has static storage.
    static const LauncherSystemProfile s_record = [] {
        LauncherSystemProfile p = kSystemProfileN64;
        p.id = "psx";
        return p;
    }();
    return s_record;
}

// The pak profile's record on a host giving each of players a port.
void pak_host(LauncherModel *m, int players) {
    m->profile = &pak_record();
    m->player_count = players;
    // Together with the borrowed id this lets more than two players show, which the tests with
    // three and five ports need.
    m->settings.multitap = 1;
    m->pak_ports = players;
    m->pak_inspect = inspect;
}

// Draws the chooser alone for port 0. The width of 222 is also how combo_of_width finds it again,
// so the two numbers must stay equal.
void picker_only(LauncherModel *m, const LauncherTheme *) { pak_kind_picker(m, 0, 222.0f); }
void pak_panel(LauncherModel *m, const LauncherTheme *theme) { panel_tpak_draw(m, theme); }

const UiProbeItem *combo_of_width(const std::string &child, float w) {
    // The first pass wants both the width and the chooser's id in the label; the second accepts
    // the width alone. Another item of the same width is thus returned only when no labelled one
    // exists.
    for (const UiProbeItem *item : items_of(child))
        if (std::abs(item->w - w) < 0.5f && item->label.find("pakkind") != std::string::npos) return item;
    for (const UiProbeItem *item : items_of(child))
        if (std::abs(item->w - w) < 0.5f) return item;
    return nullptr;
}

const UiProbeItem *popup_item(const std::string &label) {
    for (const UiProbeItem *item : popup_items())
        if (item->label == label) return item;
    return nullptr;
}

TEST_F(Paks, TheChooserChangesOnlyOnAnotherKind) {
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *, Checks &c) {
        // The probe logs a combo's current choice in braces, which tells it apart from the same
        // words in a heading or a list.
        c.yes(has_text("{ Transfer Pak }"), "preview: " + all_texts());
        c.yes(click_item(combo_of_width("page", 222.0f)), "kind combo not clicked: " + labels_of(items_of("page")));
    });
    steps.push_back([](LauncherModel *, Checks &c) {
        const UiProbeItem *tp = popup_item("Transfer Pak");
        // The list has to open with the current kind marked and the other kind on offer, or the
        // two choices below would prove nothing.
        c.yes(tp && tp->selected && popup_item("None"), "kinds: " + labels_of(popup_items()));
        c.yes(click_item(tp), "Transfer Pak not clicked");
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        // The state was 1 before the click. A chooser that toggled on any choice would have turned
        // it to 0.
        c.eq(m->settings.tpak_state[0], 1, "the same kind chosen: no toggle");
        c.yes(click_item(combo_of_width("page", 222.0f)), "kind combo not clicked again");
    });
    steps.push_back([](LauncherModel *, Checks &c) { c.yes(click_item(popup_item("None")), "None not clicked"); });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.eq(launcher_model_tpak_enabled(m, 0), 0, "None chosen");
        c.yes(has_text("{ None }"), "preview after None: " + all_texts());
    });
    const ChildEnd end = run_panel(600.0f, picker_only,
                                   [](LauncherModel *m) {
                                       pak_host(m, 2);
                                       m->settings.tpak_state[0] = 1;
                                   },
                                   steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(Paks, FivePortsWithPaksShowFourCards) {
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.eq(avail_tpak(m), 1, "avail_tpak");
        // Titles count ports from 1 and child windows from 0, so PLAYER 1 belongs to pak0 and
        // PLAYER 4 to pak3.
        for (int p = 1; p <= 4; ++p) {
            const std::string title = "PLAYER " + std::to_string(p) + " - TRANSFER PAK";
            c.yes(has_text(title), title + ": " + all_texts());
            c.yes(child_window("pak" + std::to_string(p - 1)) != nullptr, "card of port " + std::to_string(p));
        }
        c.yes(!has_text("PLAYER 5 - TRANSFER PAK") && !child_window("pak4"), "a fifth card");
    });
    const ChildEnd end = run_panel(1400.0f, pak_panel,
                                   [](LauncherModel *m) {
                                       pak_host(m, 5);
                                       for (int p = 0; p < 4; ++p) m->settings.tpak_state[p] = 1;
                                   },
                                   steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(Paks, CartridgeLinesRemoveAndTheBrowser) {
    // The setup fills this in, and a later step compares the model's path with it after the
    // cancelled pick.
    static std::string s_rom;
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *, Checks &c) {
        // Port 1's path contains "/bad", so its inspection fails and the card falls back to the
        // file name. The directory is not shown.
        c.yes(has_text("bad_cart.gb") && has_text("No save data"), "failed inspection: " + all_texts());
        // The two escaped bytes are the UTF-8 form of the middle dot between the title and the id.
        c.yes(has_text("Pocket Test") && has_text("POCKETTEST  \xC2\xB7  ID APTE"), "port 2's cartridge: " + all_texts());
        c.yes(has_text("Empty") && has_text("No cartridge"), "port 3 without one: " + all_texts());
        // A port without a cartridge offers to insert one and has nothing to remove, while port 1,
        // which holds one, is clicked through "Change cartridge...".
        c.yes(item_of("pak2", "Insert cartridge...") && !item_of("pak2", "Remove"), "port 3's buttons");
        // An empty save path reads as the default, and port 2's chosen path is shortened to its
        // file name.
        c.yes(has_text("Default (runtime chooses)") && has_text("kept.srm"), "battery saves: " + all_texts());
        c.yes(click_item(item_of("pak0", "Change cartridge...")), "Change cartridge not clicked");
    });
    steps.push_back([](LauncherModel *, Checks &c) {
        c.yes(g_picker.open, "no browser for the cartridge");
        c.eq(std::string(g_picker.title), std::string("Select Game Boy cartridge"), "cartridge title");
        c.yes(g_picker.patterns == (std::vector<std::string>{"*.gb", "*.gbc"}), "cartridge patterns");
        c.eq(g_picker.filter_label, std::string("Game Boy cartridge (.gb .gbc)"), "cartridge filter");
        // Finishing with null stands for a cancelled pick. The next step then expects the old path
        // unchanged.
        builtin_picker_finish(nullptr);
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.eq(std::string(m->settings.tpak_rom[0]), s_rom, "cancelled cartridge pick");
        c.yes(click_item(item_of("pak0", "Browse save...")), "Browse save not clicked");
    });
    steps.push_back([](LauncherModel *, Checks &c) {
        c.yes(g_picker.open, "no browser for the save");
        c.eq(std::string(g_picker.title), std::string("Select battery save"), "save title");
        // The browser is opened a second time, so its title, patterns and filter must be those of
        // the save and not left over from the cartridge.
        c.yes(g_picker.patterns == (std::vector<std::string>{"*.srm"}), "save patterns");
        c.eq(g_picker.filter_label, std::string("Game Boy battery save (.srm)"), "save filter");
        builtin_picker_finish(nullptr);
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.eq(std::string(m->settings.tpak_save[0]), std::string(""), "cancelled save pick");
        // Port 2 is used here because it is the one with a save of its own; clearing port 1's
        // empty path would show no change.
        c.yes(click_item(item_of("pak1", "Use default")), "Use default not clicked");
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.eq(std::string(m->settings.tpak_save[1]), std::string(""), "port 2's save back to the default");
        c.yes(click_item(item_of("pak0", "Remove")), "Remove not clicked");
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.eq(std::string(m->settings.tpak_rom[0]), std::string(""), "cartridge removed");
        // Remove empties the cartridge path only. If it switched the pak off as well, the card and
        // its "Insert cartridge..." button would be gone in the check below.
        c.eq(launcher_model_tpak_enabled(m, 0), 1, "the pak stays on port 1");
        c.yes(has_text("PLAYER 1 - TRANSFER PAK") && item_of("pak0", "Insert cartridge..."), "port 1's card after Remove");
    });
    const std::string dir = scratch.path();
    const ChildEnd end = run_panel(1400.0f, pak_panel,
                                   [dir](LauncherModel *m) {
                                       pak_host(m, 3);
                                       s_rom = dir + "/bad_cart.gb";
                                       // Ports 1 and 2 get no tpak_state, yet their cards are
                                       // expected, so the test relies on setting a cartridge to
                                       // switch the pak on. Port 3 has no cartridge and needs its
                                       // state set by hand.
                                       launcher_model_set_tpak_rom(m, 0, s_rom.c_str());
                                       launcher_model_set_tpak_rom(m, 1, (dir + "/pocket.gbc").c_str());
                                       launcher_model_set_tpak_save(m, 1, (dir + "/saves/kept.srm").c_str());
                                       m->settings.tpak_state[2] = 1;
                                   },
                                   steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

TEST_F(Paks, NoPakSectionOnThePlayStationProfile) {
    std::vector<Step> steps;
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.eq(avail_tpak(m), 0, "avail_tpak on psx");
        c.eq(launcher_model_pak_ports(m), 0, "pak ports on psx");
        c.yes(!has_text_part("Transfer Pak") && !has_text("{ None }") && !has_text_part("TRANSFER PAK"),
              "a pak section on psx: " + all_texts());
        // The player cards must be there while the pak cards are not, which shows that the page
        // was drawn and that the missing pak texts are not just an empty page.
        c.yes(child_window("player0") && !child_window("pak0"), "cards without pak cards");
        m->profile = &kSystemProfileN64;  // the same cards where the profile has pak ports
        // The same model now gets two pak ports. The chooser appearing in the next step shows that
        // the profile and its ports decide about the section, not the page or the players.
        m->pak_ports = 2;
    });
    steps.push_back([](LauncherModel *m, Checks &c) {
        c.yes(has_text("{ None }"), "the cards' pak chooser on the profile with ports: " + all_texts());
        // The N64 record was needed for a single look, so the PlayStation profile is put back
        // before the run goes on.
        m->profile = &kSystemProfilePsx;
    });
    const ChildEnd end = run_panel(
        1400.0f,
        [](LauncherModel *m, const LauncherTheme *theme) {
            // Both panels are drawn on one page, as the pak chooser sits in the player cards while
            // the pak cards come from the second call. Either one could bring up a pak section.
            panel_controller_draw(m, theme);
            panel_tpak_draw(m, theme);
        },
        [](LauncherModel *m) {
            launcher_model_set_source(m, 0, 1, 0, nullptr, nullptr);
            launcher_model_set_source(m, 1, 1, 0, nullptr, nullptr);
        },
        steps);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace players_test
