// The shell's pick callbacks against a real model (a cancel leaves it
// byte for byte as it was; a path reaches its operation), the setup's
// platform-name test, and the browser's pattern test.
#include <cstring>

#include "launcher/launcher_choices.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_pick_callbacks.h"
#include "tests/launcher-jobs/jobs_support.h"
#include "tests/launcher-picker/picker_support.h"

namespace pick_test {
namespace {

using Callbacks = PickWorld;

// In the conversion case the job's thread is made to fail at its start, so this function is set on
// the model but not run there.
int converting(const char *, char *, size_t, char *, size_t) { return 0; }

// Every case runs the same two steps on a model of its own: a cancel that must leave it untouched,
// then a path whose effect is looked up by the case's own function.
TEST_F(Callbacks, EachReachesItsOperation) {
    const std::string image = scratch_.file("games/Brimwald.cue"), bios = scratch_.file("bios/scph.bin");
    const std::string patch = scratch_.file("patches/fix.ips"), dump = scratch_.file("dumps/raw.bin");
    for (const std::string &f : {image, bios, patch, dump}) write_text(f, "data");
    const VorlinLauncherCDisc discs[] = {{1, "Disc 1", "/nowhere/Disc 1.cue"}, {2, "Disc 2", "/nowhere/Disc 2.cue"}};
    VorlinLauncherCConfig config = ljtest::psx_config();
    config.discs = discs;
    config.disc_count = 2;
    // This makes 600 characters, more than the 511 the model keeps, so the zip case also covers
    // the cut. The file does not exist.
    const std::string long_zip = "/" + std::string(599, 'z');

    struct Case {
        const char *name;
        PickCallback (*make)(LauncherModel *);
        std::string path;
        std::function<std::string(const LauncherModel *)> effect;  // "" when it shows
    };
    const Case cases[] = {
        {"toolchain zip", pick_callback_toolchain_zip, long_zip,
         [&](const LauncherModel *m) -> std::string {
             // Exactly the first 511 characters must be stored, so both the length and the text
             // are compared.
             if (std::strlen(m->toolchain_zip) != 511 || long_zip.compare(0, 511, m->toolchain_zip) != 0)
                 return std::string("zip path ") + m->toolchain_zip;
             // The error text was set to "Xld error" beforehand. Clearing it means a zero in the
             // first byte only, so "ld error" must still stand behind it; a new message or a wipe
             // of the whole field would show here.
             if (m->error_text[0] != 0 || std::strcmp(m->error_text + 1, "ld error") != 0) return "job error";
             return "";
         }},
        {"conversion", pick_callback_prepare_disc, dump,
         [&](const LauncherModel *m) -> std::string {
             // The job's input is filled in before the thread is started, so it can be read even
             // though the start fails.
             if (std::string(g_prep_job.input_path) != dump) return "job input";
             if (std::string(m->error_text) != "Failed to start prepare thread.") return m->error_text;
             return "";
         }},
        {"bios", pick_callback_bios, bios,
         [&](const LauncherModel *m) { return std::string(m->settings.bios_path) == bios ? "" : m->settings.bios_path; }},
        {"rom", pick_callback_rom, image,
         [&](const LauncherModel *m) { return std::string(m->rom_path) == image ? "" : m->rom_path; }},
        {"game panel", pick_callback_game_panel, image,
         [&](const LauncherModel *m) { return std::string(m->rom_path) == image ? "" : m->rom_path; }},
        {"rom patch", pick_callback_rom_patch, patch,
         [&](const LauncherModel *m) {
             return std::string(m->settings.rom_patch_path) == patch && m->settings.rom_patch_enabled == 1
                        ? ""
                        : m->settings.rom_patch_path;
         }},
        {"disc slot", [](LauncherModel *m) { return pick_callback_disc_slot(m, 1); }, image,
         [&](const LauncherModel *m) {
             return std::string(m->disc_located[1]) == image && launcher_model_disc_selected(m) == 0
                        ? ""
                        : m->disc_located[1];
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh model for each case keeps one operation's result from showing up in the next.
        auto model = ljtest::start_model(config, "");
        LauncherModel *m = model.get();
        // This and the next two settings are made before the snapshot, so they are part of what a
        // cancel has to preserve.
        m->offers_rom_patch = 1;
        m->disc_convert = converting;
        std::snprintf(m->error_text, sizeof m->error_text, "%s", "Xld error");
        auto before = std::make_unique<LauncherModel>();
        // Copying raw bytes takes the padding along, which a member by member copy need not do,
        // and the memcmp below looks at padding too. This relies on LauncherModel being trivially
        // copyable.
        std::memcpy(before.get(), m, sizeof *m);
        // One callback object takes both the cancel and the path, so a cancel must not use it up.
        PickCallback cb = c.make(m);
        cb(nullptr);
        EXPECT_EQ(std::memcmp(before.get(), m, sizeof *m), 0) << "a cancel changed the model";
        // The conversion's job thread fails to start: the start shows in
        // the model without a thread left running.
        if (c.make == pick_callback_prepare_disc) launcher_jobs_fail_next_thread_start();
        // The thread failure is armed after the cancel and only for the conversion, so this call
        // is the one that meets it.
        cb(c.path.c_str());
        EXPECT_EQ(c.effect(m), "");
    }
}

// The word may stand anywhere in the text, and only A to Z are folded. A null on either side is
// not found. An empty word is found in "x" but not in an empty text.
TEST(PlatformName, AsciiFoldedSearch) {
    struct Case {
        const char *text, *word;
        bool found;
    };
    // "[" is 0x5B and "{" is 0x7B, the same distance of 0x20 as between "A" and "a", so folding by
    // setting that bit on any byte would wrongly join them. The accented letters differ in their
    // second byte, 0x89 against 0xA9, and stay different for the same reason.
    const Case cases[] = {
        {"My PS1 Disc", "ps1", true},
        {"my ps1 disc", "PS1", true},
        {"supersnesbox", "SNES", true},
        {"Game Boy Advance", "GAME BOY ADVANCE", true},
        {"PSX", "PS1", false},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9t", false},  // É is not folded to é
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t", true},
        {"x", "", true},
        {"", "", false},
        {"ab", "abc", false},
        {nullptr, "a", false},
        {"a", nullptr, false},
        {"[@`{", "[@`{", true},
        {"[", "{", false},  // only A-Z fold: neighbours of the letters stay apart
        {"@", "`", false},
    };
    for (const Case &c : cases) {
        // A std::string cannot be built from a null pointer, so the trace puts a word in its
        // place.
        SCOPED_TRACE(std::string(c.text ? c.text : "(null)") + " / " + (c.word ? c.word : "(null)"));
        EXPECT_EQ(setup_plat_contains_ci(c.text, c.word), c.found);
    }
}

// A leading star means that the file's name ends in the rest of the pattern; without it the whole
// name must be equal. Both ignore case, and a star further in is an ordinary character. One
// matching pattern is enough, and an empty list accepts everything.
TEST(PatternMatch, Table) {
    struct Case {
        std::vector<std::string> patterns;
        const char *path;
        bool match;
    };
    // "/games.cue/readme" fails because only the part after the last slash counts. In the last
    // case the ending "long.cue" has 8 characters and the name "g.cue" only 5, so the length has
    // to be compared before the tail. "*.*" accepts a name without a dot.
    const Case cases[] = {
        {{"*.CUE"}, "/games/game.cue", true},
        {{"*.CUE"}, "/games/game.bin", false},
        {{"*.cue"}, "/games.cue/readme", false},
        {{"BIOS.BIN"}, "/bios/bios.bin", true},
        {{"BIOS.BIN"}, "/bios/BIOS.BIN", true},
        {{"BIOS.BIN"}, "/bios/my-bios.bin", false},
        {{"BIOS.BIN"}, "/bios/bios.bin.bak", false},
        {{"a*b.cue"}, "/d/a*b.cue", true},
        {{"a*b.cue"}, "/d/axb.cue", false},
        {{"a*b.cue"}, "/d/ab.cue", false},
        {{""}, "/d/anything.txt", true},
        {{"*"}, "/d/anything.txt", true},
        {{"*.*"}, "/d/no-dot", true},
        {{}, "/d/anything.txt", true},
        {{"*.bin", "*.cue"}, "/d/x.CUE", true},
        {{"*.cue"}, "/d/.cue", true},
        {{"*long.cue"}, "/d/g.cue", false},
    };
    for (const Case &c : cases) {
        // Several cases share a path, so the index tells them apart in a failure.
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(&c - cases));
        // The match reads its patterns from the shared state, so each case starts from an empty
        // one.
        g_picker = BuiltinPickerState{};
        g_picker.patterns = c.patterns;
        EXPECT_EQ(builtin_picker_matches(c.path), c.match);
    }
    // This test does not use the PickWorld fixture, so it clears the shared state itself and
    // leaves no patterns behind.
    g_picker = BuiltinPickerState{};
}

}  // namespace
}  // namespace pick_test
