// The patch engine under fuzzing: the input's first four bytes
// (little-endian, modulo what follows) give the source's length, the
// source follows and the rest is the patch. It goes through
// rom_patch_apply, ips_apply and bps_apply. A refusal must leave both
// out-parameters as they were; an acceptance gives a block never shorter
// than the source for IPS and exactly the declared target size for BPS.
// Patched images are limited to 1 MiB, so a tiny patch naming a huge image
// is refused instead of exhausting the fuzzer's memory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "launcher/ips_patch.h"

namespace {

constexpr uint64_t kImageLimit = 1u << 20;

[[noreturn]] void broken(const char *what) {
    std::fprintf(stderr, "fuzz_rom_patch: %s\n", what);
    std::abort();
}

// The BPS header's target size, read here on its own terms: "BPS1", then
// numbers of seven bits a byte ending at bit 7, each continuation adding
// the next shift. False when the patch is too short to hold it.
bool bps_target_size(const uint8_t *p, size_t n, uint64_t *out) {
    size_t pos = 4;
    uint64_t value = 0;
    for (int which = 0; which < 2; ++which) {
        value = 0;
        uint64_t shift = 1;
        for (int count = 0; count < 10; ++count) {
            if (pos >= n) return false;
            const uint8_t x = p[pos++];
            value += uint64_t(x & 0x7F) * shift;
            if (x & 0x80) break;
            shift <<= 7;
            value += shift;
        }
    }
    *out = value;
    return true;
}

enum Kind { kRouted, kIps, kBps };

void run(Kind kind, const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size) {
    uint8_t sentinel_byte = 0;
    uint8_t *const sentinel = &sentinel_byte;
    uint8_t *out = sentinel;
    uint64_t out_size = 0x5EB7u;
    int (*f)(const uint8_t *, uint64_t, const uint8_t *, uint64_t, uint8_t **, uint64_t *) =
        kind == kIps ? ips_apply : kind == kBps ? bps_apply : rom_patch_apply;
    const bool ok = f(source, source_size, patch, patch_size, &out, &out_size) != 0;
    if (!ok) {
        if (out != sentinel || out_size != 0x5EB7u) broken("a refusal changed an out-parameter");
        return;
    }
    if (!out || out == sentinel) broken("an acceptance gave no block");
    const bool bps = patch_size >= 4 && std::memcmp(patch, "BPS1", 4) == 0;
    if (kind == kBps || (kind == kRouted && bps)) {
        uint64_t target = 0;
        if (!bps_target_size(patch, patch_size, &target) || out_size != target)
            broken("a BPS result is not its declared target size");
    } else if (out_size < source_size) {
        broken("an IPS result is shorter than its source");
    }
    // Every byte of the block is readable (the sanitizer checks the reads).
    volatile uint8_t sum = 0;
    for (uint64_t i = 0; i < out_size; ++i) sum = uint8_t(sum + out[i]);
    (void)sum;
    std::free(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rom_patch_limit_image(kImageLimit);
    if (size < 4) return 0;
    const uint32_t split = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                           uint32_t(data[3]) << 24;
    const size_t rest = size - 4;
    const size_t source_size = split % (rest + 1);
    const uint8_t *source = source_size ? data + 4 : nullptr;
    const uint8_t *patch = data + 4 + source_size;
    const size_t patch_size = rest - source_size;
    for (Kind kind : {kRouted, kIps, kBps}) run(kind, source, source_size, patch_size ? patch : nullptr, patch_size);
    return 0;
}
