// The text names of the package and feature channels.
#include "modpkg/mod_package_manager.h"

namespace TolvaneV4 {

// Maps release channels to text and back: naming falls back to "stable" for a value without its
// own case, while parsing needs an exact match and otherwise returns false, leaving out unchanged.
const char *mod_channel_name(ModChannel channel) {
    switch (channel) {
    case ModChannel::experimental: return "experimental";
    case ModChannel::developer: return "developer";
    default: return "stable";
    }
}

bool mod_channel_from_name(const std::string &name, ModChannel &out) {
    if (name == "stable") {
        out = ModChannel::stable;
    } else if (name == "experimental") {
        out = ModChannel::experimental;
    } else if (name == "developer") {
        out = ModChannel::developer;
    } else {
        return false;
    }
    return true;
}

}  // namespace TolvaneV4
