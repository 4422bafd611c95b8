// The DEFLATE decoder under fuzzing: the first four bytes (little-endian,
// modulo 1 MiB + 1) give the expected size, the rest is the raw stream.
// zlib inflates the same stream into a buffer of that size; whenever zlib
// ends the stream at exactly that size, the decoder must accept it with
// identical bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "modpkg/mod_inflate.h"
#include "tests/support/zlib_raw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    const uint32_t head = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24);
    const size_t expected = head % ((1u << 20) + 1);
    std::vector<uint8_t> out;
    const bool ours = TolvaneV4::inflate_deflate(data + 4, size - 4, expected, out);
    if (ours && out.size() != expected) {
        std::fprintf(stderr, "fuzz_mod_inflate: accepted output of the wrong size\n");
        std::abort();
    }
    const ZlibInflated z = zlib_inflate_raw(data + 4, size - 4, expected);
    if (z.ended && z.bytes.size() == expected && (!ours || out != z.bytes)) {
        std::fprintf(stderr, "fuzz_mod_inflate: zlib ends the stream at the size, the decoder %s\n",
                     ours ? "gives other bytes" : "refuses it");
        std::abort();
    }
    return 0;
}
