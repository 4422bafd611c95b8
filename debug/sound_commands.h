/* Command handlers of the debug server's sound family, for the command
 * table (debug/debug_commands.cpp): the SPU's registers, voices, sound RAM
 * and key event ring (debug/spu_commands.cpp), and the audio trace's taps,
 * event ring and the host output (debug/audio_commands.cpp). Their own
 * failures answer under "err". Each takes the request's id and line. C
 * linkage. */
#ifndef PSX_DEBUG_SOUND_COMMANDS_H
#define PSX_DEBUG_SOUND_COMMANDS_H

#ifdef __cplusplus
extern "C" {
#endif

void cmd_spu_status(int id, const char *request);
void cmd_spu_voices(int id, const char *request);
void cmd_spu_ram(int id, const char *request);
void cmd_spu_events(int id, const char *request);
void cmd_spu_events_reset(int id, const char *request);

void cmd_audio_stats(int id, const char *request);
void cmd_audio_events(int id, const char *request);
void cmd_audio_wav(int id, const char *request);

#ifdef __cplusplus
}

#include "debug/debug_server_io.h"

/* This family's own failures: their text under "err" ("alloc", "missing
 * path", "dump failed (bad tap/path or empty ring)"). */
inline void sound_reply_err(int id, const char *err) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"err\":\"%s\"}", id, err);
}
#endif

#endif
