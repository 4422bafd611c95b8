// The active function-entry hook table: built from the committed plan's
// plugins when they are activated, emptied by every commit, and run by the
// dirty-RAM dispatcher at every guest function entry while its published
// count (g_psx_mod_function_entry_hooks) is not 0.
#pragma once

#include <cstdint>
#include <vector>

#include "modpkg/mod_plugin_registry.h"

struct CPUState;

extern "C" {
// Published count of active hooks, 0 when none.
extern uint32_t g_psx_mod_function_entry_hooks;
// The plugins' vblank callbacks in plan order, while a plan is in force.
void mod_runtime_on_vblank(void);
// Runs the hooks of the entered address (any alias): 1 when a filter made
// the guest function return at once (pc = ra), else 0.
int psx_mod_function_entry(CPUState *cpu, uint32_t address);
// 1 while any hook runs.
int psx_mod_function_entry_active(void);
}

namespace TolvaneV4 {

struct ActiveFunctionEntryHook {
    uint32_t address = 0;  // physical: the registered address AND 0x1FFFFFFF
    ModFunctionEntryCallback entry = nullptr;
    ModFunctionFilterCallback filter = nullptr;
    const ModResolution::Plugin *plugin = nullptr;  // the committed plan's entry that owns the hook
};

// Sorted by address; equal addresses keep plan order, then registration order.
const std::vector<ActiveFunctionEntryHook> &active_function_entry_hooks();

// Before a game starts: the 8 MB request reset, then, with a plan in force,
// each plugin's activation callback in plan order and the table rebuilt.
void mod_runtime_activate_plugins();

}  // namespace TolvaneV4
