// The game-start capture's trigger. An object of its own with no reference
// to the snapshot writer: the execution core calls it at every game start,
// and programs that run without the writer or with fakes in place of the
// devices do not take the writer, and every device with it, into their link.
#include <cstdio>
#include <cstring>

#include "state/boot_state.h"
#include "state/boot_state_internal.h"

BootStateCapture g_boot_state_capture = {};

extern "C" {

int boot_state_capture_armed(void) { return g_boot_state_capture.path[0] != '\0'; }

void boot_state_trigger_capture(CPUState *cpu) {
    BootStateCapture &c = g_boot_state_capture;
    if (!c.path[0] || !c.save) return;
    char path[sizeof c.path];
    std::memcpy(path, c.path, sizeof path);
    c.path[0] = '\0';
    if (c.save(cpu, c.checksum, c.entry_pc, path))
        std::fprintf(stderr, "boot_state: game-start snapshot written to %s\n", path);
}

}  // extern "C"
