/* The overlay loader's last message: every loader message replaces the one
 * before it and is not printed; the debug server reads it. */
#ifndef PSX_OVERLAYS_OVERLAY_MESSAGES_H
#define PSX_OVERLAYS_OVERLAY_MESSAGES_H

#ifdef __cplusplus
extern "C" {
#endif

/* Formats the message (printf style, cut to 255 characters). */
void overlay_loader_set_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
/* The last message; empty before the first. */
const char *overlay_loader_last_msg(void);

#ifdef __cplusplus
}
#endif

#endif
