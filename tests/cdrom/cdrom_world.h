// The CD-ROM controller on its own with the real interrupt controller:
// discs made in a scratch folder, the registers driven as the guest drives
// them, and guest time moved as the device service moves it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "cdrom/cdrom.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_runtime.h"
#include "disc_fixtures.h"
#include "tests/support/scratch_dir.h"

namespace cdtest {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kPresent = 5000;  // cycles from an interrupt's flag to I_STAT

// ---- discs ----

// SYSTEM.CNF naming a boot file (CR LF lines, as retail discs write it).
inline std::string system_cnf(const std::string &boot_name) {
    return "BOOT = cdrom:\\" + boot_name + ";1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n";
}

// A 24-sector ISO9660 volume whose root holds SYSTEM.CNF (LBA 20).
inline discfix::Volume boot_volume(const std::string &cnf) {
    discfix::Volume v(24);
    v.descriptor("CDTEST", 18, discfix::kCooked);
    v.directory(18, discfix::kCooked, 18, {{"SYSTEM.CNF;1", 20, uint32_t(cnf.size()), false}});
    v.file(20, Bytes(cnf.begin(), cnf.end()));
    return v;
}

// The main test disc: one raw file of 6,000 sectors under a cue sheet.
// Track 1 is data from LBA 0 (the boot volume, booting SLES_990.02, then
// zero sectors); track 2 is audio with its pregap at LBA 5,000 (INDEX 00
// 01:06:50) and its start at 5,150 (INDEX 01 01:08:50).
constexpr uint32_t kDiscSectors = 6000;
constexpr uint32_t kTrack2Pregap = 5000;
constexpr uint32_t kTrack2Start = 5150;

inline fs::path make_two_track_disc(const fs::path &dir) {
    Bytes raw = discfix::wrap_raw(boot_volume(system_cnf("SLES_990.02")).bytes());
    const fs::path bin = dir / "disc.bin", cue = dir / "disc.cue";
    EXPECT_TRUE(discfix::write_file(bin, raw));
    fs::resize_file(bin, uint64_t(kDiscSectors) * discfix::kRaw);  // the rest reads as zeros
    EXPECT_TRUE(discfix::write_text(cue,
                                    "FILE \"disc.bin\" BINARY\n"
                                    "  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                    "  TRACK 02 AUDIO\n    INDEX 00 01:06:50\n    INDEX 01 01:08:50\n"));
    return cue;
}

// A cooked one-track image of the boot volume with this SYSTEM.CNF.
inline fs::path make_iso(const fs::path &dir, const std::string &name, const std::string &cnf) {
    const fs::path iso = dir / name;
    EXPECT_TRUE(discfix::write_file(iso, boot_volume(cnf).bytes()));
    return iso;
}

// ---- the registers, as the guest drives them ----

inline void reg_write(uint32_t reg, uint8_t value) { cdrom_write(CDROM_REG_BASE + reg, value); }
inline uint8_t reg_read(uint32_t reg) { return uint8_t(cdrom_read(CDROM_REG_BASE + reg)); }
inline void select_bank(uint8_t index) { reg_write(0, index); }
inline uint8_t status() { return reg_read(0); }

inline void params(std::initializer_list<uint8_t> bytes) {
    select_bank(0);
    for (uint8_t b : bytes) reg_write(2, b);
}
inline void command(uint8_t cmd, std::initializer_list<uint8_t> bytes = {}) {
    params(bytes);
    select_bank(0);
    reg_write(1, cmd);
}
// The flag register's interrupt code (bank 1, read as flag OR 0xE0).
inline uint8_t flag() {
    select_bank(1);
    return reg_read(3) & 7u;
}
// The response bytes still unread.
inline Bytes response() {
    Bytes r;
    while (status() & 0x20) r.push_back(reg_read(1));
    return r;
}
inline void acknowledge(uint8_t bits = 0x07) {
    select_bank(1);
    reg_write(3, bits);
}
inline void enable_irqs(uint8_t mask) {
    select_bank(1);
    reg_write(2, mask);
}

// ---- guest time ----

inline uint64_t now() { return psx_cycle_count; }
inline bool irq2() { return (i_stat >> PSX_IRQ_CDROM) & 1u; }

// `cycles` of guest time as the device service passes them: the clock moves
// first, and each step ends on the drive's next event.
inline void run(uint64_t cycles) {
    while (cycles) {
        const uint32_t next = cdrom_cycles_to_irq(0xFF);
        const uint64_t step = std::min<uint64_t>(cycles, next == 0 ? 1 : next);
        psx_cycle_count += step;
        cdrom_advance(uint32_t(step));
        cycles -= step;
    }
}

// The drive after cdrom_init with the given disc (none for an empty path:
// a path that does not open leaves the drive empty), at a clock that does
// not start at 0, with I_STAT clear.
class CdromWorld : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        disc = make_two_track_disc(scratch.path());
        mount(disc);
    }
    void mount(const fs::path &image) {
        cdrom_set_speed(1);
        cdrom_set_instant_rate(32);
        psx_cycle_count = 1000000;
        cdrom_init(image.empty() ? (fs::path(scratch.path()) / "no disc").c_str() : image.c_str());
        i_stat = 0;
        i_mask = 0;
    }
    void eject() { mount(fs::path()); }

    ScratchDir scratch{"cdrom_test"};
    fs::path disc;
};

} // namespace cdtest
