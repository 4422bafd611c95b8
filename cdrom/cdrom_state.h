// The CD-ROM controller's state and the points its source files share:
// registers, FIFOs, interrupts and the command queue in cdrom.cpp, the
// command set in cdrom_commands.cpp, and the entry points of the drive's
// other concerns (the read stream, CD audio, the tray, warm routes and the
// diagnostic records), each its own module. Not for other modules: they
// use cdrom/cdrom.h.
#pragma once

#include <cstdint>

#include "cdrom/cdrom.h"
#include "cdrom/iso_reader_c.h"
#include "core/psx_runtime.h"

// Interrupt codes (the flag register's value).
constexpr uint8_t kIntDataReady = 1;  // INT1
constexpr uint8_t kIntComplete = 2;   // INT2, the second response
constexpr uint8_t kIntAck = 3;        // INT3, the first response
constexpr uint8_t kIntDataEnd = 4;    // INT4
constexpr uint8_t kIntError = 5;      // INT5, an error or a tray event

// Status byte bits.
constexpr uint8_t kStatError = 0x01;
constexpr uint8_t kStatMotor = 0x02;
constexpr uint8_t kStatSeekError = 0x04;
constexpr uint8_t kStatIdError = 0x08;
constexpr uint8_t kStatShellOpen = 0x10;
constexpr uint8_t kStatRead = 0x20;
constexpr uint8_t kStatSeek = 0x40;
constexpr uint8_t kStatPlay = 0x80;

// Mode byte bits the controller looks at.
constexpr uint8_t kModeAutoPause = 0x02;
constexpr uint8_t kModeReport = 0x04;
constexpr uint8_t kModeXaFilter = 0x08;
constexpr uint8_t kModeWholeSector = 0x20;
constexpr uint8_t kModeXaAdpcm = 0x40;
constexpr uint8_t kModeDoubleSpeed = 0x80;

constexpr int kFifoBytes = 16;
// An interrupt reaches the interrupt controller this long after it is set.
constexpr uint64_t kPresentDelay = 5000;
// No scaled delay is shorter.
constexpr uint32_t kDelayFloor = 500;
// One sixtieth of a second: instant mode spreads its sectors over it.
constexpr uint32_t kFrameBudget = 564480;
// The two-second lead-in before LBA 0.
constexpr int32_t kLeadIn = 150;

// The LBA of an absolute M:S:F (the lead-in's 150 sectors come off).
constexpr int64_t cdrom_lba_of(int64_t m, int64_t s, int64_t f) { return (m * 60 + s) * 75 + f - kLeadIn; }

// Cycles from now until `due`: 0 when it has passed, at most 0x7FFFFFFF.
inline uint32_t cdrom_cycles_until(uint64_t due) {
    const uint64_t now = psx_cycle_count;
    if (due <= now) return 0;
    return due - now < 0x7FFFFFFFu ? uint32_t(due - now) : 0x7FFFFFFFu;
}

// A command written while an interrupt was outstanding.
struct CdromQueuedCommand {
    uint8_t cmd;
    uint8_t params[kFifoBytes];
    int32_t count;  // parameters held, 0..16
    int32_t valid;  // 1 while a command waits
};

// The scheduled second response of the last command.
struct CdromPendingCommand {
    uint8_t cmd;
    int32_t active;  // 1 while scheduled
    int32_t phase;   // set to 1 with active; kept for the snapshot
    uint64_t due;    // the guest cycle of the second response
};

// The tray (cdrom_tray.cpp drives it).
struct CdromLidState {
    uint64_t close_due;   // when the open tray closes again
    uint8_t tray_open;
    uint8_t shell_latch;  // 1 from an opening until a Getstat clears the shell bit
};

// Everything cdrom_init resets.
struct CdromDrive {
    // Registers.
    uint8_t index_reg;    // bank 0..3
    uint8_t stat_reg;     // the status byte most responses begin with
    uint8_t mode_reg;     // Setmode
    uint8_t request_reg;  // bit 7: the guest wants sector data
    uint8_t irq_enable;   // 5 bits
    uint8_t irq_flag;     // the outstanding interrupt's code, 0 when none
    uint8_t param_fifo[kFifoBytes];
    int32_t param_count;
    uint8_t response_fifo[kFifoBytes];
    int32_t response_count;
    int32_t response_read;

    // Interrupt presentation.
    uint64_t irq_present_due;         // presentable from this cycle; 0 = at once
    int32_t intc_request_latched;     // 1 once handed to the interrupt controller
    uint32_t irq_generation;          // interrupts set since reset
    uint32_t intc_latched_generation; // the one presented last

    CdromQueuedCommand queued_cmd;
    CdromPendingCommand pending;
    CdromLidState lid;
    int32_t lid_irq_pending;  // a tray INT5 waits for the flag register to clear

    // The seek target: the last accepted Setloc (plain numbers, not BCD)
    // and its LBA (-1 after reset).
    uint8_t seek_min, seek_sec, seek_sect;
    int32_t setloc_lba;
    int32_t setloc_pending;   // a Setloc came since the stream started or the last seek
    int32_t setloc_seek_far;  // the target lies more than 16 sectors from the old position

    // The read stream (the stream module runs it): the absolute M:S:F of
    // the next sector and the countdown to it.
    int32_t reading;
    uint8_t read_cmd;
    int32_t read_min, read_sec, read_sect;
    int32_t read_delay;
    // An XA end of file was seen: INT4 follows once the flag is clear.
    int32_t xa_data_end_pending;

    // The last sector read (the stream fills it; -1 before any).
    int32_t last_sector_lba;
    uint8_t last_sector_have_raw, last_sector_raw_mode;
    uint8_t last_sector_xa_file, last_sector_xa_channel, last_sector_xa_submode, last_sector_xa_coding;

    uint8_t filter_file, filter_channel;
    uint8_t cd_muted;

    // CD-DA play (the audio module plays it).
    int32_t cdda_playing;
    int32_t cdda_track;   // 1-based
    int32_t cdda_lba;     // the next sector to play
    int32_t cdda_delay;   // cycles to it
    int32_t cdda_data_end_pending;
    uint64_t cdda_sectors_played;  // sectors pushed to the SPU since reset
};

extern CdromDrive g_cdrom;

// The CD-audio volumes in the order left-to-left, left-to-right,
// right-to-left, right-to-right (0x80 unity): the guest writes the pending
// set and applies it at once. Kept across cdrom_init.
struct CdromVolumes {
    uint8_t pending[4];
    uint8_t decode[4];
};
extern CdromVolumes g_cdrom_volumes;

// The mounted disc (null when none) and the last letter of the licence
// string its region gives GetID ("SCEA", "SCEE", "SCEI").
extern IsoHandle *g_cdrom_disc;
extern char g_cdrom_licence_region;

// Speed: the active divisor (1 real time, 0 instant, n faster), the game's
// divisor and the instant rate.
extern int32_t g_disc_speed_divisor;
extern int32_t g_game_divisor;
extern int32_t g_instant_max_per_frame;

// ---- cdrom.cpp -------------------------------------------------------------------

// Closes the mounted image and mounts `path` (null: none), finding the
// disc's region for GetID.
void cdrom_mount(const char *path);
// Sets interrupt `code` with its response bytes (at most 16), presented
// 5,000 cycles on.
void cdrom_set_interrupt(uint8_t code, const uint8_t *bytes, int count);
// Hands a due, enabled, unpresented interrupt to the interrupt controller.
void cdrom_presentation_check();

// ---- cdrom_commands.cpp ------------------------------------------------------------

// Runs one command with the parameters in the parameter FIFO.
void cdrom_exec_command(uint8_t cmd);
// Produces the second response recorded in g_cdrom.pending.
void cdrom_process_pending();
// A delay of x real-time cycles at the active speed, at least 500.
uint32_t cdrom_scaled_delay(uint32_t x);
// CD-DA play stops (playing, track, countdown, data-end flag).
void cdrom_cdda_stop();

// ---- the read stream (cdrom_stream.cpp) -------------------------------------------------

// The sector ring: eight slots of at most a whole sector's 2,340 bytes
// (header, subheader and data), 2,048 in normal mode, 2,060 in whole-sector
// mode from an image of 2,048-byte sectors.
constexpr int kSectorSlots = 8;
constexpr int32_t kSlotBytes = 2340;

struct CdromSectorSlot {
    uint8_t data[kSlotBytes];
    int32_t size;      // 0 when empty, else 2048, 2060 or 2340
    int32_t read_pos;  // bytes the guest has taken
};

// Everything of the stream cdrom_init resets besides the read position and
// countdown in CdromDrive.
struct CdromStream {
    CdromSectorSlot ring[kSectorSlots];
    int32_t ring_write;  // the newest slot
    int32_t ring_read;   // the current slot, the one the guest reads
    // A data-ready interrupt deferred behind another interrupt: its status
    // byte, its slot, and the cycle it is set at (0: until the next
    // acknowledge gives it one).
    uint8_t pending_dataready;
    uint8_t pending_dataready_stat;
    int32_t pending_dataready_slot;
    uint64_t pending_present_due;
    // Cycles an accelerated stream has waited for its consumer since the
    // last sector.
    int32_t accel_block_accum;
    // The cycle the next sector is due (0 while idle).
    uint64_t next_due;
    // The last sector read, delivered or not (its LBA and header fields are
    // in CdromDrive): its bytes, their count, the frame and mode of the read.
    uint8_t last_sector_buffer[kSlotBytes];
    int32_t last_sector_size;
    uint32_t last_sector_frame;
    uint8_t last_sector_mode;
};
extern CdromStream g_cdrom_stream;

// The stream's counters; never reset.
struct CdromStreamCounters {
    uint64_t dataready_fires;    // INT1 set for a sector
    uint64_t int1_pended;        // INT1 deferred behind another interrupt
    uint64_t int1_lost;          // a deferred INT1 replaced by a newer one
    uint64_t ring_starved;       // data wanted from an empty or used-up slot that is not the newest
    uint64_t ring_dropped;       // a delivery overwrote a slot with unread bytes
    uint64_t accel_consumer_waits;        // stream steps held for the consumer
    uint64_t accel_consumer_wait_cycles;  // and their cycles
};
extern CdromStreamCounters g_cdrom_stream_counters;

// Slots, ring, deferred data ready and the last-sector record back to
// empty (cdrom_init).
void cdrom_stream_reset();
// ReadN/ReadS: the stream starts at the seek target.
void cdrom_stream_start(uint8_t cmd);
// The stream stops: no countdown, no deferred data ready; the ring stays.
void cdrom_stream_stop();
// Another disc: every slot empty, both ring indices 0, and no last sector
// (its LBA -1, its size 0).
void cdrom_stream_forget_disc();
// The stream's part of cdrom_advance: the deferred data-ready interrupt,
// then at most one sector.
void cdrom_stream_step(uint32_t cycles);
// Cycles until a deferred data-ready interrupt or the next sector.
uint32_t cdrom_stream_cycles_to_event();
// At every interrupt acknowledge: a deferred data-ready interrupt gets its time.
void cdrom_stream_on_acknowledge();
// The data port: unread bytes wanted and present in the current sector (the
// status register's bit 6), the next byte, and the sector read again from
// its start (request bit 7 cleared).
int cdrom_stream_data_pending();
uint8_t cdrom_stream_read_byte();
void cdrom_stream_rewind_sector();

// ---- CD audio (cdrom_xa.cpp, cdrom_cdda.cpp, cdrom_audio_mix.cpp) ---------------------

// The XA-ADPCM decoder: the stream being played (file, channel and coding
// byte; 0xFF after a reset) and the last two decoded samples of each
// channel ({prev1, prev2}; a mono stream keeps the same pair in both),
// which carry from sector to sector only while the identity stays.
struct CdromXaDecoder {
    int32_t stream_active;  // an XA sector was played since the last reset
    uint8_t stream_file, stream_channel, stream_coding;
    int32_t hist_l[2], hist_r[2];
};
extern CdromXaDecoder g_cdrom_xa;

// The XA decoder's histories and stream identity back to their reset state.
void cdrom_xa_reset();
// The CD-DA step of cdrom_advance: due sectors of CD-DA play (at most 16),
// then an owed INT4 once the flag is clear.
void cdrom_cdda_step(uint32_t cycles);
// The header fields of a sector the stream read: byte 15 of a raw sector
// (0 without one) and, for Mode 2, its subheader's bytes 16-19.
struct CdromSectorHeader {
    uint8_t raw_mode, file, channel, submode, coding;
};
// Every sector the stream reads is offered to the XA decoder (the raw
// 2,352 bytes, zeros when the image has none); 1 when it played it as
// audio, and then it is not delivered as data.
int cdrom_maybe_deliver_xa_audio(const uint8_t *raw_sector, int32_t lba, const CdromSectorHeader &header);

// Stereo frames (left, right interleaved) through the CD-audio volume
// matrix (left-to-left, left-to-right, right-to-left, right-to-right; 0x80
// is unity): left = (LL*L >> 7) + (RL*R >> 7), right = (LR*L >> 7) +
// (RR*R >> 7), each clamped to 16 bits. Unity leaves the frames alone.
void cdrom_audio_apply_volume(int16_t *frames, int count, const uint8_t volume[4]);
// The largest magnitude among the frames' left samples, at most 0x7FFF.
uint16_t cdrom_audio_left_peak(const int16_t *frames, int count);
// Runs of more than 63 silent frames (both sides 0) as audio-trace events
// of kind 9: the LBA, and min(length, 16,383) | first frame << 14, plus
// `tag`.
void cdrom_audio_note_silence(const int16_t *frames, int count, int32_t lba, uint32_t tag);

// ---- the tray (cdrom_tray.cpp) -------------------------------------------------------

// The tray stays open two seconds.
constexpr uint64_t kTrayOpenCycles = 67737600;
// While it is open the status byte is shell open and error.
constexpr uint8_t kStatTrayOpen = kStatShellOpen | kStatError;

// The tray opens: reads and CD audio stop, the status byte becomes 0x11,
// the tray closes again two seconds on, and INT5 (0x11, 0x08) is set now or,
// behind an outstanding interrupt, once the flag register clears. An open
// tray starts a new full period.
void cdrom_tray_begin_open_cycle();
// Start and end of every cdrom_advance: a waiting tray interrupt, closing.
void cdrom_tray_step();
// The tray INT5 that waited behind another interrupt, once the flag
// register is clear (the acknowledge that cleared it calls this).
void cdrom_tray_raise_waiting_interrupt();

// ---- warm routes (cdrom_warm_routes.cpp) --------------------------------------------------

// Every accepted Setloc, with its LBA.
void cdrom_warm_routes_on_setloc(int32_t lba);
// All registrations and their counters dropped (cdrom_init).
void cdrom_warm_routes_reset();
// The matcher forgets what it followed (a disc swap); registrations and
// counters stay.
void cdrom_warm_routes_disarm();
// While the guest follows a route: its rate in sectors per 564,480-cycle
// frame (32 for a route index the table has not); 0 while none is active.
int32_t cdrom_warm_route_rate();
// A stream step held for the guest while a route is active, and a sector
// delivered then.
void cdrom_warm_route_note_wait(uint32_t cycles);
void cdrom_warm_route_note_sector();

// ---- diagnostic records (cdrom_diag.cpp, cdrom_timing.cpp) ---------------------------------

// One trace record: kind, address, value, access width (1 for registers,
// 4 for DMA words; a CD-DA sector's track).
void cdrom_trace_record(uint8_t kind, uint32_t address, uint32_t value, uint8_t width);
// A command executed (kind 0x43) or queued (0x51) with its parameters.
void cdrom_command_history_record(uint8_t kind, uint8_t cmd, const uint8_t *params, int count);
// A command's second response was produced.
void cdrom_diag_note_completed(uint8_t cmd);
// One sector read: its LBA, the size delivered (2,048 for a sector kept out
// of the ring), whether it went into the ring or was played as XA audio,
// and its first 128 bytes (the last-sector fields are already stored).
void cdrom_sector_history_record(int32_t lba, int32_t size, uint8_t data_delivered, uint8_t xa_audio,
                                 const uint8_t *bytes);
// The trace ring, command history and sector history cleared (cdrom_init).
void cdrom_diag_reset();

// A data-ready interrupt reached the interrupt controller.
void cdrom_timing_note_int1_presented();
// A stream started (the read position and the stream state already set)
// with its first-sector delay.
void cdrom_timing_note_stream_start(uint32_t first_delay);
// A sector came due: its timing record opens (due: when it was scheduled),
// then gathers the flags below; the record of a deferred INT1 that a newer
// one replaced is marked lost, and one whose INT1 was set at last notes it.
void cdrom_timing_open(uint64_t due, int32_t lba);
void cdrom_timing_note(uint8_t flags);
void cdrom_timing_note_deferred_lost();
void cdrom_timing_note_deferred_set();
// A command's second response scheduled this far ahead, by kind.
enum class CdromProbe : uint8_t { Pause, Seek, Motor, Stop };
void cdrom_timing_note_probe(CdromProbe probe, uint64_t delay);

// Trace record kinds, with what the address and value (and width) hold
// where they hold more than nothing.
constexpr uint8_t kTraceXaPlayed = 0x41;     // LBA; file << 24 | channel << 16 | coding << 8 | frames / 32
constexpr uint8_t kTraceCommand = 0x43;      // the command
constexpr uint8_t kTraceDmaWord = 0x44;      // the word, width 4 (PSX_CD_DMA_TRACE)
constexpr uint8_t kTracePresented = 0x46;    // the flag
constexpr uint8_t kTraceInterrupt = 0x49;    // the code
constexpr uint8_t kTraceRosterMount = 0x4D;  // disc number; 1
constexpr uint8_t kTraceInit = 0x4E;         // a disc is present
constexpr uint8_t kTraceUnreadSlot = 0x4F;   // a sector due over unread bytes: the read position's LBA
constexpr uint8_t kTraceTrayOpen = 0x4F;     // the open period
constexpr uint8_t kTraceInt1Replaced = 0x50; // the LBA of the sector whose INT1 replaced it
constexpr uint8_t kTraceQueued = 0x51;       // the command
constexpr uint8_t kTraceRead = 0x52;         // register address; the byte read
constexpr uint8_t kTraceSector = 0x53;       // the LBA
constexpr uint8_t kTraceWrite = 0x57;        // register address; the byte written
constexpr uint8_t kTraceCancelled = 0x58;    // the command whose second response was cancelled
constexpr uint8_t kTraceXaRefused = 0x58;    // LBA; file << 16 | channel << 8 | coding
constexpr uint8_t kTraceXaSkipped = 0x61;    // LBA; file << 16 | channel << 8 | coding
constexpr uint8_t kTraceCddaSector = 0x61;   // the LBA, width the track
constexpr uint8_t kTraceMasked = 0x66;       // the flag
constexpr uint8_t kTraceNotData = 0x73;      // file << 24 | channel << 16 | submode << 8 | coding
constexpr uint8_t kTraceTrayClosed = 0x77;   // a disc is present

// Timing record flags.
constexpr uint8_t kTimingData = 0x01;      // the sector was read
constexpr uint8_t kTimingDma = 0x02;       // while a DMA transfer ran
constexpr uint8_t kTimingDeferred = 0x04;  // its INT1 deferred
constexpr uint8_t kTimingLost = 0x08;      // its deferred INT1 replaced
constexpr uint8_t kTimingIrq = 0x10;       // its INT1 or INT4 set
constexpr uint8_t kTimingPresented = 0x20; // its INT1 presented
