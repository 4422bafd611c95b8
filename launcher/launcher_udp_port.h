/* Local UDP port probes and the port part of endpoint texts ("host:port",
 * the port after the last colon), for the netplay pages' LAN lobbies. A
 * probe is an IPv4 datagram socket bound to 0.0.0.0 and the port and
 * closed at once: nothing is sent and nothing stays reserved, so a port
 * found free may be taken again before it is used. Failures are the
 * answers only (no message, errno not meaningful). UI thread; no state. */
#ifndef PSX_LAUNCHER_LAUNCHER_UDP_PORT_H
#define PSX_LAUNCHER_LAUNCHER_UDP_PORT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    LAUNCHER_UDP_DEFAULT_PORT = 7777, /* the host's LAN port and every parse's fallback */
    LAUNCHER_UDP_GUEST_FIRST = 7778,  /* the guest's own bind: 7778-7809 */
    LAUNCHER_UDP_GUEST_LAST = 7809
};

/* 1 when a probe binds the port; 0 for a port outside 1-65535, one taken,
 * or no socket. */
int launcher_udp_port_available(int port);

/* The first port from start (1-65535, else 7777) upward over span ports
 * (above 0, else 32), never past 65535, that a probe binds; -1 for none. */
int launcher_udp_find_free_port(int start, int span);

/* "0.0.0.0:<port>" with the first bindable port of 7778-7809: 0; -1 when
 * none binds, the buffer is null or smaller than 16 bytes, or the text does
 * not fit. */
int launcher_udp_prepare_guest_bind(char *buffer, size_t size);

/* The endpoint's port: the decimal digits after the last colon when they
 * give 1-65535, else 7777 (also for null or empty text). */
int launcher_endpoint_port(const char *endpoint);

/* Rewrites the endpoint as "<host>:<port>", host being the text before the
 * last colon (the whole text without one) cut to 63 bytes, "0.0.0.0" when
 * empty: 0; -1 with the buffer unchanged for a null buffer, a size of 3 or
 * less, a port outside 1-65535 or a result that does not fit. */
int launcher_endpoint_set_port(char *endpoint, size_t size, int port);

#ifdef __cplusplus
}
#endif

#endif
