// The built-in plugin "psx.pgxp": geometry and texture correction on, and
// PGXP's CPU mode only when the option "cpu_mode" is "true".
#include "modpkg/mod_plugin_registry.h"
#include "modrt/mod_builtin_plugins.h"
#include "modrt/mod_neighbours.h"

using namespace TolvaneV4;

namespace {

void s_pgxp() {
    gte_geometry_correction_set(1);
    gpu_texture_correction_set(1);
    pgxp_set_cpu_mode(mod_builtin_option_true("psx.enhancement.pgxp", "pgxp", "cpu_mode") ? 1 : 0);
}

__attribute__((constructor)) void s_register() { psx_mod_register_activation_plugin("psx.pgxp", s_pgxp); }

}  // namespace

extern "C" const int g_mod_builtin_pgxp_unit = 1;
