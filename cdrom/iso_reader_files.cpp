// ISO9660 file lookup of the disc image reader (see iso_reader.h): directory
// records, directory listings, paths of at most one directory level below
// the root, and file reads, all through the reader's own sector reads (so
// the image as stored, without the drive's mod patches).
//
// A directory record: +0 length, +2 extent LBA and +10 data length (both
// both-endian, little-endian half first), +25 flags (bit 1 directory),
// +32 identifier length, +33 identifier ("NAME.EXT;1"; 0x00 is ".", 0x01 "..").
// Records do not cross a sector boundary: a zero length byte means the rest
// of the sector is padding.
#include "cdrom/iso_reader.h"

#include <algorithm>
#include <cstring>

namespace PS1 {

namespace {

constexpr size_t kRecordMinimum = 33;
constexpr uint8_t kFlagDirectory = 0x02;

std::string upper_copy(const std::string &s) {
    std::string out = s;
    for (char &c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

} // namespace

bool ISOReader::ParseDirectoryRecord(const uint8_t *record, ISOFileEntry &entry) {
    const size_t length = record[0];
    if (length < kRecordMinimum) return false;
    entry.lba = Read733(record + 2);
    entry.size = Read733(record + 10);
    entry.is_directory = (record[25] & kFlagDirectory) != 0;
    const size_t id_length = record[32];
    // An identifier past the record's own length would be read from the next one.
    if (id_length == 0 || kRecordMinimum + id_length > length) return false;
    const char *id = reinterpret_cast<const char *>(record + kRecordMinimum);
    if (id_length == 1 && id[0] == 0x00) {
        entry.name.assign(1, '.');
    } else if (id_length == 1 && id[0] == 0x01) {
        entry.name.assign(2, '.');
    } else {
        const char *semicolon = static_cast<const char *>(std::memchr(id, ';', id_length));
        entry.name.assign(id, semicolon ? size_t(semicolon - id) : id_length);
    }
    return true;
}

std::vector<ISOFileEntry> ISOReader::ListFilesByLBA(uint32_t lba, uint32_t size) {
    std::vector<ISOFileEntry> entries;
    if (!is_open || lba == 0 || size == 0) return entries;
    // The extent must lie inside the image before anything is allocated:
    // its length is disc data and may claim up to 4 GiB.
    const uint64_t sectors = (uint64_t(size) + kCdUserDataSize - 1) / kCdUserDataSize;
    if (uint64_t(lba) + sectors > GetSectorCount()) return entries;
    std::vector<uint8_t> extent(size_t(sectors) * kCdUserDataSize, 0);
    for (uint64_t i = 0; i < sectors; i++)
        if (!ReadSector(uint32_t(lba + i), &extent[size_t(i) * kCdUserDataSize])) return entries;

    size_t offset = 0;
    while (offset < size) {
        const size_t length = extent[offset];
        if (length == 0) {
            if (offset % kCdUserDataSize == 0) break;
            offset = (offset / kCdUserDataSize + 1) * kCdUserDataSize;
            continue;
        }
        if (offset + length > extent.size()) break;
        ISOFileEntry entry;
        if (ParseDirectoryRecord(&extent[offset], entry) && entry.name != "." && entry.name != "..")
            entries.push_back(std::move(entry));
        offset += length;
    }
    return entries;
}

std::vector<ISOFileEntry> ISOReader::ListFiles(const std::string &dir) {
    if (!is_open) return {};
    std::vector<ISOFileEntry> root = ListFilesByLBA(root_lba, root_size);
    if (dir.empty()) return root;
    const std::string want = upper_copy(dir);
    for (const ISOFileEntry &e : root)
        if (e.is_directory && upper_copy(e.name) == want)
            return ListFilesByLBA(e.lba, e.size ? e.size : kCdUserDataSize);
    return {};
}

bool ISOReader::FindFile(const std::string &path, ISOFileEntry &entry) {
    if (!is_open) return false;
    size_t separator = path.find('/');
    if (separator == std::string::npos) separator = path.find('\\');
    std::vector<ISOFileEntry> listing;
    std::string name;
    if (separator == std::string::npos) {
        listing = ListFiles("");
        name = path;
    } else {
        listing = ListFiles(path.substr(0, separator));
        name = path.substr(separator + 1);
    }
    // A name that still holds a separator matches nothing: one level only.
    const std::string want = upper_copy(name);
    for (const ISOFileEntry &e : listing) {
        if (upper_copy(e.name) == want) {
            entry = e;
            return true;
        }
    }
    return false;
}

size_t ISOReader::ReadFile(const std::string &path, uint8_t *buf, size_t len) {
    ISOFileEntry entry;
    if (!buf || !FindFile(path, entry)) return 0;
    const size_t n = std::min<size_t>(len, entry.size);
    size_t copied = 0;
    uint8_t sector[kCdUserDataSize];
    for (uint64_t i = 0; copied < n; i++) {
        const uint64_t lba = uint64_t(entry.lba) + i;
        if (!is_open || lba > 0xFFFFFFFFu || !ReadSector(uint32_t(lba), sector)) break;
        const size_t part = std::min<size_t>(n - copied, kCdUserDataSize);
        std::memcpy(buf + copied, sector, part);
        copied += part;
    }
    return copied;
}

uint32_t ISOReader::GetFileSize(const std::string &path) {
    ISOFileEntry entry;
    return FindFile(path, entry) ? entry.size : 0;
}

} // namespace PS1
