// The builders of the common requests: the game-image request with its
// title, patterns and starting point, the BIOS request from the
// configuration or the defaults, and the ROM, BIOS and disc-slot pickers
// whose picks reach the model (through the built-in browser, forced).
#include <cstring>

#include "launcher/launcher_choices.h"
#include "tests/launcher-jobs/jobs_support.h"
#include "tests/launcher-picker/picker_support.h"

namespace pick_test {
namespace {

using Builders = PickWorld;

// The builder only fills in the request: an empty title gets the default, a null label becomes
// empty text, and on_pick is left unset for the caller. With no model, and the disc hint cleared
// by the fixture, the start path stays empty.
TEST_F(Builders, GameImageRequestFields) {
    // The null in the middle checks that a gap is skipped and does not end the list: a count of 3
    // gives two patterns, "*.cue" and "*.bin".
    const char *three[] = {"*.cue", nullptr, "*.bin"};
    struct Case {
        const char *title;
        const char *const *patterns;
        int count;
        const char *label;
        std::string want_title;
        std::vector<std::string> want_patterns;
        std::string want_label;
    };
    // Either a count of 0 or a null array gives no patterns, whatever the other one says. With a
    // count of 1 only "*.cue" is taken and the entries after it are not used.
    const Case cases[] = {
        {"", three, 3, "Discs", "Select game file", {"*.cue", "*.bin"}, "Discs"},
        {"Select Disc", three, 0, nullptr, "Select Disc", {}, ""},
        {"Select Disc 2", nullptr, 3, "x", "Select Disc 2", {}, "x"},
        {"T", three, 1, nullptr, "T", {"*.cue"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.want_title);
        // The embedded flag is true just for the case with a count of 1, so both values are seen
        // passing through.
        const PickRequest r = rom_pick_request(nullptr, c.title, c.patterns, c.count, c.label, c.count == 1);
        EXPECT_EQ(r.mode, PickOpen);
        EXPECT_EQ(r.title, c.want_title);
        EXPECT_EQ(r.patterns, c.want_patterns);
        EXPECT_EQ(r.filter_label, c.want_label);
        EXPECT_EQ(r.start_path, "");
        EXPECT_EQ(r.embedded, c.count == 1);
        EXPECT_FALSE(r.on_pick);
    }
}

// The steps walk down the order of choice: the model's image while it is on disk, then the disc
// hint if it names a file, then nothing. Each step changes one thing, so their order matters.
TEST_F(Builders, GameImageStartingPoint) {
    const std::string image = scratch_.file("games/Brimwald.cue");
    const std::string hint = scratch_.file("hint/Other.cue");
    write_text(image, "FILE \"Brimwald.bin\" BINARY\n");
    write_text(hint, "FILE \"Other.bin\" BINARY\n");
    auto model = ljtest::start_model(ljtest::psx_config(), image);
    // Everything below compares against this image, so the test stops here if the model did not
    // take it.
    ASSERT_EQ(std::string(launcher_model_rom_path(model.get())), image);
    EXPECT_EQ(rom_pick_request(model.get(), "", nullptr, 0, nullptr, false).start_path, image);
    setenv("VORLIN_DISC_HINT", hint.c_str(), 1);
    // The hint is valid now, but the model's image still exists and keeps its place.
    EXPECT_EQ(rom_pick_request(model.get(), "", nullptr, 0, nullptr, false).start_path, image);
    // Only the file goes away and the model is not told, so the builder has to look at the disk
    // when it is called.
    fs::remove(image);
    setenv("VORLIN_DISC_HINT", scratch_.file("hint").c_str(), 1);  // a folder
    EXPECT_EQ(rom_pick_request(model.get(), "", nullptr, 0, nullptr, false).start_path, "");
    setenv("VORLIN_DISC_HINT", hint.c_str(), 1);
    EXPECT_EQ(rom_pick_request(model.get(), "", nullptr, 0, nullptr, false).start_path, hint);
    // Without a model the hint is used directly.
    EXPECT_EQ(rom_pick_request(nullptr, "", nullptr, 0, nullptr, false).start_path, hint);
}

// A configured pattern list brings its own label, or "BIOS image" when that is null. Without one,
// both patterns and label fall back to the defaults. The request starts at the BIOS path in the
// settings, and its pick is written back there.
TEST_F(Builders, BiosRequest) {
    // Forcing the built-in browser makes the request land in g_picker, where its fields can be
    // read. The fixture restores the variable afterwards.
    setenv("VORLIN_UI_BUILTIN_FILE_PICKER", "1", 1);
    const std::string bios = scratch_.file("bios/SCPH1001.BIN");
    write_text(bios, std::string(512, 'B'));
    const char *configured[] = {"SCPH1001.BIN", nullptr, "*.bin"};
    struct Case {
        const char *const *patterns;
        int count;
        const char *label;
        const char *title;
        std::vector<std::string> want_patterns;
        std::string want_label, want_title;
    };
    // In the last case the array is there but the count is 0, so the defaults are used and the
    // label "ignored" is dropped with it. A null title and an empty one both give "Select BIOS
    // file".
    const Case cases[] = {
        {configured, 3, nullptr, nullptr, {"SCPH1001.BIN", "*.bin"}, "BIOS image", "Select BIOS file"},
        {configured, 3, "Console BIOS", "", {"SCPH1001.BIN", "*.bin"}, "Console BIOS", "Select BIOS file"},
        {nullptr, 0, "ignored", "Pick BIOS", {"*.bin", "*.rom"}, "BIOS image (.bin .rom)", "Pick BIOS"},
        {configured, 0, "ignored", nullptr, {"*.bin", "*.rom"}, "BIOS image (.bin .rom)", "Select BIOS file"},
    };
    auto model = ljtest::start_model(ljtest::psx_config(), "");
    // The path is written straight into the settings. The file was created above, because a start
    // path that is not on disk would not be selected.
    std::snprintf(model->settings.bios_path, sizeof model->settings.bios_path, "%s", bios.c_str());
    // Each round opens over the pick of the round before, which is dropped unfinished. The one
    // from the last case stays open and is finished after the loop.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.want_label);
        model->bios_patterns = c.patterns;
        model->bios_pattern_count = c.count;
        model->bios_filter_label = c.label;
        request_bios_picker(model.get(), c.title, c.count == 0);
        ASSERT_TRUE(g_picker.open);
        EXPECT_EQ(std::string(g_picker.title), c.want_title);
        EXPECT_EQ(g_picker.patterns, c.want_patterns);
        EXPECT_EQ(g_picker.filter_label, c.want_label);
        EXPECT_EQ(g_picker.embedded, c.count == 0);
        // Started at the settings' BIOS path: its folder, the file chosen.
        EXPECT_EQ(std::string(g_picker.selected), bios);
        EXPECT_EQ(std::string(g_picker.folder), scratch_.file("bios"));
    }
    // The pick requests that BIOS of the model.
    const std::string other = scratch_.file("bios/other.bin");
    write_text(other, std::string(512, 'C'));
    // Finishing hands the path straight to the callback, without going through
    // builtin_picker_check.
    builtin_picker_finish(other.c_str());
    EXPECT_EQ(std::string(model->settings.bios_path), other);
}

// Each picker is opened, finished with a path as the browser would do it, and then judged by what
// the model holds afterwards.
TEST_F(Builders, RomAndDiscSlotPicksReachTheModel) {
    setenv("VORLIN_UI_BUILTIN_FILE_PICKER", "1", 1);
    const std::string one = scratch_.file("set/Disc 1.cue"), two = scratch_.file("set/Disc 2.cue");
    write_text(one, "x");
    write_text(two, "y");
    // The configured paths lie in a folder that does not exist, so a located disc can only come
    // from a pick. The config just points at this array, which is declared before the model and so
    // outlives it.
    const VorlinLauncherCDisc discs[] = {{1, "Disc 1", "/nowhere/Disc 1.cue"}, {2, "Disc 2", "/nowhere/Disc 2.cue"}};
    VorlinLauncherCConfig config = ljtest::psx_config();
    config.discs = discs;
    config.disc_count = 2;
    auto model = ljtest::start_model(config, "");
    const char *patterns[] = {"*.cue"};
    request_rom_picker(model.get(), "Select Disc", patterns, 1, "Discs", false);
    ASSERT_TRUE(g_picker.open);
    EXPECT_EQ(std::string(g_picker.title), "Select Disc");
    builtin_picker_finish(one.c_str());
    EXPECT_EQ(std::string(launcher_model_rom_path(model.get())), one);
    // A cancel changes nothing.
    request_rom_picker(model.get(), "Select Disc", patterns, 1, "Discs", false);
    // The image from the first pick must still be set after the null path.
    builtin_picker_finish(nullptr);
    EXPECT_EQ(std::string(launcher_model_rom_path(model.get())), one);

    // The slot that is not selected is used, so the test does not depend on which disc the model
    // chose. With slot 0 selected this gives 1, and with slot 1 selected it gives 0.
    const int other = launcher_model_disc_selected(model.get()) == 1 ? 0 : 1;
    request_disc_slot_picker(model.get(), other, "Select Disc 2 (.cue/.bin/.car/.chd)", patterns, 1, "Discs", true);
    ASSERT_TRUE(g_picker.open);
    EXPECT_TRUE(g_picker.embedded);
    builtin_picker_finish(two.c_str());
    // Slots count from 0 while the discs are numbered from 1, so slot 1 belongs to "Disc 2".
    EXPECT_EQ(std::string(model->disc_located[other]), two);
}

}  // namespace
}  // namespace pick_test
