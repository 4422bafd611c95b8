// Queries over a resolved mod plan: an option's value as the plan's
// effective selections hold it, which the plugins of a committed plan read.
// The record itself (mod_package_manager.h) is a plain value without
// behaviour.
#include "modpkg/mod_package_internal.h"

namespace TolvaneV4 {

std::string ModPackageManager::feature_option_value(const ModResolution &resolution, const std::string &package_id,
                                                    const std::string &feature_id,
                                                    const std::string &option_id) const {
    const ModPackage *package = selected_package(package_id);
    if (package == nullptr) return {};
    static const ModSelection empty;
    auto recorded = resolution.selections.find(package_id);
    const ModSelection &selection = recorded != resolution.selections.end() ? recorded->second : empty;
    return effective_option_value(*package, selection, feature_id, option_id);
}

}  // namespace TolvaneV4
