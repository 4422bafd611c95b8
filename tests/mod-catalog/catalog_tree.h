// Mods roots written by the catalog tests: manifest.toml texts of format
// version 7 with features, options and requirement tables, written into
// root/<tree>/<id folder>/<version folder>/, and small file helpers. The
// manifests go through the real reader when the root is scanned.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "modpkg/mod_package_manager.h"

namespace mod_catalog_tree {

inline std::string q(const std::string &text) { return "\"" + text + "\""; }

// SHA-256 of "abc", the content of payload.bin.
inline const std::string kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// The package keys and one target matching every game and image (disc_hash:
// an exact disc digest, which disc overlays need).
inline std::string head(const std::string &id, const std::string &version, bool disc_hash = false,
                        const std::string &top = "") {
    return "format_version = 7\nid = " + q(id) + "\nversion = " + q(version) + "\nname = " + q(id + " package") +
           "\n" + top + "[[target]]\ngame_id = \"*\"\n" +
           (disc_hash ? "disc_sha256 = " + q(std::string(64, 'a')) + "\n" : std::string());
}

inline std::string feature(const std::string &id, bool on_by_default = false, const std::string &channel = "") {
    std::string text = "[[feature]]\nid = " + q(id) + "\nname = " + q("Feature " + id) + "\n";
    if (on_by_default) text += "default_enabled = true\n";
    if (!channel.empty()) text += "channel = " + q(channel) + "\n";
    return text;
}

inline std::string boolean_option(const std::string &feature, const std::string &id) {
    return "[[option]]\nfeature = " + q(feature) + "\nid = " + q(id) + "\nlabel = " + q(id) +
           "\ntype = \"boolean\"\n";
}

// A choice option whose choices are the values given (labels the same).
inline std::string choice_option(const std::string &feature, const std::string &id,
                                 std::initializer_list<const char *> values, const std::string &default_value) {
    std::string list;
    for (const char *v : values)
        list += std::string(list.empty() ? "" : ", ") + "{ value = " + q(v) + ", label = " + q(v) + " }";
    return "[[option]]\nfeature = " + q(feature) + "\nid = " + q(id) + "\nlabel = " + q(id) +
           "\ntype = \"choice\"\ndefault = " + q(default_value) + "\nchoice = [" + list + "]\n";
}

// feature needs required of the same package (and its option at value).
inline std::string requires_feature(const std::string &feature, const std::string &required,
                                    const std::string &option = "", const std::string &value = "") {
    std::string text = "[[constraint]]\nfeature = " + q(feature) +
                       "\nkind = \"requires_feature\"\nrequires_feature = " + q(required) + "\n";
    if (!option.empty()) text += "requires_option = " + q(option) + "\nrequires_value = " + q(value) + "\n";
    return text;
}

// feature needs required_feature of package, with a version constraint and
// a when_option/when_value condition when given.
inline std::string requirement(const std::string &feature, const std::string &package,
                               const std::string &required_feature, const std::string &version = "",
                               const std::string &when_option = "", const std::string &when_value = "") {
    std::string text = "[[requirement]]\nfeature = " + q(feature) + "\npackage = " + q(package) +
                       "\nrequires_feature = " + q(required_feature) + "\n";
    if (!version.empty()) text += "version = " + q(version) + "\n";
    if (!when_option.empty()) text += "when_option = " + q(when_option) + "\nwhen_value = " + q(when_value) + "\n";
    return text;
}

inline void write_text(const std::filesystem::path &path, const std::string &text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_text(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// root/tree/id_folder/version_folder/manifest.toml with the text.
inline std::filesystem::path write_version(const std::string &root, const std::string &tree,
                                           const std::string &id_folder, const std::string &version_folder,
                                           const std::string &text) {
    const std::filesystem::path dir = std::filesystem::path(root) / tree / id_folder / version_folder;
    write_text(dir / "manifest.toml", text);
    return dir;
}

// A package whose folders match its manifest, with the given features and
// tables.
inline std::filesystem::path write_package(const std::string &root, const std::string &tree, const std::string &id,
                                           const std::string &version, const std::string &tables) {
    return write_version(root, tree, id, version, head(id, version) + tables);
}

// "<id> <version> <bundled|installed>" per catalog version, in catalog
// order.
inline std::vector<std::string> catalog_lines(const TolvaneV4::ModPackageManager &m) {
    std::vector<std::string> lines;
    for (const auto &[id, versions] : m.packages)
        for (const auto &[version, package] : versions)
            lines.push_back(id + " " + version + " " +
                            (package.origin == TolvaneV4::ModPackageOrigin::bundled ? "bundled" : "installed"));
    return lines;
}

}  // namespace mod_catalog_tree
