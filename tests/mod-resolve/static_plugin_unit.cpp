// A plugin registered the way the runtime's built-in plugin units register
// theirs: through the plain entry point from a static constructor, before
// main and before the registry's own unit is known to have started.
#include "modpkg/mod_plugin_registry.h"

int g_static_plugin_activations = 0;

namespace {

void s_activate() { ++g_static_plugin_activations; }

const int s_registered = psx_mod_register_activation_plugin("psx.static-unit", s_activate);

}  // namespace

int static_plugin_unit_result() { return s_registered; }
