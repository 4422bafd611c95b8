// The start-up self-check: the shipped paths pass it, and paths that get a
// detail of the rules wrong (the 9-bit wrap, a DC shortcut off by one, a
// colour clamp without the wrap) end the run through the fatal halt with
// its message, a run report and exit status 1.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "devices/mdec.h"
#include "devices/mdec_kernels.h"
#include "tests/support/scratch_dir.h"

namespace K = Tolvane::MDEC;

namespace {

// Wrong paths, each close to the right one.

// The matrix back out of its prepared form: element m of pair j holds
// T[m][2j] (low half) and T[m][2j + 1].
void unprepare(const K::IdctMatrix &prepared, int16_t t[64]) {
    for (int j = 0; j < 4; ++j) {
        uint32_t lo[4], hi[4];
        std::memcpy(lo, &prepared.pair_lo[j], sizeof lo);
        std::memcpy(hi, &prepared.pair_hi[j], sizeof hi);
        for (int m = 0; m < 4; ++m) {
            t[m * 8 + 2 * j] = int16_t(lo[m]);
            t[m * 8 + 2 * j + 1] = int16_t(lo[m] >> 16);
            t[(m + 4) * 8 + 2 * j] = int16_t(hi[m]);
            t[(m + 4) * 8 + 2 * j + 1] = int16_t(hi[m] >> 16);
        }
    }
}

// Pass 2 clamped straight from its sum, without keeping 9 bits first.
void idct_without_wrap(const int16_t coeff[64], const K::IdctMatrix &matrix, int16_t out[64]) {
    int16_t t[64], tmp[64];
    unprepare(matrix, t);
    for (int k = 0; k < 8; ++k)
        for (int n = 0; n < 8; ++n) {
            uint32_t sum = 0;
            for (int i = 0; i < 8; ++i) sum += uint32_t(t[n * 8 + i] * coeff[k * 8 + i]);
            tmp[n * 8 + k] = int16_t((2u * sum + 0x8000u) >> 16);
        }
    for (int q = 0; q < 8; ++q)
        for (int m = 0; m < 8; ++m) {
            uint32_t sum = 0;
            for (int i = 0; i < 8; ++i) sum += uint32_t(t[m * 8 + i] * tmp[q * 8 + i]);
            out[q * 8 + m] = int16_t(K::clamp_sample(int32_t(sum + 0x4000u) >> 15));
        }
}

void dc_off_by_one(int16_t dc, const K::IdctMatrix &matrix, int16_t out[64]) {
    K::idct_dc_sse2(dc, matrix, out);
    if (dc != 0) out[0] = int16_t(out[0] + (out[0] < 127 ? 1 : -1));
}

// R, G, B clamped without the 9-bit wrap.
void row_without_wrap(const int16_t y[8], const int16_t cr[4], const int16_t cb[4], bool is_signed,
                      uint8_t out[24]) {
    for (int x = 0; x < 8; ++x) {
        const int c[3] = {y[x] + K::chroma_r(cr[x / 2]), y[x] + K::chroma_g(cr[x / 2], cb[x / 2]),
                          y[x] + K::chroma_b(cb[x / 2])};
        for (int i = 0; i < 3; ++i) out[3 * x + i] = K::byte24(K::clamp_sample(c[i]), is_signed);
    }
}

K::FastPaths with(void (*idct)(const int16_t *, const K::IdctMatrix &, int16_t *),
                  void (*dc)(int16_t, const K::IdctMatrix &, int16_t *),
                  void (*row)(const int16_t *, const int16_t *, const int16_t *, bool, uint8_t *)) {
    K::FastPaths p = K::kFastPaths;
    if (idct) p.idct = idct;
    if (dc) p.idct_dc = dc;
    if (row) p.rgb24_row = row;
    return p;
}

TEST(MdecSelfCheck, ShippedPathsPass) {
    EXPECT_EQ(K::self_check(K::kFastPaths), nullptr);
    mdec_init();
    EXPECT_EQ(mdec_read(MDEC_REG_STATUS), 0x8604FFFFu);
}

struct WrongCase {
    const char *name;
    K::FastPaths paths;
    const char *message;
};

void PrintTo(const WrongCase &c, std::ostream *os) { *os << c.name; }

const WrongCase kWrong[] = {
    {"idct_without_wrap", with(idct_without_wrap, nullptr, nullptr), "MDEC self-check failed: IDCT"},
    {"dc_off_by_one", with(nullptr, dc_off_by_one, nullptr), "MDEC self-check failed: IDCT"},
    {"row_without_wrap", with(nullptr, nullptr, row_without_wrap), "MDEC self-check failed: colour conversion"},
};

class MdecSelfCheckFails : public ::testing::TestWithParam<WrongCase> {};

// The halt writes its run report into the working directory: a scratch one.
void check_in(const std::string &dir, const K::FastPaths &paths) {
    if (chdir(dir.c_str()) != 0) std::_Exit(3);
    K::self_check_or_halt(paths);
    std::_Exit(0);
}

TEST_P(MdecSelfCheckFails, HaltsWithTheMessage) {
    const WrongCase &c = GetParam();
    const char *why = K::self_check(c.paths);
    ASSERT_NE(why, nullptr);
    EXPECT_STREQ(why, c.message);
    ScratchDir dir("mdec_selfcheck");
    ASSERT_TRUE(dir.ok());
    EXPECT_EXIT(check_in(dir.path(), c.paths), ::testing::ExitedWithCode(1), std::string("FATAL: ") + c.message);
    EXPECT_NE(dir.read("psx_last_run_report.json").find(c.message), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, MdecSelfCheckFails, ::testing::ValuesIn(kWrong),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
