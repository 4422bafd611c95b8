/* The resampling audio buffer between the SPU and the host's audio device.
 *
 * The SPU produces stereo 16-bit frames at 44,100 Hz on the emulation
 * thread; the device consumes them at its own rate on its own thread. The
 * producer pushes frames into a float ring; the consumer pulls frames at
 * the output rate through a Blackman-windowed sinc polyphase filter, and a
 * slow control loop nudges the resampling ratio (by at most half a percent)
 * so that the ring's fill stays near a target latency. The two clocks thus
 * never have to agree: drift shows up as a fill error and is absorbed.
 *
 * A plain record with no locks and no threads: the caller serialises push
 * and pull (the audio output holds the audio stream's lock around both).
 * The statistics are stored whole, so another thread may read them with
 * rab_get_stats without that lock. Nothing is allocated after rab_init and
 * nothing is logged. All C linkage. */
#ifndef PSX_HOST_AUDIO_RESAMPLER_H
#define PSX_HOST_AUDIO_RESAMPLER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Rates in frames per second, times in milliseconds. */
typedef struct RabConfig {
    int32_t channels;           /* 1 or 2 */
    double input_rate;
    double output_rate;
    int32_t taps;               /* even, at least 4 */
    int32_t phases;             /* at least 16 */
    double target_fill_ms;
    double capacity_ms;
    double proportional_gain;
    double integral_gain;       /* per second */
    double max_correction;      /* ratio */
    double error_time_constant_ms;
    double slew_limit;          /* percent of the ratio per second */
    double dead_band_ms;
} RabConfig;

typedef struct RabStats {
    uint64_t frames_pushed;
    uint64_t frames_pulled;
    uint64_t underruns;  /* output frames produced without input */
    uint64_t overruns;   /* input frames dropped because the ring was full */
    double fill_ms;      /* at the latest pull */
    double correction;   /* applied after the latest pull */
} RabStats;

typedef struct RabState {
    RabConfig cfg;
    int32_t half_taps;
    float *table;            /* phases x taps, row-major by phase */
    float *ring;             /* ring_frames x channels, interleaved */
    int64_t ring_frames;
    uint64_t write_pos;      /* frames ever pushed; frame n sits in slot n % ring_frames */
    double read_pos;         /* input-frame position of the next output frame */
    double step;             /* input frames per output frame, in force */
    double filtered_error;   /* low-passed relative fill error */
    double correction;       /* applied ratio correction, after slew limiting */
    double integral;
    double gain;             /* output gain in [0, 1], ramped per frame */
    int32_t primed;          /* set when the fill first reaches the target */
    float last[2];           /* the latest filtered frame */
    RabStats stats;
} RabState;

/* Channels 2, 48,000 Hz in and out, 32 taps, 512 phases, 180 ms target,
 * 280 ms capacity, proportional gain 0.02, no integral term, at most 0.5 %
 * correction, 75 ms error filter, 0.75 % per second slew, 1 ms dead band. */
void rab_config_defaults(RabConfig *cfg);

/* 0 when ready, else 1 (either pointer null), 2 (channels not 1 or 2),
 * 3 (taps below 4 or odd), 4 (phases below 16), 5 (a rate not above 0),
 * 6 (the filter table could not be allocated), 7 (the ring could not be
 * allocated, or its size is not representable). Nothing stays allocated on
 * failure, and the record must not be used then. */
int rab_init(RabState *s, const RabConfig *cfg);
/* Frees the table and the ring and clears both pointers; a null state is
 * accepted. */
void rab_free(RabState *s);

/* Appends count interleaved 16-bit frames. The ring holds
 * trunc(max(target + 40, capacity) ms of input) + taps + 2 frames; the fill
 * may reach the first term, and while it is there each new frame drops the
 * oldest (an overrun). The spare frames keep the filter's history behind
 * the read position from being overwritten. */
void rab_push(RabState *s, const int16_t *frames, int count);
/* Writes exactly count interleaved 16-bit frames at the output rate, after
 * one step of rate control. Silence until the fill first reaches the
 * target; without input the last frame is held under a 3 ms fade-out. */
void rab_pull(RabState *s, int16_t *out, int count);

/* The fill now: max(0, write - read position) in ms of input. */
double rab_fill_ms(const RabState *s);
/* Copies the six statistics; safe on another thread than push and pull. */
void rab_get_stats(const RabState *s, RabStats *out);

/* Test seam: the next rab_init fails its allocation number `which` (1 the
 * filter table, 2 the ring) as if the system had no memory, once; 0
 * withdraws a failure not yet taken. Out of memory cannot be had on demand. */
void rab_inject_alloc_failure(int which);

#ifdef __cplusplus
}
#endif

#endif
