// Guest memory geometry: the RAM size request and the mod memory pools.
#include "core/psx_ram_geometry.h"

#include <cstring>

#include "core/psx_runtime.h"

extern "C" {

// Keeps the guest's main-RAM size with its mask, and two fixed pools that give mods guest-visible
// memory. A size request is only noted until psx_ram_apply_size_request turns it into size and
// mask together. Both pools share one bump allocator, and their used counters drive everything
// else: they bound which GPU addresses resolve into the pool, size the snapshot and decide whether
// one is accepted. A restore therefore needs the same amounts allocated beforehand as when the
// snapshot was written.
uint32_t g_psx_ram_size = PSX_RAM_2MB;
uint32_t g_psx_ram_mask = PSX_RAM_2MB - 1;

alignas(64) uint8_t mod_memory[PSX_MOD_POOL_BYTES];
uint32_t mod_memory_used = 0;
alignas(64) uint8_t mod_gpu_dma_memory[PSX_MOD_GPU_POOL_BYTES];
uint32_t mod_gpu_dma_memory_used = 0;

}  // extern "C"

namespace {

int s_ram_8mb_requested = 0;

constexpr uint32_t kSnapshotVersion = 1;
// Four little-endian 32-bit words, so the pool bytes start at offset 16.
constexpr uint32_t kSnapshotHeader = 16;
constexpr uint32_t kMaxAlignment = 4096;

// Bump allocation in a pool of the given capacity; returns the offset of a
// zeroed block, or -1 when the request is refused.
int64_t pool_alloc(uint8_t *pool, uint32_t capacity, uint32_t *used, uint32_t length, uint32_t alignment) {
    if (length == 0) return -1;
    if (alignment == 0) alignment = 1;
    if (alignment > kMaxAlignment || (alignment & (alignment - 1)) != 0) return -1;
    // Rounds up to the alignment in 64 bits so the sum cannot wrap: 5 bytes used with alignment 16
    // gives offset 16. Alignment is relative to the pool start, which carries over to guest
    // addresses because both physical bases are multiples of 4,096.
    uint64_t offset = ((uint64_t)*used + alignment - 1) & ~(uint64_t)(alignment - 1);
    // A refusal leaves the counter untouched, so a smaller request can still succeed afterwards.
    if (offset + length > capacity) return -1;
    std::memset(pool + offset, 0, length);
    *used = (uint32_t)(offset + length);
    return (int64_t)offset;
}

void put_u32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

uint32_t get_u32(const uint8_t *p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

}  // namespace

extern "C" {

int psx_mod_set_main_ram_8mb(int flag) {
    s_ram_8mb_requested = flag != 0;
    return 1;
}

void psx_ram_reset_size_request(void) { s_ram_8mb_requested = 0; }

void psx_ram_apply_size_request(void) {
    g_psx_ram_size = s_ram_8mb_requested ? PSX_RAM_8MB : PSX_RAM_2MB;
    g_psx_ram_mask = g_psx_ram_size - 1;
}

int psx_ram_8mb_active(void) { return g_psx_ram_size > PSX_RAM_2MB; }

uint32_t psx_mod_memory_alloc(uint32_t length, uint32_t alignment) {
    int64_t offset = pool_alloc(mod_memory, PSX_MOD_POOL_BYTES, &mod_memory_used, length, alignment);
    // Offset 0 is a valid first block, which is why failure is negative here and becomes 0 only in
    // the guest address.
    return offset < 0 ? 0 : 0x80000000u + PSX_MOD_POOL_PHYS + (uint32_t)offset;
}

uint32_t psx_mod_gpu_dma_memory_alloc(uint32_t length, uint32_t alignment) {
    int64_t offset =
        pool_alloc(mod_gpu_dma_memory, PSX_MOD_GPU_POOL_BYTES, &mod_gpu_dma_memory_used, length, alignment);
    return offset < 0 ? 0 : 0x80000000u + PSX_MOD_GPU_POOL_PHYS + (uint32_t)offset;
}

uint32_t psx_mod_gpu_dma_resolve_address(uint32_t address) {
    // Keeps 24 address bits and drops the low two, so 0x80800010 becomes 0x800010.
    uint32_t a = address & 0xFFFFFCu;
    uint32_t used = mod_gpu_dma_memory_used;
    if (used <= PSX_MOD_GPU_POOL_BYTES) {
        uint32_t offset = a - PSX_MOD_GPU_POOL_PHYS;  // wraps for addresses below the pool
        // The whole 32-bit word must lie within the bytes handed out: with 16 used, offset 12
        // passes and 16 does not.
        if (offset < 0x7FFFFFu && (uint64_t)offset + 4 <= used) return a;
    }
    // With 2 MiB of RAM, an unallocated 0x800010 wraps to 0x10.
    return a & g_psx_ram_mask & 0x7FFFFFu;
}

uint32_t psx_mod_memory_snapshot_bytes(void) {
    if (mod_memory_used == 0 && mod_gpu_dma_memory_used == 0) return 0;
    return kSnapshotHeader + mod_memory_used + mod_gpu_dma_memory_used;
}

uint32_t psx_mod_memory_layout_cookie(void) {
    if (mod_memory_used == 0 && mod_gpu_dma_memory_used == 0) return 0;
    return mod_gpu_dma_memory_used ^ (mod_memory_used * 16777619u) ^ 0x4D4F4402u;
}

void psx_mod_memory_snapshot_write(uint8_t *buffer) {
    if (!buffer || psx_mod_memory_snapshot_bytes() == 0) return;
    put_u32(buffer + 0, kSnapshotVersion);
    put_u32(buffer + 4, PSX_MOD_GPU_POOL_BYTES);
    put_u32(buffer + 8, mod_memory_used);
    put_u32(buffer + 12, mod_gpu_dma_memory_used);
    std::memcpy(buffer + kSnapshotHeader, mod_memory, mod_memory_used);
    std::memcpy(buffer + kSnapshotHeader + mod_memory_used, mod_gpu_dma_memory, mod_gpu_dma_memory_used);
}

int psx_mod_memory_snapshot_validate(const uint8_t *buffer, uint32_t length) {
    if (!buffer || length < kSnapshotHeader || length != psx_mod_memory_snapshot_bytes()) return 0;
    return get_u32(buffer + 0) == kSnapshotVersion && get_u32(buffer + 4) == PSX_MOD_GPU_POOL_BYTES &&
           get_u32(buffer + 8) == mod_memory_used && get_u32(buffer + 12) == mod_gpu_dma_memory_used;
}

int psx_mod_memory_snapshot_read(const uint8_t *buffer, uint32_t length) {
    if (!psx_mod_memory_snapshot_validate(buffer, length)) return 0;
    // Validation has matched the stored sizes to the live counters, so these copies stay within
    // buffer and pools, and the counters need no update.
    std::memcpy(mod_memory, buffer + kSnapshotHeader, mod_memory_used);
    std::memcpy(mod_gpu_dma_memory, buffer + kSnapshotHeader + mod_memory_used, mod_gpu_dma_memory_used);
    return 1;
}

}  // extern "C"
