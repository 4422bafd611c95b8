// The headless runner's audio pump and its WAV file.
#include "tools/headless/headless_audio.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/psx_runtime.h"
#include "devices/spu.h"
#include "core/file_write.h"
#include "host/startup_globals.h"

namespace {

constexpr uint32_t kCyclesPerFrame = 768;  // 33,868,800 Hz / 44,100 Hz
constexpr int kChunk = 2048;
constexpr uint32_t kRate = 44100;

// The pump runs inside the device service, which a guest long jump can
// cross: its state is static and its frame holds no object with a
// destructor.
struct Audio {
    bool keep = false;
    uint64_t last_cycle = 0;
    uint64_t remainder = 0;
    int16_t chunk[2 * kChunk];
    std::vector<int16_t> kept;
};
Audio s_audio;

void put_le(std::vector<uint8_t> &out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

}  // namespace

void headless_audio_start(bool keep) {
    s_audio.keep = keep;
    s_audio.last_cycle = psx_get_cycle_count();
    s_audio.remainder = 0;
}

void headless_audio_pump() {
    const uint64_t now = psx_get_cycle_count();
    // After a savestate load the count starts afresh, as the host's pump
    // does: the guest time before it is not caught up.
    if (g_audio_cycle_resync) {
        g_audio_cycle_resync = 0;
        s_audio.last_cycle = now;
        s_audio.remainder = 0;
        return;
    }
    const uint64_t owed = (now > s_audio.last_cycle ? now - s_audio.last_cycle : 0) + s_audio.remainder;
    s_audio.last_cycle = now;
    s_audio.remainder = owed % kCyclesPerFrame;
    uint64_t frames = owed / kCyclesPerFrame;
    if (frames > uint64_t(kChunk)) frames = kChunk;  // the rest is dropped
    if (frames == 0) return;
    spu_render(s_audio.chunk, int(frames));
    if (s_audio.keep) s_audio.kept.insert(s_audio.kept.end(), s_audio.chunk, s_audio.chunk + 2 * frames);
}

HeadlessAudioPhase headless_audio_phase() { return {s_audio.last_cycle, s_audio.remainder}; }

void headless_audio_set_phase(const HeadlessAudioPhase &phase) {
    s_audio.last_cycle = phase.last_cycle;
    s_audio.remainder = phase.remainder;
}

bool headless_write_wav(const std::string &path, std::string &error) {
    const uint32_t data_bytes = uint32_t(s_audio.kept.size() * sizeof(int16_t));
    std::vector<uint8_t> wav;
    wav.reserve(44 + data_bytes);
    const char *riff = "RIFF", *wave = "WAVEfmt ", *data = "data";
    wav.insert(wav.end(), riff, riff + 4);
    put_le(wav, 36 + data_bytes, 4);
    wav.insert(wav.end(), wave, wave + 8);
    put_le(wav, 16, 4);            // fmt chunk size
    put_le(wav, 1, 2);             // PCM
    put_le(wav, 2, 2);             // channels
    put_le(wav, kRate, 4);
    put_le(wav, kRate * 4, 4);     // bytes per second
    put_le(wav, 4, 2);             // bytes per frame
    put_le(wav, 16, 2);            // bits per sample
    wav.insert(wav.end(), data, data + 4);
    put_le(wav, data_bytes, 4);
    for (int16_t s : s_audio.kept) put_le(wav, uint16_t(s), 2);
    char why[256];
    if (!file_write_all(path.c_str(), wav.data(), wav.size(), 0, why, sizeof why)) {
        error = path + ": cannot write the WAV file (" + why + ")";
        return false;
    }
    return true;
}
