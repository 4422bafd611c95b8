// The mod runtime's process-wide record and the four sector maps that
// index the committed plan's disc writes and overlays for the drive's
// sector hook.
#include "modrt/mod_runtime.h"

namespace TolvaneV4 {

namespace {

constexpr uint64_t kRawSector = 2352;
constexpr uint64_t kUserSector = 2048;

}  // namespace

RuntimeMods &mod_runtime_state() {
    static RuntimeMods mods;
    return mods;
}

void mod_runtime_rebuild_sector_maps(RuntimeMods &mods) {
    mods.raw_write_sectors.clear();
    mods.user_write_sectors.clear();
    mods.raw_overlay_sectors.clear();
    mods.user_overlay_sectors.clear();
    // A write is listed only under the sector holding its first byte.
    const std::vector<ModResolution::Write> &writes = mods.committed.writes;
    for (size_t i = 0; i < writes.size(); ++i) {
        if (writes[i].target == ModPatchTarget::disc_raw)
            mods.raw_write_sectors[static_cast<uint32_t>(writes[i].address_or_offset / kRawSector)].push_back(i);
        else if (writes[i].target == ModPatchTarget::disc_user)
            mods.user_write_sectors[static_cast<uint32_t>(writes[i].address_or_offset / kUserSector)].push_back(i);
    }
    // An overlay under every sector its payload touches; an empty one under none.
    const std::vector<ModResolution::Overlay> &overlays = mods.committed.overlays;
    for (size_t j = 0; j < overlays.size(); ++j) {
        const ModResolution::Overlay &o = overlays[j];
        if (o.bytes.empty()) continue;
        const bool raw = o.target == ModPatchTarget::disc_raw;
        const uint64_t size = raw ? kRawSector : kUserSector;
        ModSectorMap &map = raw ? mods.raw_overlay_sectors : mods.user_overlay_sectors;
        const uint64_t first = o.offset / size, last = (o.offset + o.bytes.size() - 1) / size;
        for (uint64_t s = first; s <= last; ++s) map[static_cast<uint32_t>(s)].push_back(j);
    }
}

}  // namespace TolvaneV4
