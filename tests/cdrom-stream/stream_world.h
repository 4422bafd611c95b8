// The read stream on its own with the real interrupt controller: images
// made in a scratch folder (a raw Mode 2 image whose sectors' subheaders a
// test chooses, and an image of 2,048-byte sectors), the registers driven
// as the guest drives them (tests/cdrom/cdrom_world.h), and guest time
// moved in the steps cdrom_cycles_to_irq asks for.
#pragma once

#include <functional>

#include "cdrom/cdrom_state.h"
#include "core/psx_neighbours.h"
#include "tests/cdrom/cdrom_world.h"
#include "tools/cd_sector.h"

namespace streamtest {

using namespace cdtest;

constexpr uint32_t kImageSectors = 64;
// Sector periods: 75 and 150 sectors a second.
constexpr uint64_t kSingle = 451584;
constexpr uint64_t kDouble = 225792;
constexpr uint8_t kModeDouble = 0x80;

// The user data of every image's sector `lba`.
inline Bytes user_data(uint32_t lba) { return discfix::pattern_bytes(uint64_t(lba) * 2048, 2048); }

inline CdSubheader data_subheader(uint32_t) { return CdSubheader{1, 0, kCdSubmodeData, 0}; }

// Sector `lba` of the raw image: Form 1 with the user data above.
inline Bytes raw_sector(uint32_t lba, const CdSubheader &sh) {
    Bytes raw(kCdRawSectorSize);
    cd_sector_write_mode2_form1(raw.data(), lba, sh, user_data(lba).data());
    return raw;
}

inline fs::path write_raw_image(const fs::path &dir, const std::string &name,
                                const std::function<CdSubheader(uint32_t)> &subheader = data_subheader) {
    Bytes image;
    for (uint32_t lba = 0; lba < kImageSectors; ++lba) {
        const Bytes raw = raw_sector(lba, subheader(lba));
        image.insert(image.end(), raw.begin(), raw.end());
    }
    const fs::path path = dir / name;
    EXPECT_TRUE(discfix::write_file(path, image));
    return path;
}

// 64 sectors of 2,048 bytes: not a whole number of raw sectors, so the
// reader takes it as user data alone.
inline fs::path write_cooked_image(const fs::path &dir, const std::string &name) {
    Bytes image;
    for (uint32_t lba = 0; lba < kImageSectors; ++lba) {
        const Bytes user = user_data(lba);
        image.insert(image.end(), user.begin(), user.end());
    }
    const fs::path path = dir / name;
    EXPECT_TRUE(discfix::write_file(path, image));
    return path;
}

// BCD M:S:F of an LBA's absolute position (LBA + 150).
inline Bytes msf_bytes(uint32_t lba) {
    uint8_t msf[3];
    cd_sector_lba_to_bcd_msf(lba, msf);
    return Bytes(msf, msf + 3);
}

// ---- the guest's side ----

// A command whose only answer is INT3, taken and acknowledged; its bytes.
inline Bytes acked_command(uint8_t cmd, std::initializer_list<uint8_t> p = {}) {
    command(cmd, p);
    EXPECT_EQ(flag(), 3) << "command 0x" << std::hex << int(cmd);
    Bytes r = response();
    acknowledge();
    return r;
}

inline void setloc(uint32_t lba) {
    const Bytes msf = msf_bytes(lba);
    acked_command(0x02, {msf[0], msf[1], msf[2]});
}

// Setmode, Setloc, then ReadN with its INT3 acknowledged at once; the
// cycle of the ReadN write.
inline uint64_t start_read(uint32_t lba, uint8_t mode) {
    acked_command(0x0E, {mode});
    setloc(lba);
    const uint64_t at = now();
    acked_command(0x06);
    return at;
}

// The request register (bank 0, register 3).
inline void request(uint8_t value) {
    select_bank(0);
    reg_write(3, value);
}

// ---- guest time ----

// One step of the size the drive asks for (1 when it asks for 0), at most
// `limit` cycles.
inline void step(uint64_t limit = UINT64_MAX) {
    const uint32_t next = cdrom_cycles_to_irq(0xFF);
    const uint64_t n = std::min<uint64_t>(next == 0 ? 1 : next, limit);
    psx_cycle_count += n;
    cdrom_advance(uint32_t(n));
}

// Steps until the clock reaches `cycle`.
inline void run_to(uint64_t cycle) {
    while (now() < cycle) step(cycle - now());
}

// Steps until `done` holds; false when `within` cycles pass first.
inline bool step_until(const std::function<bool()> &done, uint64_t within = 40000000) {
    const uint64_t end = now() + within;
    while (!done()) {
        if (now() >= end) return false;
        step(end - now());
    }
    return true;
}

// The drive after cdrom_init with the raw image mounted, at the boot speed.
class StreamWorld : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        raw = write_raw_image(scratch.path(), "raw.bin", [this](uint32_t lba) { return subheader_of(lba); });
        cooked = write_cooked_image(scratch.path(), "cooked.iso");
        mount(raw);
    }
    void TearDown() override {
        cdrom_set_speed(1);
        cdrom_set_game_speed(1);
        cdrom_set_instant_rate(32);
        s_frame_count = 0;
    }
    // The subheader of the raw image's sectors; tests override it.
    virtual CdSubheader subheader_of(uint32_t lba) { return data_subheader(lba); }

    void mount(const fs::path &image) {
        psx_cycle_count = 1000000;
        cdrom_init(image.c_str());
        cdrom_set_speed(1);
        cdrom_set_instant_rate(32);
        i_stat = 0;
        i_mask = 0;
    }
    ScratchDir scratch{"cdrom_stream_test"};
    fs::path raw, cooked;
};

} // namespace streamtest
