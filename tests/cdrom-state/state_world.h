// The drive's snapshot section and diagnostic records on the real
// controller with the real interrupt controller, SPU and audio trace
// (tests/cdrom-audio/audio_world.h: images in a scratch folder, the
// registers driven as the guest drives them, guest time in the steps the
// drive asks for, what reached the SPU's CD-audio input).
#pragma once

#include <cstdint>
#include <vector>

#include "cdrom/cdrom_state.h"
#include "tests/cdrom-audio/audio_world.h"

namespace statetest {

using namespace audiotest;

constexpr uint32_t kSection = 4935;

// The section as written now.
inline Bytes section() {
    Bytes b(cdrom_snapshot_bytes());
    cdrom_snapshot_write(b.data());
    return b;
}

inline int read_section(const Bytes &b) { return cdrom_snapshot_read(b.data(), uint32_t(b.size())); }

// Little-endian fields of a section.
inline uint32_t u32_at(const Bytes &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline void put_u32(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

inline CdromDebugSnapshot debug_snapshot() {
    CdromDebugSnapshot d;
    cdrom_debug_snapshot(&d);
    return d;
}

// The trace records written since `from` (a sequence), oldest first.
inline std::vector<CdromTraceEntry> trace_since(uint64_t from) {
    const CdromTraceEntry *ring = nullptr;
    const uint64_t total = cdrom_debug_get_trace(&ring);
    std::vector<CdromTraceEntry> out;
    for (uint64_t seq = from; seq < total; ++seq) out.push_back(ring[seq & (CDROM_TRACE_ENTRIES - 1)]);
    return out;
}

// The newest command record.
inline CdromCommandRecord last_command() {
    const CdromCommandRecord *ring = nullptr;
    const uint64_t total = cdrom_debug_get_command_history(&ring);
    EXPECT_GT(total, 0u);
    return total ? ring[(total - 1) & (CDROM_COMMAND_HISTORY_ENTRIES - 1)] : CdromCommandRecord{};
}

// A raw image of `count` Form 1 data sectors, every `xa_every`-th from LBA
// `xa_from` an XA audio sector of file 1, channel 0, stereo 37,800 Hz
// (0: none).
inline fs::path write_stream_image(const fs::path &dir, const std::string &name, uint32_t count, uint32_t xa_from,
                                   uint32_t xa_every) {
    Rng rng{20240};
    std::vector<Bytes> sectors;
    for (uint32_t lba = 0; lba < count; ++lba) {
        const bool xa = xa_every && lba >= xa_from && (lba - xa_from) % xa_every == 0;
        sectors.push_back(xa ? random_xa_sector(lba, 1, 0, 0x01, rng) : data_sector(lba));
    }
    return write_sectors(dir, name, sectors, count);
}

// A disc of a data track (LBA 0-29) and one long audio track from LBA 30
// whose frames tell their LBA, under a cue sheet.
constexpr uint32_t kAudioStart = 30;
inline fs::path write_audio_disc(const fs::path &dir, uint32_t audio_sectors) {
    Bytes image;
    for (uint32_t lba = 0; lba < kAudioStart; ++lba) {
        const Bytes s = data_sector(lba);
        image.insert(image.end(), s.begin(), s.end());
    }
    for (uint32_t lba = kAudioStart; lba < kAudioStart + audio_sectors; ++lba)
        for (uint32_t j = 0; j < uint32_t(kFramesPerCddaSector); ++j)
            for (uint16_t v : {uint16_t(lba * 613u + j * 97u), uint16_t(0x8000u + lba * 31u + j)}) {
                image.push_back(uint8_t(v));
                image.push_back(uint8_t(v >> 8));
            }
    EXPECT_TRUE(discfix::write_file(dir / "audio.bin", image));
    EXPECT_TRUE(discfix::write_text(dir / "audio.cue", "FILE \"audio.bin\" BINARY\n"
                                                       "  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                                       "  TRACK 02 AUDIO\n    INDEX 01 00:00:30\n"));
    return dir / "audio.cue";
}

class StateWorld : public AudioWorld {
protected:
    void SetUp() override {
        AudioWorld::SetUp();
        image = write_stream_image(scratch.path(), "stream.bin", 96, 0, 0);
        mount(image);
    }
    fs::path image;
};

} // namespace statetest
