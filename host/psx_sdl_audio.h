/* A thin wrapper over one SDL3 audio stream on the default playback
 * device: opened paused, fed either by a pull callback that SDL's audio
 * thread runs or by queueing from the emulation thread, and locked around
 * the producer's side.
 *
 * Threads: everything here runs on the main thread except
 * psx_sdl3_audio_feed and the pull callback it calls, which run on SDL's
 * audio thread while SDL holds the stream's lock. All C linkage. */
#ifndef PSX_HOST_PSX_SDL_AUDIO_H
#define PSX_HOST_PSX_SDL_AUDIO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct SDL_AudioStream;

/* Fills `bytes` bytes of buffer with the next output. */
typedef void (*PsxAudioPullCallback)(void *user, uint8_t *buffer, int bytes);

/* SDL's signed 16-bit little-endian sample format. */
#define PSX_AUDIO_S16LE 0x8010u

/* The request and the result of psx_sdl_audio_open. */
typedef struct PsxAudioSpec {
    int32_t rate;                  /* frames per second */
    uint32_t format;               /* an SDL audio format */
    uint8_t channels;
    uint16_t samples;              /* device buffer in frames: a wish, SDL chooses */
    PsxAudioPullCallback callback; /* null: fed by psx_sdl_audio_queue */
    void *userdata;                /* handed to the callback */
} PsxAudioSpec;

/* Opens the stream (paused) and answers its device id, 0 on failure or
 * when want is null or a stream is already open. On success have, when
 * given, receives the requested rate, format, channels and buffer size,
 * everything else zero. */
uint32_t psx_sdl_audio_open(const PsxAudioSpec *want, PsxAudioSpec *have);
/* SDL's get-callback of a stream with a pull callback: asks the callback
 * for chunks of at most 16,384 bytes until SDL has what it wants, a put
 * fails, or the callback is withdrawn (re-read for every chunk). */
void psx_sdl3_audio_feed(void *user, struct SDL_AudioStream *stream, int additional, int total);
/* 0 when playing, -1 without a stream or when SDL refuses; the arguments
 * are not used. */
int psx_sdl_audio_resume(uint32_t device, int rate);
/* Destroys the stream, if any (its audio thread has stopped calling back
 * when this returns), and forgets the callback. */
void psx_sdl_audio_close(uint32_t device);
/* Drops everything queued in the stream. */
void psx_sdl_audio_clear(void);
/* Bytes queued in the stream; 0 without a stream or on an error. */
uint32_t psx_sdl_audio_queued_size(void);
/* Appends bytes to the stream: 0, or -1 without a stream or when SDL
 * refuses. */
int psx_sdl_audio_queue(uint32_t device, const void *data, uint32_t bytes);
/* The stream's lock, which SDL holds while it calls back (nothing without
 * a stream). */
void psx_sdl_audio_lock(uint32_t device);
void psx_sdl_audio_unlock(uint32_t device);

#ifdef __cplusplus
}
#endif

#endif
