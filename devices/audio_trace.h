/* The audio trace: counters and an event ring that follow audio through the
 * system for diagnostics, without changing any of it.
 *
 * Four taps count the stereo frames that pass a point: 0 the SPU's output
 * (after the float shadow's decision), 1 CD-audio frames entering the SPU,
 * 2 the host's output (frames handed to the audio device or pulled by its
 * callback), 3 the SPU's voice mix before reverb and main volume. The
 * 524,288-record event ring notes what the SPU, the DMA controller, the
 * CD-ROM and the host audio pump do, stamped with the host frame.
 *
 * Threads: tap 2 is counted on the audio device's thread when the host
 * pulls, every other call runs on the emulation thread; readers may sit on
 * any thread. No lock: each counter is one word loaded and stored whole by
 * its one writer, and an event's fields are stored before the ring's head
 * is published, so a reader that loads the head first never finds a
 * half-written record behind it (a wrap may overwrite a record while it is
 * copied; readers accept that). */
#ifndef PSX_DEVICES_AUDIO_TRACE_H
#define PSX_DEVICES_AUDIO_TRACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define AUDIO_TRACE_TAPS 4
#define AUDIO_TRACE_EVENT_RING 524288u
#define AUDIO_TRACE_DEFAULT_RATE 44100u

enum {
    AUDIO_TAP_SPU_OUT = 0,
    AUDIO_TAP_CD_IN = 1,
    AUDIO_TAP_HOST_OUT = 2,
    AUDIO_TAP_VOICE_MIX = 3
};

/* Event kinds, with what value and extra hold. */
enum {
    AUDIO_EVENT_SPU_WRITE = 1,      /* guest address; the 16-bit value */
    AUDIO_EVENT_PUMP = 2,           /* frames owed; queue fill (high and low water) */
    AUDIO_EVENT_PUMP_SKIP = 3,      /* queued bytes (device queue full); 0 */
    AUDIO_EVENT_UNDERRUN = 4,       /* count or 0; 0 or 1 */
    AUDIO_EVENT_MUTE = 5,           /* frames; 0 or 2 */
    AUDIO_EVENT_UNMUTE = 6,         /* frames; 0 or 2 */
    AUDIO_EVENT_CD_PUSH = 7,        /* guest cycle (low 32 bits); frames in the CD-audio ring */
    AUDIO_EVENT_DMA_TO_SPU = 8,     /* as the DMA controller passes them */
    AUDIO_EVENT_XA_SECTOR = 9,      /* as the CD-ROM passes it; frames in bits 0-13 */
    AUDIO_EVENT_TURBO_SINK = 10,    /* SPU frames rendered into the turbo sink; 0 */
    AUDIO_EVENT_DMA_FROM_SPU = 11   /* as the DMA controller passes them */
};

typedef struct AudioTraceEvent {
    uint64_t seq;         /* events recorded before this one */
    uint64_t tap0_frames; /* frames counted on tap 0 so far */
    uint32_t frame;       /* the noted host frame */
    uint16_t kind;
    uint16_t zero;
    int32_t value;
    uint32_t extra;
} AudioTraceEvent;

typedef struct AudioTraceStats {
    uint64_t frames[AUDIO_TRACE_TAPS];
    uint64_t frames_with_sound[AUDIO_TRACE_TAPS]; /* either side not 0 */
    uint64_t loud_frames[AUDIO_TRACE_TAPS];       /* larger magnitude above 256 */
    int32_t peak[AUDIO_TRACE_TAPS];               /* -32,768 counts as 32,768 */
    uint64_t pump_calls, pump_skips, underruns;
    int32_t queue_high, queue_low; /* low water 0 while none was recorded */
    uint64_t mutes, unmutes;
    uint64_t events;
} AudioTraceStats;

/* Zeroes the taps, the event head, the noted frame and the counters, low
 * water back to none; the ring's contents stay. Start-up calls it before
 * audio starts. */
void audio_trace_init(void);
/* The sample rate reported per tap (44,100 until set; start-up sets tap 2
 * to the audio device's). A rate of 0 is ignored. */
void audio_trace_set_tap_rate(int tap, uint32_t rate);
/* 44,100 for a number other than 0-3. */
uint32_t audio_trace_tap_rate(int tap);
/* The host frame stamped on later events (the host frame calls it first). */
void audio_trace_note_frame(uint32_t frame);

/* Counts count stereo frames (left, right) on tap 0-3; nothing for another
 * tap number, a null buffer or a count of 0 or less. */
void audio_trace_pcm(int tap, const int16_t *frames, int count);
/* Appends one event; kinds 2-6 also move their counters (kind 2: extra
 * raises the high water and lowers the low water). */
void audio_trace_event(int kind, int32_t value, uint32_t extra);

/* Nothing for a null pointer. */
void audio_trace_get_stats(AudioTraceStats *out);
/* Frames counted on tap 0-3, else 0. */
uint64_t audio_trace_tap_total(int tap);
/* Events ever recorded (the head). */
uint64_t audio_trace_events_total(void);
/* Copies the newest min(count, recorded, 524,288) events, oldest first;
 * answers the number copied (0 for no buffer or a count of 0). */
uint32_t audio_trace_events_get(AudioTraceEvent *out, uint32_t count);
/* Would write the tap's frames from sample position start (-1: the
 * writer's own choice), count of them (0: all held), to path as a WAV file
 * and answer the frames written; this build keeps no tap samples, so it
 * writes nothing and answers -1. */
int64_t audio_trace_dump_wav(int tap, const char *path, int64_t start, uint64_t count);

#ifdef __cplusplus
}
#endif

#endif
