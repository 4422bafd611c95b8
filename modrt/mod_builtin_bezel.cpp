// The built-in plugin "psx.bezel": the artwork chosen for the running
// plugin's feature, or a line saying that none was chosen.
#include <cstdio>

#include "modpkg/mod_plugin_registry.h"
#include "modrt/mod_builtin_plugins.h"
#include "modrt/mod_neighbours.h"
#include "modrt/mod_plugin_api.h"

namespace {

void s_bezel() {
    char path[1024];
    if (psx_mod_current_resource_path("artwork", path, sizeof path)) {
        psx_mod_set_bezel_artwork(path);
        return;
    }
    std::printf("tolvane: bezel artwork enabled with no image selected\n");
    std::fflush(stdout);
}

__attribute__((constructor)) void s_register() { psx_mod_register_activation_plugin("psx.bezel", s_bezel); }

}  // namespace

extern "C" const int g_mod_builtin_bezel_unit = 1;
