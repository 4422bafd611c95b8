// The overlay loader's cache index.
#include "overlays/overlay_cache_index.h"

namespace {

// Keeps the shard entries in one fixed array whose first s_count slots are live; pointers into it
// are reused after a removal or clear.
PsxOverlayCacheEntry s_entries[PSX_OVERLAY_CACHE_CAP];
int s_count = 0;

}  // namespace

extern "C" {

int overlay_cache_index_append(const PsxOverlayCacheEntry *entry) {
    if (!entry || s_count >= PSX_OVERLAY_CACHE_CAP) return -1;
    s_entries[s_count] = *entry;
    // Ends the copied path even when the caller's buffer had no terminator.
    s_entries[s_count].path[PSX_OVERLAY_CACHE_PATH - 1] = 0;
    return s_count++;
}

void overlay_cache_index_remove(int i) {
    if (i < 0 || i >= s_count) return;
    // Removing the last entry just shrinks the count.
    --s_count;
    if (i != s_count) s_entries[i] = s_entries[s_count];
}

int overlay_cache_index_count(void) { return s_count; }

PsxOverlayCacheEntry *overlay_cache_index_entry(int i) {
    return i >= 0 && i < s_count ? &s_entries[i] : nullptr;
}

void overlay_cache_index_clear(void) { s_count = 0; }

}  // extern "C"
