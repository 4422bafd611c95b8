// Removal of one installed package version, refused while the version is in
// use: selected with a feature on (its own choice or another package's
// requirement), or named by a dependency of another enabled package.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "modpkg/mod_package_internal.h"

namespace TolvaneV4 {

namespace {

// The result refers into the caller's map, or to one shared empty selection when the id has no
// entry, so it must not outlive that map and a temporary map must not be passed.
const ModSelection &s_selection_of(const std::map<std::string, ModSelection> &selections, const std::string &id) {
    static const ModSelection empty;
    auto it = selections.find(id);
    return it != selections.end() ? it->second : empty;
}

}  // namespace

bool ModPackageManager::remove_version(const std::string &id, const std::string &version, std::string *error) {
    auto fail = [&](std::string text) {
        if (error != nullptr) *error = std::move(text);
        return false;
    };
    std::vector<ModResolution::ImplicitFeature> implicit;
    const std::map<std::string, ModSelection> effective = effective_selections(&implicit);

    const ModSelection &own = s_selection_of(effective, id);
    const ModPackage *selected = find_selected(packages, id, own);
    if (selected != nullptr && selected->version == version && has_enabled_feature(*selected, own)) {
        // When another package's requirement is on record for this id, the message names the first
        // such package and feature; otherwise the version is reported as plainly active.
        for (const ModResolution::ImplicitFeature &f : implicit)
            if (f.package_id == id)
                return fail("cannot remove a version required by " + f.required_by_package_id + "/" +
                            f.required_by_feature_id);
        return fail("cannot remove an active package version");
    }
    for (const auto &[other_id, versions] : packages) {
        if (other_id == id) continue;
        const ModSelection &selection = s_selection_of(effective, other_id);
        const ModPackage *other = find_selected(packages, other_id, selection);
        if (other == nullptr || !has_enabled_feature(*other, selection)) continue;
        // The constraint is tested against the version being removed, not the one in force: with
        // 1.2.0 and 1.3.0 installed, an enabled package's dependency on ">=1.0.0" blocks the
        // removal of either.
        for (const ModRequirement &dependency : other->dependencies)
            if (dependency.id == id && version_satisfies(version, dependency.version))
                return fail("cannot remove a version required by " + other_id);
    }

    auto package_it = packages.find(id);
    if (package_it == packages.end()) return fail("package version is not installed");
    auto version_it = package_it->second.find(version);
    if (version_it == package_it->second.end()) return fail("package version is not installed");
    if (version_it->second.origin == ModPackageOrigin::bundled)
        return fail("cannot remove a bundled package; it ships with the game");

    // The version folder goes from its parent without following a link
    // inside it.
    const std::filesystem::path folder = version_it->second.root;
    int parent = ::open(folder.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return fail(std::string("cannot remove package version: ") + std::strerror(errno));
    // Cleared first so that a value left by an earlier call is not reported; the result is then
    // saved before close, which may change errno. EIO stands in when no error was recorded.
    errno = 0;
    // A folder that is already gone counts as removed, so its catalog entry is still dropped
    // below.
    const bool removed = mod_tree_remove_at(parent, folder.filename().string());
    const int why = errno;
    ::close(parent);
    if (!removed)
        return fail(std::string("cannot remove package version: ") + std::strerror(why != 0 ? why : EIO));

    // The catalog changes only after the folder is gone, so a failed removal keeps its entry and
    // can be tried again. An id left without versions is dropped as well.
    package_it->second.erase(version_it);
    if (package_it->second.empty()) packages.erase(package_it);
    return true;
}

}  // namespace TolvaneV4
