// Mod packages: one package version as its manifest describes it
// (ModPackage and its member types), the player's stored choices for each
// package (ModSelection, ModFeatureSelection) and the package manager that
// holds the catalog of installed versions and the selections, with the
// queries over them and the six setters through which every edit passes.
//
// Everything here is a plain value type in namespace TolvaneV4. Texts are
// byte strings as the manifest holds them (UTF-8); ids, version texts,
// option ids and option values compare byte for byte, and every ordered map
// orders its text keys by unsigned byte comparison (std::string's order).
// Option values are carried as text: "true"/"false", a choice's value, or a
// decimal integer.
//
// The queries and setters never throw and never log. A setter answers true
// or false; on false it writes one line of user-facing text into the
// optional error text and leaves every stored choice as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace TolvaneV4 {

// ---- enumerations ----------------------------------------------------------

enum class ModChannel : int32_t { stable = 0, experimental = 1, developer = 2 };

// The catalog root a version came from.
enum class ModPackageOrigin : int32_t { bundled = 0, installed = 1 };

// main_exe: guest memory of the main executable; disc_raw: raw 2352-byte
// sectors; disc_user: the 2048-byte user data of each sector.
enum class ModPatchTarget : int32_t { main_exe = 0, disc_raw = 1, disc_user = 2 };

// u8: 1 byte (up to 255); u16le: 2 bytes little-endian (up to 65535); u32le:
// 4 bytes little-endian; mips_lui_ori_u32: a LUI/ORI instruction pair on one
// register (8 bytes) carrying the 32-bit value in the two 16-bit immediates,
// the low halfword of each little-endian instruction word.
enum class ModValueEncoding : int32_t { u8 = 0, u16le = 1, u32le = 2, mips_lui_ori_u32 = 3 };

// Comparison of an integer option value with a constant.
enum class ModIntegerPredicateOp : int32_t { eq = 0, ne = 1, lt = 2, le = 3, gt = 4, ge = 5 };

enum class ModOptionType : int32_t { boolean = 0, choice = 1, integer = 2 };

enum class ModConstraintKind : int32_t { ordered_integer = 0, requires_feature = 1 };

// The direction of an ordered_integer constraint.
enum class ModOrderDirection : int32_t { nondecreasing = 0, nonincreasing = 1 };

// "experimental" for 1, "developer" for 2, "stable" for every other value.
const char *mod_channel_name(ModChannel channel);

// Exactly "stable", "experimental" or "developer" (letter case and blanks
// count): true with the channel stored; anything else false, out untouched.
bool mod_channel_from_name(const std::string &name, ModChannel &out);

// ---- one package version ---------------------------------------------------

// Option id -> required value text; empty means "always". Every key names an
// option of the same feature.
using ModConditions = std::map<std::string, std::string>;

using ModBytes = std::vector<uint8_t>;

struct ModAuthorLink {
    std::string name;  // non-empty, unique within the package
    std::string url;   // "https://" or "http://"
};

// A target matches when all three match; "*" as game id matches every game,
// an empty digest every executable or image.
struct ModTarget {
    std::string game_id;
    std::string exe_sha256;   // lowercase hex
    std::string disc_sha256;  // lowercase hex
};

// A package that must be enabled too.
struct ModRequirement {
    std::string id;
    std::string version = "*";  // a version constraint
};

struct ModFeature {
    std::string id;
    std::string name;
    std::string author;
    std::string description;
    std::string group = "General";
    ModChannel channel = ModChannel::stable;
    bool default_enabled = false;  // on while the player has made no choice
    bool hidden = false;
    // Set only on the feature "legacy" made for a package without feature
    // tables; its state and option values live in ModSelection itself.
    bool implicit_legacy = false;
};

struct ModChoice {
    std::string value;  // stored as the option value
    std::string label;
};

struct ModOption {
    std::string feature;  // owning feature ("legacy" without feature tables)
    std::string id;       // unique within its feature
    std::string label;
    std::string description;
    std::string group = "General";
    ModOptionType type = ModOptionType::boolean;
    std::string default_value;
    // Integer options: min plus a whole multiple of step, up to max.
    int64_t min = 0;
    int64_t max = 0;
    int64_t step = 1;
    std::vector<ModChoice> choices;
    // A boolean option of the same feature that shows this one as disabled
    // while it is "true", or empty.
    std::string disabled_by;
};

// A file or directory the player is asked for.
struct ModResource {
    std::string feature;
    std::string id;  // unique within its feature
    std::string label;
    std::string description;
    std::string file_patterns;
    std::string file_description;
    std::string format = "file";  // "file", or "directory"/"folder"
    bool required = false;        // a path must be chosen for the feature to resolve
};

struct ModConstraint {
    std::string feature;
    ModConstraintKind kind = ModConstraintKind::ordered_integer;
    // ordered_integer: integer option ids of feature, ordered in direction
    // in list order.
    ModOrderDirection direction = ModOrderDirection::nondecreasing;
    std::vector<std::string> options;
    // requires_feature: a feature of the same package that must be on while
    // feature is on, and optionally an option of it that must hold a value
    // (both texts empty or both set).
    std::string requires_feature;
    std::string requires_option;
    std::string requires_value;
};

// A feature of another package that a feature needs while its conditions
// match.
struct ModFeatureRequirement {
    std::string feature;
    std::string package;
    std::string version = "*";
    std::string requires_feature;
    ModConditions conditions;
};

// One field of a sparse patch: a literal (replace set, encoding u8) or an
// integer option's value written in an encoding.
struct ModPatchField {
    int64_t offset = 0;  // inside the patch's expected bytes
    ModBytes replace;
    std::string option;
    ModValueEncoding encoding = ModValueEncoding::u8;
    int64_t addend = 0;
};

// A guarded byte patch in one of three forms: replace, replace_from_option
// or fields, exactly one of them non-empty.
struct ModPatch {
    std::string feature;
    ModPatchTarget target = ModPatchTarget::main_exe;
    int64_t address_or_offset = 0;  // never negative
    ModBytes expected;              // guard bytes, never empty
    ModBytes replace;               // same length as expected
    std::string replace_from_option;
    ModValueEncoding replace_from_encoding = ModValueEncoding::u8;
    int64_t replace_from_offset = 0;
    int64_t replace_from_addend = 0;
    bool omit_when_default = false;
    std::string when_option;  // the smallest key of conditions
    std::string when_value;
    ModConditions conditions;
    bool has_when_integer = false;
    std::string when_integer_option;
    ModIntegerPredicateOp when_integer_op = ModIntegerPredicateOp::eq;
    int64_t when_integer_value = 0;
    std::vector<ModPatchField> fields;
    int64_t order = 0;
};

// A whole-file disc overlay (disc_raw or disc_user).
struct ModOverlay {
    std::string feature;
    ModPatchTarget target = ModPatchTarget::main_exe;
    int64_t offset = 0;
    std::filesystem::path file;   // under the package root
    std::string sha256;           // of the payload
    std::string expected_sha256;  // of the stock bytes replaced, or empty
    int64_t payload_size = 0;
    ModConditions conditions;
    bool has_when_feature = false;
    std::string when_feature_package;
    std::string when_feature_feature;
    bool when_feature_enabled = true;
    int64_t order = 0;
};

// A built-in plugin to activate.
struct ModPlugin {
    std::string feature;
    std::string id;
    ModConditions conditions;
    int64_t order = 0;
};

// A legacy derived-disc conversion (conditions on options of "legacy").
struct ModDerivedDisc {
    std::string kind;  // "vcdiff"
    std::filesystem::path patch;
    std::string patch_sha256;
    int64_t output_size = 0;
    std::string output_sha256;
    std::string when_option;
    std::string when_value;
    ModConditions conditions;
};

// One package version. Lists keep the manifest's declaration order; root is
// the directory holding the version's manifest.toml.
struct ModPackage {
    int32_t format_version = 0;
    std::string id;
    std::string version;
    std::string name;
    std::string author;
    std::vector<ModAuthorLink> author_links;
    std::string description;
    std::string license;
    std::string source_name;
    std::string source_url;
    std::string resolver = "declarative";  // or "builtin:" and a name
    std::string save_compatibility = "shared";
    ModChannel channel = ModChannel::stable;
    ModPackageOrigin origin = ModPackageOrigin::installed;
    std::filesystem::path root;
    std::vector<ModTarget> targets;
    std::vector<ModRequirement> dependencies;
    std::vector<std::string> conflicts;
    std::vector<ModFeature> features;
    std::vector<ModOption> options;
    std::vector<ModConstraint> constraints;
    std::vector<ModFeatureRequirement> requirements;
    std::vector<ModPatch> patches;
    std::vector<ModOverlay> overlays;
    std::vector<ModPlugin> plugins;
    std::vector<ModResource> resources;
    std::vector<ModDerivedDisc> derived_discs;
};

// ---- the player's choices --------------------------------------------------

// The stored choice for one feature. on: enabled and is_explicit both true;
// off: enabled false, is_explicit true. While is_explicit is false the
// feature's default_enabled decides and enabled is ignored.
struct ModFeatureSelection {
    bool enabled = false;
    bool is_explicit = false;
    std::map<std::string, std::string> values;     // option id -> value
    std::map<std::string, std::string> resources;  // resource id -> path text
    bool operator==(const ModFeatureSelection &) const = default;
};

// The stored choice for one package id. An empty selection means the same
// as none.
struct ModSelection {
    bool enabled = false;  // only for a package without feature tables
    std::string version;   // empty: the highest installed version
    std::map<std::string, std::string> values;  // options of a package without feature tables
    std::map<std::string, ModFeatureSelection> features;
    bool operator==(const ModSelection &) const = default;
};

// Package id -> version text -> package version.
using ModCatalog = std::map<std::string, std::map<std::string, ModPackage>>;

// ---- the package manager ---------------------------------------------------

// The single object of the mod package system. Not thread-safe: one caller
// at a time.
class ModPackageManager {
public:
    explicit ModPackageManager(std::filesystem::path root);

    // Reads the manifest.toml at path into out (reset first; root is the
    // manifest's folder). False at the first rule the file breaks, with the
    // path, ": " and one line saying what is wrong in *error when error is
    // given; out then holds what was read so far and is to be discarded.
    // Never throws; consults neither the catalog nor the selections.
    static bool read_manifest(const std::filesystem::path &path, ModPackage &out, std::string *error = nullptr);

    // Replaces the root and empties the catalog and the selections; the
    // problem list stays.
    void set_root(std::filesystem::path root);
    // root / "installed".
    std::filesystem::path installed_root() const;

    // The version in force for the id: the stored version exactly, else the
    // highest installed one; null when there is none. Valid until the
    // catalog changes.
    const ModPackage *selected_package(const std::string &package_id) const;
    const ModFeature *selected_feature(const std::string &package_id, const std::string &feature_id) const;
    // The stored choice, else the feature's default (the legacy feature
    // follows the package's enabled flag); false for an unknown feature.
    bool feature_enabled(const std::string &package_id, const std::string &feature_id) const;
    // The stored value, else the option's default, else the empty text.
    std::string feature_option_value(const std::string &package_id, const std::string &feature_id,
                                     const std::string &option_id) const;
    // The stored path, whether or not the feature still declares the
    // resource; empty when none.
    std::filesystem::path feature_resource_path(const std::string &package_id, const std::string &feature_id,
                                                const std::string &resource_id) const;
    // Ids with a stored selection but no catalog entry, in byte order.
    std::vector<std::string> dormant_selections() const;

    // The six edits. True on success; on false the reason goes into *error
    // when error is given.
    bool set_enabled(const std::string &package_id, bool enabled, std::string *error = nullptr);
    bool select_version(const std::string &package_id, const std::string &version, std::string *error = nullptr);
    bool set_option(const std::string &package_id, const std::string &option_id, const std::string &value,
                    std::string *error = nullptr);
    bool set_feature_enabled(const std::string &package_id, const std::string &feature_id, bool enabled,
                             std::string *error = nullptr);
    bool set_feature_option(const std::string &package_id, const std::string &feature_id,
                            const std::string &option_id, const std::string &value, std::string *error = nullptr);
    bool set_feature_resource_path(const std::string &package_id, const std::string &feature_id,
                                   const std::string &resource_id, const std::filesystem::path &path,
                                   std::string *error = nullptr);

    std::filesystem::path root;         // holds "bundled", "installed" and "state.toml"
    std::vector<std::string> problems;  // one line per version the last scan refused
    ModCatalog packages;                // an id only while it has a version
    std::map<std::string, ModSelection> selections;  // may hold ids the catalog lacks
};

}  // namespace TolvaneV4
