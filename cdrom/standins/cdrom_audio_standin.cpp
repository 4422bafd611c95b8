// Stand-in for the drive's CD audio until it exists: CD-DA play advances
// no sectors and pushes no audio, no XA stream is ever played (every sector
// the read stream offers is left to it as data), and a decoder reset has
// nothing to reset.
#include "cdrom/cdrom_state.h"

void cdrom_xa_reset() {}
void cdrom_cdda_step(uint32_t) {}
int cdrom_maybe_deliver_xa_audio(const uint8_t *, int32_t, const CdromSectorHeader &) { return 0; }
extern "C" int cdrom_xa_stream_active(void) { return 0; }
