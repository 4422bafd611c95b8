/* The snapshot ring: a bounded set of in-memory machine snapshots, each
 * keyed by a 32-bit tick (a frame or simulation counter of the user's
 * choice). The ring owns the bytes handed to it and frees them when they
 * are replaced, dropped or cleared; it makes and loads snapshots only
 * through the caller's hooks. Rewind keeps its captures here. Every
 * operation accepts a null ring (0, null or nothing). Main thread only.
 * All C linkage. */
#ifndef PSX_STATE_SNAP_RING_H
#define PSX_STATE_SNAP_RING_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RBE_SNAP_RING_DEFAULT 40u
#define RBE_SNAP_RING_MAX 512u

typedef struct RbeSnapSlot {
    uint32_t used;
    uint32_t tick;
    uint8_t *data; /* owned by the ring */
    uint64_t length;
} RbeSnapSlot;

typedef struct RbeSnapRing {
    RbeSnapSlot *slots;
    uint32_t capacity;
    uint32_t count;
    uint32_t next; /* where the search for a free slot starts */
} RbeSnapRing;

/* The caller's snapshot maker (a heap buffer handed over, non-zero on
 * success) and loader (the data stays the ring's). */
typedef struct RbeSnapHooks {
    void *user;
    int (*save)(void *user, uint32_t tick, uint8_t **data, uint64_t *length);
    int (*load)(void *user, uint32_t tick, const uint8_t *data, uint64_t length);
} RbeSnapHooks;

/* Capacity 0 gives 40, more than 512 gives 512; null when out of memory. */
RbeSnapRing *rbe_snap_ring_create(uint32_t capacity);
void rbe_snap_ring_destroy(RbeSnapRing *ring);
void rbe_snap_ring_clear(RbeSnapRing *ring);
uint32_t rbe_snap_ring_depth(const RbeSnapRing *ring);
uint32_t rbe_snap_ring_count(const RbeSnapRing *ring);
int rbe_snap_ring_has(const RbeSnapRing *ring, uint32_t tick);
/* 1 when stored: the same tick is replaced, else a free slot is taken,
 * else the smallest tick is evicted. The data passes to the ring only
 * when it is stored (null data or length 0: refused, still the caller's). */
int rbe_snap_ring_store(RbeSnapRing *ring, uint32_t tick, uint8_t *data, uint64_t length);
/* The tick's bytes (still the ring's) and their length; null and 0 when absent. */
const uint8_t *rbe_snap_ring_peek(const RbeSnapRing *ring, uint32_t tick, uint64_t *length);
int rbe_snap_ring_save(RbeSnapRing *ring, uint32_t tick, const RbeSnapHooks *hooks);
int rbe_snap_ring_load(const RbeSnapRing *ring, uint32_t tick, const RbeSnapHooks *hooks);
int rbe_snap_ring_drop_tick(RbeSnapRing *ring, uint32_t tick);
/* Drops every snapshot whose tick is above tick; how many. */
uint32_t rbe_snap_ring_drop_after(RbeSnapRing *ring, uint32_t tick);
uint32_t rbe_snap_ring_oldest_tick(const RbeSnapRing *ring);
uint32_t rbe_snap_ring_newest_tick(const RbeSnapRing *ring);

#ifdef __cplusplus
}
#endif

#endif
