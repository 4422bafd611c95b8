// A mods root in a scratch folder for the resolution tests: manifest.toml
// texts (format version 7) with patches in their three forms, overlays with
// payload files, plugins, resources, dependencies and conflicts, written
// under root/installed/<id>/<version>/, scanned by the real catalog and
// resolved, every plan passing the invariant checker.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "modpkg/mod_package_internal.h"
#include "tests/mod-catalog/catalog_tree.h"
#include "tests/mod-resolve/resolve_checker.h"
#include "tests/support/scratch_dir.h"

namespace mod_resolve_world {

using mod_catalog_tree::q;

// The disc hash every test resolves for (the targets that name one use it).
inline const std::string kDisc(64, 'a');

inline std::string num(uint64_t v) { return std::to_string(v); }

// Package keys and one target; disc: the exact disc hash on the target
// (needed by overlays); top: package keys before the target (conflicts,
// the resolver). Dependencies are tables, so they follow the head.
inline std::string head(const std::string &id, const std::string &version = "1.0.0", bool disc = false,
                        const std::string &top = "") {
    return mod_catalog_tree::head(id, version, disc, top);
}

inline std::string feature(const std::string &id, bool on = false) { return mod_catalog_tree::feature(id, on); }

inline std::string integer_option(const std::string &feature, const std::string &id, int64_t min, int64_t max,
                                  int64_t def, int64_t step = 1) {
    return "[[option]]\nfeature = " + q(feature) + "\nid = " + q(id) + "\nlabel = " + q(id) +
           "\ntype = \"integer\"\nmin = " + std::to_string(min) + "\nmax = " + std::to_string(max) +
           "\ndefault = " + std::to_string(def) + "\nstep = " + std::to_string(step) + "\n";
}

inline std::string target_key(const std::string &target, uint64_t at) {
    return "target = " + q(target) + "\n" + (target == "main_exe" ? "address = " : "offset = ") + num(at) + "\n";
}

// A literal patch; more: further keys of the table (order, when_option...).
inline std::string literal_patch(const std::string &feature, const std::string &target, uint64_t at,
                                 const std::string &expected, const std::string &replace,
                                 const std::string &more = "") {
    return "[[patch]]\nfeature = " + q(feature) + "\n" + target_key(target, at) + "expected = " + q(expected) +
           "\nreplace = " + q(replace) + "\n" + more;
}

// A replace_from patch: the inline table's keys in from.
inline std::string from_patch(const std::string &feature, uint64_t at, const std::string &expected,
                              const std::string &from, const std::string &more = "") {
    return "[[patch]]\nfeature = " + q(feature) + "\n" + target_key("main_exe", at) + "expected = " + q(expected) +
           "\nreplace_from = { " + from + " }\n" + more;
}

// A sparse patch: the fields array's inline tables in fields.
inline std::string sparse_patch(const std::string &feature, const std::string &target, uint64_t at,
                                const std::string &expected, const std::string &fields, const std::string &more = "") {
    return "[[patch]]\nfeature = " + q(feature) + "\n" + target_key(target, at) + "expected = " + q(expected) +
           "\nfields = [ " + fields + " ]\n" + more;
}

// An overlay whose payload file name is file (under the version folder).
inline std::string overlay(const std::string &feature, const std::string &target, uint64_t offset,
                           const std::string &file, const std::string &sha256, const std::string &expected_sha256 = "",
                           const std::string &more = "") {
    std::string text = "[[overlay]]\nfeature = " + q(feature) + "\ntarget = " + q(target) +
                       "\noffset = " + num(offset) + "\nfile = " + q(file) + "\nsha256 = " + q(sha256) + "\n";
    if (!expected_sha256.empty()) text += "expected_sha256 = " + q(expected_sha256) + "\n";
    return text + more;
}

inline std::string plugin(const std::string &feature, const std::string &id, const std::string &more = "") {
    return "[[plugin]]\nfeature = " + q(feature) + "\nid = " + q(id) + "\n" + more;
}

inline std::string resource(const std::string &feature, const std::string &id, bool required) {
    return "[[resource]]\nfeature = " + q(feature) + "\nid = " + q(id) + "\nlabel = " + q(id) +
           "\nrequired = " + (required ? "true" : "false") + "\n";
}

inline std::string dependency(const std::string &id, const std::string &version = "*") {
    return "[[dependency]]\nid = " + q(id) + "\nversion = " + q(version) + "\n";
}

// Lowercase hex SHA-256 of the bytes.
inline std::string sha256_of(const std::vector<uint8_t> &bytes) {
    return TolvaneV4::fingerprint_text(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

class World {
public:
    World() : m_(dir_.path()) {}

    const std::string &root() const { return dir_.path(); }
    std::filesystem::path version_dir(const std::string &id, const std::string &version = "1.0.0") const {
        return std::filesystem::path(dir_.path()) / "installed" / id / version;
    }

    // root/installed/id/version/manifest.toml with the text.
    std::filesystem::path write(const std::string &id, const std::string &text, const std::string &version = "1.0.0") {
        return mod_catalog_tree::write_version(dir_.path(), "installed", id, version, text);
    }
    void write_file(const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
        std::filesystem::create_directories(path.parent_path());
        mod_catalog_tree::write_text(path, std::string(bytes.begin(), bytes.end()));
    }

    // Scans the root; every manifest must be taken.
    TolvaneV4::ModPackageManager &scan() {
        m_.set_root(dir_.path());
        std::string error;
        EXPECT_TRUE(m_.scan(&error)) << error;
        for (const std::string &p : m_.problems) ADD_FAILURE() << "refused by the scan: " << p;
        return m_;
    }
    TolvaneV4::ModPackageManager &manager() { return m_; }

    void on(const std::string &package, const std::string &feature) {
        std::string error;
        EXPECT_TRUE(m_.set_feature_enabled(package, feature, true, &error)) << error;
    }
    void set(const std::string &package, const std::string &feature, const std::string &option,
             const std::string &value) {
        std::string error;
        EXPECT_TRUE(m_.set_feature_option(package, feature, option, value, &error)) << error;
    }

    TolvaneV4::ModResolution resolve(const std::string &game = "game", const std::string &exe = "",
                                     const std::string &disc = kDisc) const {
        TolvaneV4::ModResolution r = m_.resolve(game, exe, disc);
        mod_resolve_check::expect_plan_invariants(r);
        return r;
    }

private:
    ScratchDir dir_{"mod_resolve"};
    TolvaneV4::ModPackageManager m_;
};

inline std::string joined(const std::vector<std::string> &lines) {
    std::string out;
    for (const std::string &l : lines) out += l + "\n";
    return out;
}

}  // namespace mod_resolve_world
