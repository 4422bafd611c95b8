// Disc patching armed once the drive's disc is open, and whole files of
// the disc in use read for plugins with the plan's disc patches, sector by
// sector as the drive would see them.
#include <algorithm>
#include <cstring>

#include "cdrom/iso_reader.h"
#include "modrt/mod_runtime_plan.h"

namespace TolvaneV4 {

namespace {

constexpr uint32_t kUserSize = 2048;
constexpr uint32_t kRawSize = 2352;
constexpr uint32_t kLargestFile = 0x4000000;  // 64 MiB
constexpr size_t kModeByte = 15;
constexpr size_t kSubmodeByte = 18;
constexpr uint8_t kSubmodeForm2 = 0x20;
constexpr size_t kMode1DataOffset = 16;
constexpr size_t kMode2DataOffset = 24;

// The 2,048 user bytes of one sector of the file, patched; false for an
// unreadable sector or one without Form 1 data (audio, Mode 2 Form 2).
bool s_user_data(PS1::ISOReader &reader, uint32_t sector, uint8_t *user) {
    uint8_t raw[kRawSize];
    if (!reader.ReadRawSector(sector, raw)) {
        // A 2,048-byte image: its sectors are user data only.
        if (!reader.ReadSector(sector, user)) return false;
        mod_runtime_patch_disc_sector(sector, 0, user, kUserSize);
        return true;
    }
    const uint8_t mode = raw[kModeByte];
    const bool mode1 = mode == 1;
    if (!mode1 && !(mode == 2 && (raw[kSubmodeByte] & kSubmodeForm2) == 0)) return false;
    // A Form 1 sector's raw pass runs its user pass too; Mode 1's data has
    // its own.
    mod_runtime_patch_disc_sector(sector, 1, raw, kRawSize);
    std::memcpy(user, raw + (mode1 ? kMode1DataOffset : kMode2DataOffset), kUserSize);
    if (mode1) mod_runtime_patch_disc_sector(sector, 0, user, kUserSize);
    return true;
}

int s_read_file(const char *path, uint8_t *out, uint32_t size, uint32_t *count) {
    const RuntimeMods &m = mod_runtime_state();
    const std::filesystem::path &image = m.effective_disc_path.empty() ? m.disc_path : m.effective_disc_path;
    if (image.empty()) return 0;
    PS1::ISOReader reader;
    if (!reader.Open(image.string())) return 0;
    PS1::ISOFileEntry entry;
    if (!reader.FindFile(path, entry) || entry.is_directory || entry.size < 1 || entry.size > kLargestFile) return 0;
    if (!out) {
        *count = entry.size;
        return 1;
    }
    if (size < entry.size) return 0;
    uint8_t user[kUserSize];
    for (uint32_t done = 0, step = 0; done < entry.size; done += kUserSize, ++step) {
        if (!s_user_data(reader, entry.lba + step, user)) return 0;
        if (m.disc_patches_disabled) return 0;
        std::memcpy(out + done, user, std::min(kUserSize, entry.size - done));
    }
    *count = entry.size;
    return 1;
}

}  // namespace

void mod_runtime_enable_disc_patches() { mod_runtime_state().disc_patches_enabled = true; }

}  // namespace TolvaneV4

extern "C" int psx_mod_read_disc_file(const char *path, uint8_t *out, uint32_t size, uint32_t *count) {
    if (!count) return 0;
    *count = 0;
    if (!path || !*path || (!out && size != 0)) return 0;
    try {
        return TolvaneV4::s_read_file(path, out, size, count);
    } catch (...) {
        *count = 0;
        return 0;
    }
}
