// The CHD track layout from metadata texts alone: pregaps stored in the
// track or absent from the file, the 4-frame alignment of track starts,
// "CHTR" entries, where a frame lies in its hunk, the user-data offsets and
// the entries that make an open fail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cdrom/chd_image.h"

using PS1::CHDLayout;
using PS1::CHDMetadataTag;
using PS1::CHDSpan;
using PS1::CHDTrackMetadata;
using PS1::CHDTrackMode;

namespace {

// A "CHT2" entry as chdman writes it.
CHDTrackMetadata cht2(int track, const std::string &type, const std::string &frames, int pregap = 0,
                      const std::string &pgtype = "MODE1") {
    // The eight fields stand in the order the layout expects. The frame count comes in as text,
    // not as a number, so that a case can pass a count no int holds, such as 2147483648 or thirty
    // digits, through to the parser unchanged.
    return {CHDMetadataTag::Track2, "TRACK:" + std::to_string(track) + " TYPE:" + type + " SUBTYPE:NONE FRAMES:" +
                                        frames + " PREGAP:" + std::to_string(pregap) + " PGTYPE:" + pgtype +
                                        " PGSUB:NONE POSTGAP:0"};
}

CHDTrackMetadata chtr(const std::string &text) { return {CHDMetadataTag::Track, text}; }

// A failed layout is reported with EXPECT, since ASSERT cannot return from a function that yields
// a value. The caller then gets the layout anyway, so a test should assert the size of spans or
// tracks before indexing them.
CHDLayout lay_out(const std::vector<CHDTrackMetadata> &entries) {
    CHDLayout layout;
    std::string problem;
    EXPECT_TRUE(PS1::chd_lay_out_tracks(entries, layout, problem)) << problem;
    return layout;
}

// The LBA counts sectors of the disc, while the frame counts stored frames of the CHD. The two
// drift apart after a silent gap, which takes LBAs but no frames, and after alignment padding,
// which takes frames but no LBAs.
void expect_span(const CHDSpan &s, uint32_t start, uint32_t count, uint64_t frame, CHDTrackMode mode, bool data) {
    EXPECT_EQ(s.start_lba, start);
    EXPECT_EQ(s.count, count);
    EXPECT_EQ(s.frame, frame);
    EXPECT_EQ(s.mode, mode);
    EXPECT_EQ(s.has_data, data);
}

TEST(ChdLayout, PregapOfTypeVIsReadFromTheTrackFrames) {
    // The V in front of the pregap type means the 150 pregap frames are already among the track's
    // 500. The total therefore stays 1000 + 500, and the track starts at 1000 + 150.
    const CHDLayout l = lay_out({cht2(1, "MODE2_RAW", "1000"), cht2(2, "AUDIO", "500", 150, "VAUDIO")});
    EXPECT_EQ(l.total_frames, 1500u);
    ASSERT_EQ(l.spans.size(), 2u);
    expect_span(l.spans[0], 0, 1000, 0, CHDTrackMode::Mode2Raw, true);
    expect_span(l.spans[1], 1000, 500, 1000, CHDTrackMode::Audio, true);
    ASSERT_EQ(l.tracks.size(), 2u);
    EXPECT_EQ(l.tracks[0].number, 1);
    EXPECT_FALSE(l.tracks[0].is_audio);
    EXPECT_EQ(l.tracks[0].start_lba, 0u);
    EXPECT_EQ(l.tracks[0].pregap_lba, 0u);
    EXPECT_EQ(l.tracks[1].number, 2);
    EXPECT_TRUE(l.tracks[1].is_audio);
    EXPECT_EQ(l.tracks[1].pregap_lba, 1000u);
    EXPECT_EQ(l.tracks[1].start_lba, 1150u);
}

TEST(ChdLayout, PregapOfAnotherTypeIsSilenceThatGrowsTheDisc) {
    // Without the V the 150 sectors come on top of the track's frames: 1000 + 150 + 500 = 1650,
    // with a span of their own.
    const CHDLayout l = lay_out({cht2(1, "MODE2_RAW", "1000"), cht2(2, "AUDIO", "500", 150, "MODE1")});
    EXPECT_EQ(l.total_frames, 1650u);
    ASSERT_EQ(l.spans.size(), 3u);
    expect_span(l.spans[0], 0, 1000, 0, CHDTrackMode::Mode2Raw, true);
    // The gap reports the track's own mode; the track's frames follow it.
    expect_span(l.spans[1], 1000, 150, 0, CHDTrackMode::Audio, false);
    // LBA 1150 is stored frame 1000, because the gap used up no frames and 1000 is already a
    // multiple of 4.
    expect_span(l.spans[2], 1150, 500, 1000, CHDTrackMode::Audio, true);
    EXPECT_EQ(l.tracks[1].pregap_lba, 1000u);
    EXPECT_EQ(l.tracks[1].start_lba, 1150u);

    // Gap LBAs read as zeros without touching the file.
    PS1::CHDState state;
    // No CHD is opened for this state, so only LBAs inside the gap can be read through it.
    state.spans = l.spans;
    state.frames_per_hunk = 8;
    // The first and the last LBA of the gap, which covers 1000 to 1149.
    for (uint32_t lba : {1000u, 1149u}) {
        // The filler bytes and the Mode1 start value differ from the expected zeros and Audio, so
        // a read that returns true without setting its outputs is caught.
        std::vector<uint8_t> frame(PS1::kCdRawSize, 0xA5);
        CHDTrackMode mode = CHDTrackMode::Mode1;
        EXPECT_TRUE(PS1::read_chd_raw(state, lba, frame.data(), &mode)) << lba;
        EXPECT_EQ(frame, std::vector<uint8_t>(PS1::kCdRawSize, 0)) << lba;
        EXPECT_EQ(mode, CHDTrackMode::Audio) << lba;
    }
    uint8_t frame[PS1::kCdRawSize];
    // LBA 1650 equals the total and lies just past the last span.
    EXPECT_FALSE(PS1::read_chd_raw(state, 1650, frame));
}

TEST(ChdLayout, PregapLongerThanTheTrackStartsItAtItsEnd) {
    // The lower-case v counts as well: were the pregap taken as absent from the file, the total
    // would be 400. The start is held at the track's end, 100, and not put at 300.
    const CHDLayout l = lay_out({cht2(1, "AUDIO", "100", 300, "vaudio")});
    EXPECT_EQ(l.total_frames, 100u);
    EXPECT_EQ(l.tracks[0].pregap_lba, 0u);
    EXPECT_EQ(l.tracks[0].start_lba, 100u);
}

TEST(ChdLayout, ChtrEntriesHaveNoPregap) {
    // Whatever follows the four fields of the older form is not read.
    const CHDLayout l = lay_out({chtr("TRACK:1 TYPE:MODE1_RAW SUBTYPE:RW FRAMES:300"),
                                 chtr("TRACK:2 TYPE:AUDIO SUBTYPE:RW_RAW FRAMES:200 PREGAP:150 PGTYPE:MODE1")});
    // Had the PREGAP:150 of the second entry been read, its MODE1 type would have added a silent
    // gap and made this 650.
    EXPECT_EQ(l.total_frames, 500u);
    ASSERT_EQ(l.spans.size(), 2u);
    expect_span(l.spans[1], 300, 200, 300, CHDTrackMode::Audio, true);
    EXPECT_EQ(l.tracks[1].pregap_lba, 300u);
    EXPECT_EQ(l.tracks[1].start_lba, 300u);
}

TEST(ChdLayout, TrackFramesBeginOnAMultipleOfFour) {
    const CHDLayout l =
        lay_out({cht2(1, "MODE2_RAW", "1001"), cht2(2, "AUDIO", "500"), cht2(3, "AUDIO", "4", 2, "VAUDIO")});
    ASSERT_EQ(l.spans.size(), 3u);
    // Track 1's 1001 frames are padded to 1004 in the file, yet track 2 still begins at LBA 1001.
    // Its 500 frames end at 1504, a multiple of 4, so track 3 needs no further padding.
    expect_span(l.spans[1], 1001, 500, 1004, CHDTrackMode::Audio, true);
    expect_span(l.spans[2], 1501, 4, 1504, CHDTrackMode::Audio, true);
    EXPECT_EQ(l.tracks[1].start_lba, 1001u);
    EXPECT_EQ(l.tracks[2].pregap_lba, 1501u);
    EXPECT_EQ(l.tracks[2].start_lba, 1503u);
    EXPECT_EQ(l.total_frames, 1505u);
}

TEST(ChdLayout, TheLayoutMayFillEveryThirtyTwoBitLba) {
    // 2,147,483,647 + 1 + 2,147,483,647 = 4,294,967,295.
    const CHDLayout l = lay_out({cht2(1, "MODE2_RAW", "2147483647"), cht2(2, "AUDIO", "2147483647", 1, "MODE1")});
    EXPECT_EQ(l.total_frames, 0xFFFFFFFFu);
    EXPECT_EQ(l.tracks[1].start_lba, 2147483648u);
    // Start and frame agree here for different reasons: the one-sector gap moves the LBA from
    // 2147483647 to 2147483648, and rounding up to a multiple of 4 moves the frame to the same
    // number.
    expect_span(l.spans[2], 2147483648u, 2147483647u, 2147483648u, CHDTrackMode::Audio, true);
}

TEST(ChdLayout, FramesAreFoundInTheirHunks) {
    const CHDLayout l = lay_out({cht2(1, "MODE2_RAW", "100")});
    const uint32_t frames_per_hunk = 19584 / PS1::kChdFrameSize;
    // The cases below assume 8 frames to a hunk.
    ASSERT_EQ(frames_per_hunk, 8u);
    struct Case {
        uint32_t lba, hunk, offset;
    };
    // LBAs 7 and 8 sit on either side of a hunk border. For LBA 99, 99 / 8 gives hunk 12 and the
    // remainder 3 gives byte 3 * 2448 = 7344.
    for (const Case &c : {Case{0, 0, 0}, Case{7, 0, 7 * 2448}, Case{8, 1, 0}, Case{9, 1, 2448}, Case{99, 12, 3 * 2448}}) {
        uint32_t hunk = 99, offset = 99;
        ASSERT_TRUE(PS1::chd_frame_place(l.spans[0], c.lba, frames_per_hunk, hunk, offset)) << c.lba;
        EXPECT_EQ(hunk, c.hunk) << c.lba;
        EXPECT_EQ(offset, c.offset) << c.lba;
    }
    // Frame numbers past 2^32 hunks are never read.
    const CHDSpan far{0, 10, (uint64_t(1) << 32) * 8 - 1, CHDTrackMode::Mode2Raw, true};
    uint32_t hunk = 0, offset = 0;
    // Frame 2^32 * 8 - 1 is the last one of hunk 2^32 - 1, the highest number 32 bits hold. The
    // next frame would need hunk 2^32, which cut to 32 bits would wrongly be hunk 0.
    EXPECT_TRUE(PS1::chd_frame_place(far, 0, 8, hunk, offset));
    EXPECT_EQ(hunk, 0xFFFFFFFFu);
    EXPECT_FALSE(PS1::chd_frame_place(far, 1, 8, hunk, offset));
}

TEST(ChdLayout, UserDataFollowsWhatEachTrackTypeStores) {
    struct Case {
        CHDTrackMode mode;
        uint32_t offset;
    };
    // Raw sectors carry 12 sync and 4 header bytes before the data, hence 16, and Mode 2 adds an
    // 8-byte subheader, hence 24. Mode2 and Mode2FormMix are stored from the subheader on, which
    // leaves 8.
    for (const Case &c : {Case{CHDTrackMode::Mode1, 0}, Case{CHDTrackMode::Mode1Raw, 16}, Case{CHDTrackMode::Mode2, 8},
                          Case{CHDTrackMode::Mode2Form1, 0}, Case{CHDTrackMode::Mode2Form2, 0},
                          Case{CHDTrackMode::Mode2FormMix, 8}, Case{CHDTrackMode::Mode2Raw, 24},
                          Case{CHDTrackMode::Audio, 24}})
        EXPECT_EQ(PS1::chd_user_data_offset(c.mode), c.offset) << int(c.mode);
}

TEST(ChdLayout, EveryTypeOfTheTableIsATrackType) {
    struct Case {
        const char *type;
        CHDTrackMode mode;
    };
    for (const Case &c : {Case{"MODE1", CHDTrackMode::Mode1}, Case{"MODE1_RAW", CHDTrackMode::Mode1Raw},
                          Case{"MODE2", CHDTrackMode::Mode2}, Case{"MODE2_FORM1", CHDTrackMode::Mode2Form1},
                          Case{"MODE2_FORM2", CHDTrackMode::Mode2Form2},
                          Case{"MODE2_FORM_MIX", CHDTrackMode::Mode2FormMix},
                          Case{"MODE2_RAW", CHDTrackMode::Mode2Raw}, Case{"AUDIO", CHDTrackMode::Audio}}) {
        const CHDLayout l = lay_out({cht2(1, c.type, "10")});
        ASSERT_EQ(l.spans.size(), 1u) << c.type;
        EXPECT_EQ(l.spans[0].mode, c.mode) << c.type;
        EXPECT_EQ(l.tracks[0].is_audio, c.mode == CHDTrackMode::Audio) << c.type;
    }
}

struct Refusal {
    const char *name;
    std::vector<CHDTrackMetadata> entries;
    // The whole message is compared, so any change to its wording has to be made here too.
    std::string want;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Refusal.
// It makes a failure show the case's name in place of the struct's raw bytes.
void PrintTo(const Refusal &r, std::ostream *os) { *os << r.name; }

class ChdLayoutRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(ChdLayoutRefusal, SaysWhyAndLeavesNoLayout) {
    CHDLayout layout;
    std::string problem;
    EXPECT_FALSE(PS1::chd_lay_out_tracks(GetParam().entries, layout, problem));
    EXPECT_EQ(problem, GetParam().want);
    // Some cases fail only at the second entry, after a valid first one, so these checks also show
    // that no part of the first track is left behind.
    EXPECT_TRUE(layout.spans.empty());
    EXPECT_TRUE(layout.tracks.empty());
    EXPECT_EQ(layout.total_frames, 0u);
}

// The POSTGAP field is missing from the end.
const std::string kSeven = "TRACK:1 TYPE:MODE1 SUBTYPE:NONE FRAMES:10 PREGAP:0 PGTYPE:MODE1 PGSUB:NONE";
const std::string kThirtyDigits = std::string(30, '9');

// Messages count metadata entries from 0 but tracks from 1. Two cases sit right at a limit:
// 2147483648 frames is one more than a signed 32-bit number holds, and 2147483647 + 2 + 2147483647
// = 4294967296 sectors is one more than the layout allows. A count of -5 does parse, so it is
// refused as having no frames.
INSTANTIATE_TEST_SUITE_P(
    Metadata, ChdLayoutRefusal,
    testing::Values(
        Refusal{"no_entry", {}, "the CHD holds no CD track metadata"},
        Refusal{"first_entry_names_track_2", {cht2(2, "MODE1", "10")},
                "CHD track metadata 0 names track 2, expected 1"},
        Refusal{"second_entry_repeats_track_1", {cht2(1, "MODE1", "10"), cht2(1, "AUDIO", "10")},
                "CHD track metadata 1 names track 1, expected 2"},
        Refusal{"type_in_lower_case", {cht2(1, "mode1", "10")},
                "CHD track 1 has type mode1, which is not a CD track type"},
        Refusal{"type_outside_the_table", {cht2(1, "MODE1", "10"), cht2(2, "MODE2_RAW_PLUS", "10")},
                "CHD track 2 has type MODE2_RAW_PLUS, which is not a CD track type"},
        Refusal{"no_frames", {cht2(1, "MODE1", "0")}, "CHD track 1 has no frames"},
        Refusal{"negative_frames", {cht2(1, "AUDIO", "-5")}, "CHD track 1 has no frames"},
        Refusal{"seven_of_eight_fields", {{CHDMetadataTag::Track2, kSeven}},
                "CHD track metadata 0 does not parse: " + kSeven},
        Refusal{"chtr_of_three_fields", {chtr("TRACK:1 TYPE:MODE1 SUBTYPE:NONE")},
                "CHD track metadata 0 does not parse: TRACK:1 TYPE:MODE1 SUBTYPE:NONE"},
        Refusal{"frames_of_thirty_digits", {cht2(1, "MODE1", kThirtyDigits)},
                "CHD track metadata 0 does not parse: TRACK:1 TYPE:MODE1 SUBTYPE:NONE FRAMES:" + kThirtyDigits +
                    " PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0"},
        Refusal{"frames_just_beyond_32_bits", {cht2(1, "MODE1", "2147483648")},
                "CHD track metadata 0 does not parse: TRACK:1 TYPE:MODE1 SUBTYPE:NONE FRAMES:2147483648"
                " PREGAP:0 PGTYPE:MODE1 PGSUB:NONE POSTGAP:0"},
        Refusal{"control_bytes_shown_escaped", {{CHDMetadataTag::Track2, "TRACK:1\nTYPE\x01"}},
                "CHD track metadata 0 does not parse: TRACK:1\\x0ATYPE\\x01"},
        Refusal{"layout_past_32_bit_lbas", {cht2(1, "MODE2_RAW", "2147483647"), cht2(2, "AUDIO", "2147483647", 2)},
                "the CHD tracks lay out more than 4,294,967,295 sectors"}));

} // namespace
