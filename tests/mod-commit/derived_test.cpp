// Derived discs through the commit: built by the decoder beside the mods
// root, checked, published in the cache and reused by a later process
// without the decoder; every failure row with its text and nothing new in
// the cache folder; the decoder's arguments as one absolute word each.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "commit_world.h"
#include "modrt/mod_runtime.h"

using namespace commit_world;

namespace {

const std::string kGame = "TOLV-00042";

std::string exe() { return std::string(PSX_GUEST_DIR) + "/sum1to1000.exe"; }

// A scratch folder with the decoder link where the default path looks.
struct DerivedWorld {
    ScratchDir dir{"mod_commit_derived"};
    ModsRoot mods{dir};
    DerivedDisc disc;
    DerivedWorld() {
        unsetenv("TOLVANE_XDELTA3");
        std::filesystem::create_symlink(PSX_XDELTA3, dir.file("xdelta3"));
        disc = make_derived(dir, mods);
        mods.state({"derived.pkg"});
    }
    ~DerivedWorld() { unsetenv("TOLVANE_XDELTA3"); }
    bool commit(const std::string &disc_path, std::string &error, std::string *out = nullptr) {
        testing::internal::CaptureStdout();
        const bool opened = TolvaneV4::mod_runtime_initialize(mods.root(), kGame, 0x80010000u, exe(), &error);
        const bool ok = opened && TolvaneV4::mod_runtime_commit(disc_path, &error);
        const std::string printed = testing::internal::GetCapturedStdout();
        if (out) *out = printed;
        return ok;
    }
};

// The body of the second process: the commit must find the cache file
// without the decoder and print nothing.
void reuse_in_this_process(DerivedWorld &w, const std::string &cache) {
    setenv("TOLVANE_XDELTA3", w.dir.file("marking").c_str(), 1);
    std::string error, printed;
    const bool ok = w.commit(stock_cue(), error, &printed);
    std::_Exit(ok && TolvaneV4::mod_runtime_effective_disc_path().string() == cache && printed.empty() ? 0 : 1);
}

}  // namespace

TEST(ModDerivedDisc, BuiltVerifiedPublishedAndReusedByTheNextProcess) {
    DerivedWorld w;
    add_derived_package(w.mods, kGame, w.disc);
    std::string error, out;
    ASSERT_TRUE(w.commit(stock_cue(), error, &out)) << error;
    const std::string cache = (w.mods.root() / "cache" / (TolvaneV4::mod_runtime_fingerprint() + ".bin")).string();
    EXPECT_EQ(out, "tolvane: building derived disc for derived.pkg...\ntolvane: cached derived disc " + cache + "\n");
    EXPECT_EQ(TolvaneV4::mod_runtime_effective_disc_path().string(), cache);
    EXPECT_EQ(hashlib(cache), w.disc.output_sha);
    EXPECT_EQ(w.mods.cache_files(), std::vector<std::string>{TolvaneV4::mod_runtime_fingerprint() + ".bin"});

    // A new process finds the file by its size: the decoder named now would
    // leave a marker, and nothing is printed.
    const std::string marker = w.dir.file("decoder_ran");
    write_script(w.dir.file("marking"), "touch " + shell_word(marker) + "\nexit 1\n");
    EXPECT_EXIT(reuse_in_this_process(w, cache), testing::ExitedWithCode(0), "");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// TOLVANE_XDELTA3 set to the empty text: the link beside the program.
TEST(ModDerivedDisc, AnEmptyDecoderVariableUsesTheDefaultPath) {
    DerivedWorld w;
    add_derived_package(w.mods, kGame, w.disc);
    setenv("TOLVANE_XDELTA3", "", 1);
    std::string error;
    ASSERT_TRUE(w.commit(stock_bin(), error)) << error;
    EXPECT_EQ(hashlib(TolvaneV4::mod_runtime_effective_disc_path().string()), w.disc.output_sha);
}

TEST(ModDerivedDisc, FailuresLeaveNothingInTheCache) {
    const std::string real = shell_word(PSX_XDELTA3);
    struct Row {
        const char *name;
        std::string patch_sha;  // empty: the delta's own
        std::string script;     // empty: the default link
        bool missing_decoder;
        std::string error;      // "{dir}" stands for the scratch folder
    };
    const Row rows[] = {
        {"patch digest differs", std::string(64, '0'), "", false, "derived.pkg: derived-disc patch checksum failed"},
        {"missing decoder", "", "", true, "this mod needs the trusted xdelta3 decoder, but it is missing: {dir}/none"},
        {"decoder exits 1", "", "exit 1\n", false, "trusted xdelta3 decoder failed"},
        {"decoder cannot be executed", "", "#not executable", false, "trusted xdelta3 decoder failed"},
        {"one byte too few", "", real + "\"$@\" || exit 1\ntruncate -s -1 \"$7\"\n", false,
         "derived.pkg: derived disc has the wrong output size"},
        {"other bytes", "",
         real + "\"$@\" || exit 1\nprintf Z | dd of=\"$7\" bs=1 seek=5000 conv=notrunc 2>/dev/null\n",
         false, "derived.pkg: derived disc checksum failed"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        DerivedWorld w;
        add_derived_package(w.mods, kGame, w.disc, r.patch_sha);
        if (r.missing_decoder) setenv("TOLVANE_XDELTA3", w.dir.file("none").c_str(), 1);
        if (r.script == "#not executable") {
            write_text(w.dir.file("plain"), "exit 0\n");
            setenv("TOLVANE_XDELTA3", w.dir.file("plain").c_str(), 1);
        } else if (!r.script.empty()) {
            write_script(w.dir.file("decoder"), r.script);
            setenv("TOLVANE_XDELTA3", w.dir.file("decoder").c_str(), 1);
        }
        std::string error;
        EXPECT_FALSE(w.commit(stock_cue(), error));
        std::string expected = r.error;
        if (expected.find("{dir}") != std::string::npos) expected.replace(expected.find("{dir}"), 5, w.dir.path());
        EXPECT_EQ(error, expected);
        EXPECT_TRUE(w.mods.cache_files().empty());
        EXPECT_TRUE(TolvaneV4::mod_runtime_effective_disc_path().empty());
    }
}

// A stock disc whose name would be an option and a shell command reaches
// the decoder as one absolute, normal argument; no shell runs it.
TEST(ModDerivedDisc, TheDecoderGetsAbsoluteWordsWithoutAShell) {
    DerivedWorld w;
    add_derived_package(w.mods, kGame, w.disc);
    const std::string name = "-x ;$(touch y).bin";
    std::filesystem::copy_file(stock_bin(), w.dir.file(name));
    std::filesystem::create_directories(w.dir.file("sub"));
    write_script(w.dir.file("recording"),
                 "cd " + shell_word(w.dir.path()) +
                     "\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done >args.txt\nexit 1\n");
    setenv("TOLVANE_XDELTA3", w.dir.file("recording").c_str(), 1);
    std::string error;
    EXPECT_FALSE(w.commit(w.dir.path() + "/sub/../" + name, error));
    EXPECT_EQ(error, "trusted xdelta3 decoder failed");
    const std::string fp = TolvaneV4::mod_runtime_state().pending.fingerprint;
    ASSERT_EQ(fp.size(), 64u);
    const std::string cache = (w.mods.root() / "cache").string();
    EXPECT_EQ(w.dir.read("args.txt"),
              w.dir.file("recording") + "\n-f\n-n\n-d\n-s\n" + w.dir.file(name) + "\n" + w.disc.patch + "\n" + cache +
                  "/" +
                  fp + ".tmp." + std::to_string(getpid()) + "\n");
    EXPECT_FALSE(std::filesystem::exists(w.dir.file("y")));
    EXPECT_FALSE(std::filesystem::exists("y"));
    EXPECT_TRUE(w.mods.cache_files().empty());
}
