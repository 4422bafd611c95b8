// The catalog scan: every version under the mods root's "bundled" and
// "installed" trees (root/tree/id/version/manifest.toml) read through the
// manifest reader, checked against its folder names, stripped of
// developer-channel features and stored by id and version. The older
// "packages" tree is moved into "installed" first (mod_legacy_migration.cpp).
#include <algorithm>
#include <set>
#include <system_error>
#include <utility>

#include "modpkg/mod_package_internal.h"

namespace TolvaneV4 {

namespace {

namespace fs = std::filesystem;

// Whether a walk's entry is a folder, a link to a folder counting as one.
// An entry that vanished or a link that leads nowhere is simply no folder;
// any other failure to read the type goes into ec like a walk error, so no
// error is silent.
bool s_entry_is_directory(const fs::directory_entry &entry, std::error_code &ec) {
    std::error_code type_ec;
    bool directory = entry.is_directory(type_ec);
    if (type_ec && type_ec != std::errc::no_such_file_or_directory && type_ec != std::errc::not_a_directory) {
        ec = type_ec;
        return false;
    }
    return !type_ec && directory;
}

template <typename List, typename Owned>
void s_drop_owned(List &list, const std::set<std::string> &removed, Owned owner) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const auto &record) { return removed.count(owner(record)) != 0; }),
               list.end());
}

}  // namespace

namespace {

// Reads one version's manifest into the catalog, or its refusal into
// problems; a version left without features is skipped silently.
void s_take_version(ModPackageManager &manager, const fs::path &manifest, const std::string &id,
                    const std::string &version, ModPackageOrigin origin) {
    ModPackage package;
    std::string reason;
    if (!ModPackageManager::read_manifest(manifest, package, &reason)) {
        manager.problems.push_back(std::move(reason));
        return;
    }
    if (package.id != id || package.version != version) {
        manager.problems.push_back(manifest.string() + ": package path does not match manifest id/version");
        return;
    }
    if (!strip_developer_features(package)) return;
    package.origin = origin;
    // Replaces what is stored under the pair: an installed version wins over
    // a bundled one because "installed" is scanned second.
    manager.packages[id][version] = std::move(package);
}

}  // namespace

bool strip_developer_features(ModPackage &package) {
    std::set<std::string> removed;
    for (const ModFeature &feature : package.features)
        if (feature.channel == ModChannel::developer) removed.insert(feature.id);
    if (removed.empty()) return !package.features.empty();
    auto by_feature = [](const auto &record) -> const std::string & { return record.feature; };
    s_drop_owned(package.features, removed, [](const ModFeature &f) -> const std::string & { return f.id; });
    s_drop_owned(package.options, removed, by_feature);
    s_drop_owned(package.constraints, removed, by_feature);
    s_drop_owned(package.requirements, removed, by_feature);
    s_drop_owned(package.patches, removed, by_feature);
    s_drop_owned(package.overlays, removed, by_feature);
    s_drop_owned(package.plugins, removed, by_feature);
    s_drop_owned(package.resources, removed, by_feature);
    return !package.features.empty();
}

bool ModPackageManager::scan_root(const fs::path &directory, ModPackageOrigin origin, std::string *error) {
    std::error_code ec;
    // A root that is missing, or whose type cannot be read, adds nothing.
    fs::file_status status = fs::status(directory, ec);
    if (ec || !fs::exists(status)) return true;

    // The walk of the root and the walks of its package folders share ec:
    // the first error ends the whole walk (an increment would clear it, so
    // every error leaves the loops at once).
    const fs::directory_iterator end;
    fs::directory_iterator root_walk(directory, ec);
    for (; !ec && root_walk != end; root_walk.increment(ec)) {
        const fs::directory_entry &package_entry = *root_walk;
        bool package_folder = s_entry_is_directory(package_entry, ec);
        if (ec) break;
        if (!package_folder) continue;
        const std::string id = package_entry.path().filename().native();
        fs::directory_iterator package_walk(package_entry.path(), ec);
        for (; !ec && package_walk != end; package_walk.increment(ec)) {
            const fs::directory_entry &version_entry = *package_walk;
            bool version_folder = s_entry_is_directory(version_entry, ec);
            if (ec) break;
            if (!version_folder) continue;
            const std::string version = version_entry.path().filename().native();
            const fs::path manifest = directory / id / version / "manifest.toml";
            // exists() clears ec when nothing is there.
            bool present = fs::exists(manifest, ec);
            if (ec) break;
            if (present) s_take_version(*this, manifest, id, version, origin);
        }
        if (ec) break;
    }
    if (ec) {
        if (error != nullptr) *error = "cannot scan packages: " + ec.message();
        return false;
    }
    return true;
}

bool ModPackageManager::scan(std::string *error) {
    packages.clear();
    problems.clear();
    migrate_legacy_root();
    if (!scan_root(root / "bundled", ModPackageOrigin::bundled, error)) return false;
    return scan_root(root / "installed", ModPackageOrigin::installed, error);
}

}  // namespace TolvaneV4
