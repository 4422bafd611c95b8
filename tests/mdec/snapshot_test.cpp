// The MDEC's snapshot section: its size and layout, states saved in the
// middle of a command and with output pending that continue exactly as an
// uninterrupted run, sections refused with the live decoder unchanged, the
// age of the last colour decode, and a restored command whose remaining
// parameters land inside the buffer (in a fresh process, so the buffer has
// only the size the restore gave it).
#include "mdec_test_util.h"

#include <algorithm>
#include <string>

#include "mdec_encoder.h"
#include "mdec_section.h"

using namespace mdec_test;

namespace {

constexpr uint16_t kEnd = 0xFE00;

uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

class MdecSnapshot : public MdecTest {
protected:
    void SetUp() override {
        MdecTest::SetUp();
        uint8_t quant[128];
        const auto intra = mdec_enc::intra_quant();
        for (int i = 0; i < 128; ++i) quant[i] = intra[i % 64];
        const auto matrix = mdec_enc::idct_matrix();
        load_tables(model, quant, true, matrix.data());
        const mdec_enc::Quant q{quant, quant + 64, 2};
        const mdec_enc::Picture p = mdec_enc::random_picture(3, 64, 16);
        for (int i = 0; i < 4; ++i) mdec_enc::encode_macroblock(p, 16 * i, 0, q, stream);
        if (stream.size() % 2) stream.pop_back();
        words = words_of(stream);
        command = decode_command(3, false, true, uint32_t(words.size()));
    }

    mdec_ref::Tables model = mdec_ref::start_tables();
    std::vector<uint16_t> stream;
    std::vector<uint32_t> words;
    uint32_t command = 0;
};

TEST_F(MdecSnapshot, SizeAndLayout) {
    EXPECT_EQ(mdec_snapshot_bytes(), 340u);
    std::vector<uint8_t> rest = snapshot();
    EXPECT_EQ(le32(rest, 0), 1u);
    EXPECT_EQ(le32(rest, 332), 1000u) << "no colour decode yet";
    EXPECT_EQ(le32(rest, 336), 0u);

    // Output pending (a monochrome block) and a command collecting: both
    // travel in the section, the parameters first.
    control(kDmaOut);
    send_halfwords(decode_command(1, false, false, 1), {0x0005, kEnd});
    mdec_read(MDEC_REG_DATA);
    put(decode_command(2, true, false, 3));
    put(0xBEEF1234u);
    status();
    const std::vector<uint8_t> b = snapshot();
    ASSERT_EQ(b.size(), 340u + 2 * 2 + 64);
    EXPECT_EQ(le32(b, 4), decode_command(2, true, false, 3));
    EXPECT_EQ(le32(b, 8), 6u);                              // expected
    EXPECT_EQ(le32(b, 12), state().last_status);
    EXPECT_EQ(le32(b, 16), 1u);                             // macroblocks
    EXPECT_EQ(le32(b, 20), 1u);                             // blocks
    EXPECT_EQ(le32(b, 24), 1u);                             // end reason
    EXPECT_EQ(le32(b, 28), 2u);                             // end position
    EXPECT_EQ(le32(b, 32), 2u);                             // input halfwords
    EXPECT_EQ(le32(b, 40), 1u);                             // words read
    EXPECT_EQ(le32(b, 48), 4u);                             // out_pos
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 60, b.begin() + 68), (std::vector<uint8_t>{0, 1, 2, 4, 1, 0, 0, 1}));
    EXPECT_EQ(le32(b, 324), 2u);                            // received
    EXPECT_EQ(le32(b, 328), 64u);                           // out_len
    EXPECT_EQ(le32(b, 340), 0xBEEF1234u);                   // the parameters
}

TEST_F(MdecSnapshot, MidCommandContinuesAsAnUninterruptedRun) {
    send(command, words);
    const std::vector<uint8_t> want = drain();
    ASSERT_EQ(want, mdec_ref::decode(model, command, stream).out);
    const std::vector<uint8_t> want_end = snapshot();

    for (size_t split : {size_t(0), size_t(1), words.size() / 2, words.size() - 1}) {
        put(command);
        for (size_t i = 0; i < split; ++i) put(words[i]);
        const std::vector<uint8_t> saved = snapshot();
        ASSERT_EQ(saved.size(), 340u + 4 * split);

        mdec_init();  // a machine that ran something else
        send_halfwords(decode_command(1, true, false, 1), {0x0100, kEnd});
        ASSERT_EQ(mdec_snapshot_read(saved.data(), uint32_t(saved.size())), 1) << mdec_snapshot_refusal();
        EXPECT_EQ(snapshot(), saved);
        for (size_t i = split; i < words.size(); ++i) put(words[i]);
        EXPECT_EQ(drain(), want) << "split after " << split << " words";
        EXPECT_EQ(snapshot(), want_end);
    }
}

TEST_F(MdecSnapshot, PendingOutputContinuesAsAnUninterruptedRun) {
    for (uint32_t read_first : {0u, 1u, 100u, 511u}) {
        send(command, words);
        for (uint32_t i = 0; i < read_first; ++i) mdec_read(MDEC_REG_DATA);
        const std::vector<uint8_t> saved = snapshot();
        const std::vector<uint8_t> want = drain();
        const std::vector<uint8_t> want_end = snapshot();

        mdec_init();
        ASSERT_EQ(mdec_snapshot_read(saved.data(), uint32_t(saved.size())), 1) << mdec_snapshot_refusal();
        EXPECT_EQ(mdec_dma_read_ready(), 1);
        EXPECT_EQ(drain(), want) << read_first;
        EXPECT_EQ(snapshot(), want_end);
    }
}

TEST_F(MdecSnapshot, OutputOfAnOddLengthEndsWithAPaddedWord) {
    Section s;
    s.out = {1, 2, 3, 4, 5, 6};
    s.out_pos = 0;
    const std::vector<uint8_t> b = s.bytes();
    ASSERT_EQ(mdec_snapshot_read(b.data(), uint32_t(b.size())), 1) << mdec_snapshot_refusal();
    EXPECT_EQ(mdec_read(MDEC_REG_DATA), 0x04030201u);
    EXPECT_EQ(mdec_read(MDEC_REG_DATA), 0x00000605u);
    EXPECT_EQ(mdec_dma_read_ready(), 0);
    EXPECT_EQ(state().out_underruns, 0u);
}

// A section may hold an odd count (the decoder itself always has whole
// words): the next word's low half completes the pair, through the
// register as through the DMA port.
TEST_F(MdecSnapshot, OddCountRestoredContinuesByHalfwords) {
    Section s;
    s.command = decode_command(1, true, false, 3);
    s.expected = 6;
    s.flags[1] = 1;  // signed
    s.flags[2] = 1;  // depth 1
    s.flags[4] = 1;  // busy
    std::copy(model.t, model.t + 64, s.scale);
    s.params = {0x0010, 0xFE00, 0x0020};
    const std::vector<uint8_t> b = s.bytes();
    mdec_ref::Tables t = mdec_ref::start_tables();
    std::copy(model.t, model.t + 64, t.t);
    const std::vector<uint8_t> want =
        mdec_ref::decode(t, s.command, {0x0010, 0xFE00, 0x0020, 0xFE00, 0x0030, 0xFE00}).out;
    const uint32_t rest[2] = {0x0030FE00u, 0xFE00u};

    ASSERT_EQ(mdec_snapshot_read(b.data(), uint32_t(b.size())), 1) << mdec_snapshot_refusal();
    put(rest[0]);
    put(rest[1]);
    EXPECT_EQ(drain(), want) << "register";

    ASSERT_EQ(mdec_snapshot_read(b.data(), uint32_t(b.size())), 1);
    EXPECT_EQ(mdec_dma_write_words(rest, 2), 2u);
    EXPECT_EQ(drain(), want) << "DMA";
}

// ---- refusals --------------------------------------------------------------------------

// A busy decoder collecting a three-word decode (six halfwords), four
// received, with output pending.
Section busy_section() {
    Section s;
    s.command = decode_command(3, false, false, 3);
    s.expected = 6;
    s.flags[4] = 1;
    s.params = {1, 2, 3, 4};
    s.out = std::vector<uint8_t>(8, 0xAB);
    s.out_pos = 4;
    return s;
}

struct RefusalCase {
    const char *name;
    void (*change)(Section &s, std::vector<uint8_t> &bytes);
    const char *reason;  // a part of the reason given
};

void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

const RefusalCase kRefusals[] = {
    {"shorter_than_the_header", [](Section &, std::vector<uint8_t> &b) { b.resize(339); }, "shorter than its"},
    {"short_of_the_output", [](Section &, std::vector<uint8_t> &b) { b.pop_back(); }, "too short"},
    {"short_of_the_parameters",
     [](Section &s, std::vector<uint8_t> &b) {
         s.received_field = 5;
         b = s.bytes();
         b.resize(b.size() - 1);
     },
     "too short"},
    {"version_0", [](Section &, std::vector<uint8_t> &b) { b[0] = 0; }, "version is 0"},
    {"version_2", [](Section &, std::vector<uint8_t> &b) { b[0] = 2; }, "version is 2"},
    {"received_above_the_limit",
     [](Section &s, std::vector<uint8_t> &b) {
         s.received_field = 0x400001;
         b = s.bytes();
     },
     "above the limit"},
    {"out_len_above_the_limit",
     [](Section &s, std::vector<uint8_t> &b) {
         s.out_len_field = 0x800001;
         b = s.bytes();
     },
     "above the limit"},
    {"out_pos_past_out_len",
     [](Section &s, std::vector<uint8_t> &b) {
         s.out_pos = 9;
         b = s.bytes();
     },
     "past the 8 output bytes"},
    {"expected_above_the_command",
     [](Section &s, std::vector<uint8_t> &b) {
         s.expected = 8;
         b = s.bytes();
     },
     "asks for 6"},
    {"expected_below_the_command",
     [](Section &s, std::vector<uint8_t> &b) {
         s.expected = 5;
         b = s.bytes();
     },
     "asks for 6"},
    {"busy_with_a_command_without_parameters",
     [](Section &s, std::vector<uint8_t> &b) {
         s.command = 0x80000000u;
         b = s.bytes();
     },
     "takes no parameters"},
    {"all_parameters_received",
     [](Section &s, std::vector<uint8_t> &b) {
         s.params = {1, 2, 3, 4, 5, 6};
         b = s.bytes();
     },
     "has not run the command"},
    {"idle_with_parameters",
     [](Section &s, std::vector<uint8_t> &b) {
         s.flags[4] = 0;
         b = s.bytes();
     },
     "idle decoder"},
    {"flag_2", [](Section &, std::vector<uint8_t> &b) { b[60] = 2; }, "neither 0 nor 1"},
    {"reserved_set", [](Section &, std::vector<uint8_t> &b) { b[65] = 1; }, "reserved"},
    {"depth_4", [](Section &, std::vector<uint8_t> &b) { b[62] = 4; }, "depth is 4"},
    {"block_8", [](Section &, std::vector<uint8_t> &b) { b[63] = 8; }, "block is 8"},
};

class MdecSnapshotRefusal : public MdecSnapshot, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(MdecSnapshotRefusal, LeavesTheLiveDecoderUnchanged) {
    Section s = busy_section();
    std::vector<uint8_t> b = s.bytes();
    ASSERT_EQ(mdec_snapshot_validate(b.data(), uint32_t(b.size())), 1) << "the base section restores";
    GetParam().change(s, b);

    // Live: output pending, a command collecting, an earlier colour decode.
    psx_cycle_count = 7'000'000;
    send(command, words);
    put(decode_command(2, true, false, 10));
    put(0x11112222u);
    mdec_read(MDEC_REG_DATA);
    const std::vector<uint8_t> live = snapshot();
    const int64_t last = mdec_last_color_decode_cycle;

    EXPECT_EQ(mdec_snapshot_validate(b.data(), uint32_t(b.size())), 0);
    EXPECT_EQ(mdec_snapshot_read(b.data(), uint32_t(b.size())), 0);
    ASSERT_NE(mdec_snapshot_refusal(), nullptr);
    EXPECT_NE(std::string(mdec_snapshot_refusal()).find(GetParam().reason), std::string::npos)
        << mdec_snapshot_refusal();
    EXPECT_EQ(snapshot(), live);
    EXPECT_EQ(mdec_last_color_decode_cycle, last);
}

INSTANTIATE_TEST_SUITE_P(Table, MdecSnapshotRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MdecSnapshot, NoSectionIsRefused) {
    EXPECT_EQ(mdec_snapshot_validate(nullptr, 340), 0);
    EXPECT_EQ(mdec_snapshot_read(nullptr, 340), 0);
    const Section s = busy_section();
    const std::vector<uint8_t> b = s.bytes();
    EXPECT_EQ(mdec_snapshot_read(b.data(), uint32_t(b.size())), 1);
    EXPECT_EQ(mdec_snapshot_refusal(), nullptr);
}

// ---- the age of the last colour decode ----------------------------------------------------

TEST_F(MdecSnapshot, StateSavedBeforeAnyColourDecode) {
    psx_cycle_count = 5000;
    const std::vector<uint8_t> b = snapshot();
    EXPECT_EQ(le32(b, 332), 1000u);

    // Restored later: the stored age of 1000 makes it look like video
    // played 1,000 cycles ago, for the window's length.
    psx_cycle_count = 2'000'000;
    ASSERT_EQ(mdec_snapshot_read(b.data(), uint32_t(b.size())), 1);
    EXPECT_EQ(mdec_last_color_decode_cycle, 1'999'000);
    EXPECT_EQ(mdec_color_age_cycles(), 1000);
    EXPECT_EQ(mdec_recently_active(0), 1);
    psx_cycle_count = 1'999'000 + 169'344;
    EXPECT_EQ(mdec_recently_active(0), 1);
    psx_cycle_count += 1;
    EXPECT_EQ(mdec_recently_active(0), 0);

    // Restored at a clock not past the age: the decode is put at cycle 0.
    psx_cycle_count = 1000;
    ASSERT_EQ(mdec_snapshot_read(b.data(), uint32_t(b.size())), 1);
    EXPECT_EQ(mdec_last_color_decode_cycle, 0);
}

TEST_F(MdecSnapshot, AgeOfAColourDecode) {
    psx_cycle_count = 10'000'000;
    send(command, words);
    drain();
    psx_cycle_count = 10'500'000;
    std::vector<uint8_t> b = snapshot();
    EXPECT_EQ(le32(b, 332), 500'000u);
    psx_cycle_count = 90'000'000;
    ASSERT_EQ(mdec_snapshot_read(b.data(), uint32_t(b.size())), 1);
    EXPECT_EQ(mdec_color_age_cycles(), 500'000);

    // A clock behind the decode saves the age 1000.
    psx_cycle_count = 89'000'000;
    EXPECT_EQ(le32(snapshot(), 332), 1000u);

    // Ages beyond 2^40 cycles count as 2^40.
    Section s;
    s.age = uint64_t(1) << 41;
    b = s.bytes();
    psx_cycle_count = uint64_t(1) << 42;
    ASSERT_EQ(mdec_snapshot_read(b.data(), uint32_t(b.size())), 1);
    EXPECT_EQ(mdec_color_age_cycles(), int64_t(1) << 40);
}

// ---- a restored command's parameter buffer ---------------------------------------------------

// The largest decode command (0xFFFF words) saved after 1,000 halfwords:
// the restore must make room for all 131,070, as the command word did when
// it arrived. Run in a fresh process (the death-test machinery re-runs the
// test binary), where nothing grew the buffer before.
TEST_F(MdecSnapshot, RestoredCommandHasRoomForItsParameters) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const uint32_t big = decode_command(3, false, false, 0xFFFF);
    std::vector<uint16_t> h = stream;
    h.resize(2 * 0xFFFF, kEnd);
    const std::vector<uint8_t> want = mdec_ref::decode(model, big, h).out;
    ASSERT_EQ(want.size(), 4u * 512u);

    Section s;
    s.command = big;
    s.expected = 2 * 0xFFFF;
    s.flags[4] = 1;
    std::copy(model.luma, model.luma + 64, s.luma);
    std::copy(model.chroma, model.chroma + 64, s.chroma);
    std::copy(model.t, model.t + 64, s.scale);
    s.params.assign(h.begin(), h.begin() + 1000);
    const std::vector<uint8_t> section = s.bytes();
    const std::vector<uint32_t> rest = words_of(std::vector<uint16_t>(h.begin() + 1000, h.end()));

    auto finish = [&] {
        if (!mdec_snapshot_read(section.data(), uint32_t(section.size()))) std::_Exit(2);
        for (uint32_t w : rest) put(w);
        std::_Exit(drain() == want ? 0 : 3);
    };
    EXPECT_EXIT(finish(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
