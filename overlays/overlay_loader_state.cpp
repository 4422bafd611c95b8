// The loader's state that the rest of the machine reads or touches
// without starting it: the active flag, the counters and settings, the
// load freeze, the checked regions, the lazy miss cache with its
// generations (stores into watched pages raise one) and the getters.
#include <cstdio>
#include <cstring>

#include "core/dirty_ram_interp.h"
#include "core/psx_neighbours.h"
#include "overlays/overlay_loader.h"
#include "overlays/overlay_loader_tables.h"

namespace {

int s_load_freeze = 0;
char s_cache_dir[512];
char s_game_id[64];

// Only the first s_nchecked entries count, in the order they were noted; what lies beyond them is
// left over from before a clear.
uint32_t s_checked[OVERLAY_CHECKED_CAP];
int s_nchecked = 0;

// A miss holds only while all three generations still equal the current ones. Raising any of them
// therefore drops every remembered miss at once, without touching the table.
struct Miss {
    uint32_t address;
    uint32_t code_gen;    // g_dirty_ram_code_gen
    uint32_t watched_gen; // g_overlay_lazy_watched_code_gen
    uint32_t loader_gen;  // g_overlay_lazy_loader_gen
};
Miss s_miss[OVERLAY_LAZY_MISS];

// Direct-mapped by word index: the mask keeps the low 14 bits, which works because
// OVERLAY_LAZY_MISS (16384) is a power of two. 0x00012344 >> 2 is 0x48D1, giving slot 0x08D1;
// 0x00022344 lands there too, as do all addresses a multiple of 64 KiB apart.
uint32_t miss_slot(uint32_t address) { return (address >> 2) & (OVERLAY_LAZY_MISS - 1); }

// Past all ones the cache is cleared and the generation restarts at 1, so
// an empty entry (generations 0) never matches.
void raise_gen(uint32_t &gen) {
    // Without the wipe at the wrap, an entry remembered under generation 5 long ago would match
    // again once the count climbed back to 5.
    if (++gen == 0) {
        std::memset(s_miss, 0, sizeof s_miss);
        gen = 1;
    }
}

} // namespace

extern "C" {

int g_overlay_loader_active = 0;
int g_overlay_native_exec = 1;
// The flush function of the shard running now, and the native calls
// entered from the interpreter as one unit: the core's store path,
// interrupt check and escapes read them.
void (*g_overlay_flush_pending_cycles)(void) = nullptr;
int g_call_unit_depth = 0;
OverlayLoaderCounters g_overlay_counters{};
int g_overlay_native_hot_enabled = 0;
int g_overlay_irq_post_pump = 0;
int g_overlay_diff_mode = 0;
uint32_t g_overlay_diff_addr = 0;
uint32_t g_overlay_lazy_watched_code_gen = 1;
uint32_t g_overlay_lazy_loader_gen = 1;

int overlay_loader_loads_allowed(void) { return !s_load_freeze && !psx_netplay_is_resimulating(); }
// Any non-zero flag is stored as 1, so overlay_loader_load_frozen answers exactly 0 or 1.
void overlay_loader_set_load_freeze(int flag) { s_load_freeze = flag ? 1 : 0; }
int overlay_loader_load_frozen(void) { return s_load_freeze; }
int overlay_loader_registered_count(void) { return g_overlay_counters.valid_count; }

void overlay_lazy_loader_gen_raise(void) { raise_gen(g_overlay_lazy_loader_gen); }
void overlay_loader_note_code_write(void) { raise_gen(g_overlay_lazy_watched_code_gen); }

// The full address is compared because different addresses share a slot; the slot alone proves
// nothing.
int overlay_lazy_miss_cached(uint32_t address) {
    const Miss &m = s_miss[miss_slot(address)];
    return m.address == address && m.code_gen == g_dirty_ram_code_gen &&
           m.watched_gen == g_overlay_lazy_watched_code_gen && m.loader_gen == g_overlay_lazy_loader_gen;
}

// Overwrites whatever miss held the slot. The displaced address is simply no longer remembered, so
// its next query answers 0.
void overlay_lazy_miss_remember(uint32_t address) {
    s_miss[miss_slot(address)] =
        Miss{address, g_dirty_ram_code_gen, g_overlay_lazy_watched_code_gen, g_overlay_lazy_loader_gen};
}

// A null argument is stored as an empty string, and a longer one is cut to fit with its
// terminator, so the getters below always return a valid string.
void overlay_loader_store_settings(const char *cache_dir, const char *game_id) {
    std::snprintf(s_cache_dir, sizeof s_cache_dir, "%s", cache_dir ? cache_dir : "");
    std::snprintf(s_game_id, sizeof s_game_id, "%s", game_id ? game_id : "");
}
const char *overlay_loader_cache_root(void) { return s_cache_dir; }
const char *overlay_loader_game_id(void) { return s_game_id; }

// Keeps the bases distinct by a linear search. Once all 256 places are taken a new base is dropped
// silently, so the count stops there.
void overlay_lazy_checked_note(uint32_t base) {
    for (int i = 0; i < s_nchecked; ++i)
        if (s_checked[i] == base) return;
    if (s_nchecked < OVERLAY_CHECKED_CAP) s_checked[s_nchecked++] = base;
}
int overlay_lazy_checked_count(void) { return s_nchecked; }
// Answers 0 for an index out of range, which looks the same as a noted base of 0; bound the index
// by overlay_lazy_checked_count.
uint32_t overlay_lazy_checked_base(int i) { return i >= 0 && i < s_nchecked ? s_checked[i] : 0; }
void overlay_lazy_checked_clear(void) { s_nchecked = 0; }

void overlay_loader_get_status(uint32_t *active, int *registered, int *regions_checked, char *cache_dir,
                               int cache_dir_size, char *game_id, int game_id_size, uint32_t *bases,
                               int max_bases, int *checked_n, uint32_t *last_crc, uint32_t *file_found) {
    if (active) *active = uint32_t(g_overlay_loader_active);
    if (registered) *registered = g_overlay_counters.valid_count;
    if (regions_checked) *regions_checked = s_nchecked;
    // The size is tested while still signed: a negative one converted to size_t would become a
    // huge limit.
    if (cache_dir && cache_dir_size > 0) std::snprintf(cache_dir, size_t(cache_dir_size), "%s", s_cache_dir);
    if (game_id && game_id_size > 0) std::snprintf(game_id, size_t(game_id_size), "%s", s_game_id);
    int copied = 0;
    // With 10 regions checked and max_bases 4, four bases are copied, so checked_n gets 4 while
    // regions_checked gets 10. A null bases or a max_bases of 0 or less copies none.
    for (; bases && copied < max_bases && copied < s_nchecked; ++copied) bases[copied] = s_checked[copied];
    if (checked_n) *checked_n = copied;
    if (last_crc) *last_crc = g_overlay_counters.last_crc;
    if (file_found) *file_found = g_overlay_counters.last_file_found;
}

void overlay_loader_get_counters(int *loads, int *invalidations, int *unregistered, uint64_t *dispatch_native,
                                 uint64_t *dispatch_interp, uint64_t *stale_blocked, uint32_t *last_write_pc,
                                 uint32_t *last_write_addr, uint32_t *last_write_size, int *loads_again,
                                 int *revalidations) {
    const OverlayLoaderCounters &c = g_overlay_counters;
    if (loads) *loads = c.shards_loaded;
    if (invalidations) *invalidations = int(c.invalidations);
    if (unregistered) *unregistered = 0;
    if (dispatch_native) *dispatch_native = c.disp_native;
    if (dispatch_interp) *dispatch_interp = c.disp_interp;
    if (stale_blocked) *stale_blocked = c.stale_blocked;
    if (last_write_pc) *last_write_pc = c.last_write_pc;
    if (last_write_addr) *last_write_addr = c.last_write_addr;
    if (last_write_size) *last_write_size = c.last_write_size;
    if (loads_again) *loads_again = c.shards_loaded;
    if (revalidations) *revalidations = int(c.revalidations);
}

} // extern "C"
