// Stand-in for the drive's tray until it exists: the tray stays closed, so
// no tray interrupt waits and none closes.
#include "cdrom/cdrom_state.h"

void cdrom_tray_step() {}
