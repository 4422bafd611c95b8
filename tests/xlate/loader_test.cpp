// The table loader over folders copied from fixtures/: which rows load, the
// load line, the listing rules and the choice of language.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "xlate_world.h"

namespace {

using namespace xw;
namespace fs = std::filesystem;

// The table is keyed by the hash of the source bytes, not of their hex text, so a test finds a row
// by decoding the hex first.
uint64_t key_of(const std::string &hex) { return tx::key_hash(tx::hex_to_bytes(hex)); }

// One folder to load and what must come of it. The counts, lang and on make up the expected load
// line, and on is also compared with both armed flags; check then looks at the tables themselves.
struct LoaderCase {
    const char *name;
    const char *fixture;
    const char *env_lang;  // PSX_LANG, or null
    const char *language;  // text_xlate_init's argument
    // These count rows as the load line does, not what the tables hold: a duplicate key counts
    // twice, and an entry with a RAM address counts under both entries and msgs. A file that fails
    // to parse is not in files.
    size_t entries, glyphs, vram, msgs, files;
    const char *lang;
    bool on;
    std::function<void()> check;
};

void copy_fixture(const char *fixture, const Tables &t) {
    // The copy is flat, and copy_file throws when the target name exists, so two fixtures put into
    // one folder must not share a file name.
    for (const auto &e : fs::directory_iterator(fs::path(PSX_XLATE_FIXTURES) / fixture))
        fs::copy_file(e.path(), t.dir() / e.path().filename());
}

// The checks capture nothing and read the module's globals when called, so they are valid only
// straight after their own case has loaded. They return void, which the ASSERT macros need.
const std::vector<LoaderCase> &cases() {
    static const std::vector<LoaderCase> list = {
        {"the same key in two files: the later file wins, both rows count", "dup_key", nullptr, "en", 2, 0, 0, 0, 2,
         "en", true,
         [] {
             // Both rows hash to one key, so the map holds one entry where the load line says two.
             ASSERT_EQ(tx::g_table.size(), 1u);
             EXPECT_EQ(tx::g_table.at(key_of("82a082a282a4")).xl, "second");
         }},
        {"a file that is not TOML is skipped and not counted", "not_toml", nullptr, "en", 1, 0, 0, 0, 1, "en", true,
         [] { EXPECT_EQ(tx::g_table.at(key_of("82a082a282a4")).xl, "kept"); }},
        {"bad hex drops its row, five digits give two bytes", "hex_rows", nullptr, "en", 1, 0, 0, 0, 1, "en", true,
         [] {
             ASSERT_EQ(tx::g_table.size(), 1u);
             // The fifth digit has no partner and is dropped, which leaves the row under the key
             // of 82 60.
             EXPECT_EQ(tx::g_table.at(key_of("8260")).xl, "five digits");
         }},
        {"a patch reaching x 1024 loads, one past it and a short one drop", "vram_rows", nullptr, "en", 0, 0, 1, 0, 1,
         "en", true,
         [] {
             ASSERT_EQ(tx::g_vram_patches.size(), 1u);
             EXPECT_EQ(tx::g_vram_patches[0].x, 1000);
             // 1000 + 24 = 1024: the right edge is exclusive, so this patch ends exactly at the
             // last column of VRAM.
             EXPECT_EQ(tx::g_vram_patches[0].w, 24);
             EXPECT_EQ(tx::g_vram_patches[0].dst.front(), 0x7FFF);
             // The count kept beside the vector has to agree with it after a load.
             EXPECT_EQ(tx::g_vram_patch_n.load(), 1);
         }},
        {"a label without width gets its byte count; a narrower one and address 0 drop", "glyph_rows", nullptr, "en", 0,
         1, 0, 0, 1, "en", true,
         [] {
             ASSERT_EQ(tx::g_glyph_labels.size(), 1u);
             EXPECT_EQ(tx::g_glyph_labels[0].addr, 0x80030000u);
             EXPECT_EQ(tx::g_glyph_labels[0].width, 4u);
             // Nothing has been dispatched yet, so the label is loaded but still waits to be
             // patched.
             EXPECT_EQ(tx::g_glyph_pending, 1);
         }},
        {"a separator at 0 or of another type drops", "sep_rows", nullptr, "en", 0, 0, 0, 0, 1, "en", true,
         [] {
             // The load line has no count for separators, so the row that loaded shows up only
             // here.
             ASSERT_EQ(tx::g_msg_seps.size(), 1u);
             EXPECT_EQ(tx::g_msg_seps[0].addr, 0x80031000u);
             EXPECT_EQ(tx::g_msg_sep_pending, 1);
         }},
        {"every kind of row in English", "languages", nullptr, "en", 3, 1, 1, 1, 1, "en", true,
         [] {
             EXPECT_EQ(tx::g_table.at(key_of("82a082a282a4")).xl, "english");
             // The fixture's English pixels; the German case below expects 0x03E0 at the same
             // place, so patches follow the language as texts do.
             EXPECT_EQ(tx::g_vram_patches.at(0).dst.at(0), 0x001F);
             ASSERT_EQ(tx::g_msg_inplace.size(), 1u);
             EXPECT_EQ(tx::g_msg_inplace[0].ram_addr, 0x80032000u);
         }},
        {"German: a row with de uses it, a row with only en uses en", "languages", "de", "en", 3, 1, 1, 1, 1, "de",
         true,
         [] {
             EXPECT_EQ(tx::g_table.at(key_of("82a082a282a4")).xl, "deutsch");
             // The fallback works row by row: this row has no German text, while the one above in
             // the same file does.
             EXPECT_EQ(tx::g_table.at(key_of("82a682a8")).xl, "only english");
             EXPECT_EQ(tx::g_vram_patches.at(0).dst.at(0), 0x03E0);
         }},
        {"PSX_LANG off loads and counts the entries, nothing else", "languages", "off", "en", 3, 0, 0, 1, 1, "off",
         false,
         [] {
             // Entries stay in the table even when the language is off, and the load line still
             // reports 3 entries and 1 msg-inplace; labels, patches and separators are not kept.
             EXPECT_EQ(tx::g_table.size(), 3u);
             EXPECT_TRUE(tx::g_glyph_labels.empty());
             EXPECT_TRUE(tx::g_vram_patches.empty());
             EXPECT_TRUE(tx::g_msg_seps.empty());
             EXPECT_EQ(g_text_xlate_active, 0);
         }},
        {"PSX_LANG jp is disarmed too", "languages", "jp", "en", 3, 0, 0, 1, 1, "jp", false, [] {}},
    };
    return list;
}

class Loader : public World {};

TEST_F(Loader, FixtureFolders) {
    for (const LoaderCase &c : cases()) {
        SCOPED_TRACE(c.name);
        // All cases run inside one test, so the module is reset and a new folder made on every
        // turn; otherwise tables and language would carry over from the case before.
        reset_module();
        Tables t;
        copy_fixture(c.fixture, t);
        // The variable must be set before init, which picks the language; it wins over the
        // argument, as the German case shows by passing "en".
        if (c.env_lang) setenv("PSX_LANG", c.env_lang, 1);
        const std::string line = t.init(c.language);
        EXPECT_EQ(line, load_line(c.entries, c.glyphs, c.vram, c.msgs, c.files, t.dir().string(), c.lang, c.on));
        EXPECT_EQ(tx::g_apply_armed.load(), c.on);
        EXPECT_EQ(g_text_xlate_active, c.on ? 1 : 0);
        c.check();
        // A failed ASSERT inside check leaves only the lambda, so this line is still reached and
        // the next case does not inherit the language.
        unsetenv("PSX_LANG");
    }
}

// Only regular "*.toml" files directly in the folder count; a link counts
// by its target.
TEST_F(Loader, ListingRules) {
    Tables t;
    copy_fixture("listing", t);
    // The extension is compared with its case, so this row must not load.
    t.write("upper.TOML", "[[entry]]\nsrc_hex = \"8260826182628263\"\nen = \"upper\"\n");
    // A directory with a matching name is neither read as a file nor searched for files inside.
    fs::create_directories(t.dir() / "sub.toml");
    // The temporary stream closes at the end of the statement, so the text is on disk before init
    // reads the folder.
    std::ofstream(t.dir() / "sub.toml" / "inner.toml") << "[[entry]]\nsrc_hex = \"82648265\"\nen = \"inner\"\n";
    const fs::path outside = fs::path(t.base()) / "elsewhere.toml";
    std::ofstream(outside) << "[[entry]]\nsrc_hex = \"82668267\"\nen = \"linked\"\n";
    fs::create_symlink(outside, t.dir() / "link.toml");
    // A link without a target has to be passed over without spoiling the load of the others.
    fs::create_symlink(fs::path(t.base()) / "missing.toml", t.dir() / "dangling.toml");

    // Two rows from two files: the one in the listing fixture and the one behind link.toml.
    EXPECT_EQ(t.init(), load_line(2, 0, 0, 0, 2, t.dir().string(), "en", true));
    EXPECT_EQ(tx::g_table.count(key_of("82a082a282a4")), 1u);
    EXPECT_EQ(tx::g_table.count(key_of("82668267")), 1u);
    EXPECT_EQ(tx::g_table.count(key_of("8260826182628263")), 0u);
    EXPECT_EQ(tx::g_table.count(key_of("82648265")), 0u);
}

TEST_F(Loader, NoFolderStaysUnarmedSilently) {
    testing::internal::CaptureStderr();
    text_xlate_init("/nonexistent/xlate/base", "en");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(tx::g_apply_armed.load());
    // The folder's path is recorded even though nothing could be loaded from it.
    EXPECT_EQ(tx::g_dir, "/nonexistent/xlate/base/translations");
}

TEST_F(Loader, EmptyLanguageDisarms) {
    Tables t;
    copy_fixture("languages", t);
    t.init();
    // Armed first, so that the flag found at 0 below is the work of the language change.
    ASSERT_TRUE(tx::g_apply_armed.load());
    testing::internal::CaptureStderr();
    text_xlate_set_language("");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), load_line(3, 0, 0, 1, 1, t.dir().string(), "", false));
    EXPECT_EQ(g_text_xlate_active, 0);
    testing::internal::CaptureStderr();
    text_xlate_set_language(nullptr);  // the same empty language: nothing happens
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The current language keeps every patched flag; another one reloads.
TEST_F(Loader, SetLanguageReloadsOnlyOnAChange) {
    Tables t;
    copy_fixture("languages", t);
    t.init();
    // A label is patched only where RAM holds its source bytes, so these go in before the
    // dispatch.
    put_ram(0x80030000, bytes_of("82a082a2"));
    idle_dispatch();  // call 0 services
    ASSERT_TRUE(tx::g_glyph_labels.at(0).patched);
    testing::internal::CaptureStderr();
    text_xlate_set_language("en");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(tx::g_glyph_labels.at(0).patched);
    testing::internal::CaptureStderr();
    text_xlate_set_language("de");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), load_line(3, 1, 1, 1, 1, t.dir().string(), "de", true));
    // The reload builds the labels anew, so the flag set under English is gone.
    EXPECT_FALSE(tx::g_glyph_labels.at(0).patched);
    // PSX_LANG wins over the argument.
    setenv("PSX_LANG", "de", 1);
    testing::internal::CaptureStderr();
    // PSX_LANG makes the wanted language "de", which is already current, so the argument "en"
    // causes no reload and no load line.
    text_xlate_set_language("en");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Captures survive a load, their translated flag follows the table.
TEST_F(Loader, ReloadRefreshesCaptureFlags) {
    Tables t;
    t.init();
    {
        // The braces release the lock before the module is called again.
        tx::XlateLock lock;
        tx::CapRec r;
        r.count = 3;
        tx::g_inv[key_of("82a082a282a4")] = r;
    }
    // The row arrives after init found an empty folder, so it takes the reload to turn the
    // capture's flag to true.
    copy_fixture("listing", t);
    char out[256];
    EXPECT_GT(text_xlate_debug_json("reload", out, sizeof out), 0);
    EXPECT_STREQ(out, "{\"reloaded\":true,\"entries\":1}");
    ASSERT_EQ(tx::g_inv.size(), 1u);
    EXPECT_TRUE(tx::g_inv.begin()->second.xl);
    // The record itself is kept, not made again: its count is still the 3 put in by hand.
    EXPECT_EQ(tx::g_inv.begin()->second.count, 3u);
}

}  // namespace
