// Toolchain pack archives installed into scratch homes: our pack tool's
// archive under its tag with "latest", the stamp, the project's toolchain
// link and the environment; the tags an install takes; archives that fail
// (missing, unreadable, a pack too deep) leaving the previous pack alone;
// the tar fall-back; unsafe members refused with nothing extracted; and
// the removal of older installs the host made, only those.
#include "tests/launcher-tools/tools_fixture.h"

namespace tools_test {
namespace {

// A zip (or tar) of the pack folder under the member prefix given.
constexpr const char *kArchivePack = R"(
import os, sys, tarfile, zipfile
pack, out, prefix, kind = sys.argv[1:5]
if kind == 'zip':
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
        for folder, dirs, files in os.walk(pack):
            for name in files:
                path = os.path.join(folder, name)
                z.write(path, prefix + os.path.relpath(path, pack))
else:
    with tarfile.open(out, 'w') as t:
        t.add(pack, prefix.rstrip('/') or '.')
)";

// Unsafe archives: kind "zip" or "tar", case "dotdot", "absolute" or
// "link" (a link to a folder outside, then a file written through it).
constexpr const char *kUnsafeArchive = R"(
import io, sys, tarfile, zipfile
out, kind, case = sys.argv[1:4]
members = [('file', 'top/bin/readme', 'x')]
if case == 'dotdot': members.append(('file', '../escape', 'x'))
if case == 'absolute': members.append(('file', '/tmp/tools_absolute_member', 'x'))
if case == 'link':
    members.append(('link', 'top/out', '../../outside'))
    members.append(('file', 'top/out/written', 'x'))
if kind == 'zip':
    with zipfile.ZipFile(out, 'w') as z:
        for what, name, data in members:
            info = zipfile.ZipInfo(name)
            info.create_system = 3
            info.external_attr = ((0o120777 if what == 'link' else 0o100644) << 16)
            z.writestr(info, data)
else:
    with tarfile.open(out, 'w') as t:
        for what, name, data in members:
            info = tarfile.TarInfo(name)
            if what == 'link':
                info.type, info.linkname = tarfile.SYMTYPE, data
                t.addfile(info)
            else:
                info.size = len(data)
                t.addfile(info, io.BytesIO(data.encode()))
)";

// Adds the install call and a way to compare folder trees before and after it; the Cleanup tests
// build on it too.
class Install : public ToolsTest {
protected:
    int install(const fs::path &zip, std::string *message = nullptr, Progress *progress = nullptr) {
        // The "x" shows whether the host wrote the buffer: a successful install must leave it
        // empty.
        char err[1024] = "x";
        int ok = host_install_toolchain_from_zip(zip.c_str(), progress ? Progress::record : nullptr, progress, err,
                                                 sizeof err);
        // Callers that don't care about the text pass no message.
        if (message) *message = err;
        return ok;
    }
    // The tree without the staging area's entries.
    std::map<std::string, std::string> picture_without_staging(const fs::path &root) {
        // A failed install may leave an empty staging folder behind, so its entries are dropped
        // before two pictures are compared. The name is searched for anywhere in the key, which
        // covers the folder and all below it.
        auto picture = tree_picture(root);
        // erase returns the next entry, so the loop has no step of its own; stepping a removed
        // iterator would be undefined.
        for (auto it = picture.begin(); it != picture.end();)
            it = it->first.find(".staging-host") != std::string::npos ? picture.erase(it) : std::next(it);
        return picture;
    }
};

TEST_F(Install, PackToolArchiveInstallsUnderItsTag) {
    Progress progress;
    std::string message;
    ASSERT_EQ(install(pack_zip("1.0.14"), &message, &progress), 1) << message;
    EXPECT_EQ(message, "");
    const fs::path pack = cache() / "1.0.14";
    EXPECT_TRUE(fs::is_regular_file(pack / "bin/cmake"));
    // The execute bit must survive the archive, or the installed cmake could not be started.
    EXPECT_TRUE(fs::perms::none != (fs::status(pack / "bin/cmake").permissions() & fs::perms::owner_exec));
    ASSERT_TRUE(fs::is_symlink(cache() / "latest"));
    // The link holds the pack's full path, not one relative to the cache.
    EXPECT_EQ(fs::read_symlink(cache() / "latest"), pack);
    ASSERT_TRUE(fs::is_symlink(root_ / "toolchain"));
    EXPECT_EQ(fs::read_symlink(root_ / "toolchain"), pack);
    // Success removes the staging area itself, while after a failure it only has to be empty.
    EXPECT_FALSE(fs::exists(cache() / ".staging-host"));
    // Activation has three visible results: the host's environment names the pack, g_toolchain_bin
    // names its bin folder, and the ready check passes.
    EXPECT_EQ(codegen_env_value("QUENSEL_TOOLCHAIN_DIR"), pack.string());
    EXPECT_EQ(std::string(g_toolchain_bin), (pack / "bin").string());
    EXPECT_EQ(host_portable_cmake_ready(), 1);
    // Only the four install steps appear, since a zip from disk has nothing to download.
    const std::vector<std::pair<std::string, float>> expected = {
        {"Extracting portable cmake/clang\xE2\x80\xA6", 0.45f},
        {"Installing into shared toolchain cache\xE2\x80\xA6", 0.70f},
        {"Activating toolchain\xE2\x80\xA6", 0.85f},
        {"Removing older toolchain installs\xE2\x80\xA6", 0.92f}};
    EXPECT_EQ(progress.steps, expected);
}

TEST_F(Install, ProjectWithItsOwnToolchainFolderGetsTheStamp) {
    // A real folder already stands where the link would go. The install must not replace it and
    // writes the path of the pack's bin into a stamp file inside.
    fs::create_directories(root_ / "toolchain");
    std::string message;
    ASSERT_EQ(install(pack_zip("1.0.14"), &message), 1) << message;
    EXPECT_FALSE(fs::is_symlink(root_ / "toolchain"));
    EXPECT_EQ(read_file(root_ / "toolchain/.tolvane-bin"), (cache() / "1.0.14/bin").string() + "\n");
}

TEST_F(Install, TagsAnInstallTakes) {
    // "latest" would collide with the link of that name, ".." would point at the cache's parent,
    // and ".staging-host" is the staging area, so all fall back to "offline". A slash inside a
    // version becomes "_" and cannot open a subfolder.
    const std::pair<std::string, std::string> cases[] = {
        {"latest", "offline"}, {"", "offline"}, {"..", "offline"}, {".staging-host", "offline"}, {"1.0/14", "1.0_14"}};
    for (const auto &[version, tag] : cases) {
        SCOPED_TRACE("version \"" + version + "\"");
        std::string message;
        // An unusable version does not fail the install. The first four rows share the tag
        // "offline", so from the second on each installs over a pack of the same name.
        ASSERT_EQ(install(pack_zip(version), &message), 1) << message;
        EXPECT_TRUE(fs::is_regular_file(cache() / tag / "bin/cmake"));
        EXPECT_EQ(fs::read_symlink(cache() / "latest"), cache() / tag);
        // With ".." taken as a tag, installing would have replaced or removed folders above the
        // cache.
        EXPECT_TRUE(fs::is_directory(cache()));
    }
}

TEST_F(Install, TagTextTable) {
    // The same rules on the text alone: the space and the slash in "v2 beta/x" each become "_",
    // while a leading dot, a missing key or an unclosed string gives "offline".
    const std::pair<const char *, const char *> cases[] = {
        {R"({"version": "1.0.15"})", "1.0.15"},
        {R"({"version": "v2 beta/x"})", "v2_beta_x"},
        {R"({"version": "latest"})", "offline"},
        {R"({"version": ""})", "offline"},
        {R"({"version": ".hidden"})", "offline"},
        {R"({"name": "pack"})", "offline"},
        {R"({"version": "1.0.14)", "offline"},
    };
    for (const auto &[json, tag] : cases) {
        char out[80];
        toolchain_tag_from_json(json, out, sizeof out);
        EXPECT_STREQ(out, tag) << json;
    }
    // 100 letters come back as 63 although the buffer has room for 79, so the limit is the tag's
    // own and not the buffer's.
    std::string long_version(100, 'a');
    char out[80];
    toolchain_tag_from_json(("{\"version\": \"" + long_version + "\"}").c_str(), out, sizeof out);
    EXPECT_EQ(std::string(out), std::string(63, 'a'));
}

TEST_F(Install, FailuresLeaveThePreviousPackAlone) {
    std::string message;
    ASSERT_EQ(install(pack_zip("1.0.14"), &message), 1) << message;
    // Taken once after the good install; each failure below is measured against this same picture.
    const auto before = picture_without_staging(cache());

    const fs::path deep = base() / "deep.zip", plain = base() / "notes.zip", missing = base() / "nothing.zip";
    // The prefix puts cmake at a/pack/bin/cmake, one folder deeper than in the pack tool's
    // archive. It unpacks without trouble and fails only when cmake is looked for.
    ASSERT_TRUE(python(kArchivePack, {pack_dir("1.0.15").string(), deep.string(), "a/pack/", "zip"}));
    // Named like a zip but plain text, so both unzip and the tar fall-back have to give up.
    write_file(plain, "neither a zip nor a tar\n");
    const std::pair<fs::path, std::string> cases[] = {
        {deep, "Extracted toolchain but cmake was not found."},
        {plain, "Failed to extract toolchain zip."},
        {missing, "Toolchain zip not found: " + missing.string()},
    };
    for (const auto &[zip, text] : cases) {
        SCOPED_TRACE(zip.string());
        EXPECT_EQ(install(zip, &message), 0);
        EXPECT_EQ(message, text);
        // The staging folder may be gone or empty; left-over extracted files fail the test.
        EXPECT_FALSE(fs::exists(cache() / ".staging-host") && !fs::is_empty(cache() / ".staging-host"));
        EXPECT_EQ(picture_without_staging(cache()), before);
    }
}

TEST_F(Install, TarArchiveInstallsThroughTheFallBack) {
    const fs::path tar = base() / "pack.tar";
    // The top folder is called "pack-1.0.15" but the install lands under "1.0.15": the tag comes
    // from the manifest, not from the folder's name.
    ASSERT_TRUE(python(kArchivePack, {pack_dir("1.0.15").string(), tar.string(), "pack-1.0.15/", "tar"}));
    std::string message;
    ASSERT_EQ(install(tar, &message), 1) << message;
    EXPECT_TRUE(fs::is_regular_file(cache() / "1.0.15/bin/cmake"));
    EXPECT_EQ(host_portable_cmake_ready(), 1);
}

TEST_F(Install, UnsafeMembersAreRefusedBeforeExtraction) {
    // This is where the link case tries to write, so it has to exist for a write through the link
    // to succeed.
    fs::create_directories(base() / "outside");
    fs::create_directories(cache());  // the staging area's parent
    for (const char *kind : {"zip", "tar"})
        for (const char *which : {"dotdot", "absolute", "link"}) {
            SCOPED_TRACE(std::string(kind) + " " + which);
            const fs::path archive = base() / "unsafe" / (std::string(which) + "." + kind);
            fs::create_directories(archive.parent_path());
            // Every archive begins with the harmless member top/bin/readme, so the host has to
            // read on past a good entry to find the bad one.
            ASSERT_TRUE(python(kUnsafeArchive, {archive.string(), kind, which}));
            // Taken after the archive is written, so the archive itself is not seen as a change.
            const auto before = picture_without_staging(base());
            std::string message;
            EXPECT_EQ(install(archive, &message), 0);
            // The message names the first refused member. In the link case that is the link
            // "top/out", listed before the file that would go through it. Its target
            // "../../outside", read from top/, leads one level above the extraction folder.
            const char *member = std::strcmp(which, "dotdot") == 0    ? "../escape"
                                 : std::strcmp(which, "absolute") == 0 ? "/tmp/tools_absolute_member"
                                                                        : "top/out";
            EXPECT_EQ(message, std::string("Toolchain archive holds an unsafe entry: ") + member);
            EXPECT_EQ(picture_without_staging(base()), before);
            // This path is outside base(), so the picture comparison cannot cover it.
            EXPECT_FALSE(fs::exists("/tmp/tools_absolute_member"));
            EXPECT_TRUE(fs::is_empty(base() / "outside"));
        }
}

// The parameter chooses the cache root: false keeps the default one, true moves it with
// QUENSEL_TOOLCHAIN_CACHE.
class Cleanup : public Install, public ::testing::WithParamInterface<bool> {};

TEST_P(Cleanup, OlderInstallsGoOthersStay) {
    fs::path root = cache();
    if (GetParam()) {
        root = base() / "quensel-cache";
        // Has to be set before the first install, so that both packs go to the same root.
        set_var("QUENSEL_TOOLCHAIN_CACHE", root.string());
    }
    std::string message;
    ASSERT_EQ(install(pack_zip("1.0.14"), &message), 1) << message;
    // A complete pack under another name: it must be removed like an older install although no
    // install made this folder.
    fs::copy(pack_dir("1.0.14"), root / "1.0.13.broken", fs::copy_options::recursive);
    // From here on come things no install made: a folder without a pack, a loose file and a link
    // to a folder elsewhere.
    fs::create_directories(root / "notes");
    write_file(root / "notes/todo.txt", "keep\n");
    write_file(root / "readme", "keep\n");
    fs::create_directories(base() / "elsewhere");
    fs::create_directory_symlink(base() / "elsewhere", root / "elsewhere-link");

    // The second install starts the removal; the extra entries were added after the first, so only
    // this one meets them.
    ASSERT_EQ(install(pack_zip("1.0.15"), &message), 1) << message;
    EXPECT_FALSE(fs::exists(root / "1.0.14"));
    EXPECT_FALSE(fs::exists(root / "1.0.13.broken"));
    EXPECT_TRUE(fs::is_regular_file(root / "1.0.15/bin/cmake"));
    EXPECT_EQ(fs::read_symlink(root / "latest"), root / "1.0.15");
    EXPECT_EQ(read_file(root / "notes/todo.txt"), "keep\n");
    EXPECT_EQ(read_file(root / "readme"), "keep\n");
    // The link and the folder it points to must both remain: the removal neither deletes the link
    // nor follows it.
    EXPECT_TRUE(fs::is_symlink(root / "elsewhere-link"));
    EXPECT_TRUE(fs::is_directory(base() / "elsewhere"));
}

// A TEST_P body runs only through an instantiation; this one gives a run for each cache root.
INSTANTIATE_TEST_SUITE_P(CacheRoot, Cleanup, ::testing::Values(false, true));

}  // namespace
}  // namespace tools_test
