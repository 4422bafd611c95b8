// CD audio on the drive with the real interrupt controller, SPU and audio
// trace: raw images of XA sectors or CD-DA tracks made in a scratch
// folder, the registers driven as the guest drives them
// (tests/cdrom/cdrom_world.h, tests/cdrom-stream/stream_world.h), guest
// time moved in the steps the drive asks for, what reaches the SPU's
// CD-audio input taken out of its ring, and what the drive's trace noted.
#pragma once

#include <cstdint>
#include <vector>

#include "cdrom/cdrom_state.h"
#include "devices/audio_trace.h"
#include "devices/spu.h"
#include "devices/spu_state.h"
#include "tests/cdrom-stream/stream_world.h"
#include "tools/cd_sector.h"
#include "tools/xa_encoder.h"

namespace audiotest {

using namespace streamtest;
using Frames = std::vector<int16_t>;  // stereo frames: left, right

// Mode bits (the drive's own names: kModeAutoPause, kModeReport).
constexpr uint8_t kModeXa = 0x40;
constexpr uint8_t kModeFilter = 0x08;
// Real time, audio and Form 2: an XA audio sector's submode.
constexpr uint8_t kXaSubmode = kCdSubmodeRealTime | kCdSubmodeAudio | kCdSubmodeForm2;
constexpr uint32_t kCddaPeriod = 451584;  // CD-DA's sector, 75 a second
constexpr int kFramesPerCddaSector = 588;

// ---- the drive's trace ----

struct TraceRecord {
    uint8_t kind;
    uint32_t address, value;
    uint8_t width;
};

// The trace records of one kind since cdrom_init, oldest first (the tests
// stay well inside the ring).
inline std::vector<TraceRecord> traces_of(uint8_t kind) {
    const CdromTraceEntry *ring = nullptr;
    const uint64_t total = cdrom_debug_get_trace(&ring);
    EXPECT_LE(total, uint64_t(CDROM_TRACE_ENTRIES)) << "the trace ring wrapped";
    std::vector<TraceRecord> out;
    for (uint64_t seq = 0; seq < total; ++seq) {
        const CdromTraceEntry &e = ring[seq & (CDROM_TRACE_ENTRIES - 1)];
        if (e.seq == seq && e.kind == kind) out.push_back({e.kind, e.addr, e.val, e.w});
    }
    return out;
}

// ---- what reached the SPU ----

// Every frame in the SPU's CD-audio ring, taken out of it.
inline Frames take_cd_frames() {
    Frames f;
    int16_t l, r;
    while (spu_cd_audio_take(l, r)) {
        f.push_back(l);
        f.push_back(r);
    }
    return f;
}

inline std::vector<AudioTraceEvent> audio_events_since(uint64_t total_before) {
    const uint64_t total = audio_trace_events_total();
    std::vector<AudioTraceEvent> e(size_t(total - total_before));
    e.resize(audio_trace_events_get(e.data(), uint32_t(e.size())));
    return e;
}

// ---- sectors and images ----

// xorshift32: the tests' random bytes.
struct Rng {
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    uint8_t byte() { return uint8_t(next() >> 24); }
};

// A Form 2 sector at `lba`: the subheader and 2,324 bytes.
inline Bytes form2_sector(uint32_t lba, const CdSubheader &sh, const uint8_t *data) {
    Bytes raw(kCdRawSectorSize);
    cd_sector_write_mode2_form2(raw.data(), lba, sh, data);
    return raw;
}

// An XA audio sector of random sound groups.
inline Bytes random_xa_sector(uint32_t lba, uint8_t file, uint8_t channel, uint8_t coding, Rng &rng) {
    uint8_t data[kXaSectorBytes] = {};
    for (int i = 0; i < kXaGroups * kXaGroupBytes; ++i) data[i] = rng.byte();
    return form2_sector(lba, CdSubheader{file, channel, kXaSubmode, coding}, data);
}

// A Form 1 data sector of the stream tests' pattern.
inline Bytes data_sector(uint32_t lba) { return raw_sector(lba, data_subheader(lba)); }

// An image of these raw sectors from LBA 0, data sectors after them up to
// `min_sectors`.
inline fs::path write_sectors(const fs::path &dir, const std::string &name, std::vector<Bytes> sectors,
                              uint32_t min_sectors = kImageSectors) {
    while (sectors.size() < min_sectors) sectors.push_back(data_sector(uint32_t(sectors.size())));
    Bytes image;
    for (const Bytes &s : sectors) image.insert(image.end(), s.begin(), s.end());
    const fs::path path = dir / name;
    EXPECT_TRUE(discfix::write_file(path, image));
    return path;
}

// ---- the drive ----

// The drive with an image mounted at the boot speed, the SPU's ring empty,
// the CD-audio volumes at unity.
class AudioWorld : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        set_volumes(0x80, 0x00, 0x00, 0x80);
    }
    void TearDown() override {
        set_volumes(0x80, 0x00, 0x00, 0x80);
        cdrom_set_speed(1);
        cdrom_set_instant_rate(32);
        s_frame_count = 0;
    }
    void mount(const fs::path &image) {
        psx_cycle_count = 1000000;
        cdrom_init(image.c_str());
        cdrom_set_speed(1);
        i_stat = 0;
        i_mask = 0;
    }
    // The pending volumes through banks 2 and 3, then applied.
    static void set_volumes(uint8_t ll, uint8_t lr, uint8_t rl, uint8_t rr) {
        write_pending_volumes(ll, lr, rl, rr);
        apply_volumes();
    }
    static void write_pending_volumes(uint8_t ll, uint8_t lr, uint8_t rl, uint8_t rr) {
        select_bank(2);
        reg_write(2, ll);
        reg_write(3, lr);
        select_bank(3);
        reg_write(1, rr);
        reg_write(2, rl);
    }
    static void apply_volumes(uint8_t value = 0x20) {
        select_bank(3);
        reg_write(3, value);
    }

    // Setmode, Setloc, ReadS; then guest time until the sector at `last`
    // has been read, every interrupt acknowledged as it comes. What reached
    // the SPU.
    Frames read_through(uint32_t first, uint32_t last, uint8_t mode) {
        acked_command(0x0E, {mode});
        setloc(first);
        acked_command(0x1B);
        EXPECT_TRUE(step_until([last] {
            if (flag()) acknowledge();
            return cdrom_get_delivered_lba() == int32_t(last);
        }));
        if (flag()) acknowledge();
        return take_cd_frames();
    }

    ScratchDir scratch{"cdrom_audio_test"};
};

} // namespace audiotest
