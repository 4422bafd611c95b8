// The built-in plugins "psx.fast-loading" and "psx.cd-speed": the host's
// load acceleration and the drive's read speed from their packages'
// options (default 4x, instant reading with a budget of 32 sectors).
#include "modpkg/mod_plugin_registry.h"
#include "modrt/mod_builtin_plugins.h"
#include "modrt/mod_neighbours.h"

using namespace TolvaneV4;

namespace {

constexpr const char *kCdPackage = "psx.enhancement.cd-speed", *kCdFeature = "cd-speed";
constexpr const char *kLoadPackage = "psx.enhancement.fast-loading", *kLoadFeature = "fast-loading";
constexpr uint32_t kDefaultMultiplier = 4, kDefaultBudget = 32;

void s_cd_speed() {
    if (mod_builtin_option_true(kCdPackage, kCdFeature, "instant"))
        psx_mod_set_disc_speed(0, mod_builtin_option_number(kCdPackage, kCdFeature, "instant_budget", kDefaultBudget));
    else
        psx_mod_set_disc_speed(mod_builtin_option_number(kCdPackage, kCdFeature, "multiplier", kDefaultMultiplier), 0);
}

void s_fast_loading() {
    if (mod_builtin_option_true(kLoadPackage, kLoadFeature, "uncapped"))
        psx_mod_set_load_acceleration(0, 0);
    else
        psx_mod_set_load_acceleration(
            mod_builtin_option_number(kLoadPackage, kLoadFeature, "multiplier", kDefaultMultiplier), 0);
}

__attribute__((constructor)) void s_register() {
    psx_mod_register_activation_plugin("psx.fast-loading", s_fast_loading);
    psx_mod_register_activation_plugin("psx.cd-speed", s_cd_speed);
}

}  // namespace

extern "C" const int g_mod_builtin_speed_unit = 1;
