// The committed plan in the running game: its main_exe writes put into the
// game's code at the first dispatch of its entry point and again after
// every state restore, and its disc writes and overlays laid over every
// sector the drive reads. Emulation thread only; no locks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modrt/mod_runtime.h"

extern "C" {

// Set exactly while a plan waits for its trigger: the runtime initialised,
// the committed plan successful and not applied yet. The dispatch reads it
// before calling mod_runtime_on_dispatch.
extern int g_mod_runtime_plan_pending;

// The entry-point hook: applies the plan's main_exe writes, all guards
// first, when pc (any segment) is the game's entry point.
void mod_runtime_on_dispatch(uint32_t pc);
// The restore hook: checks the restored bytes against the plan's guards or
// its own bytes and applies the writes again.
void mod_runtime_on_savestate_loaded(void);

// Lays the plan's disc writes and overlays over one sector just read: raw
// non-zero for the whole 2,352-byte sector, 0 for its 2,048 user bytes.
// The buffer is changed in place; the result is always 0.
int mod_runtime_patch_disc_sector(uint32_t sector, int raw, uint8_t *buffer, size_t length);

// A whole file of the disc in use (ISO 9660 path), with the plan's disc
// patches: 1 with *count = its size, 0 with *count = 0 on every failure. A
// null out with size 0 asks for the size only.
int psx_mod_read_disc_file(const char *path, uint8_t *out, uint32_t size, uint32_t *count);

}  // extern "C"

namespace TolvaneV4 {

// Sets g_mod_runtime_plan_pending from the record; every change of
// initialized, the committed plan or plan_applied calls it.
void mod_runtime_plan_gate_refresh();

// Sectors read from now on are patched (main calls it once the disc is
// open and identified).
void mod_runtime_enable_disc_patches();

// One write of the plan into guest RAM: its replacement or its sparse
// fields, each span then marked as new code by its physical address.
void mod_runtime_apply_main_write(const ModResolution::Write &write);

}  // namespace TolvaneV4
