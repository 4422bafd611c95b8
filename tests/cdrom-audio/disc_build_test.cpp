// psx-disc-build's audio: an XA file in the volume's root (Form 2 real-time
// audio sectors, one in `stride`, data sectors between, the last ending the
// file; a tone through our encoder or random sound groups) and CD-DA tracks
// after the data track, each behind a two-second pregap of silence, written
// into the .bin and the cue sheet; options it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "cdrom/iso_reader.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"
#include "tools/cd_sector.h"
#include "tools/xa_encoder.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Assembles the value byte by byte, so it depends on neither the host's byte order nor the
// alignment of p. Each byte is widened before its shift, because a byte of 0x80 or more shifted
// left by 24 would not fit a signed int.
uint32_t le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
// Going through uint16_t gives samples their sign: the bytes 00 80 make 0x8000, which reads as
// -32768.
int16_t le16(const uint8_t *p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

struct Built {
    ToolRun run;
    fs::path stem;
};

// A tree of one text file, built with these options.
Built build(const ScratchDir &dir, const std::string &options) {
    const fs::path tree = fs::path(dir.path()) / "tree";
    fs::create_directories(tree);
    write_bytes(tree / "A.TXT", Bytes(5000, 'a'));
    const fs::path stem = fs::path(dir.path()) / "disc";
    // The options follow shell_word's result directly, here and in the calls below, so the space
    // between the arguments has to come from shell_word.
    return {run_tool(PSX_DISC_BUILD, "--tree " + shell_word(tree) + "--out " + shell_word(stem) + options), stem};
}

TEST(DiscBuild, AddsAnXaFileAndCddaTracksBehindTwoSecondPregaps) {
    ScratchDir dir("cdrom_audio_disc_build");
    ASSERT_TRUE(dir.ok());
    // Five audio sectors at a stride of 4 span (5 - 1) * 4 + 1 = 17 sectors, since nothing follows
    // the last one. Coding 0x05 is stereo at 18,900 Hz with 4-bit samples, which the expected tone
    // below has to match.
    const Built b = build(dir, "--xa MUSIC.XA:sectors=5:stride=4:file=3:channel=7:coding=0x05:tone=500 "
                               "--cdda counter:seconds=1 --cdda tone=1000:seconds=0.5");
    ASSERT_EQ(b.run.status, 0) << b.run.output;

    PS1::ISOReader r;
    ASSERT_TRUE(r.Open(b.stem.string() + ".cue")) << r.LastOpenError();
    ASSERT_EQ(r.TrackCount(), 3u);
    // The .iso holds 2,048 bytes a sector, so its size gives the length of the data track and
    // thereby the LBA where track 2's pregap begins.
    const uint32_t data = uint32_t(fs::file_size(b.stem.string() + ".iso") / 2048);
    EXPECT_FALSE(r.TrackIsAudio(1));
    EXPECT_TRUE(r.TrackIsAudio(2));
    EXPECT_TRUE(r.TrackIsAudio(3));
    EXPECT_EQ(r.TrackPregapLBA(2), data);
    EXPECT_EQ(r.TrackStartLBA(2), data + 150);
    EXPECT_EQ(r.TrackPregapLBA(3), data + 150 + 75);
    EXPECT_EQ(r.TrackStartLBA(3), data + 150 + 75 + 150);
    EXPECT_EQ(r.GetSectorCount(), data + 150 + 75 + 150 + 38) << "half a second: 37.5 sectors, rounded up";

    uint8_t raw[2352];
    // The pregaps are silence.
    for (uint32_t lba : {data, data + 149, data + 225, data + 374}) {
        ASSERT_TRUE(r.ReadRawSector(lba, raw));
        EXPECT_TRUE(std::all_of(raw, raw + 2352, [](uint8_t v) { return v == 0; })) << "LBA " << lba;
    }
    // The counter track: frame k is left k, right k + 0x8000.
    for (uint32_t s = 0; s < 75; ++s) {
        ASSERT_TRUE(r.ReadRawSector(data + 150 + s, raw));
        // A raw audio sector is 588 frames of 4 bytes, left sample first. The 75 sectors hold
        // 44,100 frames, so the left count never wraps, while the right one passes 0xFFFF at k =
        // 32768 and restarts at 0; hence the comparison in 16 bits.
        for (uint32_t j = 0; j < 588; ++j) {
            const uint32_t k = s * 588 + j;
            ASSERT_EQ(uint16_t(le16(raw + 4 * j)), uint16_t(k));
            ASSERT_EQ(uint16_t(le16(raw + 4 * j + 2)), uint16_t(k + 0x8000));
        }
    }
    // The tone track: 1,000 Hz on both channels at half of full scale.
    std::vector<int16_t> left;
    for (uint32_t s = 0; s < 38; ++s) {
        ASSERT_TRUE(r.ReadRawSector(data + 375 + s, raw));
        for (uint32_t j = 0; j < 588; ++j) {
            ASSERT_EQ(le16(raw + 4 * j), le16(raw + 4 * j + 2));
            left.push_back(le16(raw + 4 * j));
        }
    }
    std::vector<double> rising;
    // Finds each upward zero crossing and places it between two samples by linear interpolation.
    // With -300 at i - 1 and 900 at i, the fraction is 300 / 1200, so the crossing lies at i - 1 +
    // 0.25. Whole sample positions would be too coarse for the tolerance below.
    for (size_t i = 1; i < left.size(); ++i)
        if (left[i - 1] < 0 && left[i] >= 0) rising.push_back(double(i - 1) + -left[i - 1] / double(left[i] - left[i - 1]));
    // Must stay fatal: front() and back() below need a vector that is not empty.
    ASSERT_GT(rising.size(), 100u);
    // N crossings enclose N - 1 periods, hence the subtraction. At 1,000 Hz a period is 44.1
    // samples.
    EXPECT_NEAR(double(rising.size() - 1) * 44100.0 / (rising.back() - rising.front()), 1000.0, 0.1);
    // Ten periods fill exactly 441 samples, so the samples fall on 441 evenly spaced phases and
    // one comes close enough to the crest for a tolerance of 1.
    EXPECT_NEAR(*std::max_element(left.begin(), left.end()), 16384, 1);

    // MUSIC.XA: 17 sectors, audio at 0, 4, 8, 12 and 16.
    PS1::ISOFileEntry e;
    ASSERT_TRUE(r.FindFile("MUSIC.XA", e));
    // The directory counts 2,048 bytes for every sector, although a Form 2 sector carries 2,324.
    EXPECT_EQ(e.size, 17u * 2048);
    std::vector<int16_t> tone(2 * kXaStereoFrames), channel(kXaStereoFrames);
    for (uint32_t k = 0; k < 17; ++k) {
        const uint32_t lba = e.lba + k;
        ASSERT_TRUE(r.ReadRawSector(lba, raw));
        uint8_t msf[3];
        cd_sector_lba_to_bcd_msf(lba, msf);
        // The header follows the 12 sync bytes: the sector's own address in BCD, then mode 2.
        EXPECT_EQ(Bytes(raw + 12, raw + 16), (Bytes{msf[0], msf[1], msf[2], 2})) << "k " << k;
        EXPECT_EQ(Bytes(raw + 16, raw + 20), Bytes(raw + 20, raw + 24)) << "the subheader twice";
        EXPECT_EQ(raw[16], 3);
        EXPECT_EQ(raw[17], 7);
        // The sectors between the audio ones carry the same file and channel numbers, but are Form
        // 1 data. Their checksum covers the 8 subheader bytes and 2,048 data bytes, and is stored
        // right after them at 2072.
        if (k % 4 != 0) {
            EXPECT_EQ(raw[18], kCdSubmodeData);
            EXPECT_EQ(raw[19], 0);
            EXPECT_EQ(le32(raw + 2072), cd_sector_edc(raw + 16, 2072 - 16));
            continue;
        }
        // 0x64 is real time (0x40), Form 2 (0x20) and audio (0x04). The last sector adds end of
        // file (0x80) and end of record (0x01), making 0xE5.
        EXPECT_EQ(raw[18], k == 16 ? 0xE5 : 0x64) << "real time, audio, Form 2; the last ends the file";
        EXPECT_EQ(raw[19], 0x05);
        // In Form 2 the checksum covers the subheader and 2,324 data bytes, 2,332 in all, which
        // puts it at 2348.
        EXPECT_EQ(le32(raw + 2348), cd_sector_edc(raw + 16, 2348 - 16));
        // The tone runs on across the audio sectors.
        xa_tone(500, 18900, 16384, uint64_t(k / 4) * kXaStereoFrames, kXaStereoFrames, channel.data());
        // The encoder is given interleaved stereo, so the single tone is copied to left and right.
        for (int i = 0; i < kXaStereoFrames; ++i) tone[2 * size_t(i)] = tone[2 * size_t(i) + 1] = channel[size_t(i)];
        uint8_t want[kXaSectorBytes];
        xa_encode_sector(tone.data(), true, want);
        // The data starts at 24, after sync (12), header (4) and subheader (8).
        EXPECT_TRUE(std::equal(want, want + kXaSectorBytes, raw + 24)) << "k " << k;
    }
    // The .iso keeps zeros there.
    const Bytes iso = read_bytes(b.stem.string() + ".iso");
    // The range covers all 17 sectors, the data sectors between the audio ones included.
    EXPECT_TRUE(std::all_of(iso.begin() + e.lba * 2048, iso.begin() + (e.lba + 17) * 2048, [](uint8_t v) { return v == 0; }));
}

TEST(DiscBuild, RandomSoundGroupsComeFromTheSeed) {
    ScratchDir dir("cdrom_audio_disc_build");
    ASSERT_TRUE(dir.ok());
    const Built b = build(dir, "--xa R.XA:sectors=2:random=5:coding=0x31");
    ASSERT_EQ(b.run.status, 0) << b.run.output;
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open(b.stem.string() + ".cue")) << r.LastOpenError();
    PS1::ISOFileEntry e;
    ASSERT_TRUE(r.FindFile("R.XA", e));
    // The same seed as random=5. One state serves both sectors in file order and is not reset
    // inside the loop. With no stride given, the audio sectors are adjacent.
    uint32_t state = 5;
    for (uint32_t k = 0; k < 2; ++k) {
        uint8_t raw[2352], want[kXaSectorBytes];
        ASSERT_TRUE(r.ReadRawSector(e.lba + k, raw));
        xa_random_sector(state, want);
        EXPECT_TRUE(std::equal(want, want + kXaSectorBytes, raw + 24));
        EXPECT_EQ(raw[19], 0x31) << "any coding byte, for the refusals";
    }
}

TEST(DiscBuild, AnIsoTakesCddaTracksToo) {
    ScratchDir dir("cdrom_audio_disc_build");
    ASSERT_TRUE(dir.ok());
    const Built first = build(dir, "");
    ASSERT_EQ(first.run.status, 0) << first.run.output;
    // A second stem keeps the new output apart from the .iso being read.
    const fs::path stem = fs::path(dir.path()) / "again";
    const ToolRun r = run_tool(PSX_DISC_BUILD, "--iso " + shell_word(first.stem.string() + ".iso") + "--out " +
                                                   shell_word(stem) + "--cdda counter:seconds=2");
    ASSERT_EQ(r.status, 0) << r.output;
    PS1::ISOReader reader;
    ASSERT_TRUE(reader.Open(stem.string() + ".cue")) << reader.LastOpenError();
    EXPECT_EQ(reader.TrackCount(), 2u);
    EXPECT_EQ(reader.TrackStartLBA(2) - reader.TrackPregapLBA(2), 150u);
    EXPECT_EQ(reader.GetSectorCount(), reader.TrackStartLBA(2) + 150);
}

// One faulty option string and a part of the message it must produce. The name becomes part of the
// test's name, so it must be unique and made of letters, digits and underscores.
struct BadCase {
    const char *name;
    const char *options;
    const char *says;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const BadCase &c, std::ostream *os) { *os << c.name; }

class BadOptions : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadOptions, AreRefusedWithTheirReasonAndNothingIsWritten) {
    ScratchDir dir("cdrom_audio_disc_build");
    ASSERT_TRUE(dir.ok());
    // The tree and output path are valid in each case, so the refusal can only come from the
    // options.
    const Built b = build(dir, GetParam().options);
    EXPECT_EQ(b.run.status, 2) << b.run.output;
    EXPECT_NE(b.run.output.find(GetParam().says), std::string::npos) << b.run.output;
    EXPECT_FALSE(fs::exists(b.stem.string() + ".bin"));
    EXPECT_FALSE(fs::exists(b.stem.string() + ".iso"));
}

// The coding=0x10 case names neither tone nor random and still gets the tone's message, so a tone
// is the default source; the random test above gets 0x31 accepted.
INSTANTIATE_TEST_SUITE_P(
    Options, BadOptions,
    ::testing::Values(BadCase{"no_sectors", "--xa MUSIC.XA:tone=440", "sectors=N is needed"},
                      BadCase{"lower_case_name", "--xa music.xa:sectors=1", "ISO9660 level 1 file name"},
                      BadCase{"zero_sectors", "--xa M.XA:sectors=0", "sectors must be a whole number from 1"},
                      BadCase{"stride_too_wide", "--xa M.XA:sectors=2:stride=33", "stride must be"},
                      BadCase{"tone_and_random", "--xa M.XA:sectors=2:tone=440:random=3", "one of tone and random"},
                      BadCase{"tone_of_a_refused_coding", "--xa M.XA:sectors=2:coding=0x10",
                              "a tone needs a coding of 4-bit samples"},
                      BadCase{"unknown_key", "--xa M.XA:sectors=2:volume=3", "unknown key 'volume'"},
                      BadCase{"not_key_value", "--xa M.XA:sectors", "is not KEY=VALUE"},
                      BadCase{"same_file_twice", "--xa M.XA:sectors=1 --xa M.XA:sectors=2", "given twice"},
                      BadCase{"cdda_without_source", "--cdda seconds=1", "give tone=HZ or counter"},
                      BadCase{"cdda_without_seconds", "--cdda counter", "seconds=S is needed"},
                      BadCase{"cdda_zero_hz", "--cdda tone=0:seconds=1", "tone must be a number above 0"},
                      BadCase{"cdda_bad_seconds", "--cdda counter:seconds=1x", "seconds must be a number"}),
    [](const ::testing::TestParamInfo<BadCase> &i) { return std::string(i.param.name); });

TEST(DiscBuild, XaNeedsATree) {
    ScratchDir dir("cdrom_audio_disc_build");
    ASSERT_TRUE(dir.ok());
    // x.iso is never created, so the expected message also shows that this combination is refused
    // without the image being there.
    const ToolRun r = run_tool(PSX_DISC_BUILD, "--iso " + shell_word(dir.file("x.iso")) + "--out " +
                                                   shell_word(dir.file("x")) + "--xa M.XA:sectors=1");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("--xa needs --tree"), std::string::npos) << r.output;
}

} // namespace
