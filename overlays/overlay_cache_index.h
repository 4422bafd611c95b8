/* The overlay loader's cache index: every shard file found in the cache
 * tree, appended in scan order, with what the loader learnt of it. Removing
 * an entry (the ABI preflight does) moves the last one into its place, so
 * indices are stable only until the next removal. */
#ifndef PSX_OVERLAYS_OVERLAY_CACHE_INDEX_H
#define PSX_OVERLAYS_OVERLAY_CACHE_INDEX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PSX_OVERLAY_CACHE_CAP 4096
#define PSX_OVERLAY_CACHE_PATH 768

typedef struct PsxOverlayCacheEntry {
    uint32_t region;       /* first hex group of the file name */
    uint32_t tag;          /* second hex group */
    uint32_t segment;      /* segment of the folder holding the file */
    uint64_t mtime;        /* modification time, seconds */
    int32_t func_count;    /* functions of its manifest (0: missing, rejected or another segment) */
    int32_t indexed_count; /* of those, rows in the lazy manifest index */
    uint8_t flavor;        /* 2: gcc tree, 1: tcc tree */
    uint8_t manifest_ok;   /* manifest accepted, its segment the folder's */
    uint8_t load_failed;   /* a lazy load was tried and failed: never tried again */
    uint32_t resident;     /* a BIOS-resident shard */
    int32_t suppressed;    /* the candidate table had no room: never tried again */
    int32_t loaded_seen;   /* loaded paths when `loaded` was last computed (-1: never) */
    int32_t loaded;        /* the path is among the loaded paths */
    char path[PSX_OVERLAY_CACHE_PATH]; /* folder and file name joined with "/" */
} PsxOverlayCacheEntry;

/* The new entry's index, or -1 when the index is full. */
int overlay_cache_index_append(const PsxOverlayCacheEntry *entry);
/* Drops entry i, moving the last entry into its place. */
void overlay_cache_index_remove(int i);
int overlay_cache_index_count(void);
/* Entry i, or null outside the index. */
PsxOverlayCacheEntry *overlay_cache_index_entry(int i);
void overlay_cache_index_clear(void);

#ifdef __cplusplus
}
#endif

#endif
