/* What the CD-ROM subsystem uses of other subsystems' modules besides the
 * clock, the interrupt controller, the debug server's recording hooks and
 * the netplay queries the core asks too (core/psx_neighbours.h). Each
 * implements its part, a stand-in until the module exists. All C linkage;
 * emulation thread only. */
#ifndef PSX_CDROM_CDROM_NEIGHBOURS_H
#define PSX_CDROM_CDROM_NEIGHBOURS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Mod runtime: rewrites, in place and within `length`, an active mod plan's
 * disc writes that overlap the sector just read. kind 0: the 2,048
 * user-data bytes; kind 1: the whole 2,352-byte raw sector. Called after
 * every successful read of the drive, never after a failed one; the read
 * succeeds whatever it does, and its result is not used. */
int mod_runtime_patch_disc_sector(uint32_t lba, int kind, uint8_t *sector, size_t length);

/* SPU: empties its CD-audio input ring and zeroes its counters (the drive
 * calls it whenever CD audio stops or restarts). */
void spu_cd_audio_reset(void);
/* SPU: appends `count` stereo frames (left, right, 16-bit, 44,100 Hz) to
 * its CD-audio input ring; the oldest make room when it is full. Never
 * blocks. */
void spu_cd_audio_push(const int16_t *frames, int count);

/* Savestates: slot file names carry the disc token "_disc<scope>" for a
 * scope above 0 and none for 0 or less (a disc swap scopes them). */
void savestate_set_disc_scope(int scope);

/* Netplay (offline in this build): whether its CD bisect mode is on (the
 * drive then logs every command) and the simulation tick it is at. */
int psx_netplay_cd_bisect_active(void);
uint32_t psx_netplay_sim_tick(void);

/* Audio trace: one event (the drive notes runs of silence in the XA audio
 * it plays as kind 9). */
void audio_trace_event(int kind, int32_t value, uint32_t extra);

#ifdef __cplusplus
}
#endif

#endif
