// Stand-in for BIOS high-level emulation until it exists: neither the call
// emulation nor the boot skip is ever on, so no hook is installed.
#include "core/bios_hle.h"

extern "C" {

PsxBiosHleHook g_psx_bios_hle_hook = nullptr;

void psx_bios_hle_configure(int, int) {}

}
