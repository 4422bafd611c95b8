/* Start-up and shutdown of the debug server: the environment arming, the
 * per-run token file, the loopback listener, the sampler and I/O threads and
 * the trace stores; the status, the registered CPU record and its two
 * registers, the full-motion-video quieting switch and the trace-range list
 * parser. C linkage. */
#ifndef PSX_DEBUG_DEBUG_SERVER_START_H
#define PSX_DEBUG_DEBUG_SERVER_START_H

#include <stddef.h>
#include <stdint.h>

#include "debug/debug_stores.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CPUState CPUState;

/* Starts the server on 127.0.0.1 (a port of 0 or less keeps 4370). */
void debug_server_init(int port);
/* Stops the I/O thread and the sampler, closes the listener and removes the
 * token file; returns within a second; harmless twice or without init. */
void debug_server_shutdown(void);
void debug_server_get_status(int *listening, int *port, int *listen_error);
/* The token file's name for a port: "psx_debug_<port>.token". */
void debug_server_token_path(int port, char *out, size_t out_size);

void debug_server_set_cpu(CPUState *cpu);
uint32_t debug_guest_ra(void);
uint32_t debug_guest_sp(void);
void debug_server_set_fmv_quiet(int on);
int debug_server_fmv_quiet(void);

/* "lo,hi;lo,hi..." (base detection, white space around every part): the
 * ranges parsed, 0 for a blank text, -1 for a syntax error or bad
 * arguments, -2 for more than capacity ranges. */
int psx_debug_parse_trace_ranges(const char *text, DebugTraceRange *out, int capacity);

#ifdef __cplusplus
}
#endif

#endif
