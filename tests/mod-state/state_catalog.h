// The catalog of the mod-state tests and fuzz target, written under
// root/installed for the real reader: the legacy package alpha (versions
// 1.0.0 and 1.2.0, options speed and z.x) and the feature-style package
// beta 2.0.0 (feature fast on by default, slow off with option z and
// resource rom).
#pragma once

#include <string>

#include "tests/mod-catalog/catalog_tree.h"

namespace mod_state_world {

inline std::string legacy_options() {
    return "[[option]]\nid = \"speed\"\nlabel = \"Speed\"\ntype = \"integer\"\nmin = 0\nmax = 9\ndefault = 1\n"
           "[[option]]\nid = \"z.x\"\nlabel = \"Z\"\ntype = \"boolean\"\n";
}

inline std::string beta_tables() {
    return mod_catalog_tree::feature("fast", true) + mod_catalog_tree::feature("slow") +
           mod_catalog_tree::boolean_option("slow", "z") +
           "[[resource]]\nfeature = \"slow\"\nid = \"rom\"\nlabel = \"ROM\"\n";
}

// The two packages under root/installed.
inline void write_catalog(const std::string &root) {
    mod_catalog_tree::write_package(root, "installed", "alpha", "1.0.0", legacy_options());
    mod_catalog_tree::write_package(root, "installed", "alpha", "1.2.0", legacy_options());
    mod_catalog_tree::write_package(root, "installed", "beta", "2.0.0", beta_tables());
}

}  // namespace mod_state_world
