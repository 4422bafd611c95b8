// Stand-in for the parts of the mod runtime still to come: the committed
// plan is not applied to the game's code or its disc sectors, no plugin
// runs, so no function-entry hook is active.
#include "cdrom/cdrom_neighbours.h"
#include "core/psx_neighbours.h"
#include "host/bringup_neighbours.h"
#include "host/host_neighbours.h"
#include "host/host_services_neighbours.h"
#include "renderers/gl_neighbours.h"

extern "C" {
int g_mod_runtime_plan_pending = 0;
}
extern "C" void mod_runtime_on_dispatch(uint32_t) {}
extern "C" int psx_mod_function_entry_active(void) { return 0; }
extern "C" {
uint32_t g_psx_mod_function_entry_hooks = 0;
int psx_mod_function_entry(CPUState *, uint32_t) { return 0; }
}

// No plugin runs, so none has a vblank hook and no packet lies in a mod
// arena (no texture bank, no precise data).
extern "C" void mod_runtime_on_vblank(void) {}
extern "C" uint32_t mod_texture_packet_bank(uint32_t, const uint32_t *, int) { return 0; }
extern "C" int mod_texture_packet_precision(uint32_t, float *, float *) { return 0; }

// The committed plan's disc writes are not applied yet: the drive's reads
// stay as the image holds them.
extern "C" int mod_runtime_patch_disc_sector(uint32_t, int, uint8_t *, size_t) { return 0; }

// No launcher mod pages, so no table for them.
extern "C" VorlinLauncherCModProvider *mod_runtime_launcher_provider(void) { return nullptr; }

// No plugin registers a function-entry hook, so emptying the table leaves
// only the count to publish.
extern "C" void mod_function_entry_hooks_clear(void) { g_psx_mod_function_entry_hooks = 0; }

// No plugin to activate and no disc patch.
void TolvaneV4::mod_runtime_activate_plugins() {}
void TolvaneV4::mod_runtime_enable_disc_patches() {}

// No texture bank and no backdrop preload is ever set, so clearing them
// keeps nothing.
extern "C" void psx_mod_set_texture_bank_resolver(PsxModTextureBankResolver) {}
extern "C" void psx_mod_set_texture_bank_batching(int) {}
extern "C" void psx_mod_set_adaptive_backdrop_preload(int) {}
// Bank batching is off at start and nothing here switches it on.
extern "C" int mod_texture_bank_batchable(int, int, int) { return 0; }

// No plan, so a state load has no RAM writes to re-apply.
extern "C" void mod_runtime_on_savestate_loaded(void) {}
