// A disc of CD-DA tracks for the drive, made in a scratch folder, and
// guest time served in small steps as the device service serves it (CD-DA
// plays its sectors at whichever steps come; it asks for none).
//
//   track 1  data   LBA 0-29
//   track 2  audio  pregap 30-179, LBA 180-279 (100 sectors)
//   track 3  audio  pregap 280-429, LBA 430-459 (30 sectors)
//   track 4  data   LBA 460-479
//
// Pregaps are silence; each audio sector's frames tell its LBA and frame.
#pragma once

#include "audio_world.h"

namespace audiotest {

constexpr uint32_t kTrack2 = 180, kTrack2End = 280;
constexpr uint32_t kTrack3Pregap = 280, kTrack3 = 430, kTrack3End = 460;
constexpr uint32_t kTrack4 = 460, kCddaSectors = 480;

// Frame j of the audio sector at `lba`: left and right as 16-bit samples,
// the left one sweeping the whole range so that sectors peak differently.
inline int16_t cdda_left(uint32_t lba, uint32_t j) { return int16_t(uint16_t(lba * 613u + j * 97u)); }
inline int16_t cdda_right(uint32_t lba, uint32_t j) { return int16_t(uint16_t(0x8000u + lba * 31u + j)); }

inline bool is_audio_lba(uint32_t lba) {
    return (lba >= kTrack2 && lba < kTrack2End) || (lba >= kTrack3 && lba < kTrack3End);
}

// The frames of the sector at `lba` as the image holds them (silence in
// pregaps).
inline Frames image_frames(uint32_t lba) {
    Frames f(2 * kFramesPerCddaSector, 0);
    if (!is_audio_lba(lba)) return f;
    for (uint32_t j = 0; j < uint32_t(kFramesPerCddaSector); ++j) {
        f[2 * j] = cdda_left(lba, j);
        f[2 * j + 1] = cdda_right(lba, j);
    }
    return f;
}
inline Frames image_frames(uint32_t first, uint32_t count) {
    Frames all;
    for (uint32_t lba = first; lba < first + count; ++lba) {
        const Frames f = image_frames(lba);
        all.insert(all.end(), f.begin(), f.end());
    }
    return all;
}

inline const char *cdda_cue() {
    return "FILE \"cdda.bin\" BINARY\n"
           "  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
           "  TRACK 02 AUDIO\n    INDEX 00 00:00:30\n    INDEX 01 00:02:30\n"
           "  TRACK 03 AUDIO\n    INDEX 00 00:03:55\n    INDEX 01 00:05:55\n"
           "  TRACK 04 MODE2/2352\n    INDEX 01 00:06:10\n";
}

inline fs::path write_cdda_disc(const fs::path &dir) {
    Bytes image;
    for (uint32_t lba = 0; lba < kCddaSectors; ++lba) {
        if (lba < kTrack2 - 150 || lba >= kTrack4) {
            const Bytes s = data_sector(lba);
            image.insert(image.end(), s.begin(), s.end());
            continue;
        }
        for (int16_t v : image_frames(lba)) {
            image.push_back(uint8_t(uint16_t(v)));
            image.push_back(uint8_t(uint16_t(v) >> 8));
        }
    }
    EXPECT_TRUE(discfix::write_file(dir / "cdda.bin", image));
    EXPECT_TRUE(discfix::write_text(dir / "cdda.cue", cdda_cue()));
    return dir / "cdda.cue";
}

// Guest time in steps of at most 4,096 cycles, ending on the drive's events.
inline void serve(uint64_t cycles) {
    const uint64_t end = now() + cycles;
    while (now() < end) step(std::min<uint64_t>(end - now(), 4096));
}

class CddaWorld : public AudioWorld {
protected:
    void SetUp() override {
        AudioWorld::SetUp();
        disc = write_cdda_disc(scratch.path());
        mount(disc);
    }
    // Play of a track (BCD), its INT3 acknowledged; the cycle of the write.
    uint64_t play(uint8_t track) {
        const uint64_t at = now();
        acked_command(0x03, {track});
        return at;
    }
    // Guest time until `sectors` more CD-DA sectors are due, from a Play at
    // `from` (the first one 451,584 cycles after it).
    static void serve_sectors_from(uint64_t from, uint32_t sectors) {
        const uint64_t at = from + uint64_t(sectors) * kCddaPeriod;
        if (at > now()) serve(at - now());
    }
    // GetlocP: track, index, relative M:S:F, absolute M:S:F.
    static Bytes getloc_p() { return acked_command(0x11); }

    fs::path disc;
};

} // namespace audiotest
