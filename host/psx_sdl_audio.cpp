// The SDL3 audio stream wrapper.
#include "host/psx_sdl_audio.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <atomic>

namespace {

// Keeps one SDL stream, with the producer's callback and its user pointer, in file-scope variables
// shared by the entry points. Opening fills them and closing empties them; the calls in between
// act on that one stream whatever device id they are given. Samples enter SDL by the same put
// call, either from the feed in chunks or from a caller that queues them.
constexpr int kFeedChunkBytes = 16384;

SDL_AudioStream *s_audio_stream = nullptr;
// Read by the audio thread for every chunk it feeds, so a close that
// withdraws the callback stops the feeding at the next chunk.
std::atomic<PsxAudioPullCallback> s_audio_callback{nullptr};
std::atomic<void *> s_audio_userdata{nullptr};

}  // namespace

extern "C" {

uint32_t psx_sdl_audio_open(const PsxAudioSpec *want, PsxAudioSpec *have) {
    if (!want || s_audio_stream) return 0;
    // Set before the stream exists, so the feed finds its callback from its first run on.
    s_audio_callback.store(want->callback);
    s_audio_userdata.store(want->userdata);
    SDL_AudioSpec format{};
    format.format = SDL_AudioFormat(want->format);
    format.channels = want->channels;
    format.freq = want->rate;
    SDL_AudioStream *stream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &format,
                                                        want->callback ? psx_sdl3_audio_feed : nullptr, nullptr);
    const uint32_t device = stream ? SDL_GetAudioStreamDevice(stream) : 0;
    // A stream without a device id counts as a failure too; s_audio_stream stays null, so open can
    // be tried again.
    if (!device) {
        if (stream) SDL_DestroyAudioStream(stream);
        s_audio_callback.store(nullptr);
        s_audio_userdata.store(nullptr);
        return 0;
    }
    s_audio_stream = stream;
    if (have) {
        *have = PsxAudioSpec{};
        have->rate = want->rate;
        have->format = want->format;
        have->channels = want->channels;
        have->samples = want->samples;
    }
    return device;
}

void psx_sdl3_audio_feed(void *, SDL_AudioStream *stream, int additional, int) {
    alignas(16) uint8_t chunk[kFeedChunkBytes];
    // A request for 40,000 bytes is served as 16,384, 16,384 and 7,232.
    while (additional > 0) {
        const PsxAudioPullCallback callback = s_audio_callback.load();
        if (!callback) return;
        const int bytes = std::min(additional, kFeedChunkBytes);
        callback(s_audio_userdata.load(), chunk, bytes);
        if (!SDL_PutAudioStreamData(stream, chunk, bytes)) return;
        additional -= bytes;
    }
}

int psx_sdl_audio_resume(uint32_t, int) {
    return s_audio_stream && SDL_ResumeAudioStreamDevice(s_audio_stream) ? 0 : -1;
}

void psx_sdl_audio_close(uint32_t) {
    s_audio_callback.store(nullptr);
    s_audio_userdata.store(nullptr);
    if (s_audio_stream) SDL_DestroyAudioStream(s_audio_stream);
    // With the pointer null, a second close destroys nothing and a new open passes its check.
    s_audio_stream = nullptr;
}

void psx_sdl_audio_clear(void) {
    if (s_audio_stream) SDL_ClearAudioStream(s_audio_stream);
}

uint32_t psx_sdl_audio_queued_size(void) {
    if (!s_audio_stream) return 0;
    const int queued = SDL_GetAudioStreamQueued(s_audio_stream);
    return queued > 0 ? uint32_t(queued) : 0;
}

int psx_sdl_audio_queue(uint32_t, const void *data, uint32_t bytes) {
    // SDL takes the length as an int, and 0x80000000 bytes would turn negative in the cast.
    if (!s_audio_stream || bytes > uint32_t(INT32_MAX)) return -1;
    return SDL_PutAudioStreamData(s_audio_stream, data, int(bytes)) ? 0 : -1;
}

void psx_sdl_audio_lock(uint32_t) {
    if (s_audio_stream) SDL_LockAudioStream(s_audio_stream);
}

void psx_sdl_audio_unlock(uint32_t) {
    if (s_audio_stream) SDL_UnlockAudioStream(s_audio_stream);
}

}  // extern "C"
