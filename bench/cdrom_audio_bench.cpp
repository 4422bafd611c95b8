// XA-ADPCM audio: sectors a second decoded, resampled to 44,100 Hz, scaled
// by a volume matrix other than unity and pushed into the SPU's CD-audio
// input, for stereo 37,800 Hz sectors (2,352 frames out) and mono 18,900 Hz
// ones (9,408 frames out), as multiples of double speed's 150 sectors a
// second. Target: at least 100 times.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "cdrom/cdrom.h"
#include "cdrom/cdrom_state.h"
#include "core/psx_runtime.h"
#include "tools/cd_sector.h"
#include "tools/xa_encoder.h"

namespace {

constexpr int kDistinctSectors = 16;
constexpr double kDoubleSpeed = 150.0;
constexpr double kTarget = 100.0;

void reg(uint32_t r, uint8_t v) { cdrom_write(CDROM_REG_BASE + r, v); }
void acknowledge() {
    reg(0, 1);
    reg(3, 0x1F);
}
void command(uint8_t cmd, uint8_t param) {
    reg(0, 0);
    reg(2, param);
    reg(1, cmd);
    acknowledge();
}

// Sectors a second of one coding, over `count` sectors of random groups.
double sectors_per_second(uint8_t coding, int count) {
    std::vector<std::vector<uint8_t>> sectors(kDistinctSectors, std::vector<uint8_t>(kCdRawSectorSize));
    uint32_t state = 0x1234567u + coding;
    for (int i = 0; i < kDistinctSectors; ++i) {
        uint8_t data[kXaSectorBytes];
        xa_random_sector(state, data);
        const uint8_t submode = kCdSubmodeRealTime | kCdSubmodeAudio | kCdSubmodeForm2;
        cd_sector_write_mode2_form2(sectors[size_t(i)].data(), uint32_t(i), CdSubheader{1, 0, submode, coding}, data);
    }
    const CdromSectorHeader h{2, 1, 0, kCdSubmodeRealTime | kCdSubmodeAudio | kCdSubmodeForm2, coding};
    int played = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        played += cdrom_maybe_deliver_xa_audio(sectors[size_t(i % kDistinctSectors)].data(), i, h);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (played != count) std::fprintf(stderr, "cdrom_audio_bench: %d of %d sectors played\n", played, count);
    return count / s;
}

} // namespace

int main() {
    psx_cycle_count = 1000;
    cdrom_init(nullptr);
    command(0x0E, 0xC0);  // XA-ADPCM, double speed
    // Volumes other than unity, so every frame goes through the matrix.
    reg(0, 2);
    reg(2, 0x70);
    reg(3, 0x10);
    reg(0, 3);
    reg(1, 0x70);
    reg(2, 0x10);
    reg(3, 0x20);

    const double stereo = sectors_per_second(0x01, 30000);
    const double mono = sectors_per_second(0x04, 8000);
    std::printf("%-44s %10.0f sectors/s  %7.1fx double speed\n", "XA stereo 37,800 Hz (2,352 frames a sector)", stereo,
                stereo / kDoubleSpeed);
    std::printf("%-44s %10.0f sectors/s  %7.1fx double speed\n", "XA mono 18,900 Hz (9,408 frames a sector)", mono,
                mono / kDoubleSpeed);
    const double slowest = (stereo < mono ? stereo : mono) / kDoubleSpeed;
    std::printf("slowest: %.1fx double speed (target at least %.0fx): %s\n", slowest, kTarget,
                slowest >= kTarget ? "met" : "NOT met");
    return 0;
}
