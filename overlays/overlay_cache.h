/* The overlay shard cache on disk: the folder tree, shard file names, the
 * directory scan and the companion files beside a shard.
 *
 * The tree under the cache root:
 *   <game id>/<"gcc" | "tcc">/linux-x64/<configuration folder>/[seg-kuseg | seg-kseg1/]
 * Shards entered through KSEG0 lie in the configuration folder itself,
 * those entered through KUSEG or KSEG1 in the segment folders. Each of
 * these folders may hold an empty ABI stamp (".abi_00000019.ok"): every
 * shard in it passed the ABI preflight.
 *
 * A shard is named RRRRRRRR_TTTTTTTT.so or RRRRRRRR_TTTTTTTT_XXXXXXXX.so
 * (hex in either case): region (physical base address of its RAM region),
 * tag (checksum of the region), and a third group that is only checked. */
#ifndef PSX_OVERLAYS_OVERLAY_CACHE_H
#define PSX_OVERLAYS_OVERLAY_CACHE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Compile flavours, ranked: gcc shards above tcc shards. */
#define OVERLAY_CACHE_FLAVOUR_NONE 0
#define OVERLAY_CACHE_FLAVOUR_TCC 1
#define OVERLAY_CACHE_FLAVOUR_GCC 2

#define OVERLAY_CACHE_SEG_KUSEG_DIR "seg-kuseg"
#define OVERLAY_CACHE_SEG_KSEG1_DIR "seg-kseg1"

/* Longest joined folder-and-name path the scan hands on. */
#define OVERLAY_CACHE_PATH_MAX 767

/* "gcc", "tcc", or null for any other value. */
const char *overlay_cache_flavour_word(int flavour);
/* 2 when a component of the path is "gcc", else 1 when one is "tcc", else 0. */
int overlay_cache_flavour_of_path(const char *path);

/* The configuration folder's name, "cg13_baa243b3_gc<hash>_f0": the code
 * generator's version and hash and the overlay configuration hash. 1 when
 * it fits the buffer. */
int overlay_cache_config_folder_name(uint32_t config_hash, char *out, size_t size);
/* "<folder>/.abi_00000019.ok". 1 when it fits the buffer. */
int overlay_cache_abi_stamp_path(const char *folder, char *out, size_t size);

/* 1 with the region and tag (either output may be null) when the name is a
 * shard name, else 0. */
int psx_overlay_cache_name_parse(const char *name, uint32_t *out_region, uint32_t *out_tag);

/* One shard file found by the scan. */
typedef struct PsxOverlayScanEntry {
    char name[40];  /* the file name */
    char path[768]; /* folder "/" name */
    uint32_t region;
    uint32_t tag;
    uint64_t mtime; /* modification time, seconds */
} PsxOverlayScanEntry;

/* Non-zero stops the scan. */
typedef int (*PsxOverlayScanCallback)(const PsxOverlayScanEntry *entry, void *user);

/* Counts the regular files with shard names whose joined path fits 767
 * characters, in directory order, handing each to the callback (when one
 * is given) until it answers non-zero. A folder that cannot be opened
 * counts 0. */
int psx_overlay_posix_scan_cache_dir(const char *folder, PsxOverlayScanCallback callback, void *user);
/* A scan callback: sets *(int *)user to 1 and stops at the first shard. */
int note_first_cache_file(const PsxOverlayScanEntry *entry, void *user);
/* In a platform folder ("linux-x64" of one flavour): the first folder whose
 * name begins with "cg", is not own_name and directly holds a shard file.
 * 1 with its name copied into out_name, else 0. */
int psx_overlay_posix_find_other_cache_tag(const char *platform_folder, const char *own_name, char *out_name,
                                           size_t size);

/* The segment of a shard path from the folder directly holding the file:
 * 0x00000000 for "seg-kuseg", 0xA0000000 for "seg-kseg1" (either in any
 * case), 0x80000000 otherwise. */
uint32_t cache_seg_from_path(const char *path);
/* A file beside a shard: the path with a trailing ".so" replaced by the
 * suffix (appended when there is none), e.g. "x.so" -> "x.ranges". 1 when
 * it fits the buffer. */
int overlay_cache_companion_path(const char *shard_path, const char *suffix, char *out, size_t size);
/* 1 when the path ends in ".so" and the ".resident" file beside it holds
 * "tolvane bios resident shard v1" within its first 255 bytes. */
int cache_path_is_bios_resident(const char *path);
/* 1 when a component of the path ("/" or "\\" separated, runs counting as
 * one) equals the name, ignoring case. */
int path_component_eq(const char *path, const char *name);

#ifdef __cplusplus
}
#endif

#endif
