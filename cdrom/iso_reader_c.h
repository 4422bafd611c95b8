/* The drive's flat interface to its mounted disc: one handle owns one disc
 * image reader (cdrom/iso_reader.h). Every sector a read hands back has
 * passed once through the mod runtime's disc patch, so mods that rewrite
 * disc data act on what the emulated drive reads and on nothing else.
 *
 * Every function accepts a null handle and answers as for an absent disc
 * (one track, no sectors). Reads return 1 or 0; a failed read leaves the
 * buffer with whatever part of the sector arrived and calls no patch. A
 * handle belongs to the thread that runs the CD-ROM controller; no locks. */
#ifndef PSX_CDROM_ISO_READER_C_H
#define PSX_CDROM_ISO_READER_C_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct IsoHandle IsoHandle;

/* A mounted image, or null for a null path or an image that does not open. */
IsoHandle *iso_open(const char *path);
void iso_close(IsoHandle *handle);

/* The 2,048 user-data bytes of a sector; 0 for a buffer below 2,048 bytes. */
int iso_read_sector(IsoHandle *handle, uint32_t lba, uint8_t *buf, size_t size);
/* The whole 2,352-byte sector; 0 for a buffer below 2,352 bytes and for a
 * 2,048-byte image. */
int iso_read_raw_sector(IsoHandle *handle, uint32_t lba, uint8_t *buf, size_t size);

uint32_t iso_sector_count(IsoHandle *handle);
int iso_track_count(IsoHandle *handle);
/* By track number; 0 for a number the disc has no track of. */
uint32_t iso_track_start_lba(IsoHandle *handle, int track);
uint32_t iso_track_pregap_lba(IsoHandle *handle, int track);
int iso_track_is_audio(IsoHandle *handle, int track);

#ifdef __cplusplus
}
#endif

#endif
