// Finding BIOS images: model tokens, the lookup by token beside a path and
// in its "bios" folder, a setting resolved near the executable, the
// first-run search for a retail dump with its acceptance rules, reading a
// file against the registry, and the accepted-images text.
#include <gtest/gtest.h>

#include "bios_choice_support.h"
#include "cdrom/bios_find.h"

using namespace bctest;

namespace {

// The last extension goes first, then whatever precedes the last dash: "a-b-scph5552.rom" gives
// "a-b-scph5552", then "scph5552", then "SCPH5552". A name without a dash keeps its whole stem, so
// "scph-1001.bin" and "SCPH1001.BIN" have different tokens.
TEST(BiosModelToken, IsTheStemAfterItsLastDashUpperCased) {
    const struct {
        const char *path, *token;
    } cases[] = {
        {"scph-1001.bin", "1001"},       {"SCPH1001.BIN", "SCPH1001"}, {"bios/openbios.bin", "OPENBIOS"},
        {"a-b-scph5552.rom", "SCPH5552"}, {"dumps/noext", "NOEXT"},     {"trailing-.bin", ""},
        {"x.tar.gz", "X.TAR"},
    };
    for (const auto &c : cases) EXPECT_EQ(TolvaneV4::bios_model_token(c.path), c.token) << c.path;
}

// Uses literal CRCs and fixed positions instead of the fixtures' constants, so a change to the
// table itself is noticed here. The count is asserted first because the entries are then indexed.
TEST(KnownBiosImages, AreTheTwoRetailImagesAndTheExpectedName) {
    ASSERT_EQ(psx_known_bios_image_count, 2u);
    EXPECT_STREQ(psx_known_bios_images[0].label, "SCPH-1001");
    EXPECT_EQ(psx_known_bios_images[0].crc32, 0x37157331u);
    EXPECT_STREQ(psx_known_bios_images[1].label, "SCPH-5552");
    EXPECT_EQ(psx_known_bios_images[1].crc32, 0xD786F0B9u);
    EXPECT_EQ(psx_known_bios_images[1].size, 524288u);
    EXPECT_STREQ(psx_expected_bios_label(), "SCPH1001.BIN");
}

class BiosFind : public BiosTest {};

// A path that names a file comes back unchanged. Otherwise the folder of the path and its "bios"
// subfolder are searched for an image with the same token, and if none is found the path is again
// returned as given.
TEST_F(BiosFind, ResolveBiosRomFindsAFileOfTheSameModelToken) {
    // Looks like a match for "bios/scph-1001.bin" but is not one: its token is SCPH1001, the
    // other's is 1001.
    write_text(at("work/bios/SCPH1001.BIN"), "");
    write_text(at("work/dumps/bios/1001.ROM"), "");
    write_text(at("work/dumps/1001.txt"), "");  // not an image extension
    write_text(at("work/mine/openbios.bin"), "");
    fs::create_directories(at("work/dumps/bios/1001.bin"));  // a folder of that name is no file
    const struct {
        const char *path, *expected;
    } cases[] = {
        // The tokens 1001 and SCPH1001 differ.
        {"bios/scph-1001.bin", "bios/scph-1001.bin"},
        // Token 1001 in dumps/bios, the extension compared without case.
        {"dumps/SCPH-1001.bin", "dumps/bios/1001.ROM"},
        {"mine/openbios.bin", "mine/openbios.bin"},     // names a file: unchanged
        {"mine/OpenBIOS.ROM", "mine/openbios.bin"},     // beside it, another case and extension
        {"elsewhere/OPENBIOS.BIN", "elsewhere/OPENBIOS.BIN"},
        {"trailing-.bin", "trailing-.bin"},             // an empty token matches nothing
        {"", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(TolvaneV4::resolve_bios_rom(c.path), fs::path(c.expected)) << c.path;
}

// A name without a folder has an empty parent, so the search starts in the working directory. The
// result must be "bios/OPENBIOS.ROM", with no "./" in front.
TEST_F(BiosFind, ResolveBiosRomOfABareNameLooksInTheCurrentBiosFolder) {
    write_text(at("work/bios/OPENBIOS.ROM"), "");
    EXPECT_EQ(TolvaneV4::resolve_bios_rom("openbios.bin"), fs::path("bios/OPENBIOS.ROM"));
}

// The files are spread so that each can be reached by one route: the working directory, a folder
// above the executable, or "tolvane-v4" below such a folder. What is found comes back as a full
// path; a relative name found nowhere comes back as it was given.
TEST_F(BiosFind, ResolveBiosPathSearchesNearTheExecutable) {
    // The executable three folders down: a/b/c.
    const std::string deep_exe = at("a/b/c/prog").string();
    fs::create_directories(at("a/b/c"));
    // From a/b/c, one folder up is a/b and two are a, so "roms/mine.bin" is found at the second
    // step up.
    write_text(at("a/roms/mine.bin"), "two folders above");
    // The scratch root is three folders above a/b/c, and "tolvane-v4" lies directly in it.
    write_text(at("tolvane-v4/roms/kept.bin"), "below tolvane-v4");
    write_text(at("a/b/dumps/SCPH-5552.ROM"), "by token, one folder up");
    write_text(at("work/here.bin"), "in the working directory");
    // Asked for as "cwd/7777.BIN": the token 7777 equals the part of this name after its dash.
    write_text(at("work/cwd/SCPH-7777.bin"), "by token from the working directory");
    const struct {
        std::string bios;
        fs::path expected;
    } cases[] = {
        {"", fs::path()},
        {"here.bin", at("work/here.bin")},
        {"cwd/7777.BIN", at("work/cwd/SCPH-7777.bin")},
        {at("nowhere/abs.bin").string(), at("nowhere/abs.bin")},
        {"roms/mine.bin", at("a/roms/mine.bin")},
        // Tokens SCPH5552 and 5552 differ; 5552 matches SCPH-5552.ROM one
        // folder above the executable's.
        {"dumps/scph5552.bin", fs::path("dumps/scph5552.bin")},
        {"dumps/x-5552.bin", at("a/b/dumps/SCPH-5552.ROM")},
        {"roms/kept.bin", at("tolvane-v4/roms/kept.bin")},
        {"roms/absent.bin", fs::path("roms/absent.bin")},
    };
    for (const auto &c : cases) EXPECT_EQ(resolve_bios_path(c.bios, deep_exe.c_str()), c.expected) << c.bios;
}

// A backend is returned when size and CRC both agree with a registered image. The two outputs are
// written separately, so the caller may get a size without a CRC, or neither.
TEST_F(BiosFind, BiosBackendForFileComparesSizeAndCrcWithTheRegistry) {
    write_image(at("work/retail.bin"), kScph1001Crc);
    write_image(at("work/shipped.bin"), kShippedCrc);
    write_image(at("work/unknown.bin"), kUnknownCrc);
    // 524287 bytes with the retail CRC: both values are reported, yet no backend matches.
    write_image(at("work/short.bin"), kScph1001Crc, kImage - 1);
    write_text(at("work/empty.bin"), "");
    fs::create_directories(at("work/folder.bin"));
    // 67108865 bytes, one more than the limit of 64 MiB.
    ASSERT_TRUE(write_sparse(at("work/huge.bin"), (64ull << 20) + 1));
    // The two flags say whether the call must write that output. An empty file has its size
    // written as 0 and its CRC left alone, which a plain expected value of 0 could not tell apart.
    const struct {
        const char *name;
        const PsxBiosBackend *backend;
        bool size_set;
        uint64_t size;
        bool crc_set;
        uint32_t crc;
    } cases[] = {
        {"retail.bin", retail_backend().get(), true, kImage, true, kScph1001Crc},
        {"shipped.bin", shipped_backend().get(), true, kImage, true, kShippedCrc},
        {"unknown.bin", nullptr, true, kImage, true, kUnknownCrc},
        {"short.bin", nullptr, true, kImage - 1, true, kScph1001Crc},
        {"empty.bin", nullptr, true, 0, false, 0},
        {"folder.bin", nullptr, false, 0, false, 0},
        {"missing.bin", nullptr, false, 0, false, 0},
        // Past 64 MiB nothing is read: the size, no CRC.
        {"huge.bin", nullptr, true, (64ull << 20) + 1, false, 0},
    };
    for (const auto &c : cases) {
        // Values no row expects, so an output the call did not touch is recognised afterwards.
        uint32_t crc = 0xDEADBEEFu;
        uint64_t size = 0xDEADBEEFu;
        EXPECT_EQ(bios_backend_for_file(c.name, &crc, &size), c.backend) << c.name;
        EXPECT_EQ(size, c.size_set ? c.size : 0xDEADBEEFu) << c.name;
        EXPECT_EQ(crc, c.crc_set ? c.crc : 0xDEADBEEFu) << c.name;
    }
    // Either output may be null when the caller wants the backend alone.
    EXPECT_EQ(bios_backend_for_file("retail.bin", nullptr, nullptr), retail_backend().get());
}

// The shipped image is not listed beside the retail one. When no retail image is available the
// text says instead that the build ships its own BIOS.
TEST_F(BiosFind, AcceptedImagesNameWhatThisBuildTakes) {
    EXPECT_EQ(bios_accepted_images(), "SCPH-1001 (512 KB)");
    modules();
    // SCPH-5552 joins the list once modules can be built and this folder is recorded, because the
    // cache belongs to it.
    s_bios_exe_dir = exe_dir().string();
    EXPECT_EQ(bios_accepted_images(), "SCPH-1001 (512 KB), SCPH-5552 (512 KB, built on first use)");
    use(Registry::ShippedOnly);
    s_bios_exe_dir.clear();
    EXPECT_EQ(bios_accepted_images(), "(this build ships its own BIOS)");
    use(Registry::Setup);
    EXPECT_EQ(bios_accepted_images(), "(this build ships its own BIOS)");
}

// SCPH-1001 is both a registered image and a known retail one, yet it appears once and without
// "built on first use". Registered images come first and buildable ones after them.
TEST_F(BiosFind, AcceptedImagesListEveryTranslatedImageOnce) {
    ASSERT_EQ(psx_bios_register(other_backend().get()), 1);
    modules();
    s_bios_exe_dir = exe_dir().string();
    EXPECT_EQ(bios_accepted_images(),
              "SCPH-1001 (512 KB), TEST-OTHER (512 KB), SCPH-5552 (512 KB, built on first use)");
}

// discover_retail_bios_near from bin/prog.
class RetailSearch : public BiosTest {
protected:
    // Tests call this again after changing files or the registry, so they rely on each search
    // starting afresh.
    fs::path found() { return discover_retail_bios_near(exe().c_str()); }
};

// Both files are acceptable, so the order of folders decides. Removing the nearer one shows that
// the parent is searched as well.
TEST_F(RetailSearch, PrefersTheSubfoldersBesideTheExecutableToItsParent) {
    write_image(at("SCPH1001.BIN"), kScph1001Crc);
    write_image(at("bin/firmware/SCPH1001.BIN"), kScph1001Crc);
    EXPECT_EQ(found(), at("bin/firmware/SCPH1001.BIN"));
    fs::remove(at("bin/firmware/SCPH1001.BIN"));
    EXPECT_EQ(found(), at("SCPH1001.BIN"));
}

// Two valid images in one folder, so the order of names decides: "SCPH1001.BIN" comes before
// "scph-1001.bin".
TEST_F(RetailSearch, TriesTheNamesInOrderInEachFolder) {
    write_image(at("bin/scph-1001.bin"), kScph1001Crc);
    write_image(at("bin/SCPH1001.BIN"), kScph1001Crc);
    EXPECT_EQ(found(), at("bin/SCPH1001.BIN"));
    fs::remove(at("bin/SCPH1001.BIN"));
    EXPECT_EQ(found(), at("bin/scph-1001.bin"));
}

// The link has a name the search knows and the file behind it has not, and the file's own path
// must come back.
TEST_F(RetailSearch, ReturnsTheCanonicalPath) {
    write_image(at("dumps/real.bin"), kScph1001Crc);
    fs::create_directories(at("bin/tolvane/bios"));
    fs::create_symlink(at("dumps/real.bin"), at("bin/tolvane/bios/SCPH1001.BIN"));
    EXPECT_EQ(found(), at("dumps/real.bin"));
}

TEST_F(RetailSearch, AdoptsOnlyImagesThisBuildCanRun) {
    // With backends registered: a translated image that is not the shipped
    // one, or a known retail image once modules can be built.
    write_image(at("bin/SCPH1001.BIN"), kShippedCrc);  // the shipped image under a retail name
    // Has a retail name but a CRC that belongs to no known image, so the name alone does not
    // suffice.
    write_image(at("bin/bios/SCPH1001.BIN"), kUnknownCrc);
    // Stays refused until modules can be built and the folder is recorded; the checks below add
    // these two conditions one at a time.
    write_image(at("bin/system/SCPH1001.BIN"), kScph5552Crc);
    EXPECT_EQ(found(), fs::path());
    modules();
    EXPECT_EQ(found(), fs::path()) << "the module cache root is not recorded yet";
    s_bios_exe_dir = exe_dir().string();
    EXPECT_EQ(found(), at("bin/system/SCPH1001.BIN"));
    // Closes the route through modules again, so the SCPH-5552 image cannot be the answer to the
    // last search.
    s_bios_exe_dir.clear();
    ASSERT_EQ(psx_bios_register(other_backend().get()), 1);
    write_image(at("bin/firmware/SCPH1001.BIN"), kOtherCrc);
    EXPECT_EQ(found(), at("bin/firmware/SCPH1001.BIN"));
}

// A setup build judges by the known size and CRC of SCPH-1001. Three files with the right name are
// refused for their contents before the genuine one is found a folder up.
TEST_F(RetailSearch, ASetupBuildTakesOnlyTheRetailScph1001Image) {
    use(Registry::Setup);
    write_image(at("bin/SCPH1001.BIN"), kScph5552Crc);
    // 524292 bytes, four more than a real image.
    write_image(at("bin/bios/SCPH1001.BIN"), kScph1001Crc, kImage + 4);  // the CRC, but not the size
    write_image(at("bin/system/SCPH1001.BIN"), kShippedCrc);
    EXPECT_EQ(found(), fs::path());
    write_image(at("scph-1001.bin"), kScph1001Crc);
    EXPECT_EQ(found(), at("scph-1001.bin"));
}

// The huge file lies in the folder searched first, so it has to be passed over to reach the good
// one.
TEST_F(RetailSearch, PassesOverAHugeFileWithoutReadingIt) {
    ASSERT_TRUE(write_sparse(at("bin/SCPH1001.BIN"), 2ull << 30));
    write_image(at("SCPH1001.BIN"), kScph1001Crc);
    const uint64_t before = peak_rss();
    EXPECT_EQ(found(), at("SCPH1001.BIN"));
    // Repeats the search under the setup rules, which accept images differently; the memory limit
    // below covers both searches.
    use(Registry::Setup);
    EXPECT_EQ(found(), at("SCPH1001.BIN"));
    EXPECT_LT(peak_rss() - before, 64ull << 20);
}

}  // namespace
