// The hand-made IPS and IPS32 patches over a 64-byte source, with what each
// must give: refused, or the image's size and the bytes that differ from
// the source (zero-extended to that size). Shared by the engine's test and
// the fuzz target's seed writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ips_cases {

constexpr size_t kSourceBytes = 64;

// The source every case patches: 64 bytes of a fixed generator.
inline std::vector<uint8_t> source() {
    std::vector<uint8_t> out(kSourceBytes);
    uint32_t x = 0x2545F491u;
    for (uint8_t &b : out) {
        x = x * 1664525u + 1013904223u;
        b = uint8_t(x >> 24);
    }
    return out;
}

// A literal's bytes, NULs included.
template <size_t N>
std::string b(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

struct Edit {
    uint64_t offset;
    std::string bytes;
};

struct Case {
    const char *name;
    std::string patch;
    bool applies;
    uint64_t size;             // the image's size when it applies
    std::vector<Edit> edits;   // over the source extended with zeros
};

inline std::vector<Case> table() {
    return {
        {"magic_only", b("PATCH"), false, 0, {}},
        {"magic_then_eof", b("PATCH" "EOF"), true, 64, {}},
        {"ips32_magic_then_eeof", b("IPS32" "EEOF"), true, 64, {}},
        {"ips32_too_short_for_eeof", b("IPS32" "EEO"), false, 0, {}},
        {"other_magic", b("PATCX" "EOF"), false, 0, {}},
        {"bps_magic", b("BPS1" "\x80\x80\x80" "EOF"), false, 0, {}},
        // Offsets 64..99 read zero.
        {"record_past_end", b("PATCH" "\x00\x00\x64" "\x00\x04" "WXYZ" "EOF"), true, 104, {{100, "WXYZ"}}},
        // A run of count 0 still extends the image up to its offset.
        {"empty_run_past_end", b("PATCH" "\x00\x00\xC8" "\x00\x00" "\x00\x00" "\x55" "EOF"), true, 200, {}},
        {"run_inside", b("PATCH" "\x00\x00\x02" "\x00\x00" "\x00\x05" "\xAA" "EOF"), true, 64,
         {{2, b("\xAA\xAA\xAA\xAA\xAA")}}},
        {"data_then_run", b("PATCH" "\x00\x00\x3E" "\x00\x03" "abc" "\x00\x00\x50" "\x00\x00" "\x00\x02" "\x07" "EOF"),
         true, 82, {{62, "abc"}, {80, b("\x07\x07")}}},
        // The last record ends at the end of the patch: no terminator needed.
        {"no_terminator", b("PATCH" "\x00\x00\x00" "\x00\x03" "abc"), true, 64, {{0, "abc"}}},
        {"one_stray_byte", b("PATCH" "\x00\x00\x00" "\x00\x03" "abc" "E"), true, 64, {{0, "abc"}}},
        {"two_stray_bytes", b("PATCH" "\x00\x00\x00" "\x00\x03" "abc" "EO"), true, 64, {{0, "abc"}}},
        {"three_stray_bytes", b("PATCH" "\x00\x00\x00" "\x00\x03" "abc" "XYZ"), false, 0, {}},
        // A truncation length after "EOF" is not honoured.
        {"bytes_after_eof", b("PATCH" "\x00\x00\x01" "\x00\x01" "q" "EOF" "\x00\x00\x10"), true, 64, {{1, "q"}}},
        {"ips32_record", b("IPS32" "\x00\x00\x00\x50" "\x00\x02" "hi" "EEOF"), true, 82, {{80, "hi"}}},
        {"ips32_run", b("IPS32" "\x00\x00\x00\x3F" "\x00\x00" "\x00\x03" "\x11" "EEOF"), true, 66,
         {{63, b("\x11\x11\x11")}}},
        // A record at offset 0x454F46 reads as "EOF": the patch ends there.
        {"offset_spelling_eof", b("PATCH" "\x00\x00\x00" "\x00\x01" "k" "EOF" "\x00\x01" "z"), true, 64, {{0, "k"}}},
        {"record_past_patch", b("PATCH" "\x00\x00\x00" "\x00\x0A" "abcd" "EOF"), false, 0, {}},
        {"run_without_fill", b("PATCH" "\x00\x00\x00" "\x00\x00" "\x00\x02"), false, 0, {}},
        {"ips32_record_cut", b("IPS32" "\x00\x00\x00\x01" "\x00"), false, 0, {}},
    };
}

// The image a case that applies must give.
inline std::vector<uint8_t> expected(const Case &c) {
    std::vector<uint8_t> image = source();
    image.resize(c.size, 0);
    for (const Edit &e : c.edits)
        for (size_t i = 0; i < e.bytes.size(); ++i) image[e.offset + i] = uint8_t(e.bytes[i]);
    return image;
}

}  // namespace ips_cases
