// Disc image fingerprints, the cue scanner's data file and the stock
// ranges of overlays, each digest checked against hashlib over the bytes
// the row names.
#include <gtest/gtest.h>

#include "commit_world.h"
#include "cue_cases.h"
#include "modrt/mod_disc_images.h"

using namespace commit_world;
using TolvaneV4::ModPatchTarget;

namespace {

// The digest expected for the rows of length 0: an empty range succeeds with the hash of no bytes,
// not with an empty string.
const std::string kNoBytes = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

}  // namespace

// A cue sheet hashes its data file, not its text; the .bin named directly
// and a CHD of the cue/bin give the same digest.
TEST(ModImageFingerprint, CueBinAndChdHashTheDataTrack) {
    ScratchDir dir("mod_commit_fp");
    ASSERT_TRUE(dir.ok());
    const std::string chd = make_chd(dir);
    // make_chd gives an empty string when chdman fails, so the test stops here rather than hashing
    // an empty path, which would succeed.
    ASSERT_FALSE(chd.empty());
    const std::string expected = hashlib(stock_bin());
    // hashlib returns a "python failed" text instead of a digest on failure; the length check
    // catches that before it serves as the expected value.
    ASSERT_EQ(expected.size(), 64u) << expected;
    // Without this difference the loop could not tell hashing the sheet's text from hashing its
    // data file.
    ASSERT_NE(expected, hashlib(stock_cue()));
    for (const std::string &image : {stock_cue(), stock_bin(), chd}) {
        SCOPED_TRACE(image);
        std::string digest = "stale", error;
        EXPECT_TRUE(TolvaneV4::sha256_file(image, digest, error)) << error;
        EXPECT_EQ(digest, expected);
    }
}

// An empty path counts as success with an empty digest and no error text, while a named file that
// cannot be read is a failure. Both must overwrite the digest the caller passed in.
TEST(ModImageFingerprint, EmptyPathAndMissingFile) {
    std::string digest = "stale", error;
    EXPECT_TRUE(TolvaneV4::sha256_file("", digest, error));
    EXPECT_EQ(digest, "");
    EXPECT_EQ(error, "");

    ScratchDir dir("mod_commit_fp");
    const std::string missing = dir.file("missing.bin");
    // The call above emptied the digest, so it is filled again to show that the failure clears it
    // too.
    digest = "stale";
    EXPECT_FALSE(TolvaneV4::sha256_file(missing, digest, error));
    EXPECT_EQ(error, "cannot fingerprint image: " + missing);
    EXPECT_EQ(digest, "");
}

// One table of sheets: the name each gives in the sheet's folder, or the
// missing-FILE text with an empty result.
TEST(ModCueSource, TheTableOfSheets) {
    ScratchDir dir("mod_commit_cue");
    ASSERT_TRUE(dir.ok());
    for (const mod_cue_cases::CueCase &c : mod_cue_cases::cases()) {
        SCOPED_TRACE(c.name);
        const std::string sheet = dir.file(std::string(c.name) + ".cue");
        write_text(sheet, c.sheet);
        std::string error;
        const std::filesystem::path got = TolvaneV4::raw_image_path(sheet, error);
        if (c.file.empty()) {
            EXPECT_EQ(got, std::filesystem::path());
            EXPECT_EQ(error, "disc CUE has no source file: " + sheet);
        } else {
            // Only the sheet exists in the folder, so the lookup must not depend on the data file
            // being there. The path is compared as text, so the row with "sub/../norm.bin" passes
            // only if it comes back normalised.
            EXPECT_EQ(got.string(), dir.path() + "/" + c.file);
            EXPECT_EQ(error, "");
        }
    }
}

// A sheet that cannot be read has its own error text, distinct from that of a readable sheet
// without a FILE line.
TEST(ModCueSource, UnreadableSheetAndOtherImages) {
    ScratchDir dir("mod_commit_cue");
    std::string error;
    const std::string missing = dir.file("missing.cue");
    EXPECT_EQ(TolvaneV4::raw_image_path(missing, error), std::filesystem::path());
    EXPECT_EQ(error, "cannot open disc CUE: " + missing);
    // A folder with the sheet's extension exists but holds no text to read; it must be reported
    // like a missing sheet.
    std::filesystem::create_directories(dir.file("folder.cue"));
    EXPECT_EQ(TolvaneV4::raw_image_path(dir.file("folder.cue"), error), std::filesystem::path());
    EXPECT_EQ(error, "cannot open disc CUE: " + dir.file("folder.cue"));
    // Any other extension is its own data file; the keyword's case does not
    // matter, nor the extension's.
    error.clear();
    EXPECT_EQ(TolvaneV4::raw_image_path(dir.file("x.ISO"), error), dir.file("x.ISO"));
    write_text(dir.file("UPPER.CUE"), "FILE \"u.bin\" BINARY\n");
    EXPECT_EQ(TolvaneV4::raw_image_path(dir.file("UPPER.CUE"), error), dir.file("u.bin"));
    EXPECT_EQ(error, "");
}

// Stock ranges on the raw image (through its cue too), the 2,048-byte ISO
// and the CHD.
TEST(ModStockRange, RangesOfEveryImageKind) {
    ScratchDir dir("mod_commit_range");
    ASSERT_TRUE(dir.ok());
    const std::string chd = make_chd(dir);
    ASSERT_FALSE(chd.empty());
    // User offset 2044 lies 4 bytes before the end of sector 0's 2,048 user bytes. The range
    // therefore takes 4 bytes at 24 + 2044 = 2068, then skips to sector 1's user data at 2352 + 24
    // = 2376 for the other 6.
    const std::string user_on_raw = hashlib(stock_bin(), {{2068, 4}, {2376, 6}});
    // The same offset and length as a raw range is one unbroken run, so mixing up the two targets
    // changes the digest.
    const std::string raw_direct = hashlib(stock_bin(), {{2044, 10}});
    // Three pieces: 2048 - 100 = 1948 bytes left in sector 0, all 2,048 of sector 1, and the
    // remaining 4048 - 1948 - 2048 = 52 from sector 2.
    const std::string user_long = hashlib(stock_bin(), {{100 + 24, 1948}, {2352 + 24, 2048}, {2 * 2352 + 24, 52}});
    struct Row {
        const char *name;
        std::string image;
        ModPatchTarget target;
        uint64_t offset, length;
        std::string digest;
    };
    // The ISO holds user data alone, so its offset applies directly. The CHD rows reuse the
    // digests taken from the .bin, so both containers must yield the same bytes for the same
    // range.
    const Row rows[] = {
        {"user on raw", stock_bin(), ModPatchTarget::disc_user, 2044, 10, user_on_raw},
        {"user on raw through cue", stock_cue(), ModPatchTarget::disc_user, 2044, 10, user_on_raw},
        {"user on raw, three sectors", stock_bin(), ModPatchTarget::disc_user, 100, 4048, user_long},
        {"user on iso", stock_iso(), ModPatchTarget::disc_user, 2044, 10, hashlib(stock_iso(), {{2044, 10}})},
        {"raw on raw", stock_bin(), ModPatchTarget::disc_raw, 2044, 10, raw_direct},
        {"raw on raw, long", stock_bin(), ModPatchTarget::disc_raw, 5000, 7000, hashlib(stock_bin(), {{5000, 7000}})},
        {"user on chd", chd, ModPatchTarget::disc_user, 2044, 10, user_on_raw},
        {"raw on chd", chd, ModPatchTarget::disc_raw, 2044, 10, raw_direct},
        {"raw on chd, long", chd, ModPatchTarget::disc_raw, 5000, 7000, hashlib(stock_bin(), {{5000, 7000}})},
        {"length 0", stock_bin(), ModPatchTarget::disc_user, 2044, 0, kNoBytes},
        {"length 0 on chd", chd, ModPatchTarget::disc_raw, 0, 0, kNoBytes},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(r.digest.size(), 64u) << r.digest;
        std::string digest, error;
        EXPECT_TRUE(TolvaneV4::sha256_disc_range(r.image, r.target, r.offset, r.length, digest, error)) << error;
        EXPECT_EQ(digest, r.digest);
    }
}

TEST(ModStockRange, FailureTexts) {
    ScratchDir dir("mod_commit_range");
    ASSERT_TRUE(dir.ok());
    const std::string chd = make_chd(dir);
    ASSERT_FALSE(chd.empty());
    // The limits come from the files' real sizes, so the boundary rows follow the disc if it is
    // rebuilt.
    const uint64_t bin_size = std::filesystem::file_size(stock_bin());
    const uint64_t iso_size = std::filesystem::file_size(stock_iso());
    write_text(dir.file("nofile.cue"), "TRACK 01 MODE2/2352\n");
    write_text(dir.file("bad.chd"), "not a chd");
    struct Row {
        const char *name;
        std::string image;
        ModPatchTarget target;
        uint64_t offset, length;
        std::string error;
    };
    // The first two rows start inside the image and run over its end, so a partly available range
    // must fail, not be shortened. The ISO row starts exactly at the end. The huge offset plus 2
    // still fits in 64 bits, but its sector number times 2352 does not, so the bound has to hold
    // without relying on that product.
    const Row rows[] = {
        {"raw past the end", stock_bin(), ModPatchTarget::disc_raw, bin_size - 5, 10,
         "overlay expected range exceeds stock image"},
        {"user past the last raw sector", stock_bin(), ModPatchTarget::disc_user, bin_size / 2352 * 2048 - 4, 10,
         "overlay expected range exceeds stock image"},
        {"user past the iso", stock_iso(), ModPatchTarget::disc_user, iso_size, 1,
         "overlay expected range exceeds stock image"},
        {"huge offset", stock_bin(), ModPatchTarget::disc_user, ~0ull - 3, 2,
         "overlay expected range exceeds stock image"},
        {"past the chd", chd, ModPatchTarget::disc_raw, 5000ull * 2352, 1, "overlay expected range exceeds stock CHD"},
        {"user past the chd", chd, ModPatchTarget::disc_user, 5000ull * 2048, 1,
         "overlay expected range exceeds stock CHD"},
        {"no image", dir.file("none.bin"), ModPatchTarget::disc_raw, 0, 1,
         "cannot open stock image range: " + dir.file("none.bin")},
        {"cue without FILE", dir.file("nofile.cue"), ModPatchTarget::disc_raw, 0, 1,
         "disc CUE has no source file: " + dir.file("nofile.cue")},
        {"broken chd", dir.file("bad.chd"), ModPatchTarget::disc_raw, 0, 1,
         "cannot open stock CHD range: " + dir.file("bad.chd")},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // The digest starts filled so that each failure is seen to empty it, leaving no old value
        // for a caller to take as a result.
        std::string digest = "stale", error;
        EXPECT_FALSE(TolvaneV4::sha256_disc_range(r.image, r.target, r.offset, r.length, digest, error));
        EXPECT_EQ(error, r.error);
        EXPECT_EQ(digest, "");
    }
}
