// The plan's disc writes and overlays laid over each sector on its way from
// the image to the drive: a raw pass in 2,352-byte coordinates, a user pass
// in 2,048-byte ones, and for a raw Mode 2 Form 1 sector both, the user
// pass over its data at byte 24. A guard that fails turns disc patching off
// for the rest of the run.
#include <algorithm>
#include <cstdio>

#include "modrt/mod_runtime_plan.h"

namespace TolvaneV4 {

namespace {

// Raw sector: sync (12), header (4: minute, second, frame, mode), Mode 2
// subheader (8: file, channel, submode, coding, twice), then data.
constexpr size_t kModeByte = 15;
constexpr size_t kSubmodeByte = 18;
constexpr uint8_t kSubmodeForm2 = 0x20;
constexpr size_t kMode2DataOffset = 24;
constexpr size_t kUserSize = 2048;
// The smallest raw buffer that holds a Form 1 sector's user data.
constexpr size_t kRawWithUserData = kMode2DataOffset + kUserSize;

bool s_mode2_form1(const uint8_t *buffer) {
    return buffer[kModeByte] == 2 && (buffer[kSubmodeByte] & kSubmodeForm2) == 0;
}

const std::vector<size_t> *s_listed(const ModSectorMap &map, uint32_t sector) {
    const auto it = map.find(sector);
    return it == map.end() ? nullptr : &it->second;
}

bool s_takes_part(const ModResolution::Write &w, ModPatchTarget target, uint64_t start, uint64_t end) {
    return w.target == target && w.address_or_offset >= start && w.address_or_offset + w.expected.size() <= end;
}

// One pass over the buffer; false when a guard failed (patching is then off).
bool s_pass(RuntimeMods &m, uint32_t sector, bool raw, uint8_t *buffer, size_t length) {
    const ModResolution &plan = m.committed;
    const uint64_t start = uint64_t(sector) * length, end = start + length;
    const ModPatchTarget target = raw ? ModPatchTarget::disc_raw : ModPatchTarget::disc_user;
    const std::vector<size_t> *writes = s_listed(raw ? m.raw_write_sectors : m.user_write_sectors, sector);
    const std::vector<size_t> *overlays = s_listed(raw ? m.raw_overlay_sectors : m.user_overlay_sectors, sector);

    if (writes) {
        for (size_t i : *writes) {
            const ModResolution::Write &w = plan.writes[i];
            if (!s_takes_part(w, target, start, end)) continue;
            const size_t at = size_t(w.address_or_offset - start);
            if (!std::equal(w.expected.begin(), w.expected.end(), buffer + at)) {
                std::fprintf(stderr,
                             "tolvane: disc mod plan %s rejected at LBA %u+%zu (expected-byte guard failed; disc "
                             "overlay disabled)\n",
                             plan.fingerprint.c_str(), sector, at);
                m.disc_patches_disabled = true;
                return false;
            }
        }
        for (size_t i : *writes) {
            const ModResolution::Write &w = plan.writes[i];
            if (!s_takes_part(w, target, start, end)) continue;
            const size_t at = size_t(w.address_or_offset - start);
            if (w.fields.empty()) {
                std::copy(w.replace.begin(), w.replace.end(), buffer + at);
                continue;
            }
            for (const ModResolution::Write::Field &f : w.fields)
                std::copy(f.bytes.begin(), f.bytes.end(), buffer + at + f.offset);
        }
    }
    if (overlays) {
        // After the writes: an overlay's byte wins.
        for (size_t j : *overlays) {
            const ModResolution::Overlay &o = plan.overlays[j];
            const uint64_t from = std::max(o.offset, start), to = std::min(o.offset + o.bytes.size(), end);
            if (from >= to) continue;
            std::copy(o.bytes.begin() + (from - o.offset), o.bytes.begin() + (to - o.offset), buffer + (from - start));
        }
    }
    return true;
}

}  // namespace

}  // namespace TolvaneV4

using namespace TolvaneV4;

extern "C" int mod_runtime_patch_disc_sector(uint32_t sector, int raw, uint8_t *buffer, size_t length) {
    RuntimeMods &m = mod_runtime_state();
    if (!m.initialized || !m.disc_patches_enabled || m.disc_patches_disabled || !buffer || length == 0) return 0;
    const bool user_pass = raw && length >= kRawWithUserData && s_mode2_form1(buffer);
    if (!s_pass(m, sector, raw != 0, buffer, length)) return 0;
    if (user_pass) s_pass(m, sector, false, buffer + kMode2DataOffset, kUserSize);
    return 0;
}
