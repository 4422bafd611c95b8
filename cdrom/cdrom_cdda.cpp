// CD-DA play: Play starts it at a track or the seek target; from then on a
// raw audio sector (588 stereo frames of little-endian 16-bit samples, left
// first) goes to the SPU's CD-audio input every 451,584 cycles, the single
// speed period, whatever the speed divisor and the double-speed bit, and
// without waiting for the guest. In report mode every tenth sector raises
// INT1 with the position and the sector's peak. At the end of a track play
// stops with INT4 (always under auto-pause; otherwise when no audio track
// follows) or runs on into the next track through its pregap.
#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "cdrom/cdrom_neighbours.h"
#include "cdrom/cdrom_state.h"

namespace {

CdromDrive &s = g_cdrom;

constexpr int32_t kSectorCycles = 451584;  // 75 sectors a second
constexpr int kFrames = 588;               // 2,352 bytes of 16-bit stereo
constexpr uint32_t kRawBytes = 2352;
// After a long service gap no more than this many sectors play at once.
constexpr int kMaxSectorsPerStep = 16;

int16_t s_frames[2 * kFrames];

constexpr uint8_t int_to_bcd(int64_t v) { return uint8_t(((v / 10) << 4) | (v % 10)); }

// M:S:F of a sector count, each in BCD.
void put_msf(uint8_t *out, int64_t n) {
    out[0] = int_to_bcd(n / 4500);
    out[1] = int_to_bcd((n % 4500) / 75);
    out[2] = int_to_bcd(n % 75);
}

// The sector at `lba` into s_frames; silence when it cannot be read (no
// disc, a position outside the image, a file shorter than its sheet).
void read_frames(int32_t lba) {
    uint8_t raw[kRawBytes];
    if (!g_cdrom_disc || lba < 0 || !iso_read_raw_sector(g_cdrom_disc, uint32_t(lba), raw, sizeof raw)) {
        std::fill(std::begin(s_frames), std::end(s_frames), int16_t(0));
        return;
    }
    for (int i = 0; i < 2 * kFrames; ++i) s_frames[i] = int16_t(uint16_t(raw[2 * i] | raw[2 * i + 1] << 8));
}

// Report mode: at frames 0, 10, ..., 70 of each second of the absolute
// position, INT1 with stat, track, index, a time and the left channel's
// peak; the time is absolute at 0, 20, 40 and 60, relative to the track's
// start (seconds bit 7 set) at 10, 30, 50 and 70. A report due while
// another interrupt is outstanding is skipped.
void report(int32_t lba) {
    const int64_t absolute = std::max<int64_t>(int64_t(lba) + kLeadIn, 0);
    const int64_t frame = absolute % 75;
    if (frame % 10 != 0 || s.irq_flag != 0) return;
    const int64_t track_start = iso_track_start_lba(g_cdrom_disc, s.cdda_track);
    uint8_t r[8];
    r[0] = s.stat_reg;
    r[1] = int_to_bcd(s.cdda_track);
    r[2] = track_start <= lba ? 1 : 0;  // index 1 from the track's start, 0 in its pregap
    if ((frame / 10) % 2 == 0) {
        put_msf(r + 3, absolute);
    } else {
        put_msf(r + 3, std::abs(int64_t(lba) - track_start));
        r[4] |= 0x80;
    }
    const uint16_t peak = cdrom_audio_left_peak(s_frames, kFrames);
    r[6] = uint8_t(peak);
    r[7] = uint8_t(peak >> 8);
    cdrom_set_interrupt(kIntDataReady, r, 8);
}

void stop_at_end() {
    s.cdda_playing = 0;
    s.cdda_track = 0;
    s.cdda_delay = 0;
    s.stat_reg &= uint8_t(~kStatPlay);
    s.cdda_data_end_pending = 1;
    if (s.irq_flag == 0) {
        s.cdda_data_end_pending = 0;
        cdrom_set_interrupt(kIntDataEnd, &s.stat_reg, 1);
    }
}

// A track ends where the next one's pregap begins, the last one at the end
// of the image.
void end_of_track() {
    IsoHandle *disc = g_cdrom_disc;
    const int count = iso_track_count(disc);
    const int track = s.cdda_track;
    const int64_t end = track >= 1 && track <= count - 1 ? int64_t(iso_track_pregap_lba(disc, track + 1))
                                                         : int64_t(iso_sector_count(disc));
    if (end != 0 && s.cdda_lba < end) return;
    if ((s.mode_reg & kModeAutoPause) || track + 1 > count || !iso_track_is_audio(disc, track + 1))
        stop_at_end();
    else
        s.cdda_track = track + 1;
}

void play_sector() {
    const int32_t lba = s.cdda_lba;
    read_frames(lba);
    if (s.mode_reg & kModeReport) report(lba);
    if (s.cd_muted) std::fill(std::begin(s_frames), std::end(s_frames), int16_t(0));
    cdrom_audio_apply_volume(s_frames, kFrames, g_cdrom_volumes.decode);
    spu_cd_audio_push(s_frames, kFrames);
    ++s.cdda_sectors_played;
    cdrom_trace_record(kTraceCddaSector, 0, uint32_t(lba), uint8_t(s.cdda_track));
    s.cdda_delay += kSectorCycles;
    ++s.cdda_lba;
    end_of_track();
}

} // namespace

void cdrom_cdda_step(uint32_t cycles) {
    if (s.cdda_playing) {
        s.cdda_delay = int32_t(std::max<int64_t>(int64_t(s.cdda_delay) - cycles, INT32_MIN + int64_t(kSectorCycles)));
        for (int played = 0; s.cdda_playing && s.cdda_delay <= 0;) {
            play_sector();
            if (++played == kMaxSectorsPerStep) {
                if (s.cdda_playing && s.cdda_delay <= 0) s.cdda_delay = kSectorCycles;
                break;
            }
        }
    }
    if (s.cdda_data_end_pending && s.irq_flag == 0) {
        s.cdda_data_end_pending = 0;
        cdrom_set_interrupt(kIntDataEnd, &s.stat_reg, 1);
    }
}
