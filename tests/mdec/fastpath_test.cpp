// The colour rules by hand-worked values, the SSE2 paths (IDCT, its DC-only
// and all-zero shortcuts, the eight-pixel 24-bit row) against the plain
// model on random blocks and rows, and encoded random pictures decoded
// exactly as the model does and close to their source.
#include "mdec_test_util.h"

#include <cmath>
#include <cstring>
#include <random>

#include "devices/mdec_kernels.h"
#include "mdec_encoder.h"

using namespace mdec_test;
namespace K = Tolvane::MDEC;

namespace {

constexpr uint16_t kEnd = 0xFE00;

// ---- colour by hand -----------------------------------------------------------------

class MdecColour : public MdecTest {};

struct WhiteCase {
    uint32_t depth;
    bool is_signed, bit15;
    uint32_t pixel;  // 15-bit: the halfword; 24-bit: the byte of each component
};

// A macroblock whose Y samples all saturate at 127 and whose chroma is 0:
// R = G = B = 127. Luma's q[0] = 4 takes DC 511 to S0 = 4 * 511 * 16 - 8,
// clamped to 0x3FFF; pass 1 gives 1448 in column 0, pass 2 128 (clamped).
// 15-bit: each component's unsigned byte 255 rounds to 32, kept at 31.
const WhiteCase kWhite[] = {
    {3, false, false, 0x7FFF}, {3, true, false, 0x3DEF}, {3, true, true, 0xBDEF}, {3, false, true, 0xFFFF},
    {2, false, false, 0xFF},   {2, true, false, 0x7F},
};

TEST_F(MdecColour, WhiteMacroblock) {
    uint8_t quant[64];
    std::memset(quant, 1, sizeof quant);
    quant[0] = 4;
    std::vector<uint16_t> q;
    for (int i = 0; i < 64; i += 2) q.push_back(uint16_t(quant[i] | quant[i + 1] << 8));
    send_halfwords(kSetQuantLuma, q);
    const auto m = mdec_enc::idct_matrix();
    send_halfwords(kSetMatrix, std::vector<uint16_t>(m.begin(), m.end()));
    const std::vector<uint16_t> mb = {0x0000, kEnd, 0x0000, kEnd, 0x01FF, kEnd,
                                      0x01FF, kEnd, 0x01FF, kEnd, 0x01FF, kEnd};
    for (const WhiteCase &c : kWhite) {
        send_halfwords(decode_command(c.depth, c.is_signed, c.bit15, word_count(mb)), mb);
        const std::vector<uint8_t> out = drain();
        if (c.depth == 3) {
            ASSERT_EQ(out.size(), 512u);
            for (size_t i = 0; i < out.size(); i += 2)
                ASSERT_EQ(out[i] | out[i + 1] << 8, int(c.pixel)) << "signed " << c.is_signed << " bit15 " << c.bit15;
        } else {
            EXPECT_EQ(out, std::vector<uint8_t>(768, uint8_t(c.pixel))) << "signed " << c.is_signed;
        }
    }
}

// Eight pixels, two to each chroma pair, worked from the rules:
//   Y 0,    Cr 0,    Cb 0:    R = G = B = 0
//   Y 127,  Cr 127,  Cb 127:  R = sign9(127 + 178) = -207 -> -128;
//                             G = 127 + ((-11200 - 23248 + 128) >> 8) = 127 - 135 = -8;
//                             B = sign9(127 + 225) = -160 -> -128
//   Y -128, Cr -128, Cb -128: R = sign9(-128 - 179) = 205 -> 127; G = -128 + 136 = 8;
//                             B = sign9(-128 - 227) = 157 -> 127
//   Y 50,   Cr -20,  Cb 30:   R = 50 - 28 = 22; G = 50 + ((-2656 + 3656 + 128) >> 8) = 54;
//                             B = 50 + 53 = 103
const int16_t kRowY[8] = {0, 0, 127, 127, -128, -128, 50, 50};
const int16_t kRowCr[4] = {0, 127, -128, -20};
const int16_t kRowCb[4] = {0, 127, -128, 30};
const uint8_t kRowSigned[8][3] = {{0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x80, 0xF8, 0x80}, {0x80, 0xF8, 0x80},
                                  {0x7F, 0x08, 0x7F}, {0x7F, 0x08, 0x7F}, {0x16, 0x36, 0x67}, {0x16, 0x36, 0x67}};

TEST(MdecRow24, FollowsThePerPixelRule) {
    for (const bool is_signed : {false, true}) {
        uint8_t want[24];
        for (int p = 0; p < 8; ++p)
            for (int c = 0; c < 3; ++c) want[3 * p + c] = uint8_t(kRowSigned[p][c] ^ (is_signed ? 0 : 0x80));
        uint8_t fast[24], plain[24];
        K::rgb24_row_sse2(kRowY, kRowCr, kRowCb, is_signed, fast);
        K::rgb24_row_plain(kRowY, kRowCr, kRowCb, is_signed, plain);
        EXPECT_EQ(std::vector<uint8_t>(fast, fast + 24), std::vector<uint8_t>(want, want + 24)) << is_signed;
        EXPECT_EQ(std::vector<uint8_t>(plain, plain + 24), std::vector<uint8_t>(want, want + 24)) << is_signed;
    }
}

// ---- the vector paths against the model -----------------------------------------------

constexpr int kRandomCases = 100000;

struct Blocks {
    std::mt19937 gen{20240611};
    int16_t any() { return int16_t(gen()); }
    int16_t within(int lo, int hi) { return int16_t(lo + int(gen() % uint32_t(hi - lo + 1))); }

    // A matrix: the whole halfword range, or what opcode 3 can load.
    void matrix(int16_t t[64]) {
        const bool full = gen() & 1;
        for (int i = 0; i < 64; ++i) t[i] = full ? any() : within(-4096, 4095);
    }
    // Coefficients: everywhere, in some rows only, or sparse.
    void coefficients(int16_t s[64]) {
        std::memset(s, 0, 64 * sizeof *s);
        switch (gen() % 3) {
        case 0:
            for (int i = 0; i < 64; ++i) s[i] = any();
            break;
        case 1:
            for (int r = 0; r < 8; ++r)
                if (gen() & 1)
                    for (int c = 0; c < 8; ++c) s[r * 8 + c] = within(-0x4000, 0x3FFF);
            break;
        default:
            for (int i = 0; i < 64; ++i)
                if (gen() % 8 == 0) s[i] = within(-0x4000, 0x3FFF);
            break;
        }
    }
};

TEST(MdecVectorPaths, IdctEqualsTheModel) {
    Blocks b;
    for (int n = 0; n < kRandomCases; ++n) {
        int16_t t[64], s[64], want[64], got[64];
        b.matrix(t);
        b.coefficients(s);
        K::IdctMatrix prepared;
        K::idct_prepare(t, &prepared);
        mdec_ref::idct(s, t, want);
        K::idct_sse2(s, prepared, got);
        ASSERT_EQ(std::memcmp(want, got, sizeof want), 0) << "block " << n;
    }
}

TEST(MdecVectorPaths, DcShortcutEqualsTheModel) {
    Blocks b;
    for (int n = 0; n < kRandomCases; ++n) {
        int16_t t[64], s[64] = {}, want[64], got[64], full[64];
        b.matrix(t);
        s[0] = n % 2 ? b.any() : b.within(-0x4000, 0x3FFF);
        K::IdctMatrix prepared;
        K::idct_prepare(t, &prepared);
        mdec_ref::idct(s, t, want);
        K::idct_dc_sse2(s[0], prepared, got);
        K::idct_sse2(s, prepared, full);
        ASSERT_EQ(std::memcmp(want, got, sizeof want), 0) << "block " << n;
        ASSERT_EQ(std::memcmp(want, full, sizeof want), 0) << "block " << n;
    }
}

TEST(MdecVectorPaths, AllZeroBlocksGiveZero) {
    Blocks b;
    for (int n = 0; n < 100; ++n) {
        int16_t t[64], s[64] = {}, want[64], got[64];
        b.matrix(t);
        K::IdctMatrix prepared;
        K::idct_prepare(t, &prepared);
        mdec_ref::idct(s, t, want);
        EXPECT_EQ(std::vector<int16_t>(want, want + 64), std::vector<int16_t>(64, 0));
        std::memset(got, 0x55, sizeof got);
        K::idct_dc_sse2(0, prepared, got);
        EXPECT_EQ(std::memcmp(want, got, sizeof want), 0);
        std::memset(got, 0x55, sizeof got);
        K::idct_sse2(s, prepared, got);
        EXPECT_EQ(std::memcmp(want, got, sizeof want), 0);
    }
}

TEST(MdecVectorPaths, Row24EqualsThePerPixelModel) {
    std::mt19937 gen(77);
    auto sample = [&gen] { return int16_t(int(gen() % 256) - 128); };
    for (int n = 0; n < kRandomCases; ++n) {
        int16_t y[8], cr[4], cb[4];
        for (int16_t &v : y) v = sample();
        for (int j = 0; j < 4; ++j) {
            cr[j] = sample();
            cb[j] = sample();
        }
        const bool is_signed = gen() & 1;
        uint8_t want[24], got[24];
        for (int x = 0; x < 8; ++x) mdec_ref::pixel24(mdec_ref::colour(y[x], cr[x / 2], cb[x / 2]), is_signed, want + 3 * x);
        K::rgb24_row_sse2(y, cr, cb, is_signed, got);
        ASSERT_EQ(std::memcmp(want, got, sizeof want), 0) << "row " << n;
    }
}

// ---- encoded pictures ---------------------------------------------------------------------

struct RoundTripCase {
    const char *name;
    bool intra;     // MPEG-1's intra matrix, else a flat 8
    int q_scale;
    int max_error;  // per 8-bit component
    double mean_error;
};

void PrintTo(const RoundTripCase &c, std::ostream *os) { *os << c.name; }

// Smooth pictures lose little: the quantisation steps (q * scale / 8 of a
// coefficient), 4:2:0 chroma and the integer IDCT and colour rules. The
// bounds are per 8-bit component over 200 pictures.
const RoundTripCase kRoundTrips[] = {
    {"flat8_scale1", false, 1, 12, 2.0},
    {"intra_scale2", true, 2, 16, 2.5},
};

class MdecRoundTrip : public MdecTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(MdecRoundTrip, DecodesAsTheModelAndCloseToTheSource) {
    const RoundTripCase &c = GetParam();
    uint8_t quant[128];
    const auto intra = mdec_enc::intra_quant();
    for (int i = 0; i < 128; ++i) quant[i] = c.intra ? intra[i % 64] : 8;
    mdec_ref::Tables model = mdec_ref::start_tables();
    const auto matrix = mdec_enc::idct_matrix();
    load_tables(model, quant, true, matrix.data());
    const mdec_enc::Quant q{quant, quant + 64, c.q_scale};

    int worst = 0;
    double total = 0;
    size_t count = 0;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        const mdec_enc::Picture p = mdec_enc::random_picture(seed, 16, 16);
        std::vector<uint16_t> h;
        mdec_enc::encode_macroblock(p, 0, 0, q, h);
        if (h.size() % 2) h.pop_back();
        const uint32_t command = decode_command(2, false, false, word_count(h));
        send_halfwords(command, h);
        const std::vector<uint8_t> out = drain();
        ASSERT_EQ(out, mdec_ref::decode(model, command, h).out) << "seed " << seed;
        for (size_t i = 0; i < out.size(); ++i) {
            const int e = std::abs(int(out[i]) - int(p.rgb[i]));
            worst = std::max(worst, e);
            total += e;
            ++count;
        }
    }
    EXPECT_LE(worst, c.max_error);
    EXPECT_LE(total / double(count), c.mean_error);
}

INSTANTIATE_TEST_SUITE_P(Table, MdecRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
