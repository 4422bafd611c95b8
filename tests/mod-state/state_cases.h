// The state files of the mod-state tests: one refused file per row with the
// message that follows "<mods root>/state.toml: " (empty where the TOML
// library's own error speaks; fragment is then a piece of the file that its
// message quotes, or the place it names), and the
// accepted files with the selections each must give. The tests, the tool
// test and the fuzz target's seed writer share them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "modpkg/mod_package_manager.h"

namespace mod_state_cases {

using TolvaneV4::ModFeatureSelection;
using TolvaneV4::ModSelection;
using Selections = std::map<std::string, ModSelection>;

// Each row fills exactly one of message and fragment and leaves the other empty, which tells a
// test whether to compare the whole message or to search for a piece of it. Keep that up in a new
// row: with both empty there would be nothing to check.
struct Refusal {
    const char *name;
    // A std::string and not a C string, because the binary_garbage row holds two zero bytes. It
    // passes its length, 17, to the constructor; without it the text would end at the first zero
    // byte.
    std::string text;
    std::string message;   // exact, after the path and ": "; empty: the library's
    std::string fragment;  // part of the library's message
};

// Rows that test the version line, or put their own keys right under it, write it out themselves
// instead of using this.
inline const std::string kHead = "format_version = 2\n";

// A [[package]] table with an id.
inline std::string package(const std::string &id, const std::string &more = "") {
    // The id is pasted in without quoting or checks, so a row can pass a bad one such as Foo. The
    // text in more is raw TOML and must end with its own newline. Plain keys such as version must
    // come before a [package.values] header, since TOML gives the keys after a header to that
    // table.
    return "\n[[package]]\nid = \"" + id + "\"\n" + more;
}

// A [[feature]] table with its identity.
inline std::string feature(const std::string &package_id, const std::string &id, const std::string &more) {
    // Here more has no default because a feature must say whether it is enabled; the row
    // feature_without_enabled passes an empty text to leave that key out. The sub-tables
    // [feature.values] and [feature.resources] belong to the latest [[feature]] above them.
    return "\n[[feature]]\npackage_id = \"" + package_id + "\"\nid = \"" + id + "\"\n" + more;
}

// Builds a fresh vector on each call. Apart from the fault it is named for, a row keeps its tables
// well formed: feature_package_bad still gives enabled, for example, so that the bad id is what
// gets refused and not a missing key.
inline std::vector<Refusal> refusals() {
    // Values of a package and values of a feature have separate messages that differ by one word,
    // so an exact comparison also shows which of the two tables was refused.
    const std::string bad_value = "state option values must be scalar";
    const std::string bad_feature_value = "state feature option values must be scalar";
    const std::string identity = "invalid state feature identity";
    // Option values may be strings, integers or booleans; a float, an array and a date are
    // refused. The array row writes values as an inline table, so both ways of writing the table
    // are covered. The enabled key of a feature is strict: missing or a string, the file is
    // refused. In binary_garbage the literal is split after \x7f because the E that follows would
    // be read as another hex digit.
    return {
        {"version_3", "format_version = 3\n", "unsupported state format_version", ""},
        {"version_0", "format_version = 0\n" + package("alpha"), "unsupported state format_version", ""},
        {"version_string", "format_version = \"2\"\n", "", "format_version = \"2\""},
        {"version_float", "format_version = 1.5\n", "", "format_version = 1.5"},
        {"package_id_upper", kHead + package("Foo"), "invalid state package id", ""},
        {"package_value_float", kHead + package("alpha", "[package.values]\nspeed = 1.5\n"), bad_value, ""},
        {"package_value_array", kHead + package("alpha", "values = { speed = [1, 2] }\n"), bad_value, ""},
        {"feature_package_bad", kHead + feature("Bad", "fast", "enabled = true\n"), identity, ""},
        {"feature_id_97", kHead + feature("beta", std::string(97, 'f'), "enabled = true\n"), identity, ""},
        {"feature_value_date", kHead + feature("beta", "slow", "enabled = true\n[feature.values]\nz = 1979-05-27\n"),
         bad_feature_value, ""},
        {"resource_key_blank",
         kHead + feature("beta", "slow", "enabled = true\n[feature.resources]\n\"bad key\" = \"/p\"\n"),
         "invalid state feature resource id", ""},
        {"resource_path_integer", kHead + feature("beta", "slow", "enabled = true\n[feature.resources]\nrom = 5\n"),
         "state feature resource paths must be strings", ""},
        {"feature_without_enabled", kHead + feature("beta", "fast", ""), "", "\"enabled\""},
        {"feature_enabled_string", kHead + feature("beta", "fast", "enabled = \"true\"\n"), "", "enabled = \"true\""},
        {"package_without_id", kHead + "\n[[package]]\nversion = \"1.0.0\"\n", "", "\"id\""},
        {"syntax_error", kHead + "\n[[package]\nid = \"alpha\"\n", "", "[[package]"},
        {"truncated", kHead + "\n[[package]]\nid = \"alp", "", "id = \"alp"},
        {"binary_garbage", std::string("\x7f" "ELF\x02\x01\x01\0\0\xff\xfe\x80\x01[[\n\x9f", 17), "", "line 1"},
    };
}

struct Accepted {
    const char *name;
    std::string text;
    // The complete result expected, keyed by id. The order of tables in the file does not show:
    // feature_without_package names gamma first, yet beta comes first here.
    Selections selections;
};

// A feature as loading gives it. The second member is true throughout, since a [[feature]] table
// in the file counts as a switch made by hand. Even a file that says explicit = false gives true,
// as unknown_keys_and_lenient_types shows.
inline ModFeatureSelection on_off(bool enabled, std::map<std::string, std::string> values = {},
                                  std::map<std::string, std::string> resources = {}) {
    return ModFeatureSelection{enabled, true, std::move(values), std::move(resources)};
}

// Nothing here is checked against the installed catalog: stale_entries keeps unknown packages,
// versions, features, values and resources as they were written.
inline std::vector<Accepted> accepted() {
    // A repeated table replaces the earlier one whole and is not merged: in later_package_wins the
    // second alpha has no enabled key, so the result is off, and speed and x are gone. A feature
    // whose package has no table of its own creates a disabled package with an empty version.
    // Scalars become text, so -12 gives "-12" and true gives "true". A package's enabled or
    // version of the wrong type falls back to false or empty, unlike a feature's enabled. Format
    // version 1 skips feature tables unread, even broken ones.
    return {
        {"version_1_ignores_features",
         "format_version = 1\n" + package("alpha", "enabled = true\n") + feature("beta", "fast", "enabled = true\n") +
             feature("Bad", "", "enabled = 7\n"),
         {{"alpha", ModSelection{true, "", {}, {}}}}},
        {"later_package_wins",
         kHead + package("alpha", "enabled = true\nversion = \"1.0.0\"\n[package.values]\nspeed = \"1\"\nx = \"2\"\n") +
             package("alpha", "version = \"1.2.0\"\n[package.values]\ny = \"3\"\n"),
         {{"alpha", ModSelection{false, "1.2.0", {{"y", "3"}}, {}}}}},
        {"feature_without_package",
         kHead + feature("gamma", "x", "enabled = true\n") + feature("beta", "fast", "enabled = true\n") +
             feature("beta", "fast", "enabled = false\n[feature.values]\nz = \"true\"\n"),
         {{"beta", ModSelection{false, "", {}, {{"fast", on_off(false, {{"z", "true"}})}}}},
          {"gamma", ModSelection{false, "", {}, {{"x", on_off(true)}}}}}},
        {"scalar_values",
         kHead + package("alpha", "enabled = true\n[package.values]\na = 4\nb = -12\nc = true\nd = false\ne = \"text\"\n") +
             feature("beta", "slow", "enabled = true\nvalues = { z = 4, y = -12, x = true }\n"),
         {{"alpha", ModSelection{true, "", {{"a", "4"}, {"b", "-12"}, {"c", "true"}, {"d", "false"}, {"e", "text"}}, {}}},
          {"beta", ModSelection{false, "", {}, {{"slow", on_off(true, {{"x", "true"}, {"y", "-12"}, {"z", "4"}})}}}}}},
        {"empty_tables",
         kHead + package("alpha", "enabled = true\nvalues = {}\n") +
             feature("beta", "slow", "enabled = false\nvalues = {}\nresources = {}\n"),
         {{"alpha", ModSelection{true, "", {}, {}}}, {"beta", ModSelection{false, "", {}, {{"slow", on_off(false)}}}}}},
        {"unknown_keys_and_lenient_types",
         "format_version = 2\nextra = [1, 2]\n[elsewhere]\nx = 1.5\n" +
             package("alpha", "enabled = \"yes\"\nversion = 5\ncolour = { a = 1.5 }\n") +
             package("delta", "enabled = true\nversion = \"0.1.0\"\nnote = 2020-01-01\n") +
             feature("beta", "slow", "enabled = true\nexplicit = false\nnote = [1.5]\n"),
         {{"alpha", ModSelection{false, "", {}, {}}},
          {"beta", ModSelection{false, "", {}, {{"slow", on_off(true)}}}},
          {"delta", ModSelection{true, "0.1.0", {}, {}}}}},
        {"stale_entries",
         kHead + package("ghost", "enabled = true\nversion = \"9.9.9\"\n[package.values]\nnothing = \"1\"\n") +
             package("beta", "version = \"7.0.0\"\n") +
             feature("beta", "gone", "enabled = true\n[feature.values]\nmissing = \"2\"\n[feature.resources]\n"
                                     "lost = \"/nowhere\"\n") +
             feature("ghost", "x", "enabled = false\n"),
         {{"beta", ModSelection{false, "7.0.0", {},
                                {{"gone", on_off(true, {{"missing", "2"}}, {{"lost", "/nowhere"}})}}}},
          {"ghost", ModSelection{true, "9.9.9", {{"nothing", "1"}}, {{"x", on_off(false)}}}}}},
    };
}

}  // namespace mod_state_cases
