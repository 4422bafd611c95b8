// The digest of a range of the stock disc, the bytes an overlay replaces:
// through the CHD decoder for a CHD, else straight from the data file. A
// user-data range on a raw 2,352-byte image is mapped to the raw file, each
// user byte at (offset mod 2,048) + (offset / 2,048) x 2,352 + 24, the user
// data of a Mode 2 Form 1 sector (sync 12, header 4, subheader 8 before it).
#include <algorithm>
#include <cstdio>
#include <memory>

#include "cdrom/iso_reader.h"
#include "modrt/mod_digest_text.h"
#include "modrt/mod_disc_images.h"

namespace TolvaneV4 {

namespace {

constexpr uint64_t kRawSector = 2352;
constexpr uint64_t kUserSector = 2048;
constexpr uint64_t kUserStart = 24;

// Walks the range sector by sector through the CHD decoder. Offsets count 2,352-byte sectors for
// disc_raw and 2,048-byte ones for any other target, so size must agree with the read call chosen
// in the loop.
bool s_chd_range(const std::filesystem::path &image, ModPatchTarget target, uint64_t offset, uint64_t length,
                 PsxSha256Ctx &ctx, std::string &error) {
    PS1::ISOReader reader;
    if (!reader.Open(image.string())) {
        error = "cannot open stock CHD range: " + image.string();
        return false;
    }
    const bool raw = target == ModPatchTarget::disc_raw;
    const uint64_t size = raw ? kRawSector : kUserSector;
    uint8_t sector[kRawSector];
    uint64_t at = offset;
    while (length > 0) {
        const uint64_t lba = at / size;
        // Tested on the 64-bit sector number before it is narrowed for the read, so a huge offset
        // is refused instead of wrapping round to a low sector.
        if (lba >= reader.GetSectorCount()) {
            error = "overlay expected range exceeds stock CHD";
            return false;
        }
        const bool read = raw ? reader.ReadRawSector(static_cast<uint32_t>(lba), sector)
                              : reader.ReadSector(static_cast<uint32_t>(lba), sector);
        if (!read) {
            error = "cannot decode stock CHD overlay range";
            return false;
        }
        const uint64_t from = at % size;
        // Only the first sector can start in its middle. Raw offset 5000 with length 3000 takes
        // 2056 bytes from byte 296 of sector 2, then 944 from the start of sector 3.
        const uint64_t take = std::min(length, size - from);
        psx_sha256_update(&ctx, sector + from, static_cast<size_t>(take));
        at += take;
        length -= take;
    }
    return true;
}

bool s_file_range(const std::filesystem::path &image, ModPatchTarget target, uint64_t offset, uint64_t length,
                  PsxSha256Ctx &ctx, std::string &error) {
    // On an empty path raw_image_path has already filled in error.
    const std::filesystem::path file = raw_image_path(image, error);
    if (file.empty()) return false;
    std::unique_ptr<FILE, int (*)(FILE *)> in(std::fopen(file.c_str(), "rb"), std::fclose);
    if (!in) {
        error = "cannot open stock image range: " + file.string();
        return false;
    }
    std::error_code ec;
    const uint64_t file_size = std::filesystem::file_size(file, ec);
    if (ec) {
        error = "cannot size stock image: " + file.string();
        return false;
    }
    // Without mapping, offset is used directly as a position in the data file.
    const bool mapped = target == ModPatchTarget::disc_user && file_size % kRawSector == 0;
    uint8_t chunk[kUserSector];
    uint64_t at = offset;
    while (length > 0) {
        uint64_t position = at, take = std::min(length, kUserSector);
        if (mapped) {
            // Bounds the sector number before the multiplication below, which could wrap for a
            // huge offset; the exact end of the file is tested after it.
            if (at / kUserSector > (file_size / kRawSector)) {
                error = "overlay expected range exceeds stock image";
                return false;
            }
            position = at % kUserSector + at / kUserSector * kRawSector + kUserStart;
            // A mapped read stops where the sector's user data ends, since the next user byte lies
            // 304 bytes further on. User offset 5000 is byte 904 of sector 2: position is 904 +
            // 4704 + 24 = 5632 and take at most 1144.
            take = std::min(take, kUserSector - at % kUserSector);
        }
        // Written as a subtraction because position + take could overflow; the first test keeps
        // the difference from wrapping below zero.
        if (position > file_size || take > file_size - position) {
            error = "overlay expected range exceeds stock image";
            return false;
        }
        if (fseeko(in.get(), static_cast<off_t>(position), SEEK_SET) != 0 ||
            std::fread(chunk, 1, static_cast<size_t>(take), in.get()) != take) {
            error = "cannot read stock image overlay range";
            return false;
        }
        psx_sha256_update(&ctx, chunk, static_cast<size_t>(take));
        at += take;
        length -= take;
    }
    return true;
}

}  // namespace

// digest stays empty on failure. A zero length still opens the image, then gives the digest of no
// bytes.
bool sha256_disc_range(const std::filesystem::path &image, ModPatchTarget target, uint64_t offset, uint64_t length,
                       std::string &digest, std::string &error) {
    digest.clear();
    PsxSha256Ctx ctx;
    psx_sha256_init(&ctx);
    const bool ok = mod_lower_extension(image) == ".chd" ? s_chd_range(image, target, offset, length, ctx, error)
                                                         : s_file_range(image, target, offset, length, ctx, error);
    if (!ok) return false;
    digest = mod_digest_text(ctx);
    return true;
}

}  // namespace TolvaneV4
