// Stand-in for the CD-ROM controller's snapshot section until it exists:
// an empty record, so nothing is written and a hash over it skips it.
#include "host/render_pass_neighbours.h"

extern "C" uint32_t cdrom_snapshot_bytes(void) { return 0; }
extern "C" void cdrom_snapshot_write(uint8_t *) {}
