// The known images, reading an image's identity, the cache path and its
// limit, and the answers of acquiring that come before any toolchain: no
// bundled backend, an unreadable or unknown image, an image a registered
// backend was translated from.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "bios_module_support.h"

using namespace bmtest;

namespace {

struct KnownCase {
    uint32_t crc;
    uint32_t size;
    const char *id;  // null: no profile
};

// The size is tried one byte either side of 0x80000 (524,288), at twice that and at zero, so a CRC
// that matches at the wrong length gives no id.
TEST(BiosModuleIdentity, KnownIdNamesTheTwoProfilesOnlyAt512KiB) {
    const KnownCase cases[] = {
        {kScph1001Crc, 0x80000, "SCPH-1001"}, {kScph5552Crc, 0x80000, "SCPH-5552"},
        {kScph1001Crc, 0x7FFFF, nullptr},     {kScph1001Crc, 0x80001, nullptr},
        {kScph5552Crc, 0x100000, nullptr},    {kScph5552Crc, 0, nullptr},
        {0x4099B15Cu, 0x80000, nullptr},      {0x00000000u, 0x80000, nullptr},
    };
    // The checks inside are all non-fatal, so one wrong row does not hide the later ones; the
    // trace tells which CRC and size failed.
    for (const KnownCase &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.crc << " size " << c.size);
        const char *id = psx_bios_module_known_id(c.crc, c.size);
        if (c.id) {
            EXPECT_STREQ(id, c.id);
        } else {
            EXPECT_EQ(id, nullptr);
        }
    }
}

TEST(BiosModuleIdentity, CachePathHasTheArchitectureAbiHashAndFlavorFolders) {
    char buf[PSX_BIOS_MODULE_PATH_MAX];
    // The expected paths are written out in full, so a new ABI number, codegen hash or flavor has
    // to be changed here by hand. The CRC in the file name is eight upper-case hex digits, while
    // the hash in the folder name is lower-case.
    ASSERT_EQ(psx_bios_module_cache_path("R", "SCPH1001", kScph1001Crc, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "R/cache/bios/linux-x64/bm1_baa243b3_f0/SCPH1001_37157331.so");
    ASSERT_EQ(psx_bios_module_cache_path("/home/p/game", "SCPH5552", kScph5552Crc, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "/home/p/game/cache/bios/linux-x64/bm1_baa243b3_f0/SCPH5552_D786F0B9.so");

    // It fits with room for its terminator, and not one byte less.
    const size_t length = std::strlen("R/cache/bios/linux-x64/bm1_baa243b3_f0/SCPH1001_37157331.so");
    // The path is 59 characters long, so a 60-byte buffer is enough and a 59-byte one is refused
    // with 0, not filled with a shortened path.
    EXPECT_EQ(psx_bios_module_cache_path("R", "SCPH1001", kScph1001Crc, buf, length + 1), 1);
    EXPECT_EQ(psx_bios_module_cache_path("R", "SCPH1001", kScph1001Crc, buf, length), 0);
    EXPECT_EQ(psx_bios_module_cache_path(nullptr, "SCPH1001", kScph1001Crc, buf, sizeof buf), 0);
}

class BiosModuleAcquire : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        // Without a registered backend, acquiring stops at the setup host answer and the reasons
        // tested below would not be reached.
        ASSERT_EQ(psx_bios_register(bundled_backend()), 1);
        root = dir.file("exe");
        std::filesystem::create_directories(root);
    }
    // For refusals only: it expects a null backend and hands back the reason. Building is off
    // unless a test asks for it, so a known image that is not cached ends at "not built yet".
    std::string acquire(const std::string &bios, const std::string &at, int allow_build = 0) {
        // Starts with a text of its own, so a refusal that writes no reason shows up as
        // "untouched" and not as an empty string.
        char err[512] = "untouched";
        const PsxBiosBackend *b = psx_bios_module_acquire(bios.c_str(), at.c_str(), allow_build, err, sizeof err);
        EXPECT_EQ(b, nullptr);
        return err;
    }
    // SetUp creates the root without contents, so this holds only while no cache folder or file
    // has been made under it.
    bool root_empty() const { return std::filesystem::is_empty(root); }

    RegistryScope registry;
    ScratchDir dir{"bios_module_identity"};
    std::string root;
};

TEST_F(BiosModuleAcquire, NeedsABundledBackendFirst) {
    // Set up after SetUp has registered the bundled backend, to give this test an empty registry.
    // The image itself is a known one, so the registry is the only cause of the refusal.
    RegistryScope none(true);
    write_file(dir.file("SCPH1001.BIN"), image_with_crc(kScph1001Crc));
    EXPECT_EQ(acquire(dir.file("SCPH1001.BIN"), root), "no bundled backend (setup host)");
    EXPECT_EQ(psx_bios_module_supported(root.c_str()), 0);
}

TEST_F(BiosModuleAcquire, UnreadableImagesAreRefused) {
    write_file(dir.file("empty.bin"), {});
    // One byte past 8 MiB, as a sparse file.
    write_file(dir.file("huge.bin"), {});
    ASSERT_EQ(truncate(dir.file("huge.bin").c_str(), 0x800001), 0);
    std::filesystem::create_directories(dir.file("folder.bin"));
    // A FIFO with no writer is refused at once, not waited on.
    ASSERT_EQ(mkfifo(dir.file("fifo.bin").c_str(), 0644), 0);
    // The five files fail for different causes but get one and the same reason, and asking whether
    // such an image is cached answers 0 as well.
    for (const char *name : {"missing.bin", "empty.bin", "huge.bin", "folder.bin", "fifo.bin"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(acquire(dir.file(name), root), "cannot read the BIOS file");
        EXPECT_EQ(psx_bios_module_is_cached(dir.file(name).c_str(), root.c_str()), 0);
    }
    EXPECT_TRUE(root_empty());
}

TEST_F(BiosModuleAcquire, AnImageWithoutAProfileTouchesNothing) {
    write_file(dir.file("other.bin"), image_with_crc(0x0BADF00Du));
    // 8 MiB is still read; it is just not a BIOS image of a known profile.
    write_file(dir.file("eight.bin"), {});
    ASSERT_EQ(truncate(dir.file("eight.bin").c_str(), 0x800000), 0);
    // A known CRC at another size is no profile either.
    write_file(dir.file("short.bin"), image_with_crc(kScph1001Crc, 0x40000));
    // Building is allowed here, so the refusal and the empty root show that the profile is looked
    // up before any cache folder is made or build begun.
    for (const char *name : {"other.bin", "eight.bin", "short.bin"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(acquire(dir.file(name), root, 1), "no shipped profile matches this image (size/CRC)");
    }
    EXPECT_TRUE(root_empty());
}

TEST_F(BiosModuleAcquire, AnImageARegisteredBackendWasMadeFromIsAnsweredByIt) {
    // Static, because the registry keeps a pointer to the backend, and the backend a pointer to
    // this image, beyond the registering call.
    static const PsxBiosImage image = {0, 0, 0, 0, 0, 0x80000u, kScph5552Crc, 0, "", "TEST-5552", 0};
    static const PsxBiosBackend backend = {&image, bundled_dispatch, bundled_dispatch_call, nullptr, 0, nullptr, 0};
    ASSERT_EQ(psx_bios_register(&backend), 1);
    write_file(dir.file("SCPH5552.BIN"), image_with_crc(kScph5552Crc));
    const std::string nowhere = dir.file("not-there");
    char err[64] = "";
    // The root does not exist and building is allowed, yet the very same backend pointer comes
    // back and the root is still not there afterwards: the registry answers before the cache is
    // used.
    EXPECT_EQ(psx_bios_module_acquire(dir.file("SCPH5552.BIN").c_str(), nowhere.c_str(), 1, err, sizeof err),
              &backend);
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}

TEST_F(BiosModuleAcquire, ARecordOfAnotherSizeIsNotThatImage) {
    // The CRC is that of the image on disk, but the size is 0x40000 against 0x80000. Both have to
    // match, so this record is passed over and the search goes on to the empty cache.
    static const PsxBiosImage image = {0, 0, 0, 0, 0, 0x40000u, kScph1001Crc, 0, "", "TEST-HALF", 0};
    static const PsxBiosBackend backend = {&image, bundled_dispatch, bundled_dispatch_call, nullptr, 0, nullptr, 0};
    ASSERT_EQ(psx_bios_register(&backend), 1);
    write_file(dir.file("SCPH1001.BIN"), image_with_crc(kScph1001Crc));
    EXPECT_EQ(acquire(dir.file("SCPH1001.BIN"), root), "not built yet");
}

TEST_F(BiosModuleAcquire, CachePathsOf1400CharactersAreTooLong) {
    write_file(dir.file("SCPH1001.BIN"), image_with_crc(kScph1001Crc));
    // With an empty root, this is the length of all that follows the root in a module path, so a
    // root of 1399 minus this length gives a path of exactly 1,399 characters.
    const size_t suffix = module_path("", "SCPH1001", kScph1001Crc).size();
    // Roots of the lengths that make the module path 1,399 and 1,400
    // characters long (nothing has to exist under them).
    auto root_of = [&](size_t length) { return path_of_length(dir.path(), length); };
    const std::string fits = root_of(1399 - suffix), too_long = root_of(1400 - suffix);
    ASSERT_EQ(fits.size() + suffix, 1399u);
    ASSERT_EQ(too_long.size() + suffix, 1400u);
    // "not built yet" is the answer that comes after the length check, so it proves that this path
    // was accepted. One character more is refused.
    EXPECT_EQ(acquire(dir.file("SCPH1001.BIN"), fits), "not built yet");
    EXPECT_EQ(acquire(dir.file("SCPH1001.BIN"), too_long), "cache path too long");
    // An empty root, and a null one below, get the same answer as a path that is too long.
    EXPECT_EQ(acquire(dir.file("SCPH1001.BIN"), ""), "cache path too long");
    char err[64] = "";
    EXPECT_EQ(psx_bios_module_acquire(dir.file("SCPH1001.BIN").c_str(), nullptr, 1, err, sizeof err), nullptr);
    EXPECT_STREQ(err, "cache path too long");
}

TEST_F(BiosModuleAcquire, TheReasonIsCutToTheBuffer) {
    write_file(dir.file("SCPH1001.BIN"), image_with_crc(kScph1001Crc));
    char err[8] = "xxxxxxx";
    EXPECT_EQ(psx_bios_module_acquire(dir.file("SCPH1001.BIN").c_str(), root.c_str(), 0, err, sizeof err), nullptr);
    // Eight bytes hold seven characters and the terminator. The full reason can still be had from
    // the last message, which is not cut to the caller's buffer.
    EXPECT_STREQ(err, "not bui");
    EXPECT_STREQ(psx_bios_module_last_message(), "not built yet");
    char one[1] = {'x'};
    // A one-byte buffer has room for the terminator alone, so it becomes the empty string.
    psx_bios_module_acquire(dir.file("SCPH1001.BIN").c_str(), root.c_str(), 0, one, sizeof one);
    EXPECT_EQ(one[0], '\0');
    // No buffer at all is fine too.
    EXPECT_EQ(psx_bios_module_acquire(dir.file("SCPH1001.BIN").c_str(), root.c_str(), 0, nullptr, 0), nullptr);
}

}  // namespace
