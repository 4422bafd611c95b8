// The start-up self-check of the MDEC's vector paths: seeded test blocks
// and rows through the fast paths and through the plain rules, byte for
// byte. A mismatch means this build's vector code does not compute what
// the console does, and the run must not start.
#include <cstdio>
#include <cstring>

#include "core/psx_runtime.h"
#include "devices/mdec_kernels.h"

namespace Tolvane::MDEC {

namespace {

constexpr const char *kIdctFailed = "MDEC self-check failed: IDCT";
constexpr const char *kColourFailed = "MDEC self-check failed: colour conversion";

struct Lcg {
    uint32_t x;
    uint32_t next() { return x = x * 1664525u + 1013904223u; }
};

// T[r][c] = 256 * (((c - r) mod 9) - 4): every entry of a row differs, and
// the rows are shifted copies.
void test_matrix(int16_t t[64]) {
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) t[r * 8 + c] = int16_t(256 * ((((c - r) % 9) + 9) % 9 - 4));
}

// 512 blocks: 0-7 only a DC of 100 * block number (block 0 all zero), the
// others 64 random coefficients over the whole halfword range. The
// generator steps once per coefficient position of every block.
bool idct_agrees(const FastPaths &fast) {
    int16_t t[64];
    test_matrix(t);
    IdctMatrix prepared;
    fast.idct_prepare(t, &prepared);
    Lcg gen{0xC0FFEEu};
    for (int b = 0; b < 512; ++b) {
        int16_t s[64];
        for (int p = 0; p < 64; ++p) {
            const uint32_t x = gen.next();
            s[p] = b < 8 ? int16_t(p == 0 ? 100 * b : 0) : int16_t(int32_t(x >> 16) - 0x8000);
        }
        bool ac_zero = true;
        for (int p = 1; p < 64; ++p) ac_zero = ac_zero && s[p] == 0;
        int16_t want[64], got[64];
        idct_plain(s, t, want);
        if (ac_zero)
            fast.idct_dc(s[0], prepared, got);
        else
            fast.idct(s, prepared, got);
        if (std::memcmp(want, got, sizeof want) != 0) return false;
    }
    return true;
}

// 256 rows unsigned, then 64 signed: eight Y samples, then four Cr/Cb
// pairs, each (x mod 255) - 128.
bool colour_agrees(const FastPaths &fast) {
    Lcg gen{0xBADC0DEEu};
    auto sample = [&gen] { return int16_t(int32_t(gen.next() % 255u) - 128); };
    for (int i = 0; i < 256 + 64; ++i) {
        const bool is_signed = i >= 256;
        int16_t y[8], cr[4], cb[4];
        for (int16_t &v : y) v = sample();
        for (int j = 0; j < 4; ++j) {
            cr[j] = sample();
            cb[j] = sample();
        }
        uint8_t want[24], got[24];
        rgb24_row_plain(y, cr, cb, is_signed, want);
        fast.rgb24_row(y, cr, cb, is_signed, got);
        if (std::memcmp(want, got, sizeof want) != 0) return false;
    }
    return true;
}

}  // namespace

const char *self_check(const FastPaths &fast) {
    if (!idct_agrees(fast)) return kIdctFailed;
    if (!colour_agrees(fast)) return kColourFailed;
    return nullptr;
}

void self_check_or_halt(const FastPaths &fast) {
    const char *why = self_check(fast);
    if (!why) return;
    std::fprintf(stderr, "FATAL: %s\n", why);
    psx_fatal_halt(why);
}

}  // namespace Tolvane::MDEC
