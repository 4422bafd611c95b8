/* The demo's music: a looping tune of three SPU voices with ADSR envelopes
 * and the reverb on, and the disc's CD-DA track through the CD-ROM drive's
 * audio path into the SPU (demo_tune.h has the notes). */
#ifndef GUEST_DEMO_MUSIC_H
#define GUEST_DEMO_MUSIC_H

/* The SPU set up: the instruments made from the program's sine table
 * (trig_init first) and uploaded, the voices, the reverb and the CD input;
 * the drive's CD-audio volumes. Nothing sounds until the first step. */
void demo_music_init(void);

/* Once a vertical blank: the tune's next step every DEMO_STEP_FRAMES
 * calls, starting with the first call; on its first pass the CD track
 * starts at step DEMO_CD_STEP. */
void demo_music_frame(void);

/* Plays the CD track from its start (again, when it is playing). */
void demo_music_play_cd(void);

#endif
