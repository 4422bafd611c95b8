/* The two memory cards behind serial port 0 and their image files.
 *
 * A card image is a raw 131,072-byte file: 1,024 sectors (frames) of 128
 * bytes, block b being sectors 64b to 64b+63. Sector 0 is the header ("MC",
 * XOR checksum at byte 127), sectors 1-15 the directory (an entry is in use
 * when the high nibble of its byte 0 is 5), sectors 16-35 the broken-sector
 * list, sector 63 a copy of the header, blocks 1-15 the saves.
 *
 * Slot 0 is port 1 ("card1.mcd"), slot 1 port 2 ("card2.mcd"). A missing
 * image is created formatted; every sector the guest writes reaches the
 * file before the card sends its end byte. Files are replaced whole (a
 * temporary file renamed over the card), so a failed write leaves the old
 * file as it was; the card keeps the data and the next write, or the exit
 * flush, tries again. Problems with a card file are one warning line on
 * standard error each, naming the file.
 *
 * The card side of the byte protocol is mc_process_byte (devices/sio_card.h).
 * Emulation thread only. All C linkage. */
#ifndef PSX_DEVICES_MEMCARD_H
#define PSX_DEVICES_MEMCARD_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MEMCARD_IMAGE_BYTES 131072u
#define MEMCARD_SECTORS 1024u
#define MEMCARD_SECTOR_BYTES 128u
#define MEMCARD_DIR_ENTRIES 15u
/* Characters of a card path (the paths live in 512-byte fields). */
#define MEMCARD_PATH_MAX 511u

/* The slots start-up asks for: a path (null or empty: "card<n>.mcd" in the
 * memory-card directory) and whether the slot is used. */
typedef struct MemcardSlotConfig {
    const char *slot1_path;
    int slot1_enabled;
    const char *slot2_path;
    int slot2_enabled;
} MemcardSlotConfig;

/* What the launcher's card inspector shows of an image file. */
typedef struct MemcardSummary {
    int32_t opened;        /* the file could be opened */
    int32_t valid;         /* 131,072 bytes beginning with "MC" */
    int32_t used_entries;  /* directory entries in use */
    int32_t dir_entries;   /* always 15 */
    uint8_t in_use[MEMCARD_DIR_ENTRIES]; /* entry 1 first */
    int64_t mtime;         /* the file's modification time, seconds */
    int64_t bytes_read;
} MemcardSummary;

/* ---- the cards ---------------------------------------------------------------------- */

/* Start-up, once: both slots cleared; the directory (when given) created
 * with its parents; each enabled slot's image loaded, or created formatted
 * when there is no file. A file that is not a card image, cannot be read or
 * cannot be created, or a path longer than 511 characters, leaves the slot
 * empty with a warning (the file is not touched). config null: both slots
 * enabled with the default paths. */
void memcard_init_slots(const char *directory, const MemcardSlotConfig *config);
/* Both slots enabled with the default paths. */
void memcard_init(const char *directory);

/* 1 when the slot's image is loaded and the card answers; 0 for a bad slot. */
int memcard_is_present(int slot);
/* 0, or -1 for a bad slot, an absent card, a sector above 1,023 or no
 * buffer. The write marks the slot dirty. */
int memcard_read_sector(int slot, int sector, uint8_t out[MEMCARD_SECTOR_BYTES]);
int memcard_write_sector(int slot, int sector, const uint8_t in[MEMCARD_SECTOR_BYTES]);
/* Writes a dirty slot's image to its file; the slot is clean once the file
 * holds it. A failure leaves the slot dirty and warns (once until a write
 * succeeds again). */
void memcard_flush(int slot);
/* Both slots, each file synced to the disk before it replaces the card; at
 * exit and at the runtime's shutdown. A failure always warns. */
void memcard_flush_all(void);

/* ---- the image format ----------------------------------------------------------------- */

/* A freshly formatted image: header, free directory, empty broken-sector
 * list, header copy in sector 63, blocks 1-15 erased (0xFF). */
void memcard_format(uint8_t image[MEMCARD_IMAGE_BYTES]);
/* A freshly formatted image written to the path: 0, or -1 for a null or
 * empty path or a failed write. */
int memcard_format_file(const char *path);
/* The summary of an image file: 0, or -1 without a record. A null or empty
 * path or a file that does not open leaves the record cleared (15 entries). */
int memcard_summary_path(const char *path, MemcardSummary *out);
/* Creates the directory and its parents (mode 0755); an existing directory
 * is fine and other failures are left to the first file made in it. 0 for a
 * null or empty path or one longer than 511 characters (nothing is
 * created), else 1. */
int memcard_ensure_dir(const char *path);

/* ---- the launcher's and debugger's calls ------------------------------------------------ */

/* The slot's path (cut to path_size), its first two image bytes, present
 * and dirty, each only when asked for: 0, or -1 for a bad slot. */
int memcard_debug_info(int slot, char *path, size_t path_size, uint8_t first_bytes[2], int *present, int *dirty);
/* Copies image bytes from offset (the length cut to the image's end):
 * bytes copied, 0 for a bad slot, an absent card, no buffer, length 0 or
 * an offset past the image. */
uint32_t memcard_debug_read_buffer(int slot, uint32_t offset, uint32_t length, uint8_t *out);
/* The whole image: 0, or -1 for a bad slot, no buffer or an absent card. */
int memcard_export_raw(int slot, uint8_t out[MEMCARD_IMAGE_BYTES]);
/* Replaces the image (the card is then present) and writes it to the
 * slot's file: 0, or -1 for a bad slot, no source or a slot without a
 * path. A failed write leaves the slot dirty, as for the guest's writes. */
int memcard_import_raw(int slot, const uint8_t in[MEMCARD_IMAGE_BYTES]);
/* Moves every present or bound card into "card<n>.mcd" of the directory
 * (created) and writes it there: 0, or -1 for a null or empty directory or
 * one whose card paths would be longer than 511 characters (nothing moves). */
int memcard_rebind_dir(const char *directory);
/* Binds the slots to the non-empty paths: 0, or -1 when a path was longer
 * than 511 characters (that slot keeps its path). */
int memcard_rebind_paths(const char *path1, const char *path2);
/* Binds the slot to the path and creates its parent directory; a null or
 * empty path unbinds it (absent, clean): 0, or -1 for a bad slot or a path
 * longer than 511 characters (the slot keeps its path). */
int memcard_rebind_path(int slot, const char *path);
/* Reloads each bound slot from its file (clean afterwards); a slot whose
 * file does not open or is not a card image is absent. Answers 0. */
int memcard_reload_bound(void);

#ifdef __cplusplus
}
#endif

#endif
