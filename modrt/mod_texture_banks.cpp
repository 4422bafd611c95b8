// Texture banks and the packet arenas that select them (see the header).
#include "modrt/mod_texture_banks.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "modrt/mod_neighbours.h"
#include "modrt/mod_plugin_api.h"

namespace {

constexpr uint32_t kBankSlots = 65536;
constexpr uint32_t kBankByteLimit = 0x10000000u;  // 256 MiB for all banks together
constexpr uint32_t kMaxWidth = 1024, kMaxHeight = 512;
constexpr uint32_t kArenaSlots = 16;
constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;
constexpr uint32_t kPacketBytes = 36;        // nine words of GP0 0x34..0x37
constexpr uint32_t kRecordBytes = 76;        // the packet, the magic and nine floats
constexpr uint32_t kRecordArenaBytes = 80;   // arenas that may hold a precision record
constexpr uint32_t kMinArenaBytes = 40;
constexpr uint32_t kPrecisionMagic = 0x48545031u;  // "1PTH" in memory

struct TextureBank {
    std::unique_ptr<uint16_t[]> texels;
    uint32_t width = 0, height = 0;
};

struct TexturePacketArena {
    uint32_t base = 0;  // physical
    uint32_t length = 0;
};

TextureBank *s_banks() {
    static TextureBank *banks = new TextureBank[kBankSlots];  // lives as long as the process
    return banks;
}

uint32_t s_bank_bytes = 0;
int s_bank_batching = 0;
PsxModTextureBankResolver s_resolve_bank = nullptr;
int s_resolving = 0;
TexturePacketArena s_arenas[kArenaSlots];
uint32_t s_arena_count = 0;

// The first arena holding bytes [physical, physical + bytes), of at least min_length.
bool s_in_arena(uint32_t physical, uint32_t bytes, uint32_t min_length) {
    for (uint32_t i = 0; i < s_arena_count; ++i) {
        const TexturePacketArena &a = s_arenas[i];
        if (a.length < min_length || a.length < bytes) continue;
        if (a.base <= physical && physical - a.base <= a.length - bytes) return true;
    }
    return false;
}

float s_read_float(uint32_t address) {
    const uint32_t bits = psx_mod_read_word(address);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

extern "C" {

int psx_mod_define_texture_bank(uint32_t index, uint32_t width, uint32_t height, const uint16_t *texels) {
    index &= 0xFFFFu;
    if (!index || !texels || width < 1 || width > kMaxWidth || height < 1 || height > kMaxHeight) return 0;
    const uint32_t texel_count = width * height;
    const uint32_t size = texel_count * 2;
    TextureBank &b = s_banks()[index];
    if (b.texels)
        return b.width == width && b.height == height && std::memcmp(b.texels.get(), texels, size) == 0 ? 1 : 0;
    if (kBankByteLimit - s_bank_bytes < size) return 0;
    uint16_t *copy = new (std::nothrow) uint16_t[texel_count];
    if (!copy) return 0;
    std::memcpy(copy, texels, size);
    b.texels.reset(copy);
    b.width = width;
    b.height = height;
    s_bank_bytes += size;
    return 1;
}

void psx_mod_set_texture_bank_resolver(PsxModTextureBankResolver resolver) { s_resolve_bank = resolver; }

void psx_mod_set_texture_bank_batching(int on) { s_bank_batching = on ? 1 : 0; }

const uint16_t *mod_texture_bank_pixels(uint32_t index, uint32_t *width, uint32_t *height) {
    index &= 0xFFFFu;
    if (!width || !height || !index) return nullptr;
    TextureBank &b = s_banks()[index];
    if (!b.texels && s_resolve_bank && !s_resolving) {
        s_resolving = 1;  // a resolver asking for banks itself gets null, not a recursion
        s_resolve_bank(index);
        s_resolving = 0;
    }
    *width = b.texels ? b.width : 0;
    *height = b.texels ? b.height : 0;
    return b.texels.get();
}

int mod_texture_bank_batchable(int bank_selected, int mask_check, int mode) {
    // Subtractive blending (mode 2) and masked drawing are never batched.
    return s_bank_batching && bank_selected && !mask_check && (mode == 0 || mode == 1 || mode == 3) ? 1 : 0;
}

uint32_t psx_mod_alloc_texture_packet_memory(uint32_t length, uint32_t alignment) {
    if (s_arena_count >= kArenaSlots || length < kMinArenaBytes) return 0;
    const uint32_t address = psx_mod_gpu_dma_memory_alloc(length, alignment);
    if (address) s_arenas[s_arena_count++] = {address & kPhysicalMask, length};
    return address;
}

uint32_t mod_texture_packet_bank(uint32_t source, const uint32_t words[], int count) {
    if (!words || count != 9 || (words[0] >> 26) != 13 || !s_arena_count) return 0;  // GP0 0x34..0x37
    if (!s_in_arena(source & kPhysicalMask, kPacketBytes, 0)) return 0;
    // Top bytes of the second and third colour words: low and high byte of the index.
    return ((words[6] >> 24) << 8) | (words[3] >> 24);
}

int mod_texture_packet_precision(uint32_t source, float q[3], float pos[6]) {
    if (!q || !pos || !s_in_arena(source & kPhysicalMask, kRecordBytes, kRecordArenaBytes)) return 0;
    if (psx_mod_read_word(source + 36) != kPrecisionMagic) return 0;
    for (uint32_t i = 0; i < 9; ++i) {
        const float f = s_read_float(source + 40 + 4 * i);
        if (!std::isfinite(f)) return 0;
        if (i < 3) {
            if (!(f > 0.0f && f <= 1.0f)) return 0;
            q[i] = f;
        } else {
            if (!(f >= -2048.0f && f <= 2048.0f)) return 0;
            pos[i - 3] = f;
        }
    }
    return 1;
}

}  // extern "C"
