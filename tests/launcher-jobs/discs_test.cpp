// The discs of a set in scratch trees: the sibling search by the disc's
// number after "disc" or "cd", selecting a disc, and a located path for
// the selected disc, with the host's own disc check.
#include <gtest/gtest.h>

#include "cdrom/launcher_callbacks.h"
#include "jobs_support.h"

namespace {

using namespace ljtest;

class Discs : public InScratch {
protected:
    // A model over a set of the given host paths (numbered from 1).
    std::unique_ptr<LauncherModel> start_set(const std::vector<std::string> &paths, const std::string &image) {
        host_paths = paths;
        table.clear();
        for (const std::string &p : host_paths) table.push_back({0, nullptr, p.c_str()});
        VorlinLauncherCConfig config = psx_config();
        config.disc_verify = ae_disc_verify;
        config.discs = table.data();
        config.disc_count = int(table.size());
        return start_model(config, image);
    }

    std::vector<std::string> host_paths;
    std::vector<VorlinLauncherCDisc> table;
};

TEST_F(Discs, SiblingsAreFoundByTheirNumber) {
    struct Case {
        const char *name;
        std::vector<std::string> files;  // made in the tree
        std::string anchor;              // disc 1's located path
        int want;
        std::string disc2;  // disc 2's path afterwards
    };
    const Case cases[] = {
        {"a word and a space", {"a/Game (Disc 1).cue", "a/Game (Disc 2).cue"}, "a/Game (Disc 1).cue", 1,
         "a/Game (Disc 2).cue"},
        {"the empty separator", {"b/Game (CD1).bin", "b/Game (CD2).bin"}, "b/Game (CD1).bin", 1, "b/Game (CD2).bin"},
        {"every occurrence, the word as written",
         {"DISC 1/Game disc 1.cue", "DISC 2/Game disc 2.cue"}, "DISC 1/Game disc 1.cue", 1, "DISC 2/Game disc 2.cue"},
        {"followed by a digit", {"c/Game (Disc 10).cue", "c/Game (Disc 20).cue"}, "c/Game (Disc 10).cue", 0, ""},
        {"no such sibling", {"d/Game (Disc 1).cue"}, "d/Game (Disc 1).cue", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string &f : c.files) write_text(at(f), "x");
        auto m = start_set({at("host/one.cue"), at("host/two.cue")}, "");
        launcher_model_set_disc_path(m.get(), 0, at(c.anchor).c_str());
        EXPECT_EQ(launcher_model_autofill_sibling_discs(m.get()), c.want);
        const std::string disc2 = c.disc2.empty() ? at("host/two.cue") : at(c.disc2);
        EXPECT_EQ(launcher_model_disc_path(m.get(), 1), disc2);
        EXPECT_EQ(launcher_model_discs_ready_count(m.get()), 1 + c.want);
    }
}

TEST_F(Discs, ALongPathIsNotTried) {
    // Disc 1 where the host expects it, 600 characters long, its sibling
    // beside it (the host expects disc 2 elsewhere): the sibling's path is
    // too long to keep.
    std::string folder = at("");
    while (folder.size() < 560) folder += std::string(100, 'f') + "/";
    const std::string one = folder + "Game (Disc 1).cue", two = folder + "Game (Disc 2).cue";
    ASSERT_GT(one.size(), 511u);
    write_text(one, "x");
    write_text(two, "x");
    auto m = start_set({one, at("host/two.cue")}, "");
    EXPECT_EQ(launcher_model_disc_ready(m.get(), 0), 1);
    EXPECT_EQ(launcher_model_autofill_sibling_discs(m.get()), 0);
    EXPECT_EQ(launcher_model_discs_ready_count(m.get()), 1);
    // A set of one disc has nothing to look for.
    auto single = start_set({one}, "");
    EXPECT_EQ(launcher_model_autofill_sibling_discs(single.get()), 0);
    EXPECT_EQ(launcher_model_autofill_sibling_discs(nullptr), 0);
}

TEST_F(Discs, SelectingAndLocating) {
    write_text(at("set/one.cue"), "x");
    write_text(at("set/two.cue"), "x");
    write_text(at("elsewhere/two.cue"), "y");
    auto m = start_set({at("set/one.cue"), at("set/two.cue"), at("set/three.cue")}, at("set/one.cue"));
    ASSERT_EQ(launcher_model_disc_selected(m.get()), 0);

    // The current disc, or an index outside the set: nothing happens.
    std::strcpy(m->error_text, "kept");
    for (int bad : {0, -1, 3, 99}) {
        launcher_model_select_disc(m.get(), bad);
        EXPECT_STREQ(m->error_text, "kept") << bad;
        EXPECT_EQ(launcher_model_disc_selected(m.get()), 0);
    }

    // Another disc is selected through the image choice, with the disc
    // check run again over the new image.
    launcher_model_select_disc(m.get(), 1);
    EXPECT_EQ(launcher_model_disc_selected(m.get()), 1);
    EXPECT_STREQ(m->rom_path, at("set/two.cue").c_str());
    EXPECT_EQ(m->settings.selected_disc, 2);
    VorlinLauncherCDiscVerify direct;
    ASSERT_EQ(ae_disc_verify(at("set/two.cue").c_str(), &direct), 1);
    EXPECT_EQ(m->disc_check.verdict, direct.verdict);

    // A path located for the selected disc reselects it; for another disc
    // it is only kept.
    launcher_model_set_disc_path(m.get(), 1, at("elsewhere/two.cue").c_str());
    EXPECT_STREQ(m->rom_path, at("elsewhere/two.cue").c_str());
    EXPECT_EQ(launcher_model_disc_selected(m.get()), 1);
    launcher_model_set_disc_path(m.get(), 2, at("nowhere.cue").c_str());
    EXPECT_STREQ(m->rom_path, at("elsewhere/two.cue").c_str());
    EXPECT_STREQ(launcher_model_disc_path(m.get(), 2), at("nowhere.cue").c_str());

    // The ready count counts the paths that open.
    EXPECT_EQ(launcher_model_discs_ready_count(m.get()), 2);
    write_text(at("nowhere.cue"), "z");
    EXPECT_EQ(launcher_model_discs_ready_count(m.get()), 3);

    // A located path is cut to 511 characters.
    launcher_model_set_disc_path(m.get(), 2, std::string(700, 'p').c_str());
    EXPECT_EQ(std::string(launcher_model_disc_path(m.get(), 2)), std::string(511, 'p'));
    launcher_model_select_disc(nullptr, 1);
    launcher_model_set_disc_path(nullptr, 1, "x");
}

}  // namespace
