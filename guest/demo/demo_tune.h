/* The demo's sound, shared with its tests: the voices' pitches and the
 * tune's first note.
 *
 * Every instrument is one 28-sample period of its waveform (one ADPCM
 * block that loops on itself), so a voice of pitch P sounds at
 * 44,100 * P / 4096 / 28 Hz: P = f * 28 * 4096 / 44,100, rounded. */
#ifndef GUEST_DEMO_TUNE_H
#define GUEST_DEMO_TUNE_H

#define DEMO_OUTPUT_RATE 44100u  /* the SPU's output frames a second */
#define DEMO_WAVE_PERIOD 28u     /* samples in a period of every instrument */
#define DEMO_STEP_FRAMES 8u      /* vertical blanks a step of the tune */
#define DEMO_TUNE_STEPS 32u      /* steps before it loops */

#define PITCH_F2 227
#define PITCH_G2 255
#define PITCH_A2 286
#define PITCH_C3 340
#define PITCH_D3 382
#define PITCH_E3 429
#define PITCH_G3 510
#define PITCH_A3 572
#define PITCH_B3 642
#define PITCH_C4 680
#define PITCH_D4 764
#define PITCH_E4 857
#define PITCH_F4 908
#define PITCH_G4 1019
#define PITCH_A4 1144
#define PITCH_B4 1284
#define PITCH_C5 1361
#define PITCH_D5 1527
#define PITCH_E5 1714

/* The tune opens with the lead alone on this note for three steps (24
 * vertical blanks, 0.4 s) from the first frame shown; the bass comes in at
 * step 4, with the disc's CD-DA track (track 2) on the first pass. */
#define DEMO_FIRST_PITCH PITCH_E5
#define DEMO_FIRST_NOTE_STEPS 3u
#define DEMO_CD_TRACK 2u
#define DEMO_CD_STEP 4u

#endif
