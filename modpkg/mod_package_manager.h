// Mod packages: one package version as its manifest describes it
// (ModPackage and its member types), the player's stored choices for each
// package (ModSelection, ModFeatureSelection), the resolved mod plan
// (ModResolution) and the package manager that holds the catalog of
// installed versions and the selections, with the catalog scan, the queries
// over them, the effective selections, the six setters through which
// every edit passes, and the selections kept in the player's state file.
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

// ---- the resolved mod plan -------------------------------------------------

// What a resolution produced: the package versions taking part in dependency
// order, every guarded byte write, the disc overlays, the derived-disc
// provider, the plugins to activate, the chosen resources, the features that
// requirements of other packages switched on, the effective selections the
// plan was computed from, and every problem found. A plain value: copy and
// move are memberwise; a default record has ok false and everything empty.
//
// The record owns everything it holds except the package versions that
// packages points to: those belong to the manager's catalog, so a kept
// plan's packages is valid only until the next scan, archive installation
// or version removal. Nothing in the package manager reads the packages of
// a kept plan after the catalog changed.
struct ModResolution {
    // One guarded byte write: expected must be present at address_or_offset
    // before the write applies. Full form: replace covers the whole guard
    // (fields empty). Sparse form: the write owns only its fields' spans
    // (replace empty); guard bytes outside them must match and stay.
    struct Write {
        // A span owned by a sparse write, offset counted from the guard's
        // first byte; bytes never empty.
        struct Field {
            uint64_t offset = 0;
            ModBytes bytes;
        };
        ModPatchTarget target = ModPatchTarget::main_exe;
        // main_exe: guest address; disc targets: byte offset in 2352-byte
        // raw sectors (disc_raw) or 2048-byte user data (disc_user).
        uint64_t address_or_offset = 0;
        ModBytes expected;
        ModBytes replace;
        std::vector<Field> fields;
        std::string package_id;
        std::string feature_id;
    };
    // A whole payload written into the disc at offset.
    struct Overlay {
        ModPatchTarget target = ModPatchTarget::main_exe;  // disc_raw or disc_user
        uint64_t offset = 0;
        ModBytes bytes;               // the payload file's content
        std::string sha256;           // of bytes, as the manifest declares it
        std::string expected_sha256;  // of the stock bytes replaced, or empty
        std::string package_id;
        std::string feature_id;
    };
    // The provider of a derived disc image.
    struct DerivedDisc {
        std::string kind;  // "vcdiff"
        std::filesystem::path patch;
        std::string patch_sha256;
        uint64_t output_size = 0;
        std::string output_sha256;
        std::string package_id;
    };
    struct Plugin {
        std::string plugin_id;
        std::string package_id;
        std::string feature_id;  // the feature whose plugin table asked for it
    };
    struct Resource {
        std::string package_id;
        std::string feature_id;
        std::string resource_id;
        std::filesystem::path path;  // never empty in a resolution
    };
    // One problem between two parties: the owner of what was refused (or the
    // requiring package) and the counterpart (the owner accepted first, or
    // the required package). message is also one of errors.
    struct Diagnostic {
        std::string message;
        // "plugin:" and a plugin id; a target name, ":0x", an address, "-0x"
        // and the next address; or "requirement:" and package/feature.
        std::string resource;
        std::string package_id;
        std::string feature_id;
        std::string other_package_id;
        std::string other_feature_id;
        bool operator==(const Diagnostic &) const = default;
    };
    // A feature switched on because another package's feature requires it.
    struct ImplicitFeature {
        std::string package_id;
        std::string feature_id;
        std::string required_by_package_id;
        std::string required_by_feature_id;
        bool operator==(const ImplicitFeature &) const = default;
    };

    bool ok = false;          // no error found
    std::string fingerprint;  // 64 lowercase hex digits; empty unless ok
    std::vector<const ModPackage *> packages;  // into the catalog; see above
    std::vector<Write> writes;
    std::vector<Overlay> overlays;
    std::vector<DerivedDisc> derived_discs;  // at most one
    std::vector<Plugin> plugins;             // each plugin id once
    std::vector<Resource> resources;
    std::vector<Diagnostic> diagnostics;
    std::vector<ImplicitFeature> implicit_features;  // kept whether or not ok
    std::map<std::string, ModSelection> selections;  // the effective selections
    std::vector<std::string> errors;
};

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
    // The same over the selection the plan recorded for the package (an
    // empty one when it recorded none), for the manager's selected version;
    // empty when the package has no selected version.
    std::string feature_option_value(const ModResolution &resolution, const std::string &package_id,
                                     const std::string &feature_id, const std::string &option_id) const;
    // The stored path, whether or not the feature still declares the
    // resource; empty when none.
    std::filesystem::path feature_resource_path(const std::string &package_id, const std::string &feature_id,
                                                const std::string &resource_id) const;
    // Ids with a stored selection but no catalog entry, in byte order.
    std::vector<std::string> dormant_selections() const;

    // Rebuilds the catalog and the problem list from the mods root: moves
    // the older "packages" tree into "installed", then adds every valid
    // version under "bundled" (origin bundled) and "installed" (origin
    // installed, replacing a bundled one of the same id and version).
    // Versions that cannot be taken are lines in problems; false, with
    // "cannot scan packages: " and the system's text in *error, when a root
    // cannot be walked (versions added before stay). Selections are kept.
    bool scan(std::string *error = nullptr);
    // Adds the valid versions of one root (directory/id/version/
    // manifest.toml) with the given origin; a missing root adds nothing.
    bool scan_root(const std::filesystem::path &directory, ModPackageOrigin origin, std::string *error = nullptr);
    // Moves root/packages/id/version into root/installed, deleting versions
    // that "bundled" or "installed" already hold, and deletes the older tree
    // when everything moved; otherwise one line in problems.
    void migrate_legacy_root();

    // Installs a package archive (a ZIP file, normally ".tolmod") as a new
    // version under installed/<id>/<version>: the archive's entries are
    // checked, unpacked into root/.staging/install-<CRC-32 of the archive>,
    // the staged manifest read and stripped of developer features, and the
    // folder renamed into place; the catalog gains the version (origin
    // installed). On false *error holds the first failed check's message
    // (id and version untouched), the catalog and the state file are as
    // they were, and no staging folder of this call is left.
    bool install_archive(const std::filesystem::path &archive_path, std::string *id = nullptr,
                         std::string *version = nullptr, std::string *error = nullptr);
    // Deletes one installed version's folder and catalog entry (the id too
    // when it was the last), refused while the version is in use under the
    // effective selections or is bundled. Selections are not changed.
    bool remove_version(const std::string &id, const std::string &version, std::string *error = nullptr);

    // The stored selections with every feature that a requirement of an
    // enabled feature needs switched on (with what it needs inside its own
    // package). Each switched-on feature, each unmet requirement and its
    // message are appended to the lists given (null: not wanted). Nothing is
    // cached: every call walks the catalog again.
    std::map<std::string, ModSelection> effective_selections(
        std::vector<ModResolution::ImplicitFeature> *implicit_features = nullptr,
        std::vector<ModResolution::Diagnostic> *diagnostics = nullptr,
        std::vector<std::string> *errors = nullptr) const;
    // Off by the player's choice or default, but switched on by a
    // requirement of another package.
    bool feature_implicitly_enabled(const std::string &package_id, const std::string &feature_id) const;

    // The checked mod plan for one game image (the hashes as lowercase hex;
    // an empty executable hash when it is unknown), from the catalog and the
    // effective selections. Every problem is an error text in the record
    // (those between two owners a diagnostic too), and a record that is not
    // ok carries only its diagnostics, implicit features and errors. Reads
    // the payload of every selected overlay again; changes nothing, throws
    // and logs nothing.
    ModResolution resolve(const std::string &game_id, const std::string &exe_sha256,
                          const std::string &disc_sha256) const;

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

    // The player's selections kept across runs in root/"state.toml".
    // load_state replaces the selections with the file's (none and true when
    // there is no file); on false *error is the file's path, ": " and one
    // line, and the selections read before the failure stay. It never looks
    // at the catalog. save_state writes the selections, deciding through the
    // catalog which package switches and values to keep, as one whole file
    // (a temporary file synced and renamed over the old one, which stays as
    // it was on any failure); it changes neither the selections nor the
    // catalog.
    bool load_state(std::string *error = nullptr);
    bool save_state(std::string *error = nullptr) const;

    std::filesystem::path root;         // holds "bundled", "installed" and "state.toml"
    std::vector<std::string> problems;  // one line per version the last scan refused
    ModCatalog packages;                // an id only while it has a version
    std::map<std::string, ModSelection> selections;  // may hold ids the catalog lacks
};

}  // namespace TolvaneV4
