// The module cache: a good cached module is loaded without building; one
// built for another contract, a symbolic link and a file others could have
// written are refused, deleted and rebuilt; and what counts as cached.
#include <gtest/gtest.h>

#include <functional>

#include "bios_module_support.h"

using namespace bmtest;

namespace {

// Fixture that gives each test its own scratch directory, BIOS image, toolchain tree and computed
// module path. The bundled backend is registered first because acquiring a module needs one.
// Nothing is placed at the cache path here, so every test starts with an empty cache and lays its
// own file there.
class BiosModuleCache : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        ASSERT_EQ(psx_bios_register(bundled_backend()), 1);
        bios = dir.file("SCPH1001.BIN");
        // The image is 0x80000 zero bytes whose last four, from offset 0x7FFFC, are solved so that
        // the CRC-32 comes out as kScph1001Crc.
        write_file(bios, image_with_crc(kScph1001Crc));
        tree.lay_fake_builder();
        tree.lay_tcc();
        cached = module_path(tree.root(), "SCPH1001", kScph1001Crc);
    }

    // Declaration order matters: registry saves the global state before SetUp registers anything
    // and restores it last, and dir must exist before tree, which creates its folders inside it.
    RegistryScope registry;
    ScratchDir dir{"bios_module_cache"};
    ToolchainTree tree{dir.file("exe")};
    std::string bios;
    std::string cached;
};

// The build argument is 0 and the builder must leave no argv.txt, so the backend can only have
// come from the file laid in the cache.
TEST_F(BiosModuleCache, AGoodCachedModuleIsLoadedWithoutBuilding) {
    copy_module(PSX_BM_GOOD, cached);
    EXPECT_EQ(psx_bios_module_is_cached(bios.c_str(), tree.root().c_str()), 1);
    char err[256] = "";
    const PsxBiosBackend *b = psx_bios_module_acquire(bios.c_str(), tree.root().c_str(), 0, err, sizeof err);
    ASSERT_NE(b, nullptr) << err;
    EXPECT_STREQ(b->image->image_id, "TEST-MODULE");
    EXPECT_FALSE(tree.builder_ran());
}

// One way to spoil the cache: place receives the module path and a scratch directory, and reason
// is the exact text expected in the log, or nullptr where only the rejection itself is checked.
struct RejectCase {
    const char *name;
    std::function<void(const std::string &cached, const std::string &scratch)> place;
    const char *reason;
};

TEST_F(BiosModuleCache, ARejectedCachedModuleIsDeletedAndRebuilt) {
    const RejectCase cases[] = {
        {"other_hash", [](const std::string &c, const std::string &) { copy_module(PSX_BM_BAD_HASH, c); },
         "codegen hash 12345678 != host baa243b3"},
        {"symlink",
         [](const std::string &c, const std::string &s) {
             // The link leads to a good module, so the link itself is the only ground for refusing
             // it.
             copy_module(PSX_BM_GOOD, s + "/elsewhere.so");
             std::filesystem::create_directories(std::filesystem::path(c).parent_path());
             std::filesystem::create_symlink(s + "/elsewhere.so", c);
         },
         "module file is a symbolic link or writable by others"},
        {"group_writable", [](const std::string &c, const std::string &) { copy_module(PSX_BM_GOOD, c, 0775); },
         "module file is a symbolic link or writable by others"},
        {"not_a_module",
         [](const std::string &c, const std::string &) {
             // write_text creates no folders, and its stream would fail silently without them,
             // leaving no cached file to reject.
             std::filesystem::create_directories(std::filesystem::path(c).parent_path());
             write_text(c, "garbage", 0755);
         },
         nullptr},
    };
    for (const RejectCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A cache of its own for each case: a loaded library stays loaded.
        ScratchDir scratch("bios_module_reject");
        ToolchainTree t(scratch.file("exe"));
        t.lay_fake_builder();
        t.lay_tcc();
        t.plan("print PSX_BIOS_MODULE_PUBLISHED\nmodule " PSX_BM_GOOD "\n");
        const std::string path = module_path(t.root(), "SCPH1001", kScph1001Crc);
        c.place(path, scratch.path());

        testing::internal::CaptureStdout();
        char err[256] = "";
        const PsxBiosBackend *b = psx_bios_module_acquire(bios.c_str(), t.root().c_str(), 1, err, sizeof err);
        // The capture ends before the first assertion, since a failing ASSERT returns at once and
        // would leave stdout captured.
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_NE(b, nullptr) << err << log;
        EXPECT_STREQ(b->image->image_id, "TEST-MODULE");
        const std::string note = "psx_bios_module: cached module " + path + " rejected: ";
        const size_t at = log.find(note);
        ASSERT_NE(at, std::string::npos) << log;
        const size_t end = log.find(" (rebuilding)\n", at);
        ASSERT_NE(end, std::string::npos) << log;
        if (c.reason) {
            // The reason is what lies between the note and " (rebuilding)"; for other_hash that
            // leaves "codegen hash 12345678 != host baa243b3".
            EXPECT_EQ(log.substr(at + note.size(), end - at - note.size()), c.reason);
        }
        EXPECT_TRUE(t.builder_ran());
        // The rebuilt module is a plain file with the builder's content.
        struct stat st;
        // lstat does not follow links, so a symbolic link left in place would fail here, while the
        // content comparison below would read through it and pass.
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(read_text(path), read_text(PSX_BM_GOOD));
        EXPECT_EQ(psx_bios_module_is_cached(bios.c_str(), t.root().c_str()), 1);
    }
}

TEST_F(BiosModuleCache, ARejectedModuleIsDeletedEvenWithoutPermissionToBuild) {
    copy_module(PSX_BM_BAD_HASH, cached);
    char err[64] = "";
    EXPECT_EQ(psx_bios_module_acquire(bios.c_str(), tree.root().c_str(), 0, err, sizeof err), nullptr);
    EXPECT_STREQ(err, "not built yet");
    EXPECT_FALSE(std::filesystem::exists(cached));
    EXPECT_FALSE(tree.builder_ran());
}

TEST_F(BiosModuleCache, OnlyARegularFileOfAKnownProfileIsCached) {
    const std::string root = tree.root();
    EXPECT_EQ(psx_bios_module_is_cached(bios.c_str(), root.c_str()), 0);  // nothing there yet
    copy_module(PSX_BM_GOOD, cached);
    EXPECT_EQ(psx_bios_module_is_cached(bios.c_str(), root.c_str()), 1);
    // The good module is still in place, so these zeros come from the empty or null root and the
    // missing image.
    EXPECT_EQ(psx_bios_module_is_cached(bios.c_str(), ""), 0);
    EXPECT_EQ(psx_bios_module_is_cached(bios.c_str(), nullptr), 0);
    EXPECT_EQ(psx_bios_module_is_cached(dir.file("missing.bin").c_str(), root.c_str()), 0);

    // An image without a profile has no module, whatever lies in the cache.
    write_file(dir.file("other.bin"), image_with_crc(0x0BADF00Du));
    copy_module(PSX_BM_GOOD, module_path(root, "SCPH1001", 0x0BADF00Du));
    EXPECT_EQ(psx_bios_module_is_cached(dir.file("other.bin").c_str(), root.c_str()), 0);

    std::filesystem::remove(cached);
    // The old file must go first, because create_symlink throws when the path exists.
    std::filesystem::create_symlink(PSX_BM_GOOD, cached);
    EXPECT_EQ(psx_bios_module_is_cached(bios.c_str(), root.c_str()), 0);
    std::filesystem::remove(cached);
    std::filesystem::create_directories(cached);
    EXPECT_EQ(psx_bios_module_is_cached(bios.c_str(), root.c_str()), 0);
}

}  // namespace
