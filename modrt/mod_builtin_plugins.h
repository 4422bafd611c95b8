// The built-in plugins register their activation callbacks from start-up
// constructors, so nothing calls them by name; activation reads these
// markers to keep their units in the program. The option readers they
// share follow.
#pragma once

#include <cstdint>

extern "C" {
extern const int g_mod_builtin_speed_unit;
extern const int g_mod_builtin_pgxp_unit;
extern const int g_mod_builtin_bezel_unit;
extern const int g_mod_builtin_ram_unit;
}

namespace TolvaneV4 {

// Keeps the four units linked wherever activation is.
void mod_builtin_plugins_keep();

// The option is "true" (read into 16 bytes).
bool mod_builtin_option_true(const char *package_id, const char *feature_id, const char *option_id);
// The option as a decimal number above 0 with nothing after its digits
// (leading white space and a sign allowed; read into 32 bytes), else fallback.
uint32_t mod_builtin_option_number(const char *package_id, const char *feature_id, const char *option_id,
                                   uint32_t fallback);
// The decimal rule alone: true with the value for such a text.
bool mod_builtin_parse_number(const char *text, uint32_t &value);

}  // namespace TolvaneV4
