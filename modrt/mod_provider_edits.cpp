// The launcher's mod edits: each one call of the package manager (three for
// an installation) wrapped in mutate, which keeps the manager's text for
// the page on failure and, on success, re-resolves a preview into pending
// (an empty plan until a commit of this process has fingerprinted a disc);
// the commits, and the error text. Nothing here writes the state file: only
// a commit does.
#include <exception>
#include <filesystem>
#include <string>

#include "modrt/mod_provider.h"
#include "modrt/mod_provider_seams.h"
#include "modrt/mod_runtime.h"

namespace TolvaneV4 {

namespace {

bool s_scan(ModPackageManager &catalog, std::string *error) { return catalog.scan(error); }

// The edit's manager call(s) with a local error text; on failure that text
// becomes the runtime's error and pending stays, on success pending is the
// preview and error is empty.
template <class Call>
int s_mutate(Call &&call) noexcept {
    RuntimeMods &m = mod_runtime_state();
    try {
        std::string error;
        if (!call(m.catalog, error)) {
            m.error = error;
            return 0;
        }
        if (!m.disc_path.empty()) m.pending = m.catalog.resolve(m.game_id, m.exe_sha256, m.disc_sha256);
        else m.pending = ModResolution();
        m.error.clear();
        return 1;
    } catch (const std::exception &e) {
        m.error.assign(e.what());
        return 0;
    } catch (...) {
        return 0;
    }
}

// The package's implicit legacy feature, whose state and values live in the
// package-level selection.
bool s_legacy(const ModPackageManager &catalog, const char *package_id, const char *feature_id) {
    const ModFeature *f = catalog.selected_feature(package_id, feature_id);
    return f != nullptr && f->implicit_legacy;
}

}  // namespace

ModProviderSeams g_mod_provider_seams{s_scan};

void mod_provider_seams_reset() { g_mod_provider_seams.rescan = s_scan; }

int mod_provider_install(void *, const char *archive_path) {
    if (archive_path == nullptr) return 0;
    return s_mutate([&](ModPackageManager &catalog, std::string &error) {
        std::string id, version;
        if (!catalog.install_archive(archive_path, &id, &version, &error)) {
            // The manager's text says what is wrong; the archive is named
            // here, as the package tool names it.
            error = std::string(archive_path) + ": " + error;
            return false;
        }
        // The rescan rebuilds the catalog: the kept plans' package pointers
        // would lead nowhere, so both plans keep only their values.
        const bool scanned = g_mod_provider_seams.rescan(catalog, &error);
        mod_runtime_state().pending.packages.clear();
        mod_runtime_state().committed.packages.clear();
        return scanned && catalog.select_version(id, version, &error);
    });
}

int mod_provider_remove(void *, const char *package_id, const char *version) {
    if (package_id == nullptr || version == nullptr) return 0;
    return s_mutate([&](ModPackageManager &catalog, std::string &error) {
        return catalog.remove_version(package_id, version, &error);
    });
}

int mod_provider_enable(void *, const char *package_id, int enabled) {
    if (package_id == nullptr) return 0;
    return s_mutate([&](ModPackageManager &catalog, std::string &error) {
        return catalog.set_enabled(package_id, enabled != 0, &error);
    });
}

int mod_provider_select(void *, const char *package_id, const char *version) {
    if (package_id == nullptr || version == nullptr) return 0;
    return s_mutate([&](ModPackageManager &catalog, std::string &error) {
        return catalog.select_version(package_id, version, &error);
    });
}

int mod_provider_set_option(void *, const char *package_id, const char *option_id, const char *value) {
    if (package_id == nullptr || option_id == nullptr || value == nullptr) return 0;
    return s_mutate([&](ModPackageManager &catalog, std::string &error) {
        return catalog.set_option(package_id, option_id, value, &error);
    });
}

int mod_provider_feature_enable(void *, const char *package_id, const char *feature_id, int enabled) {
    if (package_id == nullptr || feature_id == nullptr) return 0;
    return s_mutate([&](ModPackageManager &catalog, std::string &error) {
        if (s_legacy(catalog, package_id, feature_id)) return catalog.set_enabled(package_id, enabled != 0, &error);
        return catalog.set_feature_enabled(package_id, feature_id, enabled != 0, &error);
    });
}

int mod_provider_feature_set_option(void *, const char *package_id, const char *feature_id,
                                    const char *option_id, const char *value) {
    if (package_id == nullptr || feature_id == nullptr || option_id == nullptr || value == nullptr) return 0;
    return s_mutate([&](ModPackageManager &catalog, std::string &error) {
        if (s_legacy(catalog, package_id, feature_id)) return catalog.set_option(package_id, option_id, value, &error);
        return catalog.set_feature_option(package_id, feature_id, option_id, value, &error);
    });
}

int mod_provider_feature_resource_set_path(void *, const char *package_id, const char *feature_id,
                                           const char *resource_id, const char *path) {
    if (package_id == nullptr || feature_id == nullptr || resource_id == nullptr || path == nullptr) return 0;
    return s_mutate([&](ModPackageManager &catalog, std::string &error) {
        return catalog.set_feature_resource_path(package_id, feature_id, resource_id, path, &error);
    });
}

int mod_provider_commit(void *, const char *disc_path) {
    RuntimeMods &m = mod_runtime_state();
    try {
        std::string error;
        if (!mod_runtime_commit(std::filesystem::path(disc_path != nullptr ? disc_path : ""), &error)) {
            m.error = error;
            return 0;
        }
        m.error.clear();
        return 1;
    } catch (const std::exception &e) {
        m.error.assign(e.what());
        return 0;
    } catch (...) {
        return 0;
    }
}

int mod_provider_commit_netplay(void *, const char *) {
    RuntimeMods &m = mod_runtime_state();
    try {
        std::string error;
        if (!mod_runtime_clear_for_netplay(&error)) {
            m.error = error;
            return 0;
        }
        m.error.clear();
        return 1;
    } catch (...) {
        return 0;
    }
}

const char *mod_provider_error(void *) { return mod_runtime_state().error.c_str(); }

}  // namespace TolvaneV4
