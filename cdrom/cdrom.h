/* The CD-ROM controller: the drive behind the four byte-wide registers at
 * 0x1F801800-0x1F801803.
 *
 * Register 0 selects the bank (index 0-3) of registers 1-3 and reads back
 * the index with the FIFO and busy bits. Bank 0 takes command bytes and
 * their parameters (a 16-byte FIFO) and the request register; bank 1 the
 * interrupt enable and acknowledge; banks 2 and 3 the CD-audio volumes.
 * Register 1 reads the response FIFO (16 bytes), register 2 the sector
 * data, register 3 the interrupt enable (banks 0, 2) or flag (banks 1, 3).
 *
 * Every command answers with an interrupt (INT3 acknowledge or INT5 error),
 * some with a second one later (INT2 complete). An interrupt is set in the
 * flag register at once, its response readable at once by polling, and is
 * presented to the interrupt controller (line 2) 5,000 cycles later. A
 * command written while an interrupt is outstanding waits in a one-deep
 * queue and runs inside the acknowledge that clears the flag; a second
 * response waits for the acknowledge of the first.
 *
 * ReadN and ReadS start the read stream: a sector at a time at the drive's
 * pace into an eight-slot ring, INT1 for each, the bytes taken through
 * register 2 or DMA channel 3's word port below.
 *
 * The tray opens for a disc swap from the multi-disc roster or a forced
 * reinsert and closes again two seconds later; warm routes, known seek
 * sequences of the game's loads, pace the stream at their own rate while
 * the guest follows one; after a savestate load the drive's long delays
 * are cut for a while.
 *
 * Sound goes to the SPU's CD-audio input at 44,100 Hz through the volume
 * matrix that banks 2 and 3 set: XA-ADPCM sectors the stream meets with
 * the mode's XA bit on are decoded instead of delivered, and Play plays
 * CD-DA tracks at single speed.
 *
 * Guest time is psx_cycle_count: the bus calls cdrom_read and cdrom_write,
 * the device service asks cdrom_cycles_to_irq when the drive next needs it
 * and calls cdrom_advance with the cycles that passed. Emulation thread
 * only; no locks. All C linkage. */
#ifndef PSX_CDROM_CDROM_H
#define PSX_CDROM_CDROM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CDROM_REG_BASE 0x1F801800u

/* Resets the controller (CD-audio volumes, speed settings other than the
 * active divisor, and the mounted disc stay). With a path, the mounted
 * image is closed and the path mounted; one that does not open leaves the
 * drive empty. A null path keeps the mounted image. The status byte starts
 * 0x02 (motor on) with a disc, 0x10 (shell open) without. */
void cdrom_init(const char *path);

/* A guest byte access of 0x1F801800-0x1F801803 (the low two address bits
 * select the register); reads return the byte zero-extended, writes take
 * the low byte. */
uint32_t cdrom_read(uint32_t address);
void cdrom_write(uint32_t address, uint32_t value);

/* Runs what came due in the cycles that passed (psx_cycle_count already
 * moved on): presentation, second responses, the queued command. */
void cdrom_advance(uint32_t cycles);
/* Cycles until the drive next needs cdrom_advance; 0xFFFFFFFF when nothing
 * is scheduled or bit 2 of the line mask is clear. */
uint32_t cdrom_cycles_to_irq(uint32_t line_mask);
/* cdrom_advance by one millisecond (33,868 cycles). */
void cdrom_tick(void);

/* 1 when an image is mounted and the tray is closed. */
int cdrom_has_disc(void);

/* ---- the disc roster and the tray ---- */

/* The multi-disc roster, set once after cdrom_init (which keeps it): of the
 * first 8 paths, each one present and shorter than 1,024 characters is
 * kept, later ones moving up; `selected` (1-based) is the mounted disc when
 * it names a kept entry, else none is selected. A null list or a count of
 * 0 or less leaves the roster empty. */
void cdrom_disc_roster_set(const char *const *paths, int count, int selected);
int cdrom_disc_roster_count(void);
/* Entry n (1-based); null outside 1..count. */
const char *cdrom_disc_roster_path(int n);
/* The mounted roster disc, 1-based; 0 when none. */
int cdrom_disc_selected(void);
/* The mounted image's sectors and tracks; 0 without an image. */
int cdrom_mounted_sector_count(void);
int cdrom_mounted_track_count(void);
/* Swaps to roster disc n: the tray opens (INT5 0x11, 0x08, now or once the
 * flag register clears), reads and CD audio stop, the image changes, and
 * the tray closes two seconds later (67,737,600 cycles) without an
 * interrupt. 1 on success; 0 with nothing changed for a number outside the
 * roster or an empty entry, and 0 with the drive left empty (no disc
 * selected) when the image does not open. Savestate slots are scoped to
 * disc n when the roster holds two or more discs. */
int cdrom_disc_select(int n);
/* The tray opens and closes again as for a swap, the mounted disc left in
 * place; an open tray starts a new full period. */
void debug_force_cd_reinsert(void);
/* After a snapshot restore: the read stream's due cycle again from its
 * countdown, and an open tray closed at once without an interrupt. */
void cdrom_resync_deadlines_after_restore(void);

/* ---- the savestate boost ---- */

/* After a savestate or rewind load: for 180 vertical blanks, a second
 * response, a data stream's read countdown and an interrupt's presentation
 * that lie more than 4,096 cycles ahead are moved to 4,096 cycles from now.
 * XA streams and CD-DA are never shortened. With PSX_POST_LOAD_PROBE=1 the
 * cuts are logged on standard error. */
void cdrom_accelerate_after_savestate(void);
/* One vertical blank of the boost (the same cuts); the blanks left. */
int cdrom_savestate_boost_vblank(void);
/* During the boost: 1 while a second response lies ahead or a data stream
 * runs; else 0. */
int cdrom_savestate_cd_wait_active(void);
int cdrom_savestate_boost_vblanks_remaining(void);

/* ---- warm routes ---- */

/* One route of the game: an arm LBA (0 or more), then 1..64 Setloc targets
 * in order, delivered at `rate` sectors per 564,480-cycle frame (clamped to
 * 1..4,096). At most 16; anything else is ignored. cdrom_init drops them. */
void cdrom_register_warm_route(int arm_lba, const int32_t *lbas, int count, int rate);
/* Off also forgets the route being followed. */
void cdrom_warm_route_set_enabled(int enabled);
/* The routes' switches, matcher state and counters as a JSON fragment
 * without braces ("configured":0,...), cut as snprintf cuts it; nothing for
 * a null buffer or a size of 0 or less. */
void cdrom_warm_route_stats_json(char *buffer, int size);

/* Read speed. The active divisor scales the drive's delays: 1 real time
 * (the boot speed, set by cdrom_init), n above 1 n times faster, 0 instant
 * (each delay one instant-rate share of a 564,480-cycle frame). The game's
 * divisor becomes the active one when the game starts. */
void cdrom_set_game_speed(int divisor);
void cdrom_notify_game_started(void);
void cdrom_set_speed(int divisor);
/* Sectors per 564,480-cycle frame in instant mode, clamped to 1..4,096. */
void cdrom_set_instant_rate(int rate);
int cdrom_get_instant_rate(void);

/* The LBA of the last accepted Setloc; -1 before any and after a reset. */
int32_t cdrom_get_setloc_lba(void);
/* The LBA of the last sector the stream read, delivered or not; -1 before
 * any and after a reset. */
int32_t cdrom_get_delivered_lba(void);

/* ---- the read stream's word port (DMA channel 3) ---- */

/* 1 when the guest wants data (request bit 7) and four unread bytes remain
 * in the current sector slot. */
int cdrom_dma_ready(void);
/* The slot's next little-endian word (0, the read position unchanged, when
 * not ready). */
uint32_t cdrom_dma_read(void);
/* The current slot's size in words, rounded up; for an empty slot 585 in
 * whole-sector mode, else 512. A channel-3 transfer programmed with a block
 * size of 0 moves this many. */
uint32_t cdrom_dma_sector_word_count(void);

/* ---- load activity ---- */

/* 1 once an XA sector has been played since the decoder's last reset
 * (Stop, Pause, Init, a seek, Setfilter, Setmode without XA, an XA stream's
 * start): streamed audio and video, not loading. */
int cdrom_xa_stream_active(void);
/* 0 while an XA stream plays; 1 while a read stream runs, and for 30
 * frames after the last sector of a burst of reads. */
int cdrom_load_in_progress(void);
/* A read stream runs and no XA stream plays. */
int cdrom_data_read_active(void);
/* An XA stream plays, or a read stream runs in a streaming mode (XA
 * filter, whole sectors or XA-ADPCM). */
int cdrom_fmv_stream_pending(void);

/* One burst of sector deliveries: a burst ends when more than 30 frames
 * pass without a sector. rate and divisor are the speed it ran at (the
 * instant rate and the active divisor; a warm route's rate and 0). */
typedef struct CdromBurst {
    uint32_t start_frame, end_frame;
    uint64_t start_ms, end_ms;  /* the host's monotonic clock */
    uint32_t sectors, rate, divisor;
} CdromBurst;

/* Copies up to max of the last 128 bursts, newest first; their count. */
int cdrom_get_bursts(CdromBurst *out, int max);
/* Bursts begun since the program started. */
uint32_t cdrom_get_burst_total(void);

#ifdef __cplusplus
}
#endif

#endif
