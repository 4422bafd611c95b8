/* The provenance manifest beside an overlay shard ("<base>.ranges"): for
 * every function the shard exports, its guest entry address, the CRC-32 of
 * the code it was translated from and the guest byte ranges of that code.
 *
 * Lines end in LF; a manifest with one malformed line is rejected whole.
 *   # tolvane overlay provenance hosted-v1 | orphan-v1   (header, optional)
 *   S seg          segment of every entry: 0, 80000000 or A0000000
 *   P pair         64-bit pair id that the shard's overlay_pair_id returns
 *   F entry crc    starts a function record
 *   R start len    adds a range to the latest function (at most 16)
 * Every other line is ignored. */
#ifndef PSX_OVERLAYS_OVERLAY_MANIFEST_H
#define PSX_OVERLAYS_OVERLAY_MANIFEST_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OVERLAY_MANIFEST_MAX_RANGES 16

/* Provenance from the header line. */
#define OVERLAY_MANIFEST_PROVENANCE_INVALID (-1) /* another word, or a second header */
#define OVERLAY_MANIFEST_PROVENANCE_NONE 0       /* no header line */
#define OVERLAY_MANIFEST_PROVENANCE_HOSTED 1
#define OVERLAY_MANIFEST_PROVENANCE_ORPHAN 2

/* One function record. */
typedef struct PsxOverlayManifestFunc {
    uint32_t entry;   /* guest entry address as written, segment bits included */
    uint32_t crc;     /* CRC-32 of the bytes of all ranges in record order */
    int32_t present;  /* 1 for a record read from an F line */
    uint32_t range_start[OVERLAY_MANIFEST_MAX_RANGES]; /* guest addresses as written */
    uint32_t range_len[OVERLAY_MANIFEST_MAX_RANGES];
    int32_t range_count;
} PsxOverlayManifestFunc;

/* Reads a manifest. The accepted one's records in file order (the caller
 * frees the array with free()), with the count, the pair id and whether a
 * P line gave one, the provenance and the segment; null for a rejected or
 * unopenable file. The outputs (all but the count may be null) read 0 and
 * the segment 0x80000000 unless the manifest is accepted. */
PsxOverlayManifestFunc *parse_manifest(const char *path, int *out_count, uint64_t *out_pair_id, int *out_has_pair,
                                       int *out_provenance, uint32_t *out_segment);
/* Why the last parse_manifest of this thread rejected its file: the path
 * and, for a bad line, its number and what is wrong. Empty after an
 * accepted manifest. */
const char *overlay_manifest_last_error(void);

/* One hex field at *cursor: optional whitespace, 1 to max_digits hex
 * digits, then whitespace or the end. 1 with the value and the cursor
 * past the digits, else 0 with both untouched. */
int manifest_hex_field(const char **cursor, int max_digits, uint64_t *out_value);

/* 1 when the record can be entered: present, 1 to 16 ranges written as
 * KSEG0 addresses of whole words within 8 MiB, none overlapping, the entry
 * in KUSEG, KSEG0 or KSEG1, word-aligned, on a word inside one range. */
int man_structurally_valid(const PsxOverlayManifestFunc *record);

#ifdef __cplusplus
}
#endif

#endif
