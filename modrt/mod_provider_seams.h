// Test seam of the launcher's mod edits: the catalog rescan that follows an
// archive's installation (the manager's scan). mod_provider_seams_reset
// restores it.
#pragma once

#include <string>

#include "modpkg/mod_package_manager.h"

namespace TolvaneV4 {

struct ModProviderSeams {
    bool (*rescan)(ModPackageManager &catalog, std::string *error);
};

extern ModProviderSeams g_mod_provider_seams;

void mod_provider_seams_reset();

}  // namespace TolvaneV4
