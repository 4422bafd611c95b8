// The netplay requirements against identified discs: the first one a disc
// fails is reported, in the order a readable TOC, a complete cue sheet,
// the track count, the lead-out, the fingerprint; and discs whose data
// track is missing.
#include <gtest/gtest.h>

#include <string>

#include "cdrom/disc_identity.h"
#include "identity_fixtures.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;
using TolvaneV4::NetplayDiscExpect;

namespace {

// Runs each table case through identify_disc twice: first with no expectation, to prove that the
// TOC reads and to learn the disc's own fingerprint, then with the expectation under test, whose
// refusal must match to the letter. Several cases break more than one requirement at once, so the
// text that comes back shows which one is checked first. The discs are written once per suite into
// static members that the tests only read. Tests that need a broken disc add it to the same
// scratch folder under a name of its own.
constexpr const char *kSelf = "<the disc's own fingerprint>";
// Sixty-four hex digits, the length of a SHA-256 in hex, so it has the form of a real fingerprint
// and can only be refused for its value.
constexpr const char *kOtherFp = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr const char *kNeedsCue =
    "Netplay requires the full .cue (with all track files), not a bare .bin / incomplete dump.";
constexpr const char *kNoToc = "Disc TOC could not be opened for netplay.";

// The discs: the two-track set by its sheet and by its data file, a bare
// raw image, and a sheet whose WAVE audio makes it fall back to its data.
class NetplayDiscs : public ::testing::Test {
protected:
    // GoogleTest runs this once for each suite built on the fixture, so the plain tests and the
    // parameterised ones each get a fresh folder. A failed ASSERT only returns from this function.
    static void SetUpTestSuite() {
        scratch = new ScratchDir("disc_netplay");
        ASSERT_TRUE(scratch->ok());
        const fs::path dir = scratch->path();
        fs::create_directories(dir / "set");
        // Each image has a folder to itself, because a sheet in the same folder that lists the
        // image could redirect it to that sheet.
        fs::create_directories(dir / "bare");
        fs::create_directories(dir / "wave");
        ASSERT_TRUE(idfix::write_two_track_set(dir / "set", "two", idfix::boot_line("SLUS_900.01"), set));
        ASSERT_TRUE(discfix::write_file(dir / "bare" / "bare.bin",
                                        discfix::wrap_raw(idfix::cnf_volume(24, idfix::boot_line("SLUS_900.01")))));
        ASSERT_TRUE(discfix::write_file(dir / "wave" / "wave.bin",
                                        discfix::wrap_raw(idfix::cnf_volume(24, idfix::boot_line("SLUS_900.01")))));
        // wave02.wav is not written. Its WAVE type alone makes the sheet unusable, and
        // identification goes on with wave.bin.
        ASSERT_TRUE(discfix::write_text(dir / "wave" / "wave.cue",
                                        "FILE \"wave.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                        "FILE \"wave02.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"));
    }
    static void TearDownTestSuite() {
        delete scratch;
        scratch = nullptr;
    }

    // Any name other than the first three gives the wave sheet, so a misspelt name in a case does
    // not fail by itself.
    static fs::path disc(const std::string &which) {
        const fs::path dir = scratch->path();
        if (which == "cue") return set.cue;
        if (which == "data_bin") return set.data_bin;
        if (which == "bare") return dir / "bare" / "bare.bin";
        return dir / "wave" / "wave.cue";
    }

    // Static because SetUpTestSuite runs before any test object exists. It is a pointer so that
    // the folder's lifetime ends in TearDownTestSuite.
    static ScratchDir *scratch;
    static idfix::TwoTrackSet set;
};
ScratchDir *NetplayDiscs::scratch = nullptr;
idfix::TwoTrackSet NetplayDiscs::set;

struct ExpectCase {
    const char *name;
    const char *disc;
    // The expectation's fields in order.
    bool require_cue;
    // Zero or less asks nothing of the track count, while the lead-out has a flag of its own
    // because its value alone cannot say "not required".
    int32_t tracks;
    bool has_leadout;
    int32_t leadout;
    const char *fingerprint;
    const char *refusal;  // empty: accepted
};
void PrintTo(const ExpectCase &c, std::ostream *os) { *os << c.name; }

class NetplayExpect : public NetplayDiscs, public ::testing::WithParamInterface<ExpectCase> {};

TEST_P(NetplayExpect, ReportsTheFirstRequirementTheDiscFails) {
    const ExpectCase &c = GetParam();
    const TolvaneV4::DiscIdentity plain = TolvaneV4::identify_disc(disc(c.disc), "", 0, false, false, nullptr);
    ASSERT_TRUE(plain.toc_readable);
    // Without an expectation, a disc whose TOC reads counts as fit for netplay, so a refusal
    // further down comes from the expectation alone.
    ASSERT_TRUE(plain.netplay_ok);
    // The case table is built before any disc is identified, so it holds the kSelf marker and the
    // real fingerprint is put in here. The std::string makes this a comparison of text, not of
    // pointers.
    const std::string fingerprint = c.fingerprint == std::string(kSelf) ? plain.toc_fingerprint : c.fingerprint;
    const NetplayDiscExpect expect{c.require_cue, c.tracks, c.has_leadout, c.leadout, fingerprint};

    const TolvaneV4::DiscIdentity id = TolvaneV4::identify_disc(disc(c.disc), "", 0, false, false, &expect);
    // A first character of zero means an empty refusal, which is how a case says the disc is
    // accepted.
    EXPECT_EQ(id.netplay_ok, *c.refusal == 0);
    EXPECT_EQ(id.netplay_error, c.refusal);
    // A netplay refusal stays out of the general error: the disc itself was identified without
    // trouble, even when its sheet fell back to the data file.
    EXPECT_EQ(id.error, "");
}

// In track_count_before_lead_out the count 3, the lead-out 1 and the fingerprint are all wrong for
// a disc with 2 tracks and lead-out 4500, and only the track count is reported. The lead_out case
// has the right count, so 4400 is reported ahead of the wrong fingerprint. An expected lead-out of
// -1 is printed as 4294967295, its unsigned 32-bit value. An empty fingerprint requires nothing.
INSTANTIATE_TEST_SUITE_P(
    Requirements, NetplayExpect,
    ::testing::Values(
        ExpectCase{"bare_image_refused_before_the_track_count", "bare", true, 5, true, 1, kOtherFp, kNeedsCue},
        ExpectCase{"fallen_back_image_is_no_cue", "wave", true, 0, false, 0, "", kNeedsCue},
        ExpectCase{"data_file_redirected_to_its_sheet", "data_bin", true, 2, true, 4500, kSelf, ""},
        ExpectCase{"complete_sheet", "cue", true, 2, true, 4500, kSelf, ""},
        ExpectCase{"another_fingerprint", "cue", true, 2, true, 4500, kOtherFp,
                   "Disc TOC fingerprint does not match this build's required dump."},
        ExpectCase{"track_count_before_lead_out", "cue", true, 3, true, 1, kOtherFp,
                   "Disc has 2 track(s); netplay requires 3 (use the supported multi-track .cue dump)."},
        ExpectCase{"bare_image_track_count", "bare", false, 2, false, 0, "",
                   "Disc has 1 track(s); netplay requires 2 (use the supported multi-track .cue dump)."},
        ExpectCase{"lead_out", "cue", false, 2, true, 4400, kOtherFp, "Disc lead-out LBA 4500 != required 4400."},
        ExpectCase{"lead_out_printed_unsigned", "cue", false, 0, true, -1, "",
                   "Disc lead-out LBA 4500 != required 4294967295."},
        // No track count below 1 and no lead-out unless it is set.
        ExpectCase{"zero_tracks_and_unset_lead_out_skip", "cue", false, 0, false, 4400, kSelf, ""},
        ExpectCase{"negative_tracks_skip", "bare", false, -3, false, 0, "", ""},
        ExpectCase{"nothing_required", "bare", false, 0, false, 0, "", ""}),
    [](const ::testing::TestParamInfo<ExpectCase> &i) { return std::string(i.param.name); });

// ---- discs whose data track is missing ----

TEST_F(NetplayDiscs, ASheetWhoseDataFileIsMissingIsNotReadable) {
    const fs::path dir = fs::path(scratch->path()) / "orphan";
    fs::create_directories(dir);
    const fs::path cue = dir / "orphan.cue";
    ASSERT_TRUE(discfix::write_text(cue, "FILE \"orphan_data.bin\" BINARY\n  TRACK 01 MODE2/2352\n"
                                         "    INDEX 01 00:00:00\n"));
    const std::string message =
        "The cue sheet \"orphan.cue\" references files that are not next to it: \"orphan_data.bin\".";

    // With no expectation given, netplay_ok is still false, because it needs a readable TOC, but
    // netplay_error stays empty since nobody asked for netplay.
    const TolvaneV4::DiscIdentity id = TolvaneV4::identify_disc(cue, "SLUS-90001", 0, true, true, nullptr);
    EXPECT_FALSE(id.readable);
    EXPECT_FALSE(id.toc_readable);
    EXPECT_FALSE(id.iso9660);
    EXPECT_EQ(id.error, message);
    EXPECT_FALSE(id.netplay_ok);
    EXPECT_EQ(id.netplay_error, "");
    EXPECT_FALSE(id.crc_computed);
    EXPECT_EQ(id.region, "");  // identification ended before the region

    // Passing any expectation, even a defaulted one, turns the unreadable TOC into a netplay
    // refusal next to the general error.
    const NetplayDiscExpect none{};
    const TolvaneV4::DiscIdentity expected = TolvaneV4::identify_disc(cue, "", 0, false, false, &none);
    EXPECT_FALSE(expected.readable);
    EXPECT_EQ(expected.error, message);
    EXPECT_FALSE(expected.netplay_ok);
    EXPECT_EQ(expected.netplay_error, kNoToc);
}

TEST_F(NetplayDiscs, AMissingImageHasTheOpenText) {
    const fs::path missing = fs::path(scratch->path()) / "nowhere" / "missing.bin";
    const TolvaneV4::DiscIdentity id = TolvaneV4::identify_disc(missing, "", 0, false, false, nullptr);
    EXPECT_FALSE(id.readable);
    EXPECT_FALSE(id.toc_readable);
    EXPECT_EQ(id.error, "Could not open the disc image or its CUE-referenced BIN file.");
    EXPECT_FALSE(id.netplay_ok);

    // This expectation also asks for a cue sheet, yet the TOC text comes back, which shows that
    // the TOC is checked before the sheet.
    const NetplayDiscExpect expect{true, 2, false, 0, ""};
    const TolvaneV4::DiscIdentity with = TolvaneV4::identify_disc(missing, "", 0, false, false, &expect);
    EXPECT_FALSE(with.netplay_ok);
    EXPECT_EQ(with.netplay_error, kNoToc);
}

// An image that opens but does not mount: its data can be read, its TOC
// cannot.
TEST_F(NetplayDiscs, AnImageThatDoesNotMountHasNoToc) {
    const fs::path empty = fs::path(scratch->path()) / "empty.iso";
    // A file of zero bytes can be opened but has no sector to hold a volume header, so readable
    // and toc_readable part ways here.
    ASSERT_TRUE(discfix::write_file(empty, {}));
    const NetplayDiscExpect expect{};
    const TolvaneV4::DiscIdentity id = TolvaneV4::identify_disc(empty, "", 0, false, false, &expect);
    EXPECT_TRUE(id.readable);
    EXPECT_FALSE(id.toc_readable);
    EXPECT_EQ(id.error, "No ISO9660 CD001 header was found at the standard PS1 disc locations.");
    EXPECT_FALSE(id.netplay_ok);
    EXPECT_EQ(id.netplay_error, kNoToc);
}

}  // namespace
