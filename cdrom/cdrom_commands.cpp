// The CD-ROM controller's command set: each command's first response,
// its scheduled second response and what it does to the drive.
#include <algorithm>
#include <cstdlib>

#include "cdrom/cdrom_neighbours.h"
#include "cdrom/cdrom_state.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"

namespace {

// Carries out guest commands one at a time against the shared drive state. cdrom_exec_command
// drops an unfinished second response, empties the response buffer and calls the command's
// handler, which checks disc and parameters, changes the drive and raises the first response. Slow
// operations also leave their command byte and a due cycle in the single pending slot.
// cdrom_process_pending later takes that slot, settles the status bits and raises the completion.
// Answers carry the status register as it stands when they are raised, so the order of status
// changes and answers is visible to the guest.
CdromDrive &s = g_cdrom;

// Command bytes.
enum : uint8_t {
    // ReadN and ReadS share a handler, as do SeekL and SeekP, but the byte itself is passed on, so
    // the stream start and the pending slot know which one was issued.
    kGetstat = 0x01, kSetloc = 0x02, kPlay = 0x03, kReadN = 0x06, kMotorOn = 0x07,
    kStop = 0x08, kPause = 0x09, kInit = 0x0A, kMute = 0x0B, kDemute = 0x0C,
    kSetfilter = 0x0D, kSetmode = 0x0E, kGetparam = 0x0F, kGetlocL = 0x10,
    kGetlocP = 0x11, kGetTN = 0x13, kGetTD = 0x14, kSeekL = 0x15, kSeekP = 0x16,
    kTest = 0x19, kGetID = 0x1A, kReadS = 0x1B, kReadTOC = 0x1E,
};

// Delays in guest cycles (33,868,800 a second).
constexpr uint32_t kMotorDelay = 30000;
constexpr uint32_t kStopDelay = 30000;
constexpr uint32_t kPauseIdleDelay = 5000;
// Init, GetID and ReadTOC use their delays as written, without cdrom_scaled_delay; this one is
// about 3.9 ms.
constexpr uint32_t kInitDelay = 131072;
constexpr uint32_t kSeekFarDelay = 1806336;
constexpr uint32_t kSeekNearDelay = 2048;
constexpr uint32_t kGetIdDelay = 33868;
constexpr uint32_t kReadTocDelay = 30000000;
// 33,868,800 / 75 sectors a second = 451,584.
constexpr int32_t kCddaSectorCycles = 451584;  // CD-DA always plays at single speed
// A seek further than this many sectors takes the long delay.
constexpr int64_t kNearSeekSectors = 16;
// The Test sub-function that answers the controller's version date.
constexpr uint8_t kTestVersion = 0x20;

// The event ring's record of an executed command.
constexpr int kEventScheduled = 9;
constexpr int kDetailCommand = 17;

// 0x59 gives 5 * 10 + 9 = 59. Digits are not checked: 0xAA gives 110, which is why get_td compares
// the raw byte for the lead-out.
constexpr uint8_t bcd_to_int(uint8_t b) { return uint8_t((b >> 4) * 10 + (b & 0x0F)); }
// Holds for 0 to 99, where both digits fit a nibble: 74 becomes 0x74.
constexpr uint8_t int_to_bcd(int64_t v) { return uint8_t(((v / 10) << 4) | (v % 10)); }

// LBA of an absolute M:S:F (the lead-in's 150 sectors come off).
constexpr int64_t lba_of(int64_t m, int64_t s_, int64_t f) { return (m * 60 + s_) * 75 + f - kLeadIn; }

// M:S:F of a sector count, each in BCD.
void put_msf(uint8_t *out, int64_t n) {
    // A minute is 60 * 75 = 4,500 sectors. A count of 150 gives 00:02:00, the absolute time of LBA
    // 0.
    out[0] = int_to_bcd(n / 4500);
    out[1] = int_to_bcd((n % 4500) / 75);
    out[2] = int_to_bcd(n % 75);
}

int64_t seek_target_lba() { return lba_of(s.seek_min, s.seek_sec, s.seek_sect); }
int64_t read_position_lba() { return lba_of(s.read_min, s.read_sec, s.read_sect); }

// No bounds check here; callers test param_count before they read a parameter.
uint8_t param(int i) { return s.param_fifo[i]; }

// The list's bytes live only for the duration of this call.
void answer(uint8_t code, std::initializer_list<uint8_t> bytes) {
    cdrom_set_interrupt(code, bytes.begin(), int(bytes.size()));
}
void answer_stat(uint8_t code) { cdrom_set_interrupt(code, &s.stat_reg, 1); }

// There is one slot, so a second call would replace the first. The due time is an absolute cycle
// count, which needs no ticking down.
void schedule(uint8_t cmd, uint64_t delay) {
    s.pending.cmd = cmd;
    s.pending.active = 1;
    s.pending.phase = 1;
    s.pending.due = psx_cycle_count + delay;
}

// The read stream, CD-DA and the XA decoder stop; the SPU's CD-audio input
// is emptied.
void stop_all_audio_and_reads() {
    cdrom_stream_stop();
    cdrom_cdda_stop();
    cdrom_xa_reset();
    spu_cd_audio_reset();
}

// ---- the commands -------------------------------------------------------------------

void getstat() {
    // With no disc the shell bit is set again on each Getstat, whatever the latch says.
    s.stat_reg |= cdrom_has_disc() ? kStatMotor : kStatShellOpen;
    answer_stat(kIntAck);
    // The response shows a shell opened since the last Getstat once; the
    // bit clears after it while the tray is closed.
    if (!s.lid.tray_open && s.lid.shell_latch) {
        s.stat_reg &= uint8_t(~kStatShellOpen);
        s.lid.shell_latch = 0;
    }
}

void setloc() {
    if (s.param_count >= 3) {
        // The distance is measured from the last sector read or, before any read, from the
        // previous target, so this must come before the seek fields are overwritten.
        const int64_t old = s.last_sector_lba >= 0 ? s.last_sector_lba : seek_target_lba();
        s.seek_min = bcd_to_int(param(0));
        s.seek_sec = bcd_to_int(param(1));
        s.seek_sect = bcd_to_int(param(2));
        const int64_t lba = seek_target_lba();
        s.setloc_lba = int32_t(lba);
        s.setloc_pending = 1;
        // Used by the next seek to choose its delay. From LBA 1000, a target of 1016 is near and
        // 1017 is far.
        s.setloc_seek_far = std::llabs(lba - old) > kNearSeekSectors ? 1 : 0;
        cdrom_warm_routes_on_setloc(s.setloc_lba);
    }
    answer_stat(kIntAck);
}

void play() {
    IsoHandle *disc = g_cdrom_disc;
    if (!cdrom_has_disc()) {
        answer(kIntError, {uint8_t(s.stat_reg | kStatError)});
        return;
    }
    // The track number arrives in BCD; a missing parameter counts as 0, meaning play from the
    // Setloc position.
    const int track_param = s.param_count >= 1 ? bcd_to_int(param(0)) : 0;
    int64_t start;
    int track = 0;
    bool audio;
    if (track_param != 0) {
        if (track_param > iso_track_count(disc) || !iso_track_is_audio(disc, track_param)) {
            answer(kIntError, {uint8_t(s.stat_reg | kStatError), 0x10});
            return;
        }
        start = iso_track_start_lba(disc, track_param);
        track = track_param;
        audio = true;
    } else {
        start = std::max<int64_t>(s.setloc_lba >= 0 ? s.setloc_lba : seek_target_lba(), 0);
        const int count = iso_track_count(disc);
        // Keeps the last track whose pregap begins at or before the start, so a position inside a
        // pregap belongs to the track that follows it. Track stays 0 if none matches.
        for (int i = 1; i <= count; ++i)
            if (iso_track_pregap_lba(disc, i) <= start) track = i;
        audio = track != 0 && iso_track_is_audio(disc, track);
    }
    cdrom_stream_stop();
    if (audio) {
        spu_cd_audio_reset();
        s.cdda_playing = 1;
        s.cdda_track = track;
        s.cdda_lba = int32_t(start);
        s.cdda_delay = kCddaSectorCycles;
    }
    s.cdda_data_end_pending = 0;
    // The mask keeps bits 0, 2, 3 and 4, so earlier activity bits are gone before Play and Motor
    // are set. This happens for a data track too, which starts no CD-DA.
    s.stat_reg = uint8_t((s.stat_reg & 0x1D) | kStatPlay | kStatMotor);
    answer_stat(kIntAck);
}

void start_reading(uint8_t cmd) {
    if (!cdrom_has_disc()) {
        answer(kIntError, {uint8_t(s.stat_reg | kStatError)});
        return;
    }
    // A Setloc to the very sector the stream has reached counts as no move, so a guest that
    // repeats Setloc and Read while streaming does not restart the stream.
    const bool at_position =
        s.seek_min == s.read_min && s.seek_sec == s.read_sec && s.seek_sect == s.read_sect;
    if (s.reading && (!s.setloc_pending || at_position)) {
        s.setloc_pending = 0;  // the running stream goes on untouched
    } else {
        cdrom_stream_start(cmd);
    }
    answer_stat(kIntAck);
}

void motor_on() {
    if (s.stat_reg & kStatMotor) {
        answer(kIntError, {uint8_t(s.stat_reg | kStatError), 0x20});
        return;
    }
    answer_stat(kIntAck);
    const uint64_t delay = cdrom_xa_stream_active() ? kMotorDelay : cdrom_scaled_delay(kMotorDelay);
    schedule(kMotorOn, delay);
    cdrom_timing_note_probe(CdromProbe::Motor, delay);
}

void stop_drive() {
    stop_all_audio_and_reads();
    // Clears the three activity bits at once. The motor bit stays in this first response and falls
    // in cdrom_process_pending.
    s.stat_reg &= 0x1F;
    answer_stat(kIntAck);
    schedule(kStop, cdrom_scaled_delay(kStopDelay));
    cdrom_timing_note_probe(CdromProbe::Stop, cdrom_scaled_delay(kStopDelay));
}

// How long a pause takes from where the head is: longer further out, half
// as long at double speed; not scaled by the speed divisor.
uint64_t pause_delay() {
    int64_t n;
    if (s.reading)
        n = read_position_lba();
    else if (s.stat_reg & (kStatRead | kStatPlay))
        n = s.last_sector_lba;
    else
        return kPauseIdleDelay;
    // With no sector read yet the position can be negative, which would become a huge delay in the
    // unsigned arithmetic below.
    n = std::max<int64_t>(n, 0);
    // One minute in, n = 4500 gives 42,596 + 1,124,584 = 1,167,180 cycles at double speed and
    // 2,334,360, about 69 ms, at single speed.
    const uint64_t delay = uint64_t(n) * 42596 / 4500 + 1124584;
    return (s.mode_reg & kModeDoubleSpeed) ? delay : delay * 2;
}

void pause_drive() {
    // Taken before anything stops, because it depends on the reading flag and on status bits that
    // the mask below clears.
    const uint64_t delay = pause_delay();
    stop_all_audio_and_reads();
    s.stat_reg &= 0x5F;
    answer_stat(kIntAck);
    schedule(kPause, delay);
    cdrom_timing_note_probe(CdromProbe::Pause, delay);
}

void init_drive() {
    stop_all_audio_and_reads();
    // Assigned rather than masked, so error and activity bits all go.
    s.stat_reg = cdrom_has_disc() ? kStatMotor : kStatShellOpen;
    answer_stat(kIntAck);
    schedule(kInit, kInitDelay);
}

void setfilter() {
    if (s.param_count >= 2) {
        s.filter_file = param(0);
        s.filter_channel = param(1);
        cdrom_xa_reset();
    }
    answer_stat(kIntAck);
}

void setmode() {
    if (s.param_count >= 1) {
        s.mode_reg = param(0);
        // Turning XA off also empties the SPU's input, so audio already queued does not play on.
        if (!(s.mode_reg & kModeXaAdpcm)) {
            cdrom_xa_reset();
            spu_cd_audio_reset();
        }
    }
    answer_stat(kIntAck);
}

// Where the last sector read came from, with its header's mode byte and
// XA subheader.
void getloc_l() {
    uint8_t r[8];
    // Before the first sector is read there is no header to report, so the read position stands in
    // and the mode byte falls back to 2.
    put_msf(r, s.last_sector_lba >= 0 ? int64_t(s.last_sector_lba) + kLeadIn : read_position_lba() + kLeadIn);
    r[3] = s.last_sector_have_raw ? s.last_sector_raw_mode : 2;
    r[4] = s.last_sector_xa_file;
    r[5] = s.last_sector_xa_channel;
    r[6] = s.last_sector_xa_submode;
    r[7] = s.last_sector_xa_coding;
    cdrom_set_interrupt(kIntAck, r, 8);
}

// Track, index, the time within the track and on the disc.
void getloc_p() {
    int64_t track, position, relative;
    if (s.cdda_playing) {
        track = s.cdda_track;
        position = s.cdda_lba;
        // With a track starting at LBA 10000 and playback at 10150, the relative time is 00:02:00
        // and the absolute time, 10300 sectors, is 02:17:25. In a pregap this is negative and is
        // answered as zero.
        relative = position - int64_t(iso_track_start_lba(g_cdrom_disc, s.cdda_track));
    } else {
        track = 1;
        if (s.reading)
            position = read_position_lba();
        else
            position = s.last_sector_lba >= 0 ? s.last_sector_lba : seek_target_lba();
        relative = position;
    }
    uint8_t r[8];
    r[0] = int_to_bcd(track);
    r[1] = 0x01;
    put_msf(r + 2, std::max<int64_t>(relative, 0));
    put_msf(r + 5, std::max<int64_t>(position + kLeadIn, 0));
    cdrom_set_interrupt(kIntAck, r, 8);
}

void get_tn() {
    // Answers one track when no disc is mounted, so this command never fails.
    const int last = g_cdrom_disc ? std::max(iso_track_count(g_cdrom_disc), 1) : 1;
    answer(kIntAck, {s.stat_reg, 0x01, int_to_bcd(last)});
}

void get_td() {
    if (!cdrom_has_disc()) {
        answer(kIntError, {uint8_t(s.stat_reg | kStatError), 0x80});
        return;
    }
    const uint8_t raw = s.param_count >= 1 ? param(0) : 0;
    const int track = bcd_to_int(raw);
    // No track (0x00, or 0xAA for the lead-out): the end of the disc.
    const int64_t position = (raw == 0x00 || raw == 0xAA || track == 0)
                                 ? int64_t(iso_sector_count(g_cdrom_disc))
                                 : int64_t(iso_track_start_lba(g_cdrom_disc, track));
    uint8_t msf[3];
    put_msf(msf, std::max<int64_t>(position + kLeadIn, 0));
    // The frame part is dropped; the guest gets whole seconds.
    answer(kIntAck, {s.stat_reg, msf[0], msf[1]});
}

void seek_to_target(uint8_t cmd) {
    if (!cdrom_has_disc()) {
        answer(kIntError, {uint8_t(s.stat_reg | kStatError | kStatSeekError)});
        return;
    }
    stop_all_audio_and_reads();
    // The read position moves to the target now, not when the seek completes, so a position query
    // during the seek can already see it.
    s.read_min = s.seek_min;
    s.read_sec = s.seek_sec;
    s.read_sect = s.seek_sect;
    s.stat_reg = uint8_t((s.stat_reg & 0x7F) | kStatSeek);
    answer_stat(kIntAck);
    const uint64_t delay = cdrom_scaled_delay(s.setloc_seek_far ? kSeekFarDelay : kSeekNearDelay);
    schedule(cmd, delay);
    cdrom_timing_note_probe(CdromProbe::Seek, delay);
}

void test_command() {
    if (s.param_count >= 1 && param(0) == kTestVersion) {
        // The controller's version date: 1994-09-19, version 0xC0.
        answer(kIntAck, {0x94, 0x09, 0x19, 0xC0});
        return;
    }
    answer_stat(kIntAck);
}

void get_id() {
    // The disc is not examined until the second response, which therefore describes whatever is
    // mounted by then.
    answer_stat(kIntAck);
    schedule(kGetID, kGetIdDelay);
}

void read_toc() {
    answer_stat(kIntAck);
    schedule(kReadTOC, kReadTocDelay);
}

// GetID's second response: a licensed data disc of the mounted disc's
// region.
void get_id_complete() {
    if (!cdrom_has_disc()) {
        answer(kIntError, {uint8_t(s.stat_reg | kStatIdError), 0x80});
        return;
    }
    answer(kIntComplete,
           {s.stat_reg, 0x00, 0x20, 0x00, 'S', 'C', 'E', uint8_t(g_cdrom_licence_region)});
}

} // namespace

uint32_t cdrom_scaled_delay(uint32_t x) {
    uint32_t d;
    // A divisor of 0 means instant mode: x is ignored and every scaled delay is the same share of
    // a frame, a quarter of the budget for a maximum of 4. Otherwise a divisor of 4 turns 30,000
    // into 7,500. The floor applies in each case.
    if (g_disc_speed_divisor == 0)
        d = kFrameBudget / uint32_t(std::max(g_instant_max_per_frame, 1));
    else if (g_disc_speed_divisor > 0)
        d = x / uint32_t(g_disc_speed_divisor);
    else
        d = x;  // no divisor below 0 is set; treat it as real time
    return std::max(d, kDelayFloor);
}

// Leaves samples already in the SPU's ring; stop_all_audio_and_reads empties that separately.
void cdrom_cdda_stop() {
    s.cdda_playing = 0;
    s.cdda_track = 0;
    s.cdda_delay = 0;
    s.cdda_data_end_pending = 0;
}

void cdrom_exec_command(uint8_t cmd) {
    // Recorded before the cancellation below, so the entry still shows the second response that
    // was outstanding.
    cdrom_trace_record(kTraceCommand, 0, cmd, 0);
    event_ring_record_aux(kEventScheduled, kDetailCommand, cmd);
    // Even a Getstat cancels it. The status changes that completion would have made are lost with
    // it.
    if (s.pending.active) {
        s.pending.active = 0;
        cdrom_trace_record(kTraceCancelled, 0, s.pending.cmd, 0);
    }
    s.response_count = 0;
    s.response_read = 0;

    switch (cmd) {
    case kGetstat: getstat(); break;
    case kSetloc: setloc(); break;
    case kPlay: play(); break;
    case kReadN: case kReadS: start_reading(cmd); break;
    case kMotorOn: motor_on(); break;
    case kStop: stop_drive(); break;
    case kPause: pause_drive(); break;
    case kInit: init_drive(); break;
    case kMute: s.cd_muted = 1; answer_stat(kIntAck); break;
    case kDemute: s.cd_muted = 0; answer_stat(kIntAck); break;
    case kSetfilter: setfilter(); break;
    case kSetmode: setmode(); break;
    case kGetparam: answer(kIntAck, {s.stat_reg, s.mode_reg, 0x00, s.filter_file, s.filter_channel}); break;
    case kGetlocL: getloc_l(); break;
    case kGetlocP: getloc_p(); break;
    case kGetTN: get_tn(); break;
    case kGetTD: get_td(); break;
    case kSeekL: case kSeekP: seek_to_target(cmd); break;
    case kTest: test_command(); break;
    case kGetID: get_id(); break;
    case kReadTOC: read_toc(); break;
    default: answer(kIntError, {uint8_t(s.stat_reg | kStatError)}); break;
    }

    // The count is saved before it is cleared for the next command, and clamped because the
    // history copies that many bytes. The parameter bytes themselves stay in the buffer.
    const int count = std::clamp(s.param_count, 0, kFifoBytes);
    s.param_count = 0;
    cdrom_presentation_check();
    cdrom_command_history_record(kTraceCommand, cmd, s.param_fifo, count);
}

void cdrom_process_pending() {
    // Copied and released before answering, so the slot is free when the completion is raised.
    const uint8_t cmd = s.pending.cmd;
    s.pending.active = 0;
    s.pending.due = 0;
    s.response_count = 0;
    s.response_read = 0;
    switch (cmd) {
    case kMotorOn: s.stat_reg |= kStatMotor; break;
    case kStop: s.stat_reg &= uint8_t(~(kStatMotor | kStatRead | kStatSeek | kStatPlay)); break;
    case kPause: s.stat_reg &= uint8_t(~kStatRead); break;
    case kSeekL:
    case kSeekP:
        // The seek has used up the Setloc, so a following read does not treat it as a new target.
        s.setloc_seek_far = 0;
        s.setloc_pending = 0;
        // Swaps the Seek bit for Read. A Pause issued after this therefore takes the
        // position-based delay instead of the idle one.
        s.stat_reg = uint8_t((s.stat_reg & 0xBF) | kStatRead);
        break;
    case kGetID: break;  // answered below with the disc's identity
    default: break;      // Init, ReadTOC
    }
    if (cmd == kGetID)
        get_id_complete();
    else
        answer_stat(kIntComplete);
    cdrom_diag_note_completed(cmd);
}
