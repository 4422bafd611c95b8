// An independent reader of shard files, written from their layout:
//
//   0  "PDS1"            4  key               8  cycles (u64)
//   16 read ranges R     20 write ranges W    24 read bytes RB   28 write bytes WB
//   32 a0-a3             48 r1-r15, r24, r25, HI, LO (19 words)
//   124 R x {offset, length}, RB bytes, W x {offset, length}, WB bytes
//
// all little-endian. It refuses a file whose counts disagree with its size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct DssRange {
    uint32_t offset, length;
    bool operator==(const DssRange &o) const { return offset == o.offset && length == o.length; }
};

struct DssFile {
    uint32_t key = 0;
    uint64_t cycles = 0;
    uint32_t args[4] = {};
    uint32_t regs[19] = {};  // r1-r15, r24, r25, HI, LO
    std::vector<DssRange> reads, writes;
    std::vector<uint8_t> read_bytes, write_bytes;
};

inline uint32_t dss_u32(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The file's fields; false with the reason when it is no shard file.
inline bool dss_parse(const std::vector<uint8_t> &b, DssFile *out, std::string *why) {
    if (b.size() < 124 || std::string(b.begin(), b.begin() + 4) != "PDS1") {
        *why = "no PDS1 header";
        return false;
    }
    DssFile f;
    f.key = dss_u32(b, 4);
    f.cycles = uint64_t(dss_u32(b, 8)) | uint64_t(dss_u32(b, 12)) << 32;
    const uint32_t r = dss_u32(b, 16), w = dss_u32(b, 20), rb = dss_u32(b, 24), wb = dss_u32(b, 28);
    for (int i = 0; i < 4; ++i) f.args[i] = dss_u32(b, 32 + 4 * i);
    for (int i = 0; i < 19; ++i) f.regs[i] = dss_u32(b, 48 + 4 * i);
    if (b.size() != 124 + 8ull * r + rb + 8ull * w + wb) {
        *why = "size disagrees with the counts";
        return false;
    }
    size_t at = 124;
    auto ranges = [&](uint32_t count, std::vector<DssRange> &into, uint32_t bytes) {
        uint64_t sum = 0;
        for (uint32_t i = 0; i < count; ++i, at += 8) {
            into.push_back({dss_u32(b, at), dss_u32(b, at + 4)});
            sum += into.back().length;
        }
        return sum == bytes;
    };
    if (!ranges(r, f.reads, rb)) {
        *why = "read ranges disagree with the read byte count";
        return false;
    }
    f.read_bytes.assign(b.begin() + at, b.begin() + at + rb);
    at += rb;
    if (!ranges(w, f.writes, wb)) {
        *why = "write ranges disagree with the write byte count";
        return false;
    }
    f.write_bytes.assign(b.begin() + at, b.begin() + at + wb);
    *out = f;
    return true;
}

// Every regular file under dir (recursively), by path.
inline std::vector<std::filesystem::path> files_under(const std::filesystem::path &dir) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file()) found.push_back(it->path());
    return found;
}

inline std::vector<uint8_t> file_bytes(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
