// The icon's lookup in temporary trees, its one resolution per process, and
// the bezel artwork's loader (the OpenGL renderer's setter recorded).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/frontend.h"
#include "host/psx_window_icon.h"
#include "tests/host-bringup/recorders.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Makes missing parent folders and overwrites an existing file, so a test can name a path in a
// tree it has not built yet.
void put_icon(const fs::path &path) {
    fs::create_directories(path.parent_path());
    fs::copy_file(PSX_ICON_SOURCE, path, fs::copy_options::overwrite_existing);
}

// The same file, or both empty.
bool same(const fs::path &a, const fs::path &b) {
    // Empty paths are settled first, because equivalent() reports an error for files that do not
    // exist. Otherwise file identity decides, not spelling, and an error counts as not the same.
    if (a.empty() || b.empty()) return a.empty() && b.empty();
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// Gives each test its own scratch tree and starts it with APPIMAGE unset, since that variable
// moves the search away from argv0's folder.
class IconLookup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        const char *appimage = std::getenv("APPIMAGE");
        // The value is copied before unsetenv, which may invalidate the pointer from getenv. had_
        // keeps a variable set to empty apart from one that was not set.
        if (appimage) saved_ = appimage, had_ = true;
        unsetenv("APPIMAGE");
    }
    void TearDown() override {
        if (had_) setenv("APPIMAGE", saved_.c_str(), 1);
        else unsetenv("APPIMAGE");
    }
    fs::path at(const std::string &rel) const { return fs::path(dir_.path()) / rel; }

    ScratchDir dir_{"bringup_icon"};
    std::string saved_;
    bool had_ = false;
};

}  // namespace

TEST_F(IconLookup, CandidatesInOrder) {
    struct Case {
        const char *name;
        std::vector<std::string> icons;    // files made under the tree
        std::vector<std::string> folders;  // folders named like the icon
        const char *want;                  // relative to the tree; "" none
    };
    // The first two rows also hold an icon of lower rank, so the order decides and not mere
    // presence. In the fourth, a folder takes the first place and the search must go on to the
    // file.
    const Case cases[] = {
        {"assets first", {"app/assets/tolvane.png", "app/tolvane.png"}, {}, "app/assets/tolvane.png"},
        {"beside the program", {"app/tolvane.png", "assets/tolvane.png"}, {}, "app/tolvane.png"},
        {"assets one level up", {"assets/tolvane.png"}, {}, "assets/tolvane.png"},
        {"a folder is skipped", {"app/tolvane.png"}, {"app/assets/tolvane.png"}, "app/tolvane.png"},
        {"only folders", {}, {"app/assets/tolvane.png", "app/tolvane.png"}, ""},
        {"nothing", {}, {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // The tree is emptied between rows, or an icon left by an earlier row could answer for a
        // later one.
        fs::remove_all(at("app"), ec);
        fs::remove_all(at("assets"), ec);
        fs::create_directories(at("app"));
        for (const std::string &icon : c.icons) put_icon(at(icon));
        for (const std::string &folder : c.folders) fs::create_directories(at(folder));
        // No file is made at this path: the lookup has to work from the folder in argv0 alone.
        const std::string argv0 = at("app/program").string();
        const fs::path found = find_icon_png(argv0.c_str());
        // An empty want is turned into an empty path, since at("") would name the tree itself.
        EXPECT_TRUE(same(found, *c.want ? at(c.want) : fs::path())) << found;
        if (!found.empty()) {
            EXPECT_TRUE(found.is_absolute()) << found;
        }
    }
}

// An AppImage run searches only around the image file, never beside argv0.
TEST_F(IconLookup, AppImageSurroundingsOnly) {
    // Both icons here are decoys around argv0, and the first lookup must come back empty in spite
    // of them.
    put_icon(at("beside/tolvane.png"));
    put_icon(at("beside/assets/tolvane.png"));
    fs::create_directories(at("image/bin"));
    setenv("APPIMAGE", at("image/bin/Game.AppImage").c_str(), 1);
    const std::string argv0 = at("beside/program").string();
    EXPECT_TRUE(find_icon_png(argv0.c_str()).empty());
    // The icons are added from the lower rank to the higher, so each new file must take over from
    // the one before: first assets one level above the image's folder, then the image's own
    // folder.
    put_icon(at("image/assets/tolvane.png"));
    EXPECT_TRUE(same(find_icon_png(argv0.c_str()), at("image/assets/tolvane.png")));
    put_icon(at("image/bin/tolvane.png"));
    EXPECT_TRUE(same(find_icon_png(argv0.c_str()), at("image/bin/tolvane.png")));
    // Set but empty: argv0's folder again.
    setenv("APPIMAGE", "", 1);
    EXPECT_TRUE(same(find_icon_png(argv0.c_str()), at("beside/assets/tolvane.png")));
}

// Resolved by the first call; later arguments change nothing.
TEST_F(IconLookup, ResolvedOncePerProcess) {
    // This holds only if no earlier call in the process has resolved the path, as that answer
    // would stand.
    put_icon(at("one/assets/tolvane.png"));
    put_icon(at("two/assets/tolvane.png"));
    const std::string first = at("one/program").string(), second = at("two/program").string();
    const std::string answer = psx_window_icon_path(first.c_str());
    EXPECT_TRUE(same(answer, at("one/assets/tolvane.png"))) << answer;
    EXPECT_EQ(std::string(psx_window_icon_path(second.c_str())), answer);
    EXPECT_EQ(std::string(psx_window_icon_path(nullptr)), answer);
}

// The bezel a mod names is read only from a regular file of at most 32 MiB.
TEST(BringupBezel, LoadsOnlyARegularFileOfBoundedSize) {
    ScratchDir dir("bringup_bezel");
    ASSERT_TRUE(dir.ok());
    const fs::path root(dir.path());
    put_icon(root / "art/bezel.png");
    put_icon(root / "big.png");
    // One byte over the limit, 33,554,433 in all. Growing the file leaves the image at its start
    // intact, so its size is the reason for refusal.
    fs::resize_file(root / "big.png", (uintmax_t(32) << 20) + 1);
    {
        std::ifstream in(PSX_ICON_SOURCE, std::ios::binary);
        // Half the file keeps the PNG's opening bytes but not its end: a regular file of allowed
        // size that fails only when decoded.
        std::string png((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(root / "cut.png", std::ios::binary) << png.substr(0, png.size() / 2);
    }
    // Opening a pipe for reading normally blocks until a writer comes, so a loader that opened it
    // before checking its type could hang here.
    ASSERT_EQ(mkfifo((root / "pipe.png").c_str(), 0600), 0);
    fs::create_directory(root / "folder.png");
    const std::string argv0 = (root / "program").string();

    struct Case {
        std::string path;      // as the mod names it
        std::string shown;     // the path the line names
        bool loaded;
    };
    // The second row is relative and is resolved against the folder of argv0, so it must print the
    // same full path as the first.
    const Case cases[] = {
        {(root / "art/bezel.png").string(), (root / "art/bezel.png").string(), true},
        {"art/bezel.png", (root / "art/bezel.png").string(), true},
        {(root / "big.png").string(), (root / "big.png").string(), false},
        {(root / "cut.png").string(), (root / "cut.png").string(), false},
        {(root / "pipe.png").string(), (root / "pipe.png").string(), false},
        {(root / "folder.png").string(), (root / "folder.png").string(), false},
        {(root / "missing.png").string(), (root / "missing.png").string(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // Each row starts with an empty record, so the checks below see only its own calls.
        recorders::clear();
        testing::internal::CaptureStdout();
        const bool loaded = frontend_load_bezel(c.path, argv0.c_str());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(loaded, c.loaded);
        if (c.loaded) {
            // Comparing the whole vector also proves that the setter ran exactly once.
            EXPECT_EQ(recorders::g_calls, std::vector<std::string>{"gl_renderer_set_bezel 64x64"});
            EXPECT_EQ(out, "tolvane: bezel artwork 64x64 from " + c.shown + "\n");
        } else {
            // A refused file must not reach the renderer at all.
            EXPECT_TRUE(recorders::g_calls.empty());
            EXPECT_EQ(out, "tolvane: bezel artwork not loaded: " + c.shown + "\n");
        }
    }
}
