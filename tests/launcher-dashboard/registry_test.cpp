// The panel registry: its rows and three outside lookups (also called
// from C through their header, registry_lookups.c), the availability of
// the save panel by profile, and the profile-list lookup the pages use.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "launcher/launcher_panels.h"

// Compiled as C, so C linkage is needed for the two names to match at link time. It returns tpak's
// distance from the first row, or a code from -1 to -5 for the first lookup that answers wrongly.
extern "C" int registry_lookups_from_c(void);

namespace {

// Zeroing the model leaves its other fields at 0 or null, so the profile and the save path are all
// that can sway an answer. The profile is borrowed, not copied, and a path longer than the field
// is cut by snprintf.
std::unique_ptr<LauncherModel> model_with(const LauncherSystemProfile *profile, const char *save_path = "") {
    auto m = std::make_unique<LauncherModel>();
    std::memset(m.get(), 0, sizeof *m);
    m->profile = profile;
    std::snprintf(m->save_path, sizeof m->save_path, "%s", save_path);
    return m;
}

TEST(PanelRegistry, RowsAndLookups) {
    const LauncherPanel *all = launcher_panels_all();
    const char *ids[] = {"game",  "controller", "identity", "save",  "tpak",    "video",
                         "audio", "input",      "system",   "solar", "hotkeys", "controller_config"};
    // Parallel to ids: the same index gives a row's expected page, so a new row needs an entry in
    // both arrays and a higher loop bound.
    const int pages[] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2};
    for (int i = 0; i < 12; ++i) {
        EXPECT_STREQ(all[i].id, ids[i]);
        EXPECT_EQ(all[i].page, pages[i]) << ids[i];
        EXPECT_NE(all[i].draw, nullptr) << ids[i];
        // Compares addresses, not contents: the lookup must hand back the table's own row. The C
        // caller relies on this when it subtracts the first row from the result.
        EXPECT_EQ(launcher_panel_find(ids[i]), &all[i]);
    }
    // The row after the twelve has a null id, which marks the end of the table.
    EXPECT_EQ(all[12].id, nullptr);
    EXPECT_EQ(launcher_panel_find("tpak"), &all[4]);
    EXPECT_EQ(launcher_panel_find("nope"), nullptr);
    EXPECT_EQ(launcher_panel_find(nullptr), nullptr);
    // Counted from zero: game 0, controller 1, identity 2, save 3, tpak 4.
    EXPECT_EQ(registry_lookups_from_c(), 4);
}

TEST(PanelRegistry, Availability) {
    auto psx = model_with(&kSystemProfilePsx);
    auto none = model_with(nullptr);
    auto cart = model_with(&kSystemProfileSnes);
    auto cart_saved = model_with(&kSystemProfileSnes, "/tmp/game.srm");
    const LauncherPanel *game = launcher_panel_find("game"), *save = launcher_panel_find("save");
    EXPECT_EQ(launcher_panel_available(nullptr, psx.get()), 0);
    // The cast gives the null entry the same type as the others; a bare nullptr would stop the
    // list's type from being deduced. Game has to be available even with no model at all.
    for (const LauncherModel *m : {psx.get(), none.get(), cart.get(), static_cast<LauncherModel *>(nullptr)})
        EXPECT_EQ(launcher_panel_available(game, m), 1);
    struct Case {
        const LauncherModel *model;
        int want;
        const char *what;
    } cases[] = {{none.get(), 0, "no profile"},
                 {psx.get(), 1, "memory-card slots"},
                 {cart.get(), 0, "battery save without a path"},
                 {cart_saved.get(), 1, "battery save with a path"}};
    for (const Case &c : cases) {
        // Asked directly and then through the registry, so a save row wired to another
        // availability function would show up on the next line.
        EXPECT_EQ(avail_save(c.model), c.want) << c.what;
        EXPECT_EQ(launcher_panel_available(save, c.model), c.want) << c.what;
    }
}

TEST(PanelRegistry, FindComposed) {
    auto psx = model_with(&kSystemProfilePsx);
    auto cart = model_with(&kSystemProfileSnes);
    // "ghost" is listed but has no row in the registry, and the closing null ends the list.
    const char *const list[] = {"game", "save", "ghost", "identity", nullptr};
    struct Case {
        const char *const *list;
        const char *id;
        const LauncherModel *model;
        const char *want;
        const char *what;
    } cases[] = {
        {list, "game", psx.get(), "game", "listed and available"},
        {list, "save", psx.get(), "save", "save with memory cards"},
        {list, "controller", psx.get(), nullptr, "not in the list"},
        {list, "ghost", psx.get(), nullptr, "not registered"},
        {list, "save", cart.get(), nullptr, "unavailable (no save path)"},
        {list, "identity", psx.get(), nullptr, "unavailable (no identity)"},
        {nullptr, "game", psx.get(), nullptr, "null list"},
        {list, nullptr, psx.get(), nullptr, "null id"},
        {kSystemProfilePsx.dashboard_panels, "tpak", psx.get(), nullptr, "tpak not in the PlayStation list"},
        {kSystemProfilePsx.dashboard_panels, "identity", psx.get(), nullptr, "identity not in the list"},
        {kSystemProfilePsx.dashboard_panels, "controller", psx.get(), "controller", "PlayStation controller"},
    };
    for (const Case &c : cases) {
        // A row comes back when its id is in the list, is registered and is available for the
        // model; the cases break one of these at a time.
        const LauncherPanel *row = find_composed(c.list, c.id, c.model);
        // No expected id means the lookup must give null. Otherwise the null test on row comes
        // first, so its id is not read from a null pointer.
        if (!c.want) EXPECT_EQ(row, nullptr) << c.what;
        else ASSERT_TRUE(row && std::string(row->id) == c.want) << c.what;
    }
}

}  // namespace
