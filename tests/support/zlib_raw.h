// zlib as the oracle of the DEFLATE tests: raw streams (no zlib or gzip
// wrapper, window 15) deflated at a chosen level and strategy, and raw
// streams inflated into a buffer of a chosen size.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <vector>

inline std::vector<uint8_t> zlib_deflate_raw(const std::vector<uint8_t> &data, int level = 6,
                                             int strategy = Z_DEFAULT_STRATEGY) {
    z_stream z{};
    std::vector<uint8_t> out;
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) return out;
    out.resize(deflateBound(&z, data.size()) + 16);
    z.next_in = const_cast<Bytef *>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

struct ZlibInflated {
    bool ended = false;  // the final block was reached without an error
    std::vector<uint8_t> bytes;  // what came out, at most the buffer's size
};

// Inflates a raw stream into a buffer of size bytes.
inline ZlibInflated zlib_inflate_raw(const uint8_t *data, size_t length, size_t size) {
    ZlibInflated r;
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return r;
    r.bytes.resize(size);
    z.next_in = const_cast<Bytef *>(data);
    z.avail_in = static_cast<uInt>(length);
    z.next_out = r.bytes.data();
    z.avail_out = static_cast<uInt>(size);
    const int status = inflate(&z, Z_FINISH);
    r.ended = status == Z_STREAM_END;
    r.bytes.resize(z.total_out);
    inflateEnd(&z);
    return r;
}

inline ZlibInflated zlib_inflate_raw(const std::vector<uint8_t> &data, size_t size) {
    return zlib_inflate_raw(data.data(), data.size(), size);
}
