/* The debug server's transport and dispatch: the loopback I/O thread that
 * frames one request per connection and hands it to the emulation thread,
 * the poll that runs it there through the command table, and the reply
 * buffer the handlers append to. C linkage. */
#ifndef PSX_DEBUG_DEBUG_SERVER_IO_H
#define PSX_DEBUG_DEBUG_SERVER_IO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DEBUG_REQUEST_MAX 8191u         /* characters of one request line */
#define DEBUG_REPLY_INITIAL 65536u
#define DEBUG_REPLY_CAP 67108864u       /* 64 MiB */
#define DEBUG_TOKEN_HEX 32

/* A command handler: (the request's id, the whole request line). */
typedef void (*DebugCommandHandler)(int id, const char *request);
typedef struct DebugCommand {
    const char *name; /* null ends a table */
    DebugCommandHandler handler;
} DebugCommand;
/* The read-only command table (debug/debug_commands.cpp). */
const DebugCommand *debug_server_commands(void);

/* Runs the posted request, if any, on the calling (emulation) thread. */
void debug_server_poll(void);
/* Runs one request line as the poll would (name, id, table, reply);
 * the reply is then debug_server_reply_text's. */
void debug_server_dispatch_line(const char *line);
/* The last command's reply text and its length. */
const char *debug_server_reply_text(size_t *length);
/* Appends a line and a line feed to the running command's reply; nothing
 * outside a command. */
void debug_server_send_line(const char *line);
void debug_server_send_fmt(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* Framing of received bytes (at most DEBUG_REQUEST_MAX + 2 of them, NUL
 * after them): 1 a line (terminated in place, one CR before the LF
 * removed, its length in *length), 2 too long (the first 8,191 characters
 * kept), 0 no line yet. */
#define DEBUG_FRAME_NONE 0
#define DEBUG_FRAME_LINE 1
#define DEBUG_FRAME_TOO_LONG 2
int debug_server_frame_line(char *bytes, size_t held, size_t *length);
/* 1 when the request carries the token (32 hex digits), compared in
 * constant time. */
int debug_server_token_ok(const char *request, const char *token);
/* The I/O thread's own answer to a framed request, or null when the
 * request goes to the emulation thread (or, for an empty line, when
 * nothing is sent). kind is the framing's result; *post says whether to
 * post. The text is written to out. */
const char *debug_server_io_screen(const char *line, int kind, const char *token, char *out, size_t out_size,
                                   int *post);

/* Starts the handoff and the I/O thread "psx-dbg-io" on a listening socket
 * (the objects are made once and kept); 0 when it could not start. */
int debug_server_io_start(int listen_fd, const char *token);
/* Stops and joins the I/O thread (harmless when it is not running). */
void debug_server_io_stop(void);
int debug_server_io_running(void);

uint64_t debug_server_get_tcp_stall_ms(void);
uint32_t debug_server_get_tcp_drops(void); /* replies cut by the send budget or a failed send */
int debug_server_is_connected(void);

#ifdef __cplusplus
}
#endif

#endif
