// The table of contents as identification writes it, and its fingerprint
// checked against Python's hashlib over the text worked out by hand.
#include <gtest/gtest.h>

#include <string>

#include "cdrom/disc_identity.h"
#include "cdrom/disc_identity_internal.h"
#include "cdrom/iso_reader.h"
#include "identity_fixtures.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Checks the TOC in two steps: disc_toc_text over an opened reader must give the text written out
// here, and identify_disc on the same image must give the SHA-256 of that text. Since the digest
// comes from Python, a mistake in the program's own hashing cannot hide in the expected value.
// Each test has its own scratch folder, which also holds the text handed to Python.
class Toc : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch.ok()); }

    // The SHA-256 of `text` as Python computes it.
    std::string python_digest(const std::string &text) {
        const fs::path file = fs::path(scratch.path()) / "toc.txt";
        EXPECT_TRUE(discfix::write_text(file, text));
        const std::string digest = idfix::python_sha256(PSX_PYTHON3, file);
        // An EXPECT, because ASSERT cannot be used in a function that returns a value. Without
        // this check a failed Python run would give an empty digest, which would match an empty
        // fingerprint.
        EXPECT_EQ(digest.size(), 64u) << "python3 gave no digest";
        return digest;
    }

    ScratchDir scratch{"disc_toc"};
};

TEST_F(Toc, TwoTrackDiscGivesTheFiveLinesAndTheirSha256) {
    idfix::TwoTrackSet set;
    ASSERT_TRUE(idfix::write_two_track_set(scratch.path(), "two", idfix::boot_line("SLUS_900.01"), set));
    // Every line ends in a newline, the last one too, and all of these bytes go into the hash.
    const std::string want =
        "tolvane-toc-v1\n"
        "tracks=2\n"
        "leadout=4500\n"
        "t=1,a=0,start=0,pregap=0\n"
        "t=2,a=1,start=4150,pregap=4000\n";

    PS1::ISOReader reader;
    ASSERT_TRUE(reader.Open(set.cue.string())) << reader.LastOpenError();
    // Comparing the text first tells a wrong text apart from a wrong digest.
    EXPECT_EQ(TolvaneV4::disc_toc_text(reader, 2), want);

    const TolvaneV4::DiscIdentity id = TolvaneV4::identify_disc(set.cue, "", 0, false, false, nullptr);
    EXPECT_TRUE(id.toc_readable);
    EXPECT_EQ(id.track_count, 2);
    EXPECT_EQ(id.leadout_lba, 4500u);
    EXPECT_EQ(id.toc_fingerprint, python_digest(want));
}

TEST_F(Toc, SingleFileImageIsOneDataTrack) {
    const fs::path iso = fs::path(scratch.path()) / "single.iso";
    ASSERT_TRUE(discfix::write_file(iso, idfix::cnf_volume(30, idfix::boot_line("SLES_900.02"))));
    // The image is 30 sectors long, so the lead-out, the first sector past the end, is 30.
    const std::string want = "tolvane-toc-v1\ntracks=1\nleadout=30\nt=1,a=0,start=0,pregap=0\n";

    PS1::ISOReader reader;
    ASSERT_TRUE(reader.Open(iso.string())) << reader.LastOpenError();
    EXPECT_EQ(TolvaneV4::disc_toc_text(reader, 1), want);

    const TolvaneV4::DiscIdentity id = TolvaneV4::identify_disc(iso, "", 0, false, false, nullptr);
    EXPECT_FALSE(id.mount_is_cue);
    EXPECT_EQ(id.track_count, 1);
    EXPECT_EQ(id.leadout_lba, 30u);
    EXPECT_EQ(id.toc_fingerprint, python_digest(want));
}

TEST_F(Toc, ATrackTheReaderDoesNotKnowReadsAsZeros) {
    const fs::path iso = fs::path(scratch.path()) / "single.iso";
    ASSERT_TRUE(discfix::write_file(iso, idfix::cnf_volume(24, "")));
    PS1::ISOReader reader;
    ASSERT_TRUE(reader.Open(iso.string())) << reader.LastOpenError();
    // The number of lines follows the count passed in, not the reader. Asked for 2 tracks on a
    // single-track image, it writes a second line of zeros and does not fail.
    EXPECT_EQ(TolvaneV4::disc_toc_text(reader, 2),
              "tolvane-toc-v1\ntracks=2\nleadout=24\nt=1,a=0,start=0,pregap=0\nt=2,a=0,start=0,pregap=0\n");
}

TEST_F(Toc, AnImageThatDoesNotMountHasNone) {
    const fs::path bin = fs::path(scratch.path()) / "empty.bin";
    ASSERT_TRUE(discfix::write_file(bin, {}));
    const TolvaneV4::DiscIdentity id = TolvaneV4::identify_disc(bin, "", 0, false, false, nullptr);
    EXPECT_FALSE(id.toc_readable);
    EXPECT_EQ(id.track_count, 0);
    EXPECT_EQ(id.leadout_lba, 0u);
    // Without a TOC the fingerprint is empty, not the hash of a text with no tracks, so it cannot
    // pass for a real one.
    EXPECT_EQ(id.toc_fingerprint, "");
}

}  // namespace
