// The mod plugins of a committed plan, as a double in the program: the
// plan's activation (a link-time wrapper of the mod runtime's) calls the
// setter HOST_SERVICES_MOD_PLUGIN names, as a built-in plugin would, and
// at exit the program reports the turbo-load settings the start-up took
// from it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host_services.h"
#include "host/startup_globals.h"

namespace {

void report_turbo_loads() {
    std::printf("mod double: turbo_loads=%d multiplier=%d release=%d sink=%d\n", g_turbo_loads_enabled,
                g_turbo_load_wall_multiplier, g_turbo_load_release_frames, g_turbo_audio_sink_enabled);
}

}  // namespace

// TolvaneV4::mod_runtime_activate_plugins()
extern "C" void __wrap__ZN9TolvaneV428mod_runtime_activate_pluginsEv() {
    const char *plugin = std::getenv("HOST_SERVICES_MOD_PLUGIN");
    if (!plugin) return;
    if (std::strcmp(plugin, "load") == 0) psx_mod_set_load_acceleration(4, 10);
    if (std::strcmp(plugin, "disc") == 0) psx_mod_set_disc_speed(4, 0);
    std::atexit(report_turbo_loads);
}
