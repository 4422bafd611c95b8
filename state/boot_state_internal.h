// Between the snapshot writer (boot_state.cpp), the loader
// (boot_state_load.cpp) and the game-start capture (boot_state_capture.cpp):
// the VRAM mirror that a load refreshes and the armed capture.
#pragma once

#include <cstdint>

typedef struct CPUState CPUState;

// The pending game-start capture; an empty path is none. Arming it hands
// over the file writer, so the trigger, which the execution core calls at
// every game start, refers to nothing of the writer itself.
struct BootStateCapture {
    char path[512];
    uint32_t checksum;
    uint32_t entry_pc;
    int (*save)(CPUState *cpu, uint32_t bios_checksum, uint32_t entry_pc, const char *path);
};
extern BootStateCapture g_boot_state_capture;

// A VRAM section was applied: with dirty-row tracking on the pixels become
// the mirror (valid) and the dirty rows are cleared; otherwise the mirror
// is invalid.
void boot_state_vram_mirror_after_load(const uint16_t *pixels);
