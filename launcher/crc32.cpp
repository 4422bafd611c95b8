// The launcher's CRC-32: the core's (its tables are built at compile
// time, so concurrent first calls need no guard).
#include "launcher/vorlinui_digests.h"

#include "core/crc32.h"

extern "C" uint32_t vorlinui_crc32_compute(const void *data, uint64_t length) {
    if (!data || length == 0) return 0;
    return crc32_compute(data, static_cast<size_t>(length));
}
