// A mods root in a scratch folder for the state file tests: the catalog of
// state_catalog.h scanned by the real reader, the manager, and the state
// file's path and bytes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "modpkg/mod_package_manager.h"
#include "tests/mod-catalog/catalog_tree.h"
#include "tests/mod-state/state_catalog.h"
#include "tests/support/scratch_dir.h"

namespace mod_state_world {

class World {
public:
    World() : m_(dir_.path()) {
        write_catalog(dir_.path());
        rescan();
    }

    // Scans again; every manifest must be taken.
    void rescan() {
        std::string error;
        EXPECT_TRUE(m_.scan(&error)) << error;
        for (const std::string &p : m_.problems) ADD_FAILURE() << "refused by the scan: " << p;
    }

    const std::string &root() const { return dir_.path(); }
    std::string state_path() const { return dir_.file("state.toml"); }
    std::string state() const { return mod_catalog_tree::read_text(state_path()); }
    bool state_exists() const { return std::filesystem::exists(state_path()); }
    bool temporary_exists() const { return std::filesystem::exists(state_path() + ".tmp"); }
    void write_state(const std::string &text) const { mod_catalog_tree::write_text(state_path(), text); }
    TolvaneV4::ModPackageManager &manager() { return m_; }

private:
    ScratchDir dir_{"mod_state"};
    TolvaneV4::ModPackageManager m_;
};

}  // namespace mod_state_world
