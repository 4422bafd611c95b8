// The option readers of the built-in plugins and the marker that keeps
// their units in the link.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "modrt/mod_builtin_plugins.h"
#include "modrt/mod_plugin_api.h"

namespace TolvaneV4 {

void mod_builtin_plugins_keep() {
    // A volatile read keeps the references, and with them the units.
    static const volatile int *const markers[] = {&g_mod_builtin_speed_unit, &g_mod_builtin_pgxp_unit,
                                                  &g_mod_builtin_bezel_unit, &g_mod_builtin_ram_unit};
    for (const volatile int *m : markers) (void)*m;
}

bool mod_builtin_parse_number(const char *text, uint32_t &value) {
    if (!text) return false;
    errno = 0;
    char *end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text || *end != 0 || errno == ERANGE || v <= 0 || v > 0xFFFFFFFFll) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

bool mod_builtin_option_true(const char *package_id, const char *feature_id, const char *option_id) {
    char text[16];
    return psx_mod_option_value(package_id, feature_id, option_id, text, sizeof text) &&
           std::strcmp(text, "true") == 0;
}

uint32_t mod_builtin_option_number(const char *package_id, const char *feature_id, const char *option_id,
                                   uint32_t fallback) {
    char text[32];
    uint32_t value = 0;
    if (!psx_mod_option_value(package_id, feature_id, option_id, text, sizeof text)) return fallback;
    return mod_builtin_parse_number(text, value) ? value : fallback;
}

}  // namespace TolvaneV4
