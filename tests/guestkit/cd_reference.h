// An independent model of the CD-ROM sector's error detection and correction,
// written from the public sector format (ECMA-130) for the tests: a plain
// bit-serial CRC and the Reed-Solomon product code worked from its check
// matrices over GF(2^8). It shares no code with tools/cd_sector.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace cdref {

// EDC: the CRC with the generator x^32 + x^31 + x^16 + x^15 + x^4 + x^3 + x + 1,
// bits fed least significant first, register starting at 0, no final inversion.
inline uint32_t edc(const uint8_t *p, size_t n) {
    // The generator's bits x^0..x^31, reversed into one word: bit (31 - k) for x^k.
    const int powers[] = {0, 1, 3, 4, 15, 16, 31};
    uint32_t reversed = 0;
    for (int k : powers) reversed |= 1u << (31 - k);
    uint32_t reg = 0;
    for (size_t i = 0; i < n; i++) {
        for (int bit = 0; bit < 8; bit++) {
            uint32_t in = (p[i] >> bit) & 1u;
            uint32_t out = (reg ^ in) & 1u;
            reg >>= 1;
            if (out) reg ^= reversed;
        }
    }
    return reg;
}

// GF(2^8) with the field polynomial P(x) = x^8 + x^4 + x^3 + x^2 + 1 and the
// primitive element alpha = x, through logarithm tables.
struct Field {
    std::array<uint8_t, 512> exp{};
    std::array<int, 256> log{};
    Field() {
        uint32_t v = 1;
        for (int i = 0; i < 255; i++) {
            exp[i] = uint8_t(v);
            log[v] = i;
            v <<= 1;
            if (v & 0x100) v ^= 0x11D;
        }
        for (int i = 255; i < 512; i++) exp[i] = exp[i - 255];
    }
    uint8_t mul(uint8_t a, uint8_t b) const {
        return (a == 0 || b == 0) ? 0 : exp[log[a] + log[b]];
    }
    uint8_t div(uint8_t a, uint8_t b) const {  // b != 0
        return a == 0 ? 0 : exp[(log[a] + 255 - log[b]) % 255];
    }
    uint8_t pow_alpha(int k) const { return exp[k % 255]; }
};

inline const Field &field() {
    static const Field f;
    return f;
}

// The Mode 2 ECC region starts at the header: bytes 12 .. 2351 of the sector,
// seen as 16-bit words S(0) .. S(1169), each word's two bytes (lane 0 at the
// even byte, lane 1 at the odd one) coded separately. S(0..1031) are the
// header (zeroed for Mode 2), subheader, data and EDC; S(1032..1117) the P
// parity; S(1118..1169) the Q parity.
struct Region {
    uint8_t *base;  // sector + 12
    uint8_t &at(int word, int lane) { return base[2 * word + lane]; }
};

// Solves the two parity symbols of one (n, n-2) vector: with the check matrix
// rows (1, 1, ..., 1) and (alpha^(n-1), ..., alpha, 1), the syndromes of the
// whole vector must vanish. `symbol(k)` gives the k-th element for k < n - 2.
template <typename Get>
void solve_parity(int n, Get symbol, uint8_t &p_first, uint8_t &p_second) {
    const Field &f = field();
    uint8_t s0 = 0, s1 = 0;
    for (int k = 0; k < n - 2; k++) {
        uint8_t v = symbol(k);
        s0 ^= v;
        s1 ^= f.mul(f.pow_alpha(n - 1 - k), v);
    }
    // a + b = s0 and alpha * a + b = s1 (a at n-2, b at n-1).
    uint8_t a = f.div(uint8_t(s0 ^ s1), uint8_t(f.pow_alpha(1) ^ 1));
    p_first = a;
    p_second = uint8_t(s0 ^ a);
}

// Fills bytes 2076..2351 of a Mode 2 Form 1 sector.
inline void ecc_mode2(uint8_t *sector) {
    uint8_t saved[4] = {sector[12], sector[13], sector[14], sector[15]};
    for (int i = 12; i < 16; i++) sector[i] = 0;
    Region r{sector + 12};
    // P: 43 columns of the 24 x 43 word matrix S(43 m + n), extended by rows
    // 24 and 25 (S(1032 + n), S(1075 + n)).
    for (int n = 0; n < 43; n++) {
        for (int lane = 0; lane < 2; lane++) {
            solve_parity(26, [&](int m) { return r.at(43 * m + n, lane); }, r.at(1032 + n, lane),
                         r.at(1075 + n, lane));
        }
    }
    // Q: 26 diagonals S((44 m + 43 n) mod 1118) over the words with P, with
    // parity S(1118 + n) and S(1144 + n).
    for (int n = 0; n < 26; n++) {
        for (int lane = 0; lane < 2; lane++) {
            solve_parity(45, [&](int m) { return r.at((44 * m + 43 * n) % 1118, lane); },
                         r.at(1118 + n, lane), r.at(1144 + n, lane));
        }
    }
    for (int i = 0; i < 4; i++) sector[12 + i] = saved[i];
}

// Both syndromes of every P and Q vector of a Mode 2 Form 1 sector vanish.
inline bool ecc_mode2_consistent(const uint8_t *sector_in) {
    uint8_t sector[2352];
    for (int i = 0; i < 2352; i++) sector[i] = sector_in[i];
    for (int i = 12; i < 16; i++) sector[i] = 0;
    Region r{sector + 12};
    const Field &f = field();
    auto check = [&](int n, auto word_of) {
        for (int lane = 0; lane < 2; lane++) {
            uint8_t s0 = 0, s1 = 0;
            for (int k = 0; k < n; k++) {
                uint8_t v = r.at(word_of(k), lane);
                s0 ^= v;
                s1 ^= f.mul(f.pow_alpha(n - 1 - k), v);
            }
            if (s0 || s1) return false;
        }
        return true;
    };
    for (int n = 0; n < 43; n++)
        if (!check(26, [&](int m) { return m < 24 ? 43 * m + n : (m == 24 ? 1032 + n : 1075 + n); }))
            return false;
    for (int n = 0; n < 26; n++)
        if (!check(45, [&](int m) {
                return m < 43 ? (44 * m + 43 * n) % 1118 : (m == 43 ? 1118 + n : 1144 + n);
            }))
            return false;
    return true;
}

} // namespace cdref
