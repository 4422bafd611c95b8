// Inside the mod package manager: the ZIP reader of package archives (the
// end record, the central directory and the local headers; no ZIP64, no
// encryption, methods stored and deflate). Not for use outside modpkg/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TolvaneV4 {

// One archive entry as the central directory gives it.
struct ZipEntry {
    std::string name;  // backslashes replaced by "/"
    uint16_t method = 0;  // 0 stored, 8 deflate
    uint32_t crc32 = 0;
    uint32_t compressed_size = 0;
    uint32_t uncompressed_size = 0;
    uint32_t local_header_offset = 0;
    bool is_directory = false;  // the name ends with "/"
};

// Sum of the uncompressed sizes an archive may announce.
inline constexpr uint64_t kZipExpandedLimit = 0x10000000;
inline constexpr uint32_t kZipMaxRecords = 4096;
// No DEFLATE stream yields more than 1,032 bytes per input byte (a length
// 258 code in under two bits), plus what one partial byte can code.
inline constexpr uint64_t kDeflateMaxRatio = 1032;

// The entries of the archive's central directory in their order, every name
// checked; on false the first failing check's message is in error.
bool zip_read_directory(const std::vector<uint8_t> &archive, std::vector<ZipEntry> &entries, std::string &error);

// The entry's unpacked bytes (local header, payload bounds, inflate or
// stored, CRC-32); on false the message is in error.
bool zip_unpack_entry(const std::vector<uint8_t> &archive, const ZipEntry &entry, std::vector<uint8_t> &bytes,
                      std::string &error);

}  // namespace TolvaneV4
