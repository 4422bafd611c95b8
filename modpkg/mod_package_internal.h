// Inside the mod package manager: the version rules, the package file and
// digest helpers, and the rules over a selection (feature state, option
// values, conditions, constraints and their propagation) that the setters,
// the manifest reader, resolution and archive installation share, and that
// the tests reach. Not for use outside modpkg/.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "modpkg/mod_package_manager.h"

namespace TolvaneV4 {

// ---- versions ----------------------------------------------------------------

// major.minor.patch, each one or more ASCII digits (leading zeros ignored,
// at most 2^63 - 1), one trailing "." accepted, then optionally "-" and a
// pre-release text kept verbatim. No build part: "+" only after the "-".
// The other fields mean nothing while valid is false.
struct SemanticVersion {
    int64_t major = 0;
    int64_t minor = 0;
    int64_t patch = 0;
    std::string prerelease;
    bool valid = false;
};

SemanticVersion parse_semver(std::string_view text);

// Sign only: the numbers, then the pre-release texts byte-wise (a release
// after its pre-releases); byte-wise over the whole texts when either does
// not parse.
int compare_semver(std::string_view a, std::string_view b);

// One term: empty or "*" (anything), ">=", "<=", ">", "<" (the operand as
// written, blanks included), "^" (same major and not lower), else the two
// texts identical.
bool version_satisfies(std::string_view version, std::string_view constraint);

// The stored version exactly when one is stored (null when it is not
// installed), else the highest installed version, ties going to the text
// first in byte order; null for an unknown id.
const ModPackage *find_selected(const ModCatalog &catalog, const std::string &package_id,
                                const ModSelection &selection);

// ---- package files and digests ----------------------------------------------

// Largest file read_file takes.
inline constexpr uint64_t kModFileLimit = 0x10000000;

// The whole file into bytes. On false *error (when given) is "cannot open "
// or "cannot read " and the path, or "archive is too large" above
// kModFileLimit bytes whatever the file is; bytes are then not to be used.
bool read_file(const std::filesystem::path &path, std::vector<uint8_t> &bytes, std::string *error = nullptr);

// Whether a relative path may be joined under a package directory: 1 to 512
// bytes, no control byte, no leading "/" or backslash, no drive letter and
// colon, and after lexical normalisation no empty, "." or ".." component.
bool safe_archive_name(std::string_view name);

// SHA-256 of the bytes as 64 lowercase hex digits, digest byte 0 first.
std::string fingerprint_text(std::string_view text);

// ---- rules over a selection ----------------------------------------------------

// The first feature (option) in manifest order with those ids, or null.
const ModFeature *find_feature(const ModPackage &package, const std::string &feature_id);
const ModOption *find_option(const ModPackage &package, const std::string &feature_id, const std::string &option_id);

// The legacy feature follows the selection's enabled flag; another feature
// its explicit stored choice, else its default.
bool is_feature_enabled(const ModPackage &package, const ModSelection &selection, const ModFeature &feature);

// The stored text unchanged, else the declared option's default, else "".
std::string effective_option_value(const ModPackage &package, const ModSelection &selection,
                                   const std::string &feature_id, const std::string &option_id);

// Every entry's effective value equals its text (an empty map matches).
bool conditions_match(const ModPackage &package, const ModSelection &selection, const std::string &feature_id,
                      const ModConditions &conditions);

// The stored path for a declared, non-legacy feature (the resource itself is
// not looked up), else an empty path.
std::filesystem::path effective_resource_path(const ModPackage &package, const ModSelection &selection,
                                              const std::string &feature_id, const std::string &resource_id);

bool has_enabled_feature(const ModPackage &package, const ModSelection &selection);

// "true"/"false"; a choice's value byte for byte; a canonical integer in
// min..max that lies a whole number of steps above min.
bool valid_option_value(const ModOption &option, const std::string &text);

// A decimal signed 64-bit number that prints back as the same text: "-" and
// digits, no "+", leading zero, blank or "-0". value is written only on
// success.
bool parse_canonical_int64(std::string_view text, int64_t &value);

// Option id of the constraint's feature -> its value text.
using ModValueSource = std::function<std::string(const std::string &option_id)>;

// An ordered_integer constraint over the values value_of gives.
bool constraint_satisfied(const ModPackage &package, const ModConstraint &constraint, const ModValueSource &value_of,
                          std::string *error = nullptr);

// One constraint against a selection; it binds only while its feature is on.
bool runtime_constraint_satisfied(const ModPackage &package, const ModSelection &selection,
                                  const ModConstraint &constraint, std::string *error = nullptr);

// Every constraint in manifest order; at the first failure its feature id
// and message go out (outputs untouched when all hold).
bool package_constraints_satisfied(const ModPackage &package, const ModSelection &selection,
                                   std::string *failed_feature = nullptr, std::string *error = nullptr);

// Switches on, with their required option values, the features that
// feature_id requires, transitively; in_progress holds the chain being
// followed, so a cycle ends where it closes.
bool apply_feature_requirements(const ModPackage &package, ModSelection &selection, const std::string &feature_id,
                                std::set<std::string> &in_progress, std::string *error = nullptr);

// Switches off (explicitly) every feature whose requires_feature constraint
// fails, pass after pass until a pass changes nothing.
void cascade_unsatisfied_feature_requirements(const ModPackage &package, ModSelection &selection);

// The override value when all three override texts are given and feature
// and option match the first two; else the effective value.
std::string prospective_option_value(const ModPackage &package, const ModSelection &selection,
                                     const std::string &feature_id, const std::string &option_id,
                                     const std::string *override_feature = nullptr,
                                     const std::string *override_option = nullptr,
                                     const std::string *override_value = nullptr);

// ---- the catalog --------------------------------------------------------------

// Removes the developer-channel features and every option, constraint,
// feature requirement, patch, overlay, plugin and resource they own, keeping
// the order of the rest; references to a removed feature from kept records
// stay. True when a feature is left.
bool strip_developer_features(ModPackage &package);

// ---- folder trees inside the mods root -------------------------------------------
// Each goes from an open folder (dirfd) to one name inside it and follows no
// symbolic link below that folder.

// The names in the open folder, without "." and "..", appended to names;
// false when the folder cannot be read to its end.
bool mod_tree_list(int dirfd, std::vector<std::string> &names);

// The folder name inside dirfd opened (created first when create is set and
// it is missing); -1 when it is missing, is a link or cannot be opened.
int mod_tree_open_folder(int dirfd, const std::string &name, bool create);

// Removes name with everything in it; a link is removed, not followed. True
// when nothing is left (or nothing was there).
bool mod_tree_remove_at(int dirfd, const std::string &name);

// Copies the folder src_name into the new folder dst_name: folders and
// regular files only, byte for byte with their permission bits; a link,
// FIFO, device or socket anywhere refuses the copy without being opened.
// On false a partial copy may be left at dst_name for the caller to remove.
bool mod_tree_copy_at(int src_dirfd, const std::string &src_name, int dst_dirfd, const std::string &dst_name);

}  // namespace TolvaneV4
