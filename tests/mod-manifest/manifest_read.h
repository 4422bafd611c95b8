// Writes one case's manifest into its own package folder under a scratch
// folder (with the package files beside it) and reads it.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "modpkg/mod_package_manager.h"
#include "tests/mod-manifest/manifest_cases.h"
#include "tests/support/scratch_dir.h"

struct ManifestRead {
    bool ok = false;
    std::string error;
    std::string dir;   // the package folder
    std::string path;  // its manifest.toml
    TolvaneV4::ModPackage package;
};

inline std::string mod_manifest_write_case(const ScratchDir &scratch, const ManifestCase &c) {
    const std::string dir = scratch.file(c.name);
    std::filesystem::create_directories(dir);
    mod_manifest_write_package_files(dir);
    std::ofstream(dir + "/manifest.toml", std::ios::binary) << c.text;
    return dir;
}

inline ManifestRead mod_manifest_read_case(const ScratchDir &scratch, const ManifestCase &c) {
    ManifestRead r;
    r.dir = mod_manifest_write_case(scratch, c);
    r.path = r.dir + "/manifest.toml";
    r.ok = TolvaneV4::ModPackageManager::read_manifest(r.path, r.package, &r.error);
    return r;
}

// The expected message with "{root}" replaced by the package folder.
inline std::string mod_manifest_expected(const ManifestCase &c, const std::string &dir) {
    std::string m = c.message;
    for (size_t at; (at = m.find("{root}")) != std::string::npos;) m.replace(at, 6, dir);
    return m;
}
