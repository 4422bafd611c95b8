/* The overlay loader: an index of every shard file in the cache tree, the
 * lazy manifest index over their manifests, and the shards loaded because
 * guest code one of their functions was translated from is in RAM byte for
 * byte. Every function of a loaded shard becomes a candidate that is
 * validated against live RAM (CRC-32 of its guest ranges, with a page-
 * generation fast path) before it may run.
 *
 * Tables are static and never shrink; files are never deleted or
 * rewritten. Every message goes to the last-message buffer
 * (overlays/overlay_messages.h), never to the console.
 *
 * overlay_loader_init runs on the start-up worker thread (joined before the
 * guest starts); everything else runs on the main thread. */
#ifndef PSX_OVERLAYS_OVERLAY_LOADER_H
#define PSX_OVERLAYS_OVERLAY_LOADER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 1 once overlay_loader_init has finished (the core reads it). */
extern int g_overlay_loader_active;

/* Start, once: the cache root ("cache" beside the executable), the game id
 * and the overlay configuration hash. Resets the range index, calls
 * ds_init, fills the callback table, scans the cache tree, preloads
 * BIOS-resident shards, reads the environment and turns the loader on. */
void overlay_loader_init(const char *cache_dir, const char *game_id, uint32_t config_hash);
/* New shard files after a background compile: scan again, preload
 * resident shards, forget remembered misses and checked regions. Nothing
 * while inactive, frozen or re-simulating. */
void overlay_loader_rescan(void);
/* After a RAM restore (the memory map calls it): every candidate's saved
 * page-generation sum is made unmatchable, so each is revalidated by CRC
 * at its next use; states stay. */
void overlay_loader_resync_validation_after_restore(void);

/* No new shard is loaded while frozen (the determinism self-check). */
void overlay_loader_set_load_freeze(int flag);
int overlay_loader_load_frozen(void);
/* Candidates valid now. */
int overlay_loader_registered_count(void);
/* Overlay capture calls it; it does nothing. */
void overlay_loader_check_cache(void);

/* Loads one shard (handle: a library already opened for it, or null):
 * the candidates registered, -1 for a copy of a pair already loaded, 0 for
 * a rejection (the message says why; the library is closed). */
int load_one_dll(const char *path, void *handle);

/* The publication interface (no caller in this program): a shard named
 * and placed inside the canonical cache root is opened by prepare and
 * loaded by commit; discard closes it. Handles are freed by commit and
 * discard. */
typedef struct OverlayPublished OverlayPublished;
OverlayPublished *overlay_loader_prepare_published(const char *path);
int overlay_loader_commit_published(OverlayPublished *handle);
void overlay_loader_discard_prepared(OverlayPublished *handle);
/* The path resolved to an absolute one without links, copied with its
 * terminator; 0 for a null or empty path, a null output, a size of 1 or
 * less, a failed resolution or a result that does not fit. */
int overlay_path_canonicalize(const char *path, char *out, size_t size);

/* Loads a shard for guest code at physical_address entered through the
 * segment (0, 0x80000000 or 0xA0000000): 1 when one was loaded. */
int try_load_region(uint32_t segment, uint32_t physical_address);
/* Remembered misses and checked regions forgotten (after a state load). */
void overlay_loader_clear_lazy_miss(void);
/* 1 when the cache entry of that region and tag (accepted manifest, no
 * failed load, every function indexed) has every function matching RAM. */
int overlay_loader_has_cached_crc(uint32_t region, uint32_t tag);
/* A store into a watched page: remembered misses are retried. */
void overlay_loader_note_code_write(void);

/* The native blocklist: physical entries that stay interpreted (at most
 * 64). add answers the new count, the unchanged count for an address
 * already listed, -1 when full; list copies up to max and answers the full
 * count; hits counts dispatches it refused. */
int overlay_loader_native_block_add(uint32_t address);
void overlay_loader_native_block_clear(void);
int overlay_loader_native_block_list(uint32_t *out, int max);
uint64_t overlay_loader_native_block_hits(void);
void overlay_loader_set_native_exec(int flag);
int overlay_loader_get_native_exec(void);

/* Diagnostics; null outputs are skipped. Status: active flag, valid
 * candidates, checked regions, cache root and game id (cut to the buffer
 * sizes), up to max_bases checked region bases with the number copied, the
 * last CRC computed, whether a lazy load was attempted. */
void overlay_loader_get_status(uint32_t *active, int *registered, int *regions_checked, char *cache_dir,
                               int cache_dir_size, char *game_id, int game_id_size, uint32_t *bases,
                               int max_bases, int *checked_n, uint32_t *last_crc, uint32_t *file_found);
/* Shards loaded, invalidations, 0, native and interpreter dispatches, the
 * stale-blocked count, the last self-modifying store's pc, address and
 * size, shards loaded again, revalidations. */
void overlay_loader_get_counters(int *loads, int *invalidations, int *unregistered, uint64_t *dispatch_native,
                                 uint64_t *dispatch_interp, uint64_t *stale_blocked, uint32_t *last_write_pc,
                                 uint32_t *last_write_addr, uint32_t *last_write_size, int *loads_again,
                                 int *revalidations);

#ifdef __cplusplus
}
#endif

#endif
