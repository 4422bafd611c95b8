// The card image format: formatting a new image and the summary the
// launcher's card inspector shows of an image file.
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/stat.h>

#include "core/file_write.h"
#include "devices/memcard.h"

namespace {

constexpr uint32_t kSector = MEMCARD_SECTOR_BYTES;
constexpr uint32_t kHeaderCopySector = 63;
constexpr uint32_t kBrokenListFirst = 16, kBrokenListLast = 35;
constexpr uint32_t kFirstSaveByte = 64 * kSector;  // block 1
constexpr uint8_t kDirFree = 0xA0;                 // a free directory entry
constexpr uint8_t kDirInUseNibble = 0x5;           // high nibble of an entry in use

// Byte 127 of the header, directory and broken-sector frames: the XOR of
// bytes 0-126.
void seal(uint8_t *frame) {
    uint8_t x = 0;
    for (uint32_t i = 0; i < kSector - 1; ++i) x ^= frame[i];
    frame[kSector - 1] = x;
}

}  // namespace

extern "C" {

void memcard_format(uint8_t image[MEMCARD_IMAGE_BYTES]) {
    std::memset(image, 0, kFirstSaveByte);
    std::memset(image + kFirstSaveByte, 0xFF, MEMCARD_IMAGE_BYTES - kFirstSaveByte);  // erased blocks
    uint8_t *header = image;
    header[0] = 'M';
    header[1] = 'C';
    seal(header);
    for (uint32_t entry = 1; entry <= MEMCARD_DIR_ENTRIES; ++entry) {
        uint8_t *f = image + entry * kSector;
        f[0] = kDirFree;
        f[8] = f[9] = 0xFF;  // no next block
        seal(f);
    }
    for (uint32_t s = kBrokenListFirst; s <= kBrokenListLast; ++s) {
        uint8_t *f = image + s * kSector;
        std::memset(f, 0xFF, 4);  // no broken sector
        f[8] = f[9] = 0xFF;
        seal(f);
    }
    std::memcpy(image + kHeaderCopySector * kSector, header, kSector);
}

int memcard_format_file(const char *path) {
    if (!path || !*path) return -1;
    std::vector<uint8_t> image(MEMCARD_IMAGE_BYTES);
    memcard_format(image.data());
    return file_write_all(path, image.data(), image.size(), 0u, nullptr, 0) ? 0 : -1;
}

int memcard_summary_path(const char *path, MemcardSummary *out) {
    if (!out) return -1;
    *out = MemcardSummary{};
    out->dir_entries = MEMCARD_DIR_ENTRIES;
    if (!path || !*path) return 0;
    FILE *f = std::fopen(path, "rb");
    if (!f) return 0;
    out->opened = 1;
    std::vector<uint8_t> image(MEMCARD_IMAGE_BYTES);
    const size_t got = std::fread(image.data(), 1, image.size(), f);
    out->bytes_read = int64_t(got);
    if (got == MEMCARD_IMAGE_BYTES && image[0] == 'M' && image[1] == 'C') {
        out->valid = 1;
        for (uint32_t entry = 1; entry <= MEMCARD_DIR_ENTRIES; ++entry) {
            if ((image[entry * kSector] >> 4) != kDirInUseNibble) continue;
            out->in_use[entry - 1] = 1;
            ++out->used_entries;
        }
    }
    struct stat st;
    if (::fstat(fileno(f), &st) == 0) out->mtime = int64_t(st.st_mtime);
    std::fclose(f);
    return 0;
}

}  // extern "C"
