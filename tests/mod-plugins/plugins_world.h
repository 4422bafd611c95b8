// The mod-plugins tests' material: packages written in the manifest format
// into a scratch mods root (features switched on by default, choice options
// whose one choice is the value a row needs, plugin tables and resources),
// the player's state file with resource choices and switches, and the real
// runtime initialised over that root, committed and activated. Test plugins
// register through the real registry under ids of their own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modrt/mod_plugin_hooks.h"
#include "modrt/mod_runtime.h"
#include "tests/support/scratch_dir.h"

namespace plugins_world {

namespace fs = std::filesystem;

inline std::string q(const std::string &text) { return "\"" + text + "\""; }

inline void write_text(const fs::path &path, const std::string &text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// One package of format version 7 for every game, built table by table.
class Package {
public:
    explicit Package(std::string id) : id_(std::move(id)) {
        text_ = "format_version = 7\nid = " + q(id_) + "\nversion = \"1.0.0\"\nname = " + q(id_) +
                "\n[[target]]\ngame_id = \"*\"\n";
    }
    const std::string &id() const { return id_; }
    const std::string &text() const { return text_; }
    Package &feature(const std::string &id, bool on = true) {
        text_ += "[[feature]]\nid = " + q(id) + "\nname = " + q(id) + "\n" + (on ? "default_enabled = true\n" : "");
        return *this;
    }
    Package &plugin(const std::string &feature, const std::string &id) {
        text_ += "[[plugin]]\nfeature = " + q(feature) + "\nid = " + q(id) + "\n";
        return *this;
    }
    // A choice option whose only choice, and default, is value.
    Package &option(const std::string &feature, const std::string &id, const std::string &value) {
        text_ += "[[option]]\nfeature = " + q(feature) + "\nid = " + q(id) + "\nlabel = " + q(id) +
                 "\ntype = \"choice\"\ndefault = " + q(value) + "\nchoice = [{ value = " + q(value) +
                 ", label = " + q(id) + " }]\n";
        return *this;
    }
    Package &resource(const std::string &feature, const std::string &id) {
        text_ += "[[resource]]\nfeature = " + q(feature) + "\nid = " + q(id) + "\nlabel = " + q(id) +
                 "\nrequired = false\n";
        return *this;
    }

private:
    std::string id_, text_;
};

// A feature's entry of the state file: switched on or off, with resource
// choices (id, path).
struct FeatureState {
    std::string package, feature;
    bool enabled = true;
    std::vector<std::pair<std::string, std::string>> resources;
};

class ModsRoot {
public:
    explicit ModsRoot(const std::string &root) : root_(root) { fs::create_directories(root_); }
    const fs::path &root() const { return root_; }
    void add(const Package &p) const { write_text(root_ / "installed" / p.id() / "1.0.0" / "manifest.toml", p.text()); }
    void state(const std::vector<FeatureState> &features) const {
        std::string text = "format_version = 2\n";
        for (const FeatureState &f : features) {
            text += "\n[[feature]]\npackage_id = " + q(f.package) + "\nid = " + q(f.feature) +
                    "\nenabled = " + (f.enabled ? "true" : "false") + "\n";
            if (f.resources.empty()) continue;
            text += "resources = {";
            for (size_t i = 0; i < f.resources.size(); ++i)
                text += std::string(i ? ", " : " ") + f.resources[i].first + " = " + q(f.resources[i].second);
            text += " }\n";
        }
        write_text(root_ / "state.toml", text);
    }

private:
    fs::path root_;
};

// The runtime over the root for game "TOLV-00107": initialised, committed
// for a disc file of the scratch folder, the plugins activated.
inline bool commit_root(const ScratchDir &dir, const fs::path &root, bool activate = true) {
    std::string error;
    write_text(dir.file("disc.bin"), "disc");
    write_text(dir.file("game.exe"), "exe");
    if (!TolvaneV4::mod_runtime_initialize(root, "TOLV-00107", 0x80010000u, dir.file("game.exe"), &error)) {
        ADD_FAILURE() << "initialize: " << error;
        return false;
    }
    if (!TolvaneV4::mod_runtime_commit(dir.file("disc.bin"), &error)) {
        ADD_FAILURE() << "commit: " << error;
        return false;
    }
    if (activate) TolvaneV4::mod_runtime_activate_plugins();
    return true;
}

// The plugin entries of the plan in force, as ids.
inline std::vector<std::string> committed_plugin_ids() {
    std::vector<std::string> ids;
    for (const auto &p : TolvaneV4::mod_runtime_state().committed.plugins) ids.push_back(p.plugin_id);
    return ids;
}

}  // namespace plugins_world
