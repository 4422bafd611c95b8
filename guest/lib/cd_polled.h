/* The CD-ROM drive through its registers and DMA channel 3 alone (no BIOS
 * CD calls): interrupt line 2 masked, the drive's flag register polled,
 * each sector moved by DMA into cd_polled_sector.
 *
 * A call that fails answers 0 and leaves what failed in cd_polled_error
 * (a phrase such as "read error at LBA") and the number that goes with it
 * in cd_polled_error_value, for the program's own failure line. */
#ifndef GUEST_CD_POLLED_H
#define GUEST_CD_POLLED_H

#include <stdint.h>

enum { CD_INT_DATA_READY = 1, CD_INT_ACK = 3, CD_INT_DATA_END = 4, CD_INT_ERROR = 5 };

#define CD_SECTOR_BYTES 2048u
#define CD_WHOLE_SECTOR_MAX 2340u /* a whole sector from a raw image */
#define CD_MODE_DOUBLE 0x80u
#define CD_MODE_WHOLE 0x20u        /* header and subheader before the data */
#define CD_WHOLE_USER_OFFSET 12u   /* the user data's place in a whole sector */

/* The last sector read. */
extern uint8_t cd_polled_sector[CD_WHOLE_SECTOR_MAX];
/* Sectors handed to a reader's take function so far. */
extern uint32_t cd_polled_sectors_read;
extern const char *cd_polled_error;
extern uint32_t cd_polled_error_value;

/* Masks the drive's interrupt line, enables its DMA channel and every
 * drive interrupt, clears its flags and parameter FIFO. */
void cd_polled_open(void);

/* The next interrupt's code, its first response byte in *stat (0 when
 * none), the rest of the response read and the flags acknowledged. */
uint8_t cd_polled_next_irq(uint8_t *stat);

/* A command with its parameters; its answer other than a sector's INT1
 * (Pause waits for its second answer too). */
uint8_t cd_polled_command(uint8_t command, const uint8_t *params, int count);

/* The drive's CD-audio volumes (0x80 passes a channel as it is): bank 2
 * takes left-to-left (register 2) and left-to-right (register 3), bank 3
 * right-to-right (register 1) and right-to-left (register 2); bank 3's
 * register 3 with bit 5 applies them. */
void cd_polled_set_volumes(uint8_t ll, uint8_t lr, uint8_t rl, uint8_t rr);

/* A value 0..99 as BCD. */
uint8_t cd_bcd(uint32_t value);
/* A little-endian word. */
uint32_t cd_le32(const uint8_t *p);

/* Setloc to an LBA (its MSF, 150 sectors of lead-in on). */
int cd_polled_setloc(uint32_t lba);

/* Reads count sectors from lba on at double speed (whole sectors when
 * whole), handing each to take with the bytes the DMA moved (block size 0
 * in whole-sector mode: the drive's own word count), then pauses. */
typedef void (*CdSectorTake)(uint32_t lba, uint32_t bytes);
int cd_polled_read(uint32_t lba, uint32_t count, int whole, CdSectorTake take);

/* A file of the root directory (name as ISO9660 writes it, "DATA.TXT;1"),
 * found through the primary volume descriptor: its first LBA and size. */
int cd_polled_find_root_file(const char *name, uint32_t *lba, uint32_t *size);

/* A file of the root directory read whole (normal sectors): its size and
 * the CRC-32 of its bytes, as zlib computes it. A sector that does not
 * bring 2,048 bytes fails with "sector bytes" and the bytes it brought. */
int cd_polled_file_crc32(const char *name, uint32_t *size, uint32_t *crc);

#endif
