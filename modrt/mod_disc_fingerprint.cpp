// The fingerprint of a disc image: a CHD by all 2,352 bytes of every raw
// sector it decodes to, any other image by the plain bytes of the data file
// that resolve_disc_path names for it (a cue sheet's BINARY file, never the
// sheet's text), streamed in 1 MiB blocks.
#include <cstdio>
#include <memory>
#include <vector>

#include "cdrom/disc_path.h"
#include "cdrom/iso_reader.h"
#include "modrt/mod_digest_text.h"
#include "modrt/mod_disc_images.h"

namespace TolvaneV4 {

namespace {

uint64_t s_fingerprints = 0;

constexpr size_t kBlock = 1048576;
constexpr size_t kRawSector = 2352;

bool s_hash_chd(const std::filesystem::path &mount, PsxSha256Ctx &ctx, std::string &error) {
    PS1::ISOReader reader;
    if (!reader.Open(mount.string())) {
        error = "cannot decode image fingerprint: " + mount.string();
        return false;
    }
    uint8_t sector[kRawSector];
    const uint32_t count = reader.GetSectorCount();
    for (uint32_t lba = 0; lba < count; ++lba) {
        if (!reader.ReadRawSector(lba, sector)) {
            error = "cannot finish decoding image fingerprint: " + mount.string();
            return false;
        }
        psx_sha256_update(&ctx, sector, kRawSector);
    }
    return true;
}

bool s_hash_bytes(const std::filesystem::path &data, PsxSha256Ctx &ctx, std::string &error) {
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(data.c_str(), "rb"), std::fclose);
    if (!file) {
        error = "cannot fingerprint image: " + data.string();
        return false;
    }
    std::vector<uint8_t> block(kBlock);
    for (;;) {
        const size_t got = std::fread(block.data(), 1, block.size(), file.get());
        psx_sha256_update(&ctx, block.data(), got);
        if (got == block.size()) continue;
        if (std::ferror(file.get())) {
            error = "cannot finish fingerprinting image: " + data.string();
            return false;
        }
        return true;
    }
}

}  // namespace

uint64_t mod_disc_images_fingerprint_count() { return s_fingerprints; }

bool sha256_file(const std::filesystem::path &path, std::string &digest, std::string &error) {
    digest.clear();
    if (path.empty()) return true;
    ++s_fingerprints;
    const DiscPathResolution where = resolve_disc_path(path);
    PsxSha256Ctx ctx;
    psx_sha256_init(&ctx);
    const bool ok = mod_lower_extension(where.mount_path) == ".chd" ? s_hash_chd(where.mount_path, ctx, error)
                                                                     : s_hash_bytes(where.data_path, ctx, error);
    if (!ok) return false;
    digest = mod_digest_text(ctx);
    return true;
}

}  // namespace TolvaneV4
