// The launcher's SHA-256: the core's.
#include "launcher/vorlinui_digests.h"

#include "core/psx_sha256.h"

// Null data hashes as an empty message whatever the length, with kNothing's address passed in
// place of null.
extern "C" void vorlinui_sha256_compute(const void *data, uint64_t length, uint8_t out[32]) {
    static const uint8_t kNothing = 0;
    psx_sha256_compute(data ? data : &kNothing, data ? static_cast<size_t>(length) : 0, out);
}
