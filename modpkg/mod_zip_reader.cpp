// The ZIP reader of package archives: the end record searched from the end
// of the file, the central directory walked record by record with each
// check in turn, and one entry's bytes from its local header.
#include "modpkg/mod_zip_reader.h"

#include "core/crc32.h"
#include "modpkg/mod_inflate.h"
#include "modpkg/mod_package_internal.h"

namespace TolvaneV4 {

namespace {

// The signatures are the bytes "PK" and two more, read as little-endian numbers: 0x06054B50 is
// stored as 50 4B 05 06.
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
// The three sizes cover only the fixed part of each record; names, extra fields and comments
// follow it.
constexpr uint64_t kEndSize = 22;
constexpr uint64_t kCentralSize = 46;
constexpr uint64_t kLocalSize = 30;
// The archive comment after the end record has a 16-bit length, so the record starts at most this
// many bytes before the end of the file.
constexpr uint64_t kEndSearch = kEndSize + 65535;
// "Made by" host 3 is Unix; its external attributes carry the mode in their
// upper half, 0120000 being a symbolic link.
constexpr uint8_t kHostUnix = 3;
constexpr uint32_t kModeTypeMask = 0170000;
constexpr uint32_t kModeLink = 0120000;

// Neither reader checks bounds: the caller must have shown that the whole field lies inside the
// archive.
uint16_t s_u16(const std::vector<uint8_t> &b, uint64_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

uint32_t s_u32(const std::vector<uint8_t> &b, uint64_t at) {
    // Each byte is widened before its shift, as a top byte of 0x80 or more shifted by 24 would not
    // fit a signed int.
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

bool s_fail(std::string &error, std::string text) {
    error = std::move(text);
    return false;
}

}  // namespace

bool zip_read_directory(const std::vector<uint8_t> &archive, std::vector<ZipEntry> &entries, std::string &error) {
    const uint64_t size = archive.size();
    if (size < kEndSize) return s_fail(error, "not a ZIP archive");
    // For a file of 100000 bytes the search runs from offset 99978 down to 34443; a file no longer
    // than the search range is searched down to 0.
    const uint64_t lowest = size > kEndSearch ? size - kEndSearch : 0;
    uint64_t end = size - kEndSize;
    bool found = false;
    for (;;) {
        if (s_u32(archive, end) == kEndSignature) {
            found = true;
            break;
        }
        // Tested before the decrement, because end is unsigned and would wrap below 0.
        if (end == lowest) break;
        --end;
    }
    if (!found) return s_fail(error, "ZIP end record is missing");
    const uint32_t records = s_u16(archive, end + 10);
    const uint64_t directory_size = s_u32(archive, end + 12);
    const uint64_t directory_offset = s_u32(archive, end + 16);
    // Offset and size are held in 64 bits, so their sum cannot wrap. A record count of 0xFFFF, the
    // ZIP64 marker, is above the record limit and is refused here too.
    if (records > kZipMaxRecords || directory_offset + directory_size > size)
        return s_fail(error, "ZIP central directory is invalid");

    // On a later failure the list keeps the entries read so far, so callers must not use it when
    // the result is false.
    entries.clear();
    uint64_t at = directory_offset, total = 0;
    for (uint32_t i = 0; i < records; ++i) {
        if (at + kCentralSize > size || s_u32(archive, at) != kCentralSignature)
            return s_fail(error, "ZIP entry record is invalid");
        const uint16_t flags = s_u16(archive, at + 8);
        if ((flags & 1u) != 0) return s_fail(error, "encrypted ZIP entries are not supported");
        ZipEntry e;
        e.method = s_u16(archive, at + 10);
        if (e.method != 0 && e.method != 8) return s_fail(error, "ZIP compression method is not supported");
        const uint64_t n = s_u16(archive, at + 28), extra = s_u16(archive, at + 30), comment = s_u16(archive, at + 32);
        // The three lengths come from the archive, so the whole record must fit before the name is
        // copied out of it.
        if (at + kCentralSize + n + extra + comment > size) return s_fail(error, "ZIP entry name is truncated");
        e.name.assign(reinterpret_cast<const char *>(archive.data() + at + kCentralSize), n);
        // Done before the checks below, so that "a\..\b" is judged as the path "a/../b".
        for (char &c : e.name)
            if (c == '\\') c = '/';
        e.is_directory = !e.name.empty() && e.name.back() == '/';
        // The name check gets "data" for the folder entry "data/". The view points into e.name and
        // must not be used after e is moved into the list.
        const std::string_view bare(e.name.data(), e.is_directory ? e.name.size() - 1 : e.name.size());
        // A link is refused like an unsafe name: a package never needs one,
        // and none is ever made from an archive.
        const bool link =
            archive[at + 5] == kHostUnix && ((s_u32(archive, at + 38) >> 16) & kModeTypeMask) == kModeLink;
        if (!safe_archive_name(bare) || link) return s_fail(error, "unsafe ZIP path: " + e.name);
        e.crc32 = s_u32(archive, at + 16);
        e.compressed_size = s_u32(archive, at + 20);
        e.uncompressed_size = s_u32(archive, at + 24);
        e.local_header_offset = s_u32(archive, at + 42);
        total += e.uncompressed_size;
        // The sum is tested at every entry, before that entry is added, so archives announcing
        // more than 256 MiB are refused before anything is unpacked.
        if (total > kZipExpandedLimit) return s_fail(error, "expanded archive exceeds the size limit");
        entries.push_back(std::move(e));
        at += kCentralSize + n + extra + comment;
    }
    return true;
}

bool zip_unpack_entry(const std::vector<uint8_t> &archive, const ZipEntry &entry, std::vector<uint8_t> &bytes,
                      std::string &error) {
    const uint64_t size = archive.size();
    const uint64_t local = entry.local_header_offset;
    if (local + kLocalSize > size || s_u32(archive, local) != kLocalSignature)
        return s_fail(error, "ZIP local entry is invalid");
    // The name and extra lengths are read again from the local header, since its extra field may
    // differ in length from the central one. The sizes and the checksum still come from the
    // central directory.
    const uint64_t start = local + kLocalSize + s_u16(archive, local + 26) + s_u16(archive, local + 28);
    if (start + entry.compressed_size > size) return s_fail(error, "ZIP entry payload is invalid");
    const uint8_t *payload = archive.data() + start;
    if (entry.method == 8) {
        // Refused before the output is reserved: a tiny entry may not claim
        // more than any stream of its size can produce.
        const uint64_t most = kDeflateMaxRatio * entry.compressed_size + kDeflateMaxRatio;
        // A compressed size of 10 allows at most 1032 * 10 + 1032 = 11352 bytes. The bound stands
        // first, so a larger claim never reaches the inflater.
        if (entry.uncompressed_size > most ||
            !inflate_deflate(payload, entry.compressed_size, entry.uncompressed_size, bytes))
            return s_fail(error, "cannot inflate ZIP entry: " + entry.name);
    } else {
        if (entry.compressed_size != entry.uncompressed_size)
            return s_fail(error, "stored ZIP entry has inconsistent size");
        bytes.assign(payload, payload + entry.compressed_size);
    }
    // The checksum covers the unpacked bytes, so it runs after either method; on a mismatch they
    // are still in the output, and the caller must discard them.
    if (crc32_compute(bytes.data(), bytes.size()) != entry.crc32)
        return s_fail(error, "ZIP entry checksum failed: " + entry.name);
    return true;
}

}  // namespace TolvaneV4
