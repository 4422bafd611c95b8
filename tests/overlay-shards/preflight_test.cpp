// The ABI preflight over shards compiled here with gcc and tcc in a scratch
// cache tree (kept, rejected, stamped, skipped when stamped), finding a
// translated entry, and the platform layer's refusal of files and folders
// that someone else owns or could write.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/psx_overlay_abi.h"
#include "overlays/overlay_cache_index.h"
#include "overlays/overlay_messages.h"
#include "overlays/overlay_posix.h"
#include "overlays/overlay_preflight.h"
#include "tests/support/scratch_dir.h"

namespace {

// Every loader message in order; the buffer itself keeps only the last.
std::vector<std::string> g_messages;

}  // namespace

extern "C" {
void __real_overlay_loader_set_message(const char *format, ...);
// The names follow the GNU linker's --wrap convention: calls to overlay_loader_set_message arrive
// here, and the __real_ name reaches the wrapped function. The text is formatted once, cut at 1023
// characters, recorded, then passed on.
void __wrap_overlay_loader_set_message(const char *format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_messages.push_back(text);
    // The finished text goes through "%s", because a percent sign in a path would otherwise be
    // read as a second format.
    __real_overlay_loader_set_message("%s", text);
}
}

namespace {

namespace fs = std::filesystem;

const std::string kConfig = "cg13_baa243b3_gc00000000_f0";
// Starts with a slash so that it can be appended to a folder path. The hex 19 is the 25 that the
// passing shards are built with, so an ABI bump must change this name, the SHARD_ABI values and
// the expected messages together.
const std::string kStamp = "/.abi_00000019.ok";

// An empty path means that the compiler is not installed, and the Preflight fixture then skips its
// tests.
struct Compiler {
    const char *name;
    const char *path;
    const char *flags;
};
void PrintTo(const Compiler &c, std::ostream *os) { *os << c.name; }
const Compiler kGcc{"gcc", PSX_SHARD_GCC_PATH, "-shared -fPIC"};
const Compiler kTcc{"tcc", PSX_SHARD_TCC_PATH, "-shared"};  // tcc's x86-64 code needs no -fPIC

// Builds abi_shard.c into out with the given -D options (mode 0755).
bool build_shard(const Compiler &cc, const std::string &defines, const std::string &out) {
    // The defines reach the shell as they stand, so a caller who passes a string literal must
    // quote it for both the shell and the compiler.
    const std::string cmd = std::string(cc.path) + " " + cc.flags + " " + defines + " -o '" + out + "' '" +
                            PSX_SHARD_SOURCE + "'";
    // The mode is set outright because the linker's output depends on the umask: with umask 002 a
    // shard would come out as 0775, which the platform layer refuses as group writable.
    return std::system(cmd.c_str()) == 0 && chmod(out.c_str(), 0755) == 0;
}

void write_text(const std::string &path, const std::string &text) {
    // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
    // closed before its mode is changed.
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), 0644);
}

std::string make_folder(const std::string &path, mode_t mode = 0755) {
    fs::create_directories(path);
    // Sets the exact mode, which the umask would otherwise trim (0777 becomes 0755 under 022).
    // Parent folders made on the way keep their default modes.
    chmod(path.c_str(), mode);
    return path;
}

// The configuration folder of one flavour under the scratch cache root.
std::string config_folder(const ScratchDir &dir, const char *flavour) {
    return make_folder(dir.path() + "/cache/GAME01/" + flavour + "/linux-x64/" + kConfig);
}

// The assertion needs a void function and on failure leaves just this helper; the calling test
// runs on with the failure recorded.
void index_file(const std::string &path) {
    PsxOverlayCacheEntry e{};
    std::snprintf(e.path, sizeof e.path, "%s", path.c_str());
    ASSERT_GE(overlay_cache_index_append(&e), 0);
}

// Sorted, so that the tests compare which entries are left and not the order in which the index
// holds them.
std::vector<std::string> index_paths() {
    std::vector<std::string> paths;
    for (int i = 0; i < overlay_cache_index_count(); ++i) paths.push_back(overlay_cache_index_entry(i)->path);
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// What the platform layer says when it cannot open path.
std::string open_error(const std::string &path) {
    // Starts empty, so the result is still a valid string if the platform layer writes no reason.
    // Close is called on the failure path too, with a null handle.
    char why[512] = "";
    void *handle = psx_overlay_posix_library_open(path.c_str(), why, sizeof why);
    psx_overlay_posix_library_close(handle);
    return handle ? "" : why;
}

class Preflight : public ::testing::TestWithParam<Compiler> {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so no shard build is tried with
        // an empty compiler path.
        if (!*GetParam().path) GTEST_SKIP() << GetParam().name << " not installed";
        ASSERT_TRUE(dir.ok());
        // The index and the message list outlive a single test, so both are emptied here; the
        // scratch folder is new with each fixture object.
        overlay_cache_index_clear();
        g_messages.clear();
    }
    ScratchDir dir{"overlay_preflight"};
};

TEST_P(Preflight, KeepsTheRuntimesAbiAndRejectsTheRestWithoutAStamp) {
    const std::string folder = config_folder(dir, GetParam().name);
    const std::string good = folder + "/0010A000_1234ABCD.so", old = folder + "/0010B000_00000002.so",
                      none = folder + "/0010C000_00000003.so", text = folder + "/0010D000_00000004.so";
    // The four files cover the outcomes: 25 is the runtime's 0x19 and is kept, 24 is reported as
    // 0x18, a shard without overlay_abi is reported as 0x0, and the text file cannot be loaded at
    // all.
    ASSERT_TRUE(build_shard(GetParam(), "-DSHARD_ABI=25u", good));
    ASSERT_TRUE(build_shard(GetParam(), "-DSHARD_ABI=24u", old));
    ASSERT_TRUE(build_shard(GetParam(), "", none));
    write_text(text, "not a shared object\n");
    // Files of other folders are not this folder's sweep: a subfolder and a
    // sibling whose name begins with the folder's.
    const std::string below = make_folder(folder + "/seg-kuseg") + "/0010E000_00000005.so";
    const std::string beside = make_folder(folder + "x") + "/0010F000_00000006.so";
    write_text(below, "not a shared object\n");
    write_text(beside, "not a shared object\n");
    // Rejected and kept entries are interleaved, with two rejected ones side by side: a sweep that
    // stepped past the entry sliding into a removed slot would leave one of them behind.
    for (const std::string &p : {good, old, below, none, text, beside}) index_file(p);

    abi_preflight_sweep(folder.c_str());

    EXPECT_EQ(index_paths(), sorted({good, below, beside}));
    EXPECT_TRUE(fs::exists(old) && fs::exists(none) && fs::exists(text));  // files stay on disk
    // A single rejection withholds the stamp, so a later sweep checks the folder again.
    EXPECT_FALSE(fs::exists(folder + kStamp));
    // The two files outside the folder are in neither count: six entries are indexed, three are
    // rejected and one is kept.
    const std::string summary = "abi preflight: rejected 3 stale DLL(s), kept 1 in " + folder;
    ASSERT_FALSE(g_messages.empty());
    EXPECT_EQ(g_messages.back(), summary);
    EXPECT_EQ(std::string(overlay_loader_last_msg()), summary);
    // The summary must come last, so it is checked and removed first; the rejections are then
    // compared without regard to their order.
    g_messages.pop_back();
    EXPECT_EQ(sorted(g_messages), sorted({
                                      "ABI preflight rejecting " + old + ": dll=0x18 runtime=0x19",
                                      "ABI preflight rejecting " + none + ": dll=0x0 runtime=0x19",
                                      "ABI preflight rejecting unloadable " + text + ": " + open_error(text),
                                  }));
    // The expected message above is built from this same reason, so that comparison alone would
    // not show that the reason names the file.
    EXPECT_NE(open_error(text).find(text), std::string::npos);
}

TEST_P(Preflight, StampsAFolderWhoseShardsAllPassAndFindsTheirEntries) {
    const std::string folder = config_folder(dir, GetParam().name);
    const std::string a = folder + "/0010A000_1234ABCD.so", b = folder + "/0010B000_00000002_000000FF.so";
    ASSERT_TRUE(build_shard(GetParam(), "-DSHARD_ABI=25u", a));
    ASSERT_TRUE(build_shard(GetParam(), "-DSHARD_ABI=25u", b));
    index_file(a);
    index_file(b);

    abi_preflight_sweep((folder + "/").c_str());  // a trailing "/" names the same folder

    EXPECT_EQ(index_paths(), sorted({a, b}));
    // front() is evaluated only when the expectation fails, which means the list is not empty.
    EXPECT_TRUE(g_messages.empty()) << g_messages.front();
    struct stat st;
    ASSERT_EQ(stat((folder + kStamp).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);

    void *lib = psx_overlay_posix_library_open(a.c_str(), nullptr, 0);
    ASSERT_NE(lib, nullptr);
    // The lookup takes a guest address and must give the same pointer as the symbol spelled with
    // that address in hex.
    auto entry = reinterpret_cast<void (*)(unsigned *)>(psx_overlay_posix_library_entry(lib, 0x8010A2C4u));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(reinterpret_cast<void *>(entry), psx_overlay_posix_library_symbol(lib, "func_8010A2C4"));
    unsigned out = 0;
    // The entry writes its own guest address, which proves that the right function ran. It must be
    // called before the library is closed, since closing may unmap its code.
    entry(&out);
    EXPECT_EQ(out, 0x8010A2C4u);
    // No function was compiled for the address one instruction further on, so the lookup gives
    // null and not the nearest entry.
    EXPECT_EQ(psx_overlay_posix_library_entry(lib, 0x8010A2C8u), nullptr);
    psx_overlay_posix_library_close(lib);
}

INSTANTIATE_TEST_SUITE_P(Compilers, Preflight, ::testing::Values(kGcc, kTcc),
                         [](const auto &info) { return std::string(info.param.name); });

class PreflightOpens : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        overlay_cache_index_clear();
        g_messages.clear();
    }
    ScratchDir dir{"overlay_preflight_opens"};
};

// The stamp is trusted: the sweep opens nothing (the shard's constructor,
// which runs at every open, leaves no file) and keeps every entry.
TEST_F(PreflightOpens, AStampedFolderIsNotOpened) {
    const std::string folder = config_folder(dir, "gcc");
    const std::string shard = folder + "/0010A000_1234ABCD.so", text = folder + "/0010B000_00000002.so";
    const std::string mark = dir.file("opened");
    // The outer single quotes carry the double quotes through the shell, so SHARD_MARK expands to
    // a C string literal holding the path.
    ASSERT_TRUE(build_shard(kGcc, "-DSHARD_ABI=25u -DSHARD_MARK='\"" + mark + "\"'", shard));
    write_text(text, "not a shared object\n");
    write_text(folder + kStamp, "");
    index_file(shard);
    index_file(text);

    abi_preflight_sweep(folder.c_str());

    EXPECT_FALSE(fs::exists(mark));
    // The text file could not have been loaded, so its survival also shows that the stamp bypassed
    // the check.
    EXPECT_EQ(index_paths(), sorted({shard, text}));
    EXPECT_TRUE(g_messages.empty());

    // Without the stamp the same shard is opened.
    fs::remove(folder + kStamp);
    // This second sweep is the control: it proves that the constructor does leave its mark,
    // without which the missing file above would mean nothing.
    abi_preflight_sweep(folder.c_str());
    EXPECT_TRUE(fs::exists(mark));
}

// Each row puts a shard (whose constructor marks every open) at the indexed
// path and says whether it may be opened, or what the refusal says.
struct SafeCase {
    const char *name;
    bool needs_root;  // giving a file to another user needs root
    // Makes the shard file at path (built is a safe shard to copy or link to).
    std::function<void(const std::string &path, const std::string &built, const std::string &scratch)> make;
    const char *refusal;  // null: opened and kept
};

const char *const kNotYours = "not owned by you, or writable by others";
constexpr uid_t kOtherUser = 65534;  // nobody

// The mode is set after the copy because copy_file carries over the permissions of the source, and
// the umask could trim the write bits a case needs.
void copy_as(const std::string &from, const std::string &to, mode_t mode) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    chmod(to.c_str(), mode);
}

const SafeCase kSafeCases[] = {
    {"safe_copy", false, [](const std::string &p, const std::string &b, const std::string &) { copy_as(b, p, 0755); },
     nullptr},
    {"group_writable", false,
     [](const std::string &p, const std::string &b, const std::string &) { copy_as(b, p, 0775); }, kNotYours},
    {"world_writable", false,
     [](const std::string &p, const std::string &b, const std::string &) { copy_as(b, p, 0757); }, kNotYours},
    {"in_world_writable_folder", false,
     [](const std::string &p, const std::string &b, const std::string &) {
         // The shard itself keeps mode 0755, so the folder's write bits are the sole ground for
         // the refusal.
         chmod(fs::path(p).parent_path().c_str(), 0777);
         copy_as(b, p, 0755);
     },
     kNotYours},
    {"in_group_writable_folder", false,
     [](const std::string &p, const std::string &b, const std::string &) {
         chmod(fs::path(p).parent_path().c_str(), 0775);
         copy_as(b, p, 0755);
     },
     kNotYours},
    // A link is judged by what it leads to.
    {"link_to_safe_file", false,
     [](const std::string &p, const std::string &b, const std::string &s) {
         const std::string target = make_folder(s + "/safe") + "/shard.so";
         copy_as(b, target, 0755);
         fs::create_symlink(target, p);
     },
     nullptr},
    {"link_into_world_writable_folder", false,
     [](const std::string &p, const std::string &b, const std::string &s) {
         // The link sits in a 0755 folder and its target is a 0755 file; what must be noticed is
         // the mode of the folder that holds the target.
         const std::string target = make_folder(s + "/open", 0777) + "/shard.so";
         copy_as(b, target, 0755);
         fs::create_symlink(target, p);
     },
     kNotYours},
    {"link_to_group_writable_file", false,
     [](const std::string &p, const std::string &b, const std::string &s) {
         const std::string target = make_folder(s + "/safe") + "/shard.so";
         copy_as(b, target, 0775);
         fs::create_symlink(target, p);
     },
     kNotYours},
    // Opening a FIFO would wait for a writer.
    {"fifo", false, [](const std::string &p, const std::string &, const std::string &) { mkfifo(p.c_str(), 0600); },
     "not a regular file"},
    {"owned_by_another_user", true,
     [](const std::string &p, const std::string &b, const std::string &) {
         copy_as(b, p, 0755);
         // The assertion returns from this lambda alone. The test body goes on to sweep, with the
         // failure already recorded.
         ASSERT_EQ(chown(p.c_str(), kOtherUser, kOtherUser), 0);
     },
     kNotYours},
    {"in_folder_of_another_user", true,
     [](const std::string &p, const std::string &b, const std::string &) {
         copy_as(b, p, 0755);
         ASSERT_EQ(chown(fs::path(p).parent_path().c_str(), kOtherUser, kOtherUser), 0);
     },
     kNotYours},
};

void PrintTo(const SafeCase &c, std::ostream *os) { *os << c.name; }

class SafeForm : public ::testing::TestWithParam<SafeCase> {};

TEST_P(SafeForm, OnlyFilesInFoldersNoOneElseCanChangeAreOpened) {
    const SafeCase &c = GetParam();
    if (c.needs_root && geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    ScratchDir dir("overlay_safe_form");
    ASSERT_TRUE(dir.ok());
    overlay_cache_index_clear();
    g_messages.clear();
    const std::string mark = dir.file("opened");
    const std::string built = dir.file("built.so");
    // Building or copying a shard does not run its constructor, so the mark can appear only if the
    // sweep opens the file.
    ASSERT_TRUE(build_shard(kGcc, "-DSHARD_ABI=25u -DSHARD_MARK='\"" + mark + "\"'", built));
    const std::string folder = config_folder(dir, "gcc");
    const std::string shard = folder + "/0010A000_1234ABCD.so";
    // Runs after config_folder has set the folder to 0755, so a case can loosen that mode or
    // change the owner without being overwritten.
    c.make(shard, built, dir.path());
    index_file(shard);

    abi_preflight_sweep(folder.c_str());

    if (!c.refusal) {
        EXPECT_TRUE(fs::exists(mark));
        EXPECT_EQ(index_paths(), std::vector<std::string>{shard});
        EXPECT_TRUE(fs::exists(folder + kStamp));
        EXPECT_TRUE(g_messages.empty());
        return;
    }
    // The missing mark shows that the refusal came before the library was loaded; a check made
    // afterwards would already have run the shard's code.
    EXPECT_FALSE(fs::exists(mark));
    EXPECT_TRUE(index_paths().empty());
    EXPECT_FALSE(fs::exists(folder + kStamp));
    // The path appears twice, once from the preflight and once from the platform layer's reason.
    // For a link both are the indexed path, not the target.
    const std::vector<std::string> expected = {
        "ABI preflight rejecting unloadable " + shard + ": refusing " + shard + ": " + c.refusal,
        "abi preflight: rejected 1 stale DLL(s), kept 0 in " + folder,
    };
    EXPECT_EQ(g_messages, expected);
}

INSTANTIATE_TEST_SUITE_P(Files, SafeForm, ::testing::ValuesIn(kSafeCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A file that is not there is reported by its path, and nothing is opened.
TEST(SafeFormOpen, NamesAMissingFile) {
    ScratchDir dir("overlay_safe_open");
    ASSERT_TRUE(dir.ok());
    char why[512] = "";
    EXPECT_EQ(psx_overlay_posix_library_open(dir.file("missing.so").c_str(), why, sizeof why), nullptr);
    // The ending is the C library's text for ENOENT, so the whole string is the path, a colon and
    // the system's reason.
    EXPECT_EQ(std::string(why), dir.file("missing.so") + ": No such file or directory");
}

}  // namespace
