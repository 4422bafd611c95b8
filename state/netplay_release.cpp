// The end of a session for the pads: the serial port's pad protocol back to
// its idle state. A file of its own, so that programs and tests that link
// the netplay interface without the serial port stay free of it.
#include "devices/sio.h"
#include "state/netplay.h"

extern "C" void psx_netplay_release_pads(void) { sio_netplay_canonicalize_session_pads(1); }
