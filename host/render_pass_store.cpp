// Guest stores during a render pass: RAM and scratchpad stores land in the
// live copies (the pass restores both afterwards), drawing and interrupt
// stores reach their devices, and everything else is dropped under its
// class, so sound, disc, timers and the other DMA channels never see the
// speculative code.
#include <cstdint>

#include "host/render_pass.h"

namespace {

// Dropped-store classes (g_render_pass_dropped_writes).
enum : int {
    kForwarded = -1,
    kSpu = 0,
    kCdrom = 1,
    kRootCounters = 2,
    kOtherDma = 3,
    kGpuOther = 4,
    kElsewhere = 5
};

constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;
constexpr uint32_t kKseg2 = 0xC0000000u;
constexpr uint32_t kRamWindowMask = 0x1F800000u; // zero for the 8 MiB RAM window of each segment
constexpr uint32_t kScratchpad = 0x1F800000u;
constexpr uint32_t kIoFirst = 0x1F801000u, kIoLast = 0x1F803FFFu;
constexpr uint32_t kGp0 = 0x1F801810u, kGp1 = 0x1F801814u;

struct Range {
    uint32_t first, last;
    bool holds(uint32_t a) const { return a >= first && a <= last; }
};

// What a pass may still do: acknowledge and mask interrupts, and run the
// GPU's DMA (channel 2) and ordering-table clear (channel 6, with the
// controller's registers).
constexpr Range kForwardedRanges[] = {
    {0x1F801070u, 0x1F801077u}, // I_STAT, I_MASK
    {0x1F8010A0u, 0x1F8010AFu}, // DMA channel 2 (GPU)
    {0x1F8010E0u, 0x1F8010F7u}, // DMA channel 6 (OTC), DPCR, DICR
};

struct DropClass {
    Range range;
    int cls;
};
constexpr DropClass kDropped[] = {
    {{0x1F801080u, 0x1F8010FFu}, kOtherDma},
    {{0x1F801C00u, 0x1F801FFFu}, kSpu},
    {{0x1F801800u, 0x1F801803u}, kCdrom},
    {{0x1F801100u, 0x1F80112Fu}, kRootCounters},
    {{0x1F801810u, 0x1F801817u}, kGpuOther}, // GP0 and GP1 in forms a pass may not use
};

// GP1 commands a pass may send: DMA direction and GPU info.
bool gp1_allowed(uint32_t value) {
    const uint32_t command = value >> 24;
    return command == 0x04u || command == 0x10u;
}

// The bytes of a little-endian store that fall inside [0, limit).
void store_bytes(uint8_t *base, uint32_t limit, uint32_t offset, uint32_t value, uint32_t size) {
    for (uint32_t i = 0; i < size && i < 4 && offset + i < limit; ++i)
        base[offset + i] = uint8_t(value >> (8 * i));
}

} // namespace

extern "C" {

int render_pass_mmio_class(uint32_t physical_address, uint32_t value, uint32_t size) {
    const uint32_t a = physical_address;
    if (a < kIoFirst || a > kIoLast)
        return kElsewhere;
    if (a == kGp0 && size == 4)
        return kForwarded;
    if (a == kGp1 && size == 4 && gp1_allowed(value))
        return kForwarded;
    for (const Range &r : kForwardedRanges)
        if (r.holds(a))
            return kForwarded;
    for (const DropClass &d : kDropped)
        if (d.range.holds(a))
            return d.cls;
    return kElsewhere;
}

int render_pass_store_to(const RenderPassStoreTarget *target, uint32_t address, uint32_t value, uint32_t size) {
    if (address >= kKseg2)
        return kElsewhere;
    if (!target)
        return kElsewhere;
    if (target->isolated)
        return kForwarded; // the cache took it
    uint32_t physical = address & kPhysicalMask;
    if (!(address & kRamWindowMask) && target->ram_size)
        physical &= target->ram_size - 1; // the mirrors of RAM
    if (physical < target->ram_size) {
        // Cut at the end of RAM: a store straddling it must not write past
        // the buffer.
        if (target->ram)
            store_bytes(target->ram, target->ram_size, physical, value, size);
        return kForwarded;
    }
    if (physical < kScratchpad)
        return kElsewhere;
    if (physical - kScratchpad < target->scratchpad_size) {
        if (target->scratchpad)
            store_bytes(target->scratchpad, target->scratchpad_size, physical - kScratchpad, value, size);
        return kForwarded;
    }
    const int cls = render_pass_mmio_class(physical, value, size);
    if (cls == kForwarded && target->mmio_write)
        target->mmio_write(physical, value, size);
    return cls;
}

} // extern "C"
