// What the patch engine's tests share: a call of one applier with the
// out-parameters preset to values it must leave alone on a refusal, and
// the block it returns kept as bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/ips_patch.h"

namespace rptest {

using Applier = int (*)(const uint8_t *, uint64_t, const uint8_t *, uint64_t, uint8_t **, uint64_t *);

// The values the out-parameters hold before every call.
inline uint8_t *sentinel_data() { return reinterpret_cast<uint8_t *>(uintptr_t(0x5EB7)); }
constexpr uint64_t kSentinelSize = 0xDEADBEEF;

struct Result {
    bool ok = false;
    bool untouched = false;  // both out-parameters still hold the sentinels
    std::vector<uint8_t> image;
};

inline Result apply(Applier f, const uint8_t *source, uint64_t source_size, const std::string &patch) {
    uint8_t *out = sentinel_data();
    uint64_t size = kSentinelSize;
    Result r;
    r.ok = f(source, source_size, reinterpret_cast<const uint8_t *>(patch.data()), patch.size(), &out, &size) != 0;
    r.untouched = out == sentinel_data() && size == kSentinelSize;
    if (r.ok && !r.untouched) {
        r.image.assign(out, out + size);
        std::free(out);
    }
    return r;
}

inline Result apply(Applier f, const std::vector<uint8_t> &source, const std::string &patch) {
    return apply(f, source.empty() ? nullptr : source.data(), source.size(), patch);
}

inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<uint8_t> bytes_of(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace rptest
