// The built-in plugin "psx.8mb-ram": asks for 8 MB of main RAM (the
// request is reset before every activation).
#include "modpkg/mod_plugin_registry.h"
#include "modrt/mod_builtin_plugins.h"
#include "modrt/mod_neighbours.h"

namespace {

void s_ram() { psx_mod_set_main_ram_8mb(1); }

__attribute__((constructor)) void s_register() { psx_mod_register_activation_plugin("psx.8mb-ram", s_ram); }

}  // namespace

extern "C" const int g_mod_builtin_ram_unit = 1;
