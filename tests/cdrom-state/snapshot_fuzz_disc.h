// The disc of the snapshot section's fuzz target and its seeds, and the
// guest's side of the drive without the test framework: a cue sheet over
// one raw file, track 1 data (LBA 0-29 Form 1 data, 30-39 XA audio of file
// 1, channel 0, stereo 37,800 Hz) and track 2 audio (LBA 40-79).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cdrom/cdrom.h"
#include "core/psx_runtime.h"
#include "tools/cd_sector.h"

namespace snapfuzz {

constexpr uint32_t kDataSectors = 30, kXaSectors = 10, kAudioSectors = 40;
constexpr uint32_t kAudioStart = kDataSectors + kXaSectors;

inline bool write_disc(const std::filesystem::path &dir, std::filesystem::path &cue) {
    std::vector<uint8_t> image;
    uint8_t raw[kCdRawSectorSize];
    uint32_t noise = 0x1234567u;
    for (uint32_t lba = 0; lba < kAudioStart; ++lba) {
        if (lba < kDataSectors) {
            uint8_t data[kCdForm1DataSize];
            for (uint32_t i = 0; i < sizeof data; ++i) data[i] = uint8_t(lba * 31 + i);
            cd_sector_write_mode2_form1(raw, lba, CdSubheader{1, 0, kCdSubmodeData, 0}, data);
        } else {
            uint8_t data[kCdForm2DataSize] = {};
            for (uint32_t i = 0; i < 18 * 128; ++i) {
                noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
                data[i] = uint8_t(noise >> 24);
            }
            const uint8_t submode = kCdSubmodeRealTime | kCdSubmodeAudio | kCdSubmodeForm2;
            cd_sector_write_mode2_form2(raw, lba, CdSubheader{1, 0, submode, 0x01}, data);
        }
        image.insert(image.end(), raw, raw + sizeof raw);
    }
    for (uint32_t lba = kAudioStart; lba < kAudioStart + kAudioSectors; ++lba)
        for (uint32_t i = 0; i < kCdRawSectorSize; ++i) image.push_back(uint8_t(lba * 7 + i * 3));
    std::ofstream bin(dir / "snap.bin", std::ios::binary | std::ios::trunc);
    bin.write(reinterpret_cast<const char *>(image.data()), std::streamsize(image.size()));
    std::ofstream sheet(dir / "snap.cue", std::ios::trunc);
    sheet << "FILE \"snap.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
             "  TRACK 02 AUDIO\n    INDEX 01 00:00:40\n";
    cue = dir / "snap.cue";
    return bin.good() && sheet.good();
}

// ---- the guest's side ----

inline void reg_write(uint32_t reg, uint8_t value) { cdrom_write(CDROM_REG_BASE + reg, value); }
inline uint8_t reg_read(uint32_t reg) { return uint8_t(cdrom_read(CDROM_REG_BASE + reg)); }
inline uint8_t flag() {
    reg_write(0, 1);
    return reg_read(3) & 7u;
}
inline void acknowledge() {
    reg_write(0, 1);
    reg_write(3, 0x07);
}
inline void command(uint8_t cmd, std::initializer_list<uint8_t> params = {}) {
    reg_write(0, 0);
    for (uint8_t p : params) reg_write(2, p);
    reg_write(1, cmd);
}
// Every response byte left.
inline void drain_response() {
    for (int i = 0; i < 16 && (reg_read(0) & 0x20); ++i) reg_read(1);
}
// One service step of the size the drive asks for, between 1 and `cap`.
inline void step(uint64_t cap) {
    uint64_t n = cdrom_cycles_to_irq(0xFF);
    n = n == 0 ? 1 : n > cap ? cap : n;
    psx_cycle_count += n;
    cdrom_advance(uint32_t(n));
}

} // namespace snapfuzz
