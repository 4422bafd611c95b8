// The runtime's orderly shutdown, at the end of the guest run, when the
// player closes the window and on a soft exit by signal: netplay, rewind
// and the memory cards (their images written back); the overlay compiler
// and capture (pending writes finished, the capture file written); the
// audio output (the stream closed before the resampler is freed); player
// 1's gamepad (its rumble stopped first); the debug server. Main thread
// only.
#ifndef PSX_HOST_RUNTIME_SHUTDOWN_H
#define PSX_HOST_RUNTIME_SHUTDOWN_H

void shutdown_runtime();

#endif
