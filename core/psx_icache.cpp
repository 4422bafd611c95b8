// Instruction cache: line fills, uncached KSEG1 fetches, isolated-cache
// stores, shadow copies for the overlay shadow runner and the snapshot
// section.
#include "core/psx_icache.h"

#include <cstdlib>
#include <cstring>

extern "C" {
// Each entry holds the full address of its word when valid, so one equality test checks both tag
// and validity. Addresses 4 KiB apart share an entry.
uint32_t g_psx_icache_tv[PSX_ICACHE_WORDS];
// -1 until the first reset settles it to 0 or 1.
int g_psx_icache_active = -1;
int g_psx_icache_shadow_state = 0;
uint64_t g_psx_fetch_gen = 0;
}

namespace {

constexpr uint32_t kInvalidTag = 1;     // matches no aligned address
constexpr uint32_t kWordInvalid = 2;    // bit 1 of a tag word
constexpr int kShadowIdle = 0, kShadowRecorded = 1, kShadowReplaying = 2;
constexpr uint32_t kUncachedCost = 4;

int s_env_icache = -1;
uint32_t s_tags_at_record[PSX_ICACHE_WORDS];
uint32_t s_tags_live[PSX_ICACHE_WORDS];

// Words before first_valid get bit 1 set, so no aligned pc can equal them. For pc 0x80010008 the
// index is 2 and the base 0: the tags become 0x80010002, 0x80010006, 0x80010008 and 0x8001000C, at
// a cost of 3 + 2 = 5 cycles.
void fill_line(uint32_t pc, uint32_t index, uint32_t first_valid) {
    uint32_t line = pc & 0xFFFFFFF0u;
    uint32_t base = index & 0x3FCu;
    for (uint32_t j = 0; j < 4; ++j) {
        uint32_t tag = line + 4 * j;
        if (j < first_valid) tag |= kWordInvalid;
        g_psx_icache_tv[base + j] = tag;
    }
    ++g_psx_fetch_gen;
}

}  // namespace

extern "C" {

int psx_icache_enabled(void) {
    // The environment is read once; later changes go unseen, even by a reset. Unset or empty
    // leaves the model on.
    if (s_env_icache < 0) {
        const char *v = std::getenv("PSX_ICACHE");
        s_env_icache = (v && v[0] == '0') ? 0 : 1;
    }
    return s_env_icache;
}

void psx_icache_reset(void) {
    g_psx_icache_active = psx_icache_enabled();
    for (uint32_t &tag : g_psx_icache_tv) tag = kInvalidTag;
    ++g_psx_fetch_gen;
}

void psx_icache_fetch_fn(CPUState *cpu, uint32_t pc) {
    // A replay may touch the tags and charge cycles only once the shadow swap has put the live
    // tags aside.
    if (g_ls_replay_active && g_psx_icache_shadow_state != kShadowReplaying) return;
    if (g_psx_icache_active < 0) psx_icache_reset();  // first use without a reset
    if (!g_psx_icache_active) return;
    uint32_t index = (pc >> 2) & (PSX_ICACHE_WORDS - 1);
    if (g_psx_icache_tv[index] == pc) return;

    // A miss ends any load overlap.
    cpu->load_countdown[cpu->absorb_reg] = 0;
    // Cleared second, because the countdown above is indexed by it.
    cpu->absorb_reg = 0;
    uint32_t cost;
    if (pc >= 0xA0000000u) {
        cost = kUncachedCost;  // KSEG1: fetched from memory every time, tags untouched
    } else {
        uint32_t word = (pc >> 2) & 3u;
        fill_line(pc, index, word);  // the missed word to the end of the line becomes valid
        cost = 3 + (4 - word);
    }
    psx_advance_cycles(cost);  // the open batch is closed into the fill's charge
}

void psx_icache_fetch_miss(CPUState *cpu, uint32_t pc) { psx_icache_fetch_fn(cpu, pc); }

void psx_icache_isc_store(uint32_t cache_ctrl, uint32_t addr, uint32_t value) {
    if (g_ls_replay_active && g_psx_icache_shadow_state != kShadowReplaying) return;
    if (g_psx_icache_active < 0) psx_icache_reset();
    if (!g_psx_icache_active) return;
    if (!(cache_ctrl & (1u << 11)) || !(cache_ctrl & 7u)) return;
    // Without the tag-test bit this stays 0 and the store invalidates all four words of the line.
    uint32_t valid = 0;
    // At a word-aligned address, value 5 makes words 0 and 2 valid.
    if (cache_ctrl & 4u) valid = (value << ((addr & 3u) * 8)) & 0xFu;  // tag test: the valid bits
    uint32_t line = addr & 0xFFFFFFF0u;
    uint32_t base = (addr >> 2) & 0x3FCu;
    for (uint32_t j = 0; j < 4; ++j) {
        uint32_t tag = line + 4 * j;
        if (!(valid & (1u << j))) tag |= kWordInvalid;
        g_psx_icache_tv[base + j] = tag;
    }
    ++g_psx_fetch_gen;
}

// The states run idle, recorded, replaying, idle. Keeping the starting tags lets the replay meet
// the same cache contents as the recorded run.
int psx_icache_shadow_record_begin(void) {
    if (g_psx_icache_shadow_state != kShadowIdle) return 0;
    std::memcpy(s_tags_at_record, g_psx_icache_tv, sizeof g_psx_icache_tv);
    g_psx_icache_shadow_state = kShadowRecorded;
    return 1;
}

int psx_icache_shadow_replay_begin(void) {
    if (g_psx_icache_shadow_state != kShadowRecorded) return 0;
    // The live tags must be saved before the next copy overwrites them.
    std::memcpy(s_tags_live, g_psx_icache_tv, sizeof g_psx_icache_tv);
    std::memcpy(g_psx_icache_tv, s_tags_at_record, sizeof g_psx_icache_tv);
    ++g_psx_fetch_gen;
    g_psx_icache_shadow_state = kShadowReplaying;
    return 1;
}

// Tags filled during the replay are dropped here.
void psx_icache_shadow_replay_end(void) {
    if (g_psx_icache_shadow_state != kShadowReplaying) return;
    std::memcpy(g_psx_icache_tv, s_tags_live, sizeof g_psx_icache_tv);
    ++g_psx_fetch_gen;
    g_psx_icache_shadow_state = kShadowIdle;
}

void psx_icache_shadow_abort(void) {
    // Only a replay has swapped the table; in the recorded state s_tags_live is stale and must not
    // be copied back.
    if (g_psx_icache_shadow_state == kShadowReplaying) {
        std::memcpy(g_psx_icache_tv, s_tags_live, sizeof g_psx_icache_tv);
        ++g_psx_fetch_gen;
    }
    g_psx_icache_shadow_state = kShadowIdle;
}

uint32_t psx_icache_snapshot_bytes(void) { return PSX_ICACHE_SNAPSHOT_BYTES; }

int psx_icache_snapshot_write(uint8_t *out, uint32_t size) {
    if (!out || size < PSX_ICACHE_SNAPSHOT_BYTES) return 0;
    // Shifting out bytes keeps the format independent of host byte order.
    for (uint32_t i = 0; i < PSX_ICACHE_WORDS; ++i)
        for (uint32_t b = 0; b < 4; ++b) out[4 * i + b] = (uint8_t)(g_psx_icache_tv[i] >> (8 * b));
    return 1;
}

int psx_icache_snapshot_read(const uint8_t *data, uint32_t size) {
    // Checked before any tag changes, so a refusal leaves the table whole.
    if (!data || size != PSX_ICACHE_SNAPSHOT_BYTES) return 0;
    for (uint32_t i = 0; i < PSX_ICACHE_WORDS; ++i) {
        const uint8_t *p = data + 4 * i;
        g_psx_icache_tv[i] = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
    }
    // Matches remembered from the old tags no longer hold.
    ++g_psx_fetch_gen;
    return 1;
}

}  // extern "C"
