// The snapshot ring: capacities, storing with replacement and eviction,
// dropping, lookups, the hooks, and null rings everywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "state/snap_ring.h"

namespace {

// A heap buffer of length bytes, each the tick's low byte.
uint8_t *bytes_of(uint32_t tick, uint64_t length = 8) {
    // Allocated with malloc because a successful store hands the buffer over to the ring, while a
    // refused one leaves it to the test, which releases it with std::free.
    uint8_t *b = static_cast<uint8_t *>(std::malloc(length));
    std::memset(b, int(tick & 0xFF), length);
    return b;
}

// The ticks in use, read straight from the slots and sorted, so that expectations name the ticks
// held and don't depend on which slot each one landed in.
std::vector<uint32_t> ticks_of(const RbeSnapRing *ring) {
    std::vector<uint32_t> out;
    // Goes up to the capacity, not the count: dropping can leave free slots between used ones.
    for (uint32_t i = 0; i < ring->capacity; ++i)
        if (ring->slots[i].used) out.push_back(ring->slots[i].tick);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(SnapRing, Capacities) {
    // Asking for 0 gives the default of 40, and anything above 512 is cut to 512; 1 and 512 are
    // the edges that pass unchanged.
    const struct {
        uint32_t asked, got;
    } cases[] = {{0, 40}, {1000, 512}, {512, 512}, {1, 1}, {50, 50}};
    for (const auto &c : cases) {
        RbeSnapRing *ring = rbe_snap_ring_create(c.asked);
        ASSERT_NE(ring, nullptr);
        EXPECT_EQ(rbe_snap_ring_depth(ring), c.got) << c.asked;
        EXPECT_EQ(rbe_snap_ring_count(ring), 0u);
        rbe_snap_ring_destroy(ring);
    }
}

TEST(SnapRing, StoringReplacesFillsAndEvictsTheSmallestTick) {
    RbeSnapRing *ring = rbe_snap_ring_create(3);
    for (uint32_t t : {10u, 20u, 30u}) ASSERT_EQ(rbe_snap_ring_store(ring, t, bytes_of(t), 8), 1);
    EXPECT_EQ(rbe_snap_ring_count(ring), 3u);

    // The same tick: new bytes, the same count.
    ASSERT_EQ(rbe_snap_ring_store(ring, 20, bytes_of(0x77, 16), 16), 1);
    EXPECT_EQ(rbe_snap_ring_count(ring), 3u);
    uint64_t length = 0;
    const uint8_t *got = rbe_snap_ring_peek(ring, 20, &length);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(length, 16u);
    // The last of the 16 new bytes; the buffer first stored for tick 20 had only 8, each 0x14.
    EXPECT_EQ(got[15], 0x77);

    // Full: tick 5 evicts the smallest (10), though it is smaller still.
    ASSERT_EQ(rbe_snap_ring_store(ring, 5, bytes_of(5), 8), 1);
    EXPECT_EQ(ticks_of(ring), (std::vector<uint32_t>{5, 20, 30}));
    EXPECT_EQ(rbe_snap_ring_has(ring, 10), 0);
    EXPECT_EQ(rbe_snap_ring_count(ring), 3u);
    // Evicting puts the search after the slot it used.
    ASSERT_EQ(rbe_snap_ring_store(ring, 40, bytes_of(40), 8), 1);
    // Tick 5 went in last but is now the smallest, so it makes room for 40: eviction goes by tick,
    // not by order of storing.
    EXPECT_EQ(ticks_of(ring), (std::vector<uint32_t>{20, 30, 40}));

    // Refused stores keep the caller's bytes (freed here, not by the ring).
    uint8_t *mine = bytes_of(1);
    // A zero length, null data and a null ring are each refused. As ownership never passes, one
    // buffer serves these calls and is still readable afterwards.
    EXPECT_EQ(rbe_snap_ring_store(ring, 1, mine, 0), 0);
    EXPECT_EQ(rbe_snap_ring_store(ring, 1, nullptr, 8), 0);
    EXPECT_EQ(rbe_snap_ring_store(nullptr, 1, mine, 8), 0);
    EXPECT_EQ(mine[0], 1);
    std::free(mine);
    // The ring was full, so a refused store must not have evicted anything first.
    EXPECT_EQ(rbe_snap_ring_count(ring), 3u);
    rbe_snap_ring_destroy(ring);
}

TEST(SnapRing, DroppingLookupsAndTheEnds) {
    RbeSnapRing *ring = rbe_snap_ring_create(8);
    // An empty ring answers 0 for both ends, and 0 is also a valid tick (stored below), so only
    // the count tells the two apart.
    EXPECT_EQ(rbe_snap_ring_oldest_tick(ring), 0u);
    EXPECT_EQ(rbe_snap_ring_newest_tick(ring), 0u);
    for (uint32_t t : {10u, 20u, 30u, 40u}) rbe_snap_ring_store(ring, t, bytes_of(t), 8);
    // The bound itself stays: after 20, ticks 30 and 40 go, and the result is how many were
    // dropped.
    EXPECT_EQ(rbe_snap_ring_drop_after(ring, 20), 2u);
    EXPECT_EQ(ticks_of(ring), (std::vector<uint32_t>{10, 20}));
    EXPECT_EQ(rbe_snap_ring_count(ring), 2u);
    EXPECT_EQ(rbe_snap_ring_drop_tick(ring, 10), 1);
    EXPECT_EQ(rbe_snap_ring_drop_tick(ring, 10), 0);
    // Starts nonzero so that the 0 below proves a failed peek writes the length.
    uint64_t length = 99;
    EXPECT_EQ(rbe_snap_ring_peek(ring, 10, &length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(rbe_snap_ring_count(ring), 1u);

    rbe_snap_ring_clear(ring);
    EXPECT_EQ(rbe_snap_ring_count(ring), 0u);
    // Clearing also rewinds the slot search to the start, beyond emptying the slots.
    EXPECT_EQ(ring->next, 0u);
    rbe_snap_ring_store(ring, 0, bytes_of(0), 8);
    rbe_snap_ring_store(ring, 7, bytes_of(7), 8);
    EXPECT_EQ(rbe_snap_ring_oldest_tick(ring), 0u);
    EXPECT_EQ(rbe_snap_ring_newest_tick(ring), 7u);
    rbe_snap_ring_store(ring, 0xFFFFFFF0u, bytes_of(1), 8);  // ticks compare unsigned
    // Compared as signed, 0xFFFFFFF0 would be -16 and 7 would still be the newest.
    EXPECT_EQ(rbe_snap_ring_newest_tick(ring), 0xFFFFFFF0u);
    EXPECT_EQ(rbe_snap_ring_drop_after(ring, 7), 1u);
    rbe_snap_ring_destroy(ring);
}

namespace {

// Reaches both hooks through the user pointer; fail makes the save hook refuse.
struct HookLog {
    int saves = 0, loads = 0;
    uint32_t last_tick = 0;
    uint64_t loaded_length = 0;
    bool fail = false;
};

// Counts the call before it can fail, so refused saves show in the log too; on failure the outputs
// are left unset.
int save_hook(void *user, uint32_t tick, uint8_t **data, uint64_t *length) {
    HookLog &log = *static_cast<HookLog *>(user);
    ++log.saves;
    log.last_tick = tick;
    if (log.fail) return 0;
    *data = bytes_of(tick, 12);
    *length = 12;
    return 1;
}

int load_hook(void *user, uint32_t tick, const uint8_t *data, uint64_t length) {
    HookLog &log = *static_cast<HookLog *>(user);
    ++log.loads;
    log.last_tick = tick;
    log.loaded_length = length;
    // 7 rather than 1, so the test can see that the ring's load returns the hook's own result; -1
    // would mean another tick's bytes arrived.
    return data[0] == uint8_t(tick) ? 7 : -1;
}

}  // namespace

TEST(SnapRing, HooksAndNullRings) {
    HookLog log;
    const RbeSnapHooks hooks{&log, save_hook, load_hook};
    RbeSnapRing *ring = rbe_snap_ring_create(4);
    EXPECT_EQ(rbe_snap_ring_save(ring, 3, &hooks), 1);
    EXPECT_EQ(rbe_snap_ring_has(ring, 3), 1);
    EXPECT_EQ(rbe_snap_ring_load(ring, 3, &hooks), 7);
    EXPECT_EQ(log.loaded_length, 12u);
    EXPECT_EQ(rbe_snap_ring_load(ring, 4, &hooks), 0) << "an absent tick";
    log.fail = true;
    EXPECT_EQ(rbe_snap_ring_save(ring, 5, &hooks), 0);
    // A failed save hook must leave no entry behind for its tick.
    EXPECT_EQ(rbe_snap_ring_has(ring, 5), 0);
    const RbeSnapHooks none{nullptr, nullptr, nullptr};
    EXPECT_EQ(rbe_snap_ring_save(ring, 6, &none), 0);
    EXPECT_EQ(rbe_snap_ring_load(ring, 3, &none), 0);
    EXPECT_EQ(rbe_snap_ring_load(ring, 3, nullptr), 0);
    // The saves are tick 3 and the failed tick 5; the one load is tick 3, as the absent tick 4
    // never reached the hook.
    EXPECT_EQ(log.saves, 2);
    EXPECT_EQ(log.loads, 1);
    rbe_snap_ring_destroy(ring);

    // Every operation takes a null ring.
    uint64_t length = 5;
    rbe_snap_ring_destroy(nullptr);
    rbe_snap_ring_clear(nullptr);
    EXPECT_EQ(rbe_snap_ring_depth(nullptr), 0u);
    EXPECT_EQ(rbe_snap_ring_count(nullptr), 0u);
    EXPECT_EQ(rbe_snap_ring_has(nullptr, 1), 0);
    EXPECT_EQ(rbe_snap_ring_peek(nullptr, 1, &length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(rbe_snap_ring_save(nullptr, 1, &hooks), 0);
    EXPECT_EQ(rbe_snap_ring_load(nullptr, 1, &hooks), 0);
    EXPECT_EQ(rbe_snap_ring_drop_tick(nullptr, 1), 0);
    EXPECT_EQ(rbe_snap_ring_drop_after(nullptr, 1), 0u);
    EXPECT_EQ(rbe_snap_ring_oldest_tick(nullptr), 0u);
    EXPECT_EQ(rbe_snap_ring_newest_tick(nullptr), 0u);
}
