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
 * The drive writes and restores its section of the machine snapshot, and
 * keeps fixed-size diagnostic rings (every register access and event,
 * commands, sectors, sector timing) that nothing the guest sees depends on.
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

/* ---- the snapshot section ---- */

/* Section 11 of the machine snapshot: a fixed little-endian record of the
 * controller (registers, FIFOs, the current sector slot, the last sector,
 * positions, CD audio, speed, the scheduled and queued commands) with its
 * times stored as delays from the current cycle. The mounted image is not
 * part of it. Its size, 4,935 in every state. */
uint32_t cdrom_snapshot_bytes(void);
/* Writes the section into `buffer`, which holds cdrom_snapshot_bytes();
 * nothing for a null buffer. */
void cdrom_snapshot_write(uint8_t *buffer);
/* Restores the controller from a section at the current cycle: 1 on
 * success; 0 with the drive untouched for a null buffer, a length other
 * than cdrom_snapshot_bytes(), or a field outside what the drive can hold
 * (FIFO counts and read positions past their arrays, a bank above 3, a
 * negative divisor or countdown, an instant rate outside 1..4,096, an XA
 * history outside 16 bits, a CD-DA track above 99, positions whose LBA
 * arithmetic would overflow). The other sector slots, the deferred
 * data-ready time, the tray and the Setloc-pending flag are derived
 * afresh: a section written with the tray open opens it for a new
 * two-second period. */
int cdrom_snapshot_read(const uint8_t *data, uint32_t length);

/* ---- diagnostic records ---- */

/* Every ring is indexed by sequence & (entries - 1); a slot holds the
 * record of the sequence it stores. Emulation thread only; nothing the
 * guest sees depends on them. */
#define CDROM_TRACE_ENTRIES 65536u
#define CDROM_COMMAND_HISTORY_ENTRIES 8192u
#define CDROM_SECTOR_HISTORY_ENTRIES 8192u
#define CDROM_TIMING_ENTRIES 4096u

/* One register access or drive event (kinds in cdrom/cdrom_state.h): what
 * it was, who ran, and the drive's registers just after. */
typedef struct CdromTraceEntry {
    uint64_t seq;
    uint32_t addr, val;
    uint32_t func, pc;  /* g_debug_current_func_addr, g_debug_last_store_pc */
    uint32_t frame;     /* low half of the frame counter */
    uint32_t i_stat;
    uint8_t kind;
    uint8_t w;          /* 1 for registers, 4 for DMA words, else 0 (a CD-DA sector: its track) */
    uint8_t index, stat, irq_enable, irq_flag;
    uint8_t param, resp_read, resp_count; /* the FIFO counts */
    uint8_t sector_avail;                 /* the current slot has unread bytes */
    uint8_t request, mode, pending_cmd, pending, reading, read_cmd;
    int32_t sector_pos, sector_size;      /* the current slot */
    int32_t pending_delay;                /* cycles to the second response; 0 when none */
    int32_t read_delay;
} CdromTraceEntry;

/* A command executed (kind 0x43, with the parameters it ran with) or
 * queued (0x51, with those it waits with), and the drive after it. */
typedef struct CdromCommandRecord {
    uint64_t seq;
    uint64_t cycle;
    uint32_t frame, func, pc, i_stat;
    uint8_t kind, cmd;
    uint8_t param_count;  /* at most 16 */
    uint8_t params[16];
    uint8_t stat, request, irq_enable, irq_flag, mode;
    uint8_t seek_m, seek_s, seek_f;
    uint8_t read_m, read_s, read_f;
    uint8_t read_cmd, reading, pending_cmd, pending, queued_cmd, queued;
    uint8_t response_count;  /* at most 16 */
    uint8_t response[16];
} CdromCommandRecord;

/* One sector the stream read, delivered or not. */
typedef struct CdromSectorRecord {
    uint64_t seq;
    int32_t lba;
    int32_t size;  /* the delivered size; 2,048 for a sector kept out of the ring */
    uint32_t frame;
    uint8_t mode, have_raw, raw_mode, xa_file, xa_channel, xa_submode, xa_coding;
    uint8_t data_delivered, xa_audio_delivered;
    uint8_t skip_reason;  /* 1: classed as audio and kept out of the ring */
    uint16_t bytes_len;   /* 128 */
    uint8_t bytes[128];   /* the first bytes of the delivered slot or of the user data */
} CdromSectorRecord;

/* One sector's timing, in guest cycles. */
typedef struct CdromTimingRecord {
    uint64_t seq;
    uint64_t due;     /* when it was scheduled */
    uint64_t buffer;  /* when it was read */
    uint64_t irq_arm; /* when its INT1 or INT4 was set */
    uint64_t intc;    /* when its INT1 was presented */
    uint32_t frame;
    int32_t lba;
    uint8_t flags;    /* 0x01 read, 0x02 during DMA, 0x04 INT1 deferred, 0x08 deferred INT1
                         lost, 0x10 interrupt set, 0x20 presented */
} CdromTimingRecord;

/* The drive's state and counters at a glance (the DMA controller's CD
 * history takes its sector fields from it). Delays as the snapshot
 * section stores them. */
typedef struct CdromDebugSnapshot {
    uint64_t seq;  /* the trace ring's sequence */
    uint8_t index, stat, request, irq_enable, irq_flag, mode;
    uint8_t seek_m, seek_s, seek_f;
    uint8_t pending_cmd, queued_cmd, queued_valid, queued_param_count;
    int32_t has_disc, param_count, response_read, response_count;
    int32_t sector_read_pos;
    uint8_t sector_available;
    int32_t sector_size;
    int32_t reading;
    int32_t read_m, read_s, read_f;
    uint8_t read_cmd, filter_file, filter_channel, muted;
    int32_t read_delay;
    uint32_t presentation_delay;
    int32_t pending_active;
    uint32_t pending_delay;
    int32_t pending_phase;
    int32_t speed_divisor;
    uint32_t i_stat;
    int32_t last_sector_lba, last_sector_size;
    uint32_t last_sector_frame;
    uint8_t last_sector_mode, last_sector_have_raw;
    uint64_t read_hold_cycles, read_hold_events; /* always 0 */
    uint64_t int1_pended, int1_lost, ring_starved, ring_dropped, accel_consumer_waits,
        accel_consumer_wait_cycles;
    uint8_t int1_pending_now; /* a data-ready interrupt is deferred */
} CdromDebugSnapshot;

/* What cdrom_debug_copy_last_sector reports besides the bytes. */
typedef struct CdromLastSectorInfo {
    int32_t available;  /* the current slot has unread bytes */
    int32_t read_pos, size;
    int32_t last_sector_lba, last_sector_size;
    uint32_t last_sector_frame;
    uint8_t last_sector_mode, last_sector_have_raw;
} CdromLastSectorInfo;

/* The ring's address into *out (when out is not null) and its sequence:
 * the records written since it was last cleared (cdrom_init clears the
 * three). */
uint64_t cdrom_debug_get_trace(const CdromTraceEntry **out);
uint64_t cdrom_debug_get_command_history(const CdromCommandRecord **out);
uint64_t cdrom_debug_get_sector_history(const CdromSectorRecord **out);
void cdrom_debug_clear_trace(void);
void cdrom_debug_clear_command_history(void);
void cdrom_debug_clear_sector_history(void);

/* Fills a zeroed record; nothing for a null pointer. */
void cdrom_debug_snapshot(CdromDebugSnapshot *out);
/* Fills `info` when given; copies min(size, last size - offset) bytes of
 * the last sector from `offset` into `dst` and returns the count; 0 and
 * nothing copied for a null dst, a negative offset or size, or an offset
 * at or past the last sector's size. */
int cdrom_debug_copy_last_sector(int offset, int size, uint8_t *dst, CdromLastSectorInfo *info);

/* Timing records written since the program started (never cleared). */
uint64_t cdrom_timing_total(void);
/* Copies record `seq` when it is among the last 4,096 written: 1; else 0
 * (also for all ones and a null out). */
int cdrom_timing_record(uint64_t seq, CdromTimingRecord *out);
/* The statistics restart here: stream starts and probe counters 0, the
 * records from now on, the window from this cycle. */
void cdrom_timing_reset(void);
/* The statistics since the reset as a JSON fragment without braces
 * ("stream_starts":1,...,"late_bins":[a,b,c,d,e],...), cut as snprintf
 * cuts it; nothing for a null buffer or a size of 0 or less. */
void cdrom_timing_stats_json(char *buffer, int size);

/* INT1s set for sectors since the program started. */
uint64_t cdrom_get_dataready_fires(void);

/* Interrupts that replaced one the guest had not acknowledged: the count,
 * and the first and last such overwrite's previous and new interrupt
 * numbers and frame. Nothing in this system writes them: they stay 0. */
extern uint32_t g_cd_overwrite_count;
extern uint8_t g_cd_overwrite_first_prev, g_cd_overwrite_first_new;
extern uint32_t g_cd_overwrite_first_frame;
extern uint8_t g_cd_overwrite_last_prev, g_cd_overwrite_last_new;
extern uint32_t g_cd_overwrite_last_frame;

#ifdef __cplusplus
}
#endif

#endif
