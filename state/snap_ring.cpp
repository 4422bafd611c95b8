// The snapshot ring (see state/snap_ring.h): linear scans over at most 512
// slots in index order; no snapshot byte is ever copied.
#include "state/snap_ring.h"

#include <cstdlib>

namespace {

// Matches on used as well as tick, because a zeroed slot also has tick 0 and would otherwise pass
// for a stored snapshot. A null ring gives null, which is why has, peek, load and drop_tick make
// no null check of their own.
RbeSnapSlot *find(const RbeSnapRing *ring, uint32_t tick) {
    if (!ring) return nullptr;
    for (uint32_t i = 0; i < ring->capacity; ++i)
        if (ring->slots[i].used && ring->slots[i].tick == tick) return &ring->slots[i];
    return nullptr;
}

// Fills a free slot or overwrites a used one; freeing null does nothing, so both cases share this
// path. The count is left alone, so a caller that fills a free slot must raise it. The old buffer
// goes first, so data must not be the one the slot already holds.
void put(RbeSnapSlot &slot, uint32_t tick, uint8_t *data, uint64_t length) {
    std::free(slot.data);
    slot.used = 1;
    slot.tick = tick;
    slot.data = data;
    slot.length = length;
}

// Leaves next where it is: the hole is found later because the search in store wraps round the
// whole ring.
void empty(RbeSnapRing *ring, RbeSnapSlot &slot) {
    std::free(slot.data);
    slot = RbeSnapSlot{};
    if (ring->count > 0) --ring->count;
}

}  // namespace

extern "C" {

RbeSnapRing *rbe_snap_ring_create(uint32_t capacity) {
    if (capacity == 0) capacity = RBE_SNAP_RING_DEFAULT;
    if (capacity > RBE_SNAP_RING_MAX) capacity = RBE_SNAP_RING_MAX;
    RbeSnapRing *ring = static_cast<RbeSnapRing *>(std::calloc(1, sizeof(RbeSnapRing)));
    if (!ring) return nullptr;
    // Zeroed slots start unused with null data, so put and clear can free any slot's data without
    // checking whether it was ever filled.
    ring->slots = static_cast<RbeSnapSlot *>(std::calloc(capacity, sizeof(RbeSnapSlot)));
    if (!ring->slots) {
        std::free(ring);
        return nullptr;
    }
    ring->capacity = capacity;
    return ring;
}

void rbe_snap_ring_destroy(RbeSnapRing *ring) {
    if (!ring) return;
    rbe_snap_ring_clear(ring);
    std::free(ring->slots);
    std::free(ring);
}

void rbe_snap_ring_clear(RbeSnapRing *ring) {
    if (!ring) return;
    for (uint32_t i = 0; i < ring->capacity; ++i) {
        std::free(ring->slots[i].data);
        ring->slots[i] = RbeSnapSlot{};
    }
    ring->count = 0;
    ring->next = 0;
}

uint32_t rbe_snap_ring_depth(const RbeSnapRing *ring) { return ring ? ring->capacity : 0; }
uint32_t rbe_snap_ring_count(const RbeSnapRing *ring) { return ring ? ring->count : 0; }
int rbe_snap_ring_has(const RbeSnapRing *ring, uint32_t tick) { return find(ring, tick) ? 1 : 0; }

int rbe_snap_ring_store(RbeSnapRing *ring, uint32_t tick, uint8_t *data, uint64_t length) {
    if (!ring || !data || length == 0) return 0;
    // Looking for the tick first keeps ticks unique in the ring, so find can stop at its first
    // match.
    if (RbeSnapSlot *same = find(ring, tick)) {
        put(*same, tick, data, length);
        return 1;
    }
    if (ring->count < ring->capacity) {
        for (uint32_t n = 0; n < ring->capacity; ++n) {
            // Probes each slot once, starting at next: with capacity 4 and next 3 the order is 3,
            // 0, 1, 2.
            const uint32_t i = (ring->next + n) % ring->capacity;
            if (ring->slots[i].used) continue;
            put(ring->slots[i], tick, data, length);
            ++ring->count;
            ring->next = (i + 1) % ring->capacity;
            return 1;
        }
    }
    // Full: the smallest tick goes, even when the new one is smaller still.
    int32_t oldest = -1;
    // With ticks 10, 20 and 30 in a full ring of three, storing 5 evicts 10, and the store after
    // that evicts 5 unless it reuses a held tick.
    for (uint32_t i = 0; i < ring->capacity; ++i)
        if (ring->slots[i].used && (oldest < 0 || ring->slots[i].tick < ring->slots[oldest].tick)) oldest = int32_t(i);
    if (oldest < 0) {
        std::free(data);
        return 0;
    }
    put(ring->slots[oldest], tick, data, length);
    ring->next = (uint32_t(oldest) + 1) % ring->capacity;
    return 1;
}

// The pointer holds only until that tick is replaced, evicted, dropped or cleared.
const uint8_t *rbe_snap_ring_peek(const RbeSnapRing *ring, uint32_t tick, uint64_t *length) {
    const RbeSnapSlot *slot = find(ring, tick);
    if (length) *length = slot ? slot->length : 0;
    return slot ? slot->data : nullptr;
}

int rbe_snap_ring_save(RbeSnapRing *ring, uint32_t tick, const RbeSnapHooks *hooks) {
    if (!ring || !hooks || !hooks->save) return 0;
    uint8_t *data = nullptr;
    uint64_t length = 0;
    // A hook that reports success without data or with length 0 counts as failed. A buffer it left
    // behind is freed here, so it must come from the malloc family.
    if (!hooks->save(hooks->user, tick, &data, &length) || !data || length == 0) {
        std::free(data);
        return 0;
    }
    return rbe_snap_ring_store(ring, tick, data, length);
}

// Passes on the hook's own result; 0 can therefore also mean that the tick is absent or no loader
// was given.
int rbe_snap_ring_load(const RbeSnapRing *ring, uint32_t tick, const RbeSnapHooks *hooks) {
    const RbeSnapSlot *slot = find(ring, tick);
    if (!slot || !hooks || !hooks->load) return 0;
    return hooks->load(hooks->user, tick, slot->data, slot->length);
}

int rbe_snap_ring_drop_tick(RbeSnapRing *ring, uint32_t tick) {
    RbeSnapSlot *slot = find(ring, tick);
    if (!slot) return 0;
    empty(ring, *slot);
    return 1;
}

// The given tick itself stays: with 10, 20 and 30 held, dropping after 20 removes only 30.
uint32_t rbe_snap_ring_drop_after(RbeSnapRing *ring, uint32_t tick) {
    if (!ring) return 0;
    uint32_t dropped = 0;
    for (uint32_t i = 0; i < ring->capacity; ++i)
        if (ring->slots[i].used && ring->slots[i].tick > tick) {
            empty(ring, ring->slots[i]);
            ++dropped;
        }
    return dropped;
}

// An empty ring gives 0, the same as a held tick 0; the count tells them apart.
uint32_t rbe_snap_ring_oldest_tick(const RbeSnapRing *ring) {
    if (!ring) return 0;
    bool any = false;
    uint32_t oldest = 0;
    for (uint32_t i = 0; i < ring->capacity; ++i)
        if (ring->slots[i].used && (!any || ring->slots[i].tick < oldest)) {
            oldest = ring->slots[i].tick;
            any = true;
        }
    return oldest;
}

uint32_t rbe_snap_ring_newest_tick(const RbeSnapRing *ring) {
    if (!ring) return 0;
    // Starting at 0 needs no flag as in the oldest search, since a lone tick 0 gives 0 anyway.
    uint32_t newest = 0;
    for (uint32_t i = 0; i < ring->capacity; ++i)
        if (ring->slots[i].used && ring->slots[i].tick > newest) newest = ring->slots[i].tick;
    return newest;
}

}  // extern "C"
