// Decode commands against the plain model (mdec_reference.h): DC-only
// blocks, a zero DC quantiser, blocks that fill position 63, padding,
// parameters that end inside a macroblock, a decode of no words, the
// quantisation and matrix commands, every output form, and the DMA port's
// bulk intake against the register's. Where a result follows from the
// rules by a short hand computation, the test states it as well.
#include "mdec_test_util.h"

#include <algorithm>
#include <array>
#include <string>

#include "mdec_encoder.h"

using namespace mdec_test;

namespace {

constexpr uint16_t kEnd = 0xFE00;
inline uint16_t dc(int q_scale, int v) { return uint16_t(q_scale << 10 | (v & 0x3FF)); }
inline uint16_t ac(int run, int v) { return uint16_t(run << 10 | (v & 0x3FF)); }

struct Decoded {
    std::vector<uint8_t> out;
    MdecDebugState s;
};

class MdecDecode : public MdecTest {
protected:
    void SetUp() override {
        MdecTest::SetUp();
        model = mdec_ref::start_tables();
        const auto m = mdec_enc::idct_matrix();
        send_halfwords(kSetMatrix, std::vector<uint16_t>(m.begin(), m.end()));
        mdec_ref::load_matrix(model, m.data());
    }

    // The halfwords (an even number) as one decode command through the
    // register.
    static Decoded run(uint32_t command, const std::vector<uint16_t> &h) {
        EXPECT_EQ(h.size() % 2, 0u) << "a decode takes whole words";
        send_halfwords(command | word_count(h), h);
        Decoded r;
        r.s = state();
        r.out = drain();
        return r;
    }

    void expect_model(uint32_t command, const std::vector<uint16_t> &h, const Decoded &got) {
        const mdec_ref::Decode want = mdec_ref::decode(model, command, h);
        EXPECT_EQ(got.out, want.out);
        EXPECT_EQ(got.s.macroblocks, want.macroblocks);
        EXPECT_EQ(got.s.blocks, want.blocks);
        EXPECT_EQ(got.s.end_reason, want.end_reason);
        EXPECT_EQ(got.s.end_position, want.end_position);
        EXPECT_EQ(got.s.input_halfwords, uint32_t(h.size()));
    }

    Decoded run_and_compare(uint32_t command, const std::vector<uint16_t> &h) {
        Decoded r = run(command, h);
        expect_model(command, h, r);
        return r;
    }

    // MPEG-1's intra matrix for luma and chroma, in the decoder and the
    // model, matching the encoder's macroblocks below.
    void use_intra() {
        uint8_t quant[128];
        for (int i = 0; i < 128; ++i) quant[i] = kIntra[i % 64];
        const auto matrix = mdec_enc::idct_matrix();
        load_tables(model, quant, true, matrix.data());
    }

    mdec_ref::Tables model;

public:
    static const std::array<uint8_t, 64> kIntra;
};

const std::array<uint8_t, 64> MdecDecode::kIntra = mdec_enc::intra_quant();

// Encoded macroblocks of a smooth random picture, 16 pixels high.
std::vector<uint16_t> macroblocks(uint32_t seed, int count, const mdec_enc::Quant &quant) {
    const mdec_enc::Picture p = mdec_enc::random_picture(seed, 16 * count, 16);
    std::vector<uint16_t> h;
    for (int i = 0; i < count; ++i) mdec_enc::encode_macroblock(p, 16 * i, 0, quant, h);
    return h;
}

const std::array<uint8_t, 64> &kIntra = MdecDecode::kIntra;
const uint8_t kFlat16[64] = {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                             16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                             16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                             16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};

// ---- blocks ---------------------------------------------------------------------------

TEST_F(MdecDecode, DcOnlyBlocks) {
    // DC 100 with the quantiser 1: S0 = 1 * 100 * 16 - 8 = 1592; column 0
    // of the matrix is 23170 >> 3 = 2896 in every row, so pass 1 gives
    // (2 * 2896 * 1592 + 0x8000) >> 16 = 141 in column 0 and pass 2
    // (2896 * 141 + 0x4000) >> 15 = 12 everywhere: unsigned 0x8C.
    const Decoded one = run_and_compare(decode_command(1, false, false, 0), {dc(1, 100), kEnd});
    EXPECT_EQ(one.out, std::vector<uint8_t>(64, 0x8C));

    const std::vector<uint16_t> mono = {dc(1, 100), kEnd, dc(7, -300), kEnd, dc(0, 511), kEnd, dc(40, -512), kEnd};
    run_and_compare(decode_command(0, true, false, 0), mono);
    std::vector<uint16_t> colour;
    for (int i = 0; i < 12; ++i) colour.insert(colour.end(), {dc(i, (i * 97) % 1024 - 512), kEnd});
    run_and_compare(decode_command(3, false, false, 0), colour);
    run_and_compare(decode_command(2, true, false, 0), colour);
}

TEST_F(MdecDecode, ZeroQuantiserScalesByTwo) {
    uint8_t quant[64];
    for (int i = 0; i < 64; ++i) quant[i] = uint8_t(i % 3 == 0 ? 0 : i);  // q[0] = 0, and some AC zeros
    std::vector<uint16_t> q;
    for (int i = 0; i < 64; i += 2) q.push_back(uint16_t(quant[i] | quant[i + 1] << 8));
    send_halfwords(kSetQuantLuma, q);
    mdec_ref::load_quant(model, quant, false);
    run_and_compare(decode_command(1, false, false, 0),
                    {dc(2, 50), ac(0, 7), ac(1, -40), ac(2, 100), kEnd, dc(0, -100), ac(5, 3), kEnd});
    // The same halfword with q[0] = 1 differs only through the DC rule.
    const Decoded zero = run(decode_command(1, true, false, 0), {dc(3, 200), kEnd});
    quant[0] = 1;
    for (int i = 0; i < 64; i += 2) q[i / 2] = uint16_t(quant[i] | quant[i + 1] << 8);
    send_halfwords(kSetQuantLuma, q);
    const Decoded one = run(decode_command(1, true, false, 0), {dc(3, 200), kEnd});
    EXPECT_NE(zero.out, one.out);
}

std::vector<uint16_t> full_block(int first_dc) {
    std::vector<uint16_t> h = {dc(1, first_dc)};
    for (int k = 1; k <= 63; ++k) h.push_back(ac(0, (k % 7) - 3 ? (k % 7) - 3 : 1));
    return h;
}

struct Position63Case {
    const char *name;
    std::vector<uint16_t> h;
    uint32_t blocks;
    uint32_t end_position;
};

void PrintTo(const Position63Case &c, std::ostream *os) { *os << c.name; }

// A block stops once position 63 is filled without reading on: what follows
// starts the next block (an end code there is skipped as padding). A run
// past 63 ends the block with that halfword read.
std::vector<Position63Case> position63_cases() {
    std::vector<Position63Case> cases;
    std::vector<uint16_t> a = full_block(5);
    a.insert(a.end(), {dc(1, 7), kEnd});
    cases.push_back({"filled_then_next_block", a, 2, 66});
    std::vector<uint16_t> b = full_block(5);
    b.insert(b.end(), {kEnd, dc(1, 7), ac(0, 2), kEnd});
    cases.push_back({"filled_then_end_code", b, 2, 68});
    cases.push_back({"run_to_63_then_next_block", {dc(1, 5), ac(62, 3), dc(1, 7), kEnd}, 2, 4});
    cases.push_back({"run_past_63", {dc(1, 5), ac(63, 3), dc(1, 7), kEnd}, 2, 4});
    return cases;
}

class MdecPosition63 : public MdecDecode, public ::testing::WithParamInterface<Position63Case> {};

TEST_P(MdecPosition63, NextBlockStartsRightAfter) {
    const Position63Case &c = GetParam();
    const Decoded r = run_and_compare(decode_command(1, false, false, 0), c.h);
    EXPECT_EQ(r.s.blocks, c.blocks);
    EXPECT_EQ(r.s.macroblocks, c.blocks);
    EXPECT_EQ(r.s.end_position, c.end_position);
    EXPECT_EQ(r.out.size(), 64u * c.blocks);
}

INSTANTIATE_TEST_SUITE_P(Table, MdecPosition63, ::testing::ValuesIn(position63_cases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MdecDecode, RunPastTheEndLeavesTheBlockAsItWas) {
    const Decoded cut = run(decode_command(1, false, false, 0), {dc(1, 5), ac(63, 3), dc(1, 7), kEnd});
    const Decoded plain = run(decode_command(1, false, false, 0), {dc(1, 5), kEnd, dc(1, 7), kEnd});
    EXPECT_EQ(cut.out, plain.out);
}

TEST_F(MdecDecode, TrailingPaddingInMonochromeGivesOneMoreBlock) {
    // After the first block's end code two more 0xFE00 remain: the next
    // block skips them, runs out, and takes the last as its first halfword:
    // scale 63, DC -512, S0 = -512 * 16 + 8 = -8184; pass 1 gives
    // (2 * 2896 * -8184 + 0x8000) >> 16 = -723, pass 2
    // (2896 * -723 + 0x4000) >> 15 = -64: unsigned 0x40.
    const Decoded r = run_and_compare(decode_command(1, false, false, 0), {dc(1, 100), kEnd, kEnd, kEnd});
    EXPECT_EQ(r.s.blocks, 2u);
    EXPECT_EQ(r.s.end_position, 4u);
    ASSERT_EQ(r.out.size(), 128u);
    EXPECT_EQ(std::vector<uint8_t>(r.out.begin() + 64, r.out.end()), std::vector<uint8_t>(64, 0x40));
}

// ---- macroblocks ------------------------------------------------------------------------

class MdecPartialMacroblock : public MdecDecode, public ::testing::WithParamInterface<int> {};

// Two whole macroblocks and the first j blocks of a third: the whole ones
// come out, the partial one is dropped, and the end reason names the block
// that found no input (2 + its place, Cr 0 ... Y4 5); none missing is 1.
TEST_P(MdecPartialMacroblock, EmitsTheWholeOnes) {
    const int j = GetParam();
    use_intra();
    const mdec_enc::Quant quant{kIntra.data(), kIntra.data(), 2};
    std::vector<uint16_t> h = macroblocks(11, 2, quant);
    const std::vector<uint16_t> third = macroblocks(12, 1, quant);
    int ends = 0;
    for (size_t i = 0; i < third.size() && ends < j; ++i) {
        h.push_back(third[i]);
        ends += third[i] == kEnd;
    }
    // An even count for whole words: the last end code may go, as running
    // out of input ends a block too.
    if (h.size() % 2) h.pop_back();
    const Decoded r = run_and_compare(decode_command(3, false, false, 0), h);
    EXPECT_EQ(r.s.macroblocks, 2u);
    EXPECT_EQ(r.s.blocks, uint32_t(12 + j));
    EXPECT_EQ(r.s.end_reason, j == 0 ? 1u : 2u + uint32_t(j));
    EXPECT_EQ(r.s.end_position, uint32_t(h.size()));
    EXPECT_EQ(r.out.size(), 2u * 512u);
}

INSTANTIATE_TEST_SUITE_P(Blocks, MdecPartialMacroblock, ::testing::Range(0, 6));

struct FormCase {
    uint32_t depth;
    bool is_signed, bit15;
};

std::string form_name(const FormCase &c) {
    return "depth" + std::to_string(c.depth) + (c.is_signed ? "_signed" : "") + (c.bit15 ? "_bit15" : "");
}
void PrintTo(const FormCase &c, std::ostream *os) { *os << form_name(c); }

class MdecOutputForms : public MdecDecode, public ::testing::WithParamInterface<FormCase> {};

// 24-bit and 15-bit pixels with every combination of bit15 and signed, and
// monochrome depths 0 and 1, over encoded macroblocks with separate luma
// and chroma tables.
TEST_P(MdecOutputForms, MatchTheModel) {
    const FormCase &c = GetParam();
    uint8_t quant[128];
    for (int i = 0; i < 64; ++i) quant[i] = kIntra[i];
    for (int i = 0; i < 64; ++i) quant[64 + i] = kFlat16[i];
    const auto matrix = mdec_enc::idct_matrix();
    load_tables(model, quant, true, matrix.data());
    const mdec_enc::Quant q{quant, quant + 64, 3};
    for (uint32_t seed : {1u, 2u, 3u}) {
        std::vector<uint16_t> h = macroblocks(seed, 3, q);
        if (h.size() % 2) h.pop_back();
        const Decoded r = run_and_compare(decode_command(c.depth, c.is_signed, c.bit15, 0), h);
        EXPECT_EQ(r.s.end_reason, 1u);
    }
}

const FormCase kForms[] = {
    {3, false, false}, {3, false, true}, {3, true, false}, {3, true, true}, {2, false, false},
    {2, false, true},  {2, true, false}, {2, true, true},  {1, false, false}, {1, true, false},
    {0, false, false}, {0, true, true},
};

INSTANTIATE_TEST_SUITE_P(Table, MdecOutputForms, ::testing::ValuesIn(kForms),
                         [](const auto &info) { return form_name(info.param); });

TEST_F(MdecDecode, DepthZeroGivesTheSamplesOfDepthOne) {
    use_intra();
    const mdec_enc::Quant q{kIntra.data(), kIntra.data(), 2};
    std::vector<uint16_t> h = macroblocks(5, 2, q);
    if (h.size() % 2) h.pop_back();
    EXPECT_EQ(run(decode_command(0, false, false, 0), h).out, run(decode_command(1, false, false, 0), h).out);
}

// ---- commands ----------------------------------------------------------------------------

TEST_F(MdecDecode, DecodeOfNoWordsLeavesEarlierOutputPending) {
    const std::vector<uint16_t> h = {dc(1, 100), kEnd, dc(2, -50), kEnd};
    const mdec_ref::Decode want = mdec_ref::decode(model, decode_command(1, false, false, 0), h);
    send_halfwords(decode_command(1, false, false, 2), h);
    std::vector<uint8_t> got;
    for (int i = 0; i < 3; ++i) {
        const uint32_t w = mdec_read(MDEC_REG_DATA);
        for (int b = 0; b < 4; ++b) got.push_back(uint8_t(w >> (8 * b)));
    }
    put(decode_command(3, true, true, 0));
    const MdecDebugState s = state();
    EXPECT_EQ(s.busy, 0u);
    EXPECT_EQ(s.out_pos, 12u);
    EXPECT_EQ(s.out_len, 128u);
    EXPECT_EQ(decodes(), 1u);
    const std::vector<uint8_t> rest = drain();
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, want.out);
}

TEST_F(MdecDecode, QuantisationTables) {
    uint8_t both[128];
    for (int i = 0; i < 128; ++i) both[i] = uint8_t(i * 3 + 1);
    std::vector<uint16_t> q;
    for (int i = 0; i < 128; i += 2) q.push_back(uint16_t(both[i] | both[i + 1] << 8));
    send_halfwords(kSetQuantBoth, q);
    std::vector<uint8_t> snap = snapshot();
    EXPECT_EQ(std::vector<uint8_t>(snap.begin() + 68, snap.begin() + 196), std::vector<uint8_t>(both, both + 128));

    // Bit 0 clear: 32 halfwords, luma only, and chroma becomes its copy.
    uint8_t luma[64];
    for (int i = 0; i < 64; ++i) luma[i] = uint8_t(200 - i);
    q.clear();
    for (int i = 0; i < 64; i += 2) q.push_back(uint16_t(luma[i] | luma[i + 1] << 8));
    send_halfwords(kSetQuantLuma, q);
    EXPECT_EQ(state().busy, 0u);
    snap = snapshot();
    EXPECT_EQ(std::vector<uint8_t>(snap.begin() + 68, snap.begin() + 132), std::vector<uint8_t>(luma, luma + 64));
    EXPECT_EQ(std::vector<uint8_t>(snap.begin() + 132, snap.begin() + 196), std::vector<uint8_t>(luma, luma + 64));

    // The chroma blocks of a colour decode now use the luma table.
    mdec_ref::load_quant(model, luma, false);
    const mdec_enc::Quant eq{luma, luma, 1};
    std::vector<uint16_t> h = macroblocks(9, 2, eq);
    if (h.size() % 2) h.pop_back();
    run_and_compare(decode_command(2, false, false, 0), h);
}

TEST_F(MdecDecode, MatrixIsKeptTransposedAndDividedByEight) {
    std::vector<uint16_t> p(64);
    for (int i = 0; i < 64; ++i) p[i] = uint16_t(int16_t(i * 517 - 16000));
    send_halfwords(kSetMatrix, p);
    const std::vector<uint8_t> snap = snapshot();
    for (int i = 0; i < 64; ++i) {
        const int stored = (i & 7) * 8 + (i >> 3);
        const int16_t v = int16_t(snap[196 + 2 * stored] | snap[197 + 2 * stored] << 8);
        int want = int16_t(p[i]) / 8;
        if (int16_t(p[i]) < 0 && int16_t(p[i]) % 8) want -= 1;  // arithmetic shift: towards minus infinity
        EXPECT_EQ(v, want) << i;
    }
}

// ---- the DMA port ----------------------------------------------------------------------------

TEST_F(MdecDecode, BulkIntakeMatchesTheRegister) {
    use_intra();
    const mdec_enc::Quant q{kIntra.data(), kIntra.data(), 2};
    std::vector<uint16_t> h = macroblocks(21, 3, q);
    if (h.size() % 2) h.pop_back();
    const uint32_t command = decode_command(3, false, false, word_count(h));
    const std::vector<uint8_t> want = run(command, h).out;

    std::vector<uint32_t> words = {command};
    const std::vector<uint32_t> params = words_of(h);
    words.insert(words.end(), params.begin(), params.end());
    words.push_back(0x60000000u);  // a further command, not taken while output waits
    for (uint32_t chunk : {1u, 3u, 7u, 64u, 100000u}) {
        uint32_t at = 0;
        while (at < words.size() && !mdec_dma_read_ready()) {
            const uint32_t n = std::min<uint32_t>(chunk, uint32_t(words.size()) - at);
            const uint32_t took = mdec_dma_write_words(words.data() + at, n);
            ASSERT_GT(took, 0u);
            ASSERT_LE(took, n);
            at += took;
        }
        EXPECT_EQ(at, words.size() - 1) << "chunk " << chunk << ": the decode ended the intake";
        EXPECT_EQ(mdec_dma_write_words(words.data() + at, 1), 0u);
        EXPECT_EQ(drain(), want) << "chunk " << chunk;
    }
    for (uint32_t w : std::vector<uint32_t>(words.begin(), words.end() - 1)) mdec_dma_write_word(w);
    EXPECT_EQ(drain(), want) << "word by word";
}

TEST_F(MdecDecode, BulkIntakeRunsOnAfterATableCommand) {
    // 32 quantisation halfwords (16 words): the 17th word is the next
    // command, whose output then ends the intake.
    std::vector<uint32_t> words = {kSetQuantLuma};
    for (int i = 0; i < 16; ++i) words.push_back(0x02020202u);
    words.push_back(decode_command(1, true, false, 1));
    words.push_back(uint32_t(kEnd) << 16 | dc(1, 10));
    EXPECT_EQ(mdec_dma_write_words(words.data(), uint32_t(words.size())), uint32_t(words.size()));
    uint8_t two[64];
    for (uint8_t &v : two) v = 2;
    mdec_ref::load_quant(model, two, false);
    expect_model(decode_command(1, true, false, 0), {dc(1, 10), kEnd}, Decoded{drain(), state()});
}

}  // namespace
