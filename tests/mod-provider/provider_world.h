// The mod-provider tests' material: a scratch mods root with packages
// written in the manifest format under "bundled" and "installed" (through
// the catalog tests' manifest texts), a scratch executable and disc image,
// the runtime opened on it for one game, and the launcher's table as the
// pages call it (the user-data slot passed first, as the launcher does).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/host_neighbours.h"
#include "modrt/mod_provider_seams.h"
#include "modrt/mod_runtime.h"
#include "tests/mod-catalog/catalog_tree.h"
#include "tests/support/scratch_dir.h"

namespace provider_world {

namespace fs = std::filesystem;
using mod_catalog_tree::q;

inline const std::string kGame = "TOLV-00042";

inline VorlinLauncherCModProvider &table() { return *mod_runtime_launcher_provider(); }

// A package's manifest: the catalog tests' head (game "*"), top keys before
// the target, then the tables.
inline std::string manifest(const std::string &id, const std::string &version, const std::string &tables,
                            const std::string &top = "") {
    return mod_catalog_tree::head(id, version, false, top) + tables;
}

inline std::string feature(const std::string &id, const std::string &more = "") {
    return mod_catalog_tree::feature(id) + more;
}

inline std::string boolean_option(const std::string &feature, const std::string &id, const std::string &more = "") {
    return mod_catalog_tree::boolean_option(feature, id) + more;
}

// A resource of the feature with its format.
inline std::string resource(const std::string &feature, const std::string &id, const std::string &format) {
    return "[[resource]]\nfeature = " + q(feature) + "\nid = " + q(id) + "\nlabel = " + q("Label " + id) +
           "\ndescription = " + q("About " + id) + "\nfile_patterns = \"*.bin\"\nfile_description = \"Images\"" +
           "\nformat = " + q(format) + "\nrequired = true\n";
}

// A literal main_exe patch of the feature at the address.
inline std::string patch(const std::string &feature, uint32_t address, const std::string &replace) {
    return "[[patch]]\nfeature = " + q(feature) + "\ntarget = \"main_exe\"\naddress = " + std::to_string(address) +
           "\nexpected = \"0000\"\nreplace = " + q(replace) + "\n";
}

// A scratch mods root, an executable and a disc image beside it. Each test
// opens the runtime anew (mod_runtime_initialize resets the record), so no
// test sees another's catalog, plan or error.
class World {
public:
    World() : dir_("mod_provider") {
        fs::create_directories(root());
        mod_catalog_tree::write_text(exe(), "PS-X EXE scratch executable");
        mod_catalog_tree::write_text(disc(), std::string(2352 * 4, '\x5A'));
        TolvaneV4::mod_provider_seams_reset();
    }
    ~World() { TolvaneV4::mod_provider_seams_reset(); }

    fs::path root() const { return fs::path(dir_.path()) / "mods"; }
    std::string exe() const { return dir_.file("game.exe"); }
    std::string disc() const { return dir_.file("game.bin"); }
    std::string file(const std::string &name) const { return dir_.file(name); }
    fs::path state_file() const { return root() / "state.toml"; }

    // tree: "bundled" or "installed".
    fs::path add(const std::string &tree, const std::string &id, const std::string &version,
                 const std::string &text) const {
        return mod_catalog_tree::write_version(root().string(), tree, id, version, text);
    }

    // The runtime opened on the root for the game.
    void open() const {
        std::string error;
        ASSERT_TRUE(TolvaneV4::mod_runtime_initialize(root(), kGame, 0x80010000u, exe(), &error)) << error;
    }

private:
    ScratchDir dir_;
};

inline TolvaneV4::RuntimeMods &mods() { return TolvaneV4::mod_runtime_state(); }

inline std::string error_text() { return table().error(nullptr); }

// Filled records through the table.
inline VorlinLauncherCModPackage package_at(int index) {
    VorlinLauncherCModPackage p;
    std::memset(&p, 0, sizeof p);
    EXPECT_EQ(table().package_get(nullptr, index, &p), 1) << "package " << index;
    return p;
}

inline std::vector<std::string> package_ids() {
    std::vector<std::string> ids;
    for (int i = 0, n = table().package_count(nullptr); i < n; ++i) ids.push_back(package_at(i).id);
    return ids;
}

inline VorlinLauncherCModFeature feature_at(int index) {
    VorlinLauncherCModFeature f;
    std::memset(&f, 0, sizeof f);
    EXPECT_EQ(table().feature_get(nullptr, index, &f), 1) << "feature " << index;
    return f;
}

// The feature of the package named so, found through feature_get.
inline VorlinLauncherCModFeature feature_named(const std::string &package_id, const std::string &feature_id) {
    for (int i = 0, n = table().feature_count(nullptr); i < n; ++i) {
        VorlinLauncherCModFeature f = feature_at(i);
        if (f.package_id == package_id && f.id == feature_id) return f;
    }
    ADD_FAILURE() << "no feature " << package_id << "/" << feature_id;
    return VorlinLauncherCModFeature{};
}

inline VorlinLauncherCModOption option_at(const char *package_id, int index) {
    VorlinLauncherCModOption o;
    std::memset(&o, 0, sizeof o);
    EXPECT_EQ(table().option_get(nullptr, package_id, index, &o), 1) << package_id << " option " << index;
    return o;
}

inline VorlinLauncherCModOption feature_option_at(const char *package_id, const char *feature_id, int index) {
    VorlinLauncherCModOption o;
    std::memset(&o, 0, sizeof o);
    EXPECT_EQ(table().feature_option_get(nullptr, package_id, feature_id, index, &o), 1)
        << package_id << "/" << feature_id << " option " << index;
    return o;
}

inline VorlinLauncherCModResource resource_at(const char *package_id, const char *feature_id, int index) {
    VorlinLauncherCModResource r;
    std::memset(&r, 0, sizeof r);
    EXPECT_EQ(table().feature_resource_get(nullptr, package_id, feature_id, index, &r), 1);
    return r;
}

inline VorlinLauncherCModVersion version_at(const char *package_id, int index) {
    VorlinLauncherCModVersion v;
    std::memset(&v, 0, sizeof v);
    EXPECT_EQ(table().version_get(nullptr, package_id, index, &v), 1);
    return v;
}

inline VorlinLauncherCModDiagnostic diagnostic_at(const char *package_id, const char *feature_id, int index) {
    VorlinLauncherCModDiagnostic d;
    std::memset(&d, 0, sizeof d);
    EXPECT_EQ(table().diagnostic_get(nullptr, package_id, feature_id, index, &d), 1);
    return d;
}

}  // namespace provider_world
