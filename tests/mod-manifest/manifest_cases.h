// Small manifest.toml texts for the manifest reader's tests, the package
// tool's test and the fuzz target's seeds: one refused manifest per message
// with the message typed beside it, rows at the bounds of the rules (an
// empty message means accepted), and manifests breaking two rules at once
// where the reading order decides the message.
//
// Each manifest is read from a package folder that holds the files of
// mod_manifest_write_package_files. In an expected message "{root}" stands
// for that folder; a message starting with "~" is a part of the TOML
// library's own text, which the line must contain.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Pairs a manifest text with the answer the reader must give. The helpers below assemble such
// texts from small pieces: manifest sets the package keys and the target, fs and legacy add a set
// of options, and patch, overlay, plugin and the like give one table to append. Three functions at
// the end return the rows: one per message, those at the bounds, and those where the order of
// reading decides. The pieces are plain text joined together, so each must end with a newline and
// top-level keys must come before the first table.
struct ManifestCase {
    std::string name;
    std::string text;
    std::string message;
};

namespace mod_manifest_cases {

// SHA-256 of "abc", the content of payload.bin.
inline const std::string kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// Well formed as a SHA-256 text, being 64 lowercase hex digits, but made up. It is for keys whose
// hash is not compared with a file in these cases.
inline const std::string kHash = std::string(64, 'a');

// Adds quotes but no escapes, so the text may hold no quote, backslash or control character. A
// text with a NUL goes through quoted_toml instead.
inline std::string q(const std::string &text) { return "\"" + text + "\""; }

// The three hashes differ from each other, so a reader that stored one in another's field would
// fail the comparison.
inline const std::string kExe = std::string(64, 'e');
inline const std::string kDisc = std::string(64, 'd');
inline const std::string kStock = std::string(64, '5');

// Has a disc_sha256 because a package with overlays needs one on every target. It is built from
// kHash while the program starts, so kHash and q must stay above it.
inline const std::string kTarget = "[[target]]\ngame_id = \"*\"\ndisc_sha256 = " + q(kHash) + "\n";

// The package keys of version v, extra top-level keys, the target(s) and the
// tables.
inline std::string manifest(int v, const std::string &tables, const std::string &top = "",
                            const std::string &targets = kTarget) {
    // The top keys must stand before the targets: in TOML a key after a table header belongs to
    // that table. An empty targets text gives a manifest without any target.
    return "format_version = " + std::to_string(v) + "\nid = \"demo\"\nversion = \"1.0.0\"\nname = \"Demo\"\n" + top +
           targets + tables;
}

// An empty feature leaves the key out, as the options of a legacy manifest have it. The label
// repeats the id, and body must bring the type and end with a newline.
inline std::string option(const std::string &feature, const std::string &id, const std::string &body) {
    std::string text = "[[option]]\n";
    if (!feature.empty()) text += "feature = " + q(feature) + "\n";
    return text + "id = " + q(id) + "\nlabel = " + q(id) + "\n" + body;
}

// The numbers are not checked here, so the rows can also ask for a default outside the range or
// off the grid.
inline std::string integer_body(int64_t min, int64_t max, int64_t step, int64_t def) {
    return "type = \"integer\"\nmin = " + std::to_string(min) + "\nmax = " + std::to_string(max) +
           "\nstep = " + std::to_string(step) + "\ndefault = " + std::to_string(def) + "\n";
}

// Features main and other; main has speed (integer 0..10), flag (boolean),
// mode (choice a/b), wide (integer 0..255) and coarse (integer 0..12 step
// 4); other has oflag (boolean).
inline const std::string kFeatures =
    "[[feature]]\nid = \"main\"\nname = \"Main\"\n[[feature]]\nid = \"other\"\nname = \"Other\"\n" +
    option("main", "speed", integer_body(0, 10, 1, 5)) +
    option("main", "flag", "type = \"boolean\"\ndefault = \"false\"\n") +
    option("main", "mode", "type = \"choice\"\ndefault = \"a\"\nchoice = [{ value = \"a\", label = \"A\" }, { value = \"b\", label = \"B\" }]\n") +
    option("main", "wide", integer_body(0, 255, 1, 0)) + option("main", "coarse", integer_body(0, 12, 4, 4)) +
    option("other", "oflag", "type = \"boolean\"\n");

// A feature-style manifest of version v with the features above.
inline std::string fs(int v, const std::string &tables, const std::string &top = "") {
    // The shared features come first and tables follow as given, so a row may refer to the options
    // above or add another one with the same id on purpose.
    return manifest(v, kFeatures + tables, top);
}

// A legacy manifest (no feature key) with options flag and speed.
inline std::string legacy(int v, const std::string &tables, const std::string &top = "") {
    // Both options lack a feature key and go to the implicit feature. Their names match those in
    // kFeatures, so one condition text works in both styles.
    return manifest(v, option("", "flag", "type = \"boolean\"\n") + option("", "speed", integer_body(0, 10, 1, 5)) + tables,
                    top);
}

// A [[patch]] of feature main at main_exe 4096 (or the location lines
// given) with the guard and the form lines.
inline std::string patch(const std::string &form, const std::string &expected = "0000083C00000835",
                         const std::string &location = "target = \"main_exe\"\naddress = 4096\n") {
    // The default guard is 8 bytes long, the words 0x3C080000 and 0x35080000 in little-endian
    // order: LUI into register 8, then ORI on the same register. It therefore suits the typed MIPS
    // rows as well as plain ones.
    return "[[patch]]\nfeature = \"main\"\n" + location + "expected = " + q(expected) + "\n" + form;
}
inline std::string replace_from(const std::string &inner, const std::string &expected = "0000083C00000835",
                                const std::string &location = "target = \"main_exe\"\naddress = 4096\n") {
    // Only the inside of the inline table is passed, so a row shows just the keys it is about.
    return patch("replace_from = { " + inner + " }\n", expected, location);
}
inline std::string fields(const std::string &inner, const std::string &expected = "0000083C00000835",
                          const std::string &location = "target = \"main_exe\"\naddress = 4096\n") {
    // An empty inner text gives fields = [], a form that is present but has no entry.
    return patch("fields = [" + inner + "]\n", expected, location);
}
// The replacement differs from the default guard in its last byte only and has the same 8 bytes,
// as the length rule demands. Lines in extra land in the same [[patch]] table.
inline std::string literal(const std::string &extra = "") { return patch("replace = \"0000083C00000836\"\n" + extra); }
inline std::string disc_patch(const std::string &target, uint64_t offset, size_t bytes) {
    // Two hex digits make one byte, so 9 bytes give 18 digits in both texts. Guard and replacement
    // get the same length, which leaves the location as the one thing a row varies.
    return patch("replace = " + q(std::string(2 * bytes, '1')) + "\n", std::string(2 * bytes, '0'),
                 "target = " + q(target) + "\noffset = " + std::to_string(offset) + "\n");
}
inline std::string overlay(const std::string &extra = "", const std::string &file = "payload.bin",
                           const std::string &sha = kAbc) {
    // With the default arguments this overlay is accepted: kAbc is the hash of payload.bin. A row
    // changes one argument, or adds lines through extra, to break one rule.
    return "[[overlay]]\nfeature = \"main\"\ntarget = \"disc_user\"\noffset = 0\nfile = " + q(file) + "\nsha256 = " +
           q(sha) + "\n" + extra;
}
inline std::string plugin(const std::string &extra = "") {
    return "[[plugin]]\nfeature = \"main\"\nid = \"widescreen\"\n" + extra;
}
inline std::string requirement(const std::string &extra = "") {
    // The package "base" differs from "demo", the id written by manifest, since a requirement may
    // not name its own package.
    return "[[requirement]]\nfeature = \"main\"\npackage = \"base\"\nrequires_feature = \"core\"\n" + extra;
}
inline std::string derived(const std::string &extra = "", const std::string &patch_file = "patch.vcdiff") {
    // There is no feature key, because derived discs belong to legacy packages. The default
    // patch_file is one of the files in the package folder.
    return "[[derived_disc]]\npatch = " + q(patch_file) + "\npatch_sha256 = " + q(kHash) +
           "\noutput_size = 1024\noutput_sha256 = " + q(kHash) + "\n" + extra;
}
inline std::string resource(const std::string &extra) { return "[[resource]]\n" + extra; }
inline std::string constraint(const std::string &extra) { return "[[constraint]]\n" + extra; }

inline std::string quoted_toml(const std::string &raw) {
    std::string out = "\"";
    for (char c : raw) {
        if (c == '\0') out += "\\u0000";
        else out += c;
    }
    return out + "\"";
}

// A version-7 feature-style manifest using every table once (the
// accepted-manifest test types in the package it gives).
inline const char *const kFull = R"(format_version = 7
id = "full.pkg"
version = "2.1.0-beta"
name = "Full Package"
author = "Ann"
description = "Everything once"
license = "MIT"
source_url = "https://example.org/full"
resolver = "builtin:full"
save_compatibility = "isolated"
channel = "experimental"
conflicts = ["old-pkg"]
author_link = [{ name = "Site", url = "https://ann.example" }, { name = "Code", url = "http://code.example" }]
unknown_top_key = "ignored"

[[target]]
game_id = "SLUS-00001"
exe_sha256 = "EXE"
disc_sha256 = "DISC"

[[dependency]]
id = "base"
version = ">=1.0.0"

[[dependency]]
id = "extra"

[[feature]]
id = "main"
name = "Main"
author = "Bob"
description = "The main feature"
group = "Gameplay"
default_enabled = true
channel = "developer"

[[feature]]
id = "other"
name = "Other"
hidden = true
default_enabled = "yes"

[[option]]
feature = "main"
id = "speed"
label = "Speed"
description = "How fast"
group = "Tuning"
type = "integer"
min = 0
max = 20
step = 2
default = 6

[[option]]
feature = "main"
id = "flag"
label = "Flag"
type = "boolean"
default = "true"

[[option]]
feature = "main"
id = "mode"
label = "Mode"
type = "choice"
default = "b"
disabled_by = "flag"
choice = [{ value = "a", label = "A" }, { value = "b", label = "B" }]

[[option]]
feature = "main"
id = "limit"
label = "Limit"
type = "integer"
min = 0
max = 100
default = 50

[[resource]]
feature = "main"
id = "music"
label = "Music folder"
description = "Where the music is"
file_patterns = "*.ogg"
file_description = "Ogg files"
format = "directory"
required = true

[[constraint]]
feature = "main"
kind = "ordered_integer"
direction = "nondecreasing"
options = ["speed", "limit"]

[[constraint]]
feature = "other"
kind = "requires_feature"
requires_feature = "main"
requires_option = "flag"
requires_value = "true"

[[requirement]]
feature = "main"
package = "base"
version = ">=1.0.0"
requires_feature = "core"
when = { flag = "true", mode = "a" }

[[patch]]
feature = "main"
target = "main_exe"
address = 0x80010000
expected = "DE AD_be ef"
replace = "00000000"
when_option = "flag"
when_value = "true"

[[patch]]
feature = "main"
target = "main_exe"
address = 0x80020000
expected = "0000083C00000835"
replace_from = { option = "speed", encoding = "mips_lui_ori_u32", omit_when_default = true }
when_integer = { option = "limit", op = "ge", value = 10 }

[[patch]]
feature = "main"
target = "disc"
offset = 4096
expected = "0011223344556677"
order = 0
fields = [{ offset = 0, replace = "AA" }, { offset = 2, option = "limit", encoding = "u16le", addend = 1 }]

[[overlay]]
feature = "main"
target = "disc_user"
offset = 2048
file = "data/payload.bin"
sha256 = "ABC"
expected_sha256 = "STOCK"
when_option = "mode"
when_value = "b"
when_feature = { package = "base", feature = "core", enabled = false }

[[overlay]]
feature = "other"
target = "disc_raw"
offset = 0
file = "payload.bin"
sha256 = "ABC"
order = 5

[[plugin]]
feature = "main"
id = "widescreen"
when_option = "mode"
when_value = "a"
)";

// Takes the text by value and gives back the changed copy, so kFull keeps its marks.
inline std::string filled(std::string text) {
    auto put = [&](const std::string &mark, const std::string &value) {
        // A mark is found together with its quotes, so the same letters inside a longer text stay
        // as they are. Replacing starts at at + 1, which keeps the quotes. The loop is needed
        // because "ABC" occurs twice, and it ends because no hash equals a mark.
        for (size_t at; (at = text.find("\"" + mark + "\"")) != std::string::npos;)
            text.replace(at + 1, mark.size(), value);
    };
    put("EXE", kExe);
    put("DISC", kDisc);
    put("ABC", kAbc);
    put("STOCK", kStock);
    return text;
}

}  // namespace mod_manifest_cases

inline std::string mod_manifest_full_text() { return mod_manifest_cases::filled(mod_manifest_cases::kFull); }

// payload.bin ("abc"), data/payload.bin ("abc"), changed.bin ("abd"),
// empty.bin and patch.vcdiff in dir.
inline void mod_manifest_write_package_files(const std::string &dir) {
    // Must come first, as an ofstream does not create folders. It also creates dir itself if
    // needed and accepts folders that are already there.
    std::filesystem::create_directories(dir + "/data");
    std::ofstream(dir + "/payload.bin", std::ios::binary) << "abc";
    std::ofstream(dir + "/data/payload.bin", std::ios::binary) << "abc";
    // As long as payload.bin but with another last byte, so with the hash of "abc" it can only
    // fail the checksum.
    std::ofstream(dir + "/changed.bin", std::ios::binary) << "abd";
    // Opening the stream is enough to create a file of no bytes.
    std::ofstream(dir + "/empty.bin", std::ios::binary);
    std::ofstream(dir + "/patch.vcdiff", std::ios::binary) << "VCD";
}

// One refused manifest per message of the reader.
inline std::vector<ManifestCase> mod_manifest_message_cases() {
    using namespace mod_manifest_cases;
    std::vector<ManifestCase> c;
    // Captures the list by reference, so the calls below fill c in the order they are written.
    auto add = [&](const std::string &name, const std::string &text, const std::string &message) {
        c.push_back({name, text, message});
    };
    // ---- package keys, targets, dependencies, conflicts
    add("format_version_zero", manifest(0, ""), "unsupported format_version");
    // The rows for id, version and name type in the whole header, because manifest always writes
    // valid ones.
    add("package_id", "format_version = 7\nid = \"Demo\"\nversion = \"1.0.0\"\nname = \"Demo\"\n" + kTarget,
        "invalid package id");
    add("semver", "format_version = 7\nid = \"demo\"\nversion = \"1.0\"\nname = \"Demo\"\n" + kTarget,
        "invalid semantic version");
    add("name_empty", "format_version = 7\nid = \"demo\"\nversion = \"1.0.0\"\nname = \"\"\n" + kTarget,
        "package name is empty");
    // Both links have a valid URL, so the repeated name is the one broken rule.
    add("author_link_duplicate",
        manifest(7, "", "author_link = [{ name = \"Site\", url = \"https://a\" }, { name = \"Site\", url = \"https://b\" }]\n"),
        "empty or duplicate author link name");
    add("author_link_empty", manifest(7, "", "author_link = [{ name = \"\", url = \"https://a\" }]\n"),
        "empty or duplicate author link name");
    add("author_link_url", manifest(7, "", "author_link = [{ name = \"Site\", url = \"ftp://a\" }]\n"),
        "author link URL must use http or https");
    add("source_url", manifest(7, "", "source_url = \"ftp://example.org\"\n"), "source URL must use http or https");
    add("resolver", manifest(7, "", "resolver = \"custom\"\n"), "resolver must be declarative or builtin:<id>");
    add("save_compatibility", manifest(7, "", "save_compatibility = \"separate\"\n"),
        "save_compatibility must be shared or isolated");
    add("channel", manifest(7, "", "channel = \"beta\"\n"), "channel must be stable, experimental or developer");
    add("target_game_id", manifest(7, "", "", "[[target]]\ngame_id = \"\"\n"), "target game_id is empty");
    // The last argument replaces the default target with nothing, so the manifest has no
    // [[target]] at all.
    add("no_target", manifest(7, "", "", ""), "package has no [[target]] entries");
    add("dependency_id", manifest(7, "[[dependency]]\nid = \"Base\"\n"), "invalid dependency id");
    // The first id is valid and the second has a space, so the row passes only if the reader goes
    // beyond the first entry.
    add("conflict_id", manifest(7, "", "conflicts = [\"fine\", \"bad id\"]\n"), "invalid conflict id");
    // ---- features
    add("feature_duplicate", manifest(7, "[[feature]]\nid = \"a\"\nname = \"A\"\n[[feature]]\nid = \"a\"\nname = \"B\"\n"),
        "invalid or duplicate feature id");
    add("feature_id", manifest(7, "[[feature]]\nid = \"A\"\nname = \"A\"\n"), "invalid or duplicate feature id");
    add("feature_name", manifest(7, "[[feature]]\nid = \"a\"\nname = \"\"\n"), "feature name is empty");
    // The channel itself is valid, so the refusal can only come from the version. The next row has
    // version 6 and a bad channel.
    add("feature_channel_v5", manifest(5, "[[feature]]\nid = \"a\"\nname = \"A\"\nchannel = \"stable\"\n"),
        "per-feature channel requires format_version 6");
    add("feature_channel", manifest(6, "[[feature]]\nid = \"a\"\nname = \"A\"\nchannel = \"nightly\"\n"),
        "channel must be stable, experimental or developer");
    // An empty array is not the same as no feature key: without the key the package would be a
    // legacy one and get its implicit feature.
    add("feature_empty", manifest(7, "", "feature = []\n"), "package has no [[feature]] entries");
    // ---- options
    add("option_feature", fs(7, option("nope", "x", "type = \"boolean\"\n")), "option references unknown feature");
    // fs has already declared main's speed, so this is the second option with that id in the
    // feature.
    add("option_duplicate", fs(7, option("main", "speed", "type = \"boolean\"\n")), "invalid or duplicate option id");
    add("option_id", fs(7, option("main", "Bad", "type = \"boolean\"\n")), "invalid or duplicate option id");
    add("option_type", fs(7, option("main", "x", "type = \"float\"\n")), "unknown option type");
    add("boolean_default", fs(7, option("main", "x", "type = \"boolean\"\ndefault = \"yes\"\n")),
        "boolean default must be true or false");
    add("choice_default",
        fs(7, option("main", "x", "type = \"choice\"\ndefault = \"c\"\nchoice = [{ value = \"a\", label = \"A\" }]\n")),
        "choice default is not declared");
    add("choice_empty", fs(7, option("main", "x", "type = \"choice\"\ndefault = \"a\"\nchoice = []\n")),
        "choice default is not declared");
    // The default 11 lies one above the maximum 10.
    add("integer_bounds", fs(7, option("main", "x", integer_body(0, 10, 1, 11))), "invalid integer bounds/default");
    add("disabled_by_self", fs(7, option("main", "x", "type = \"boolean\"\ndisabled_by = \"x\"\n")),
        "option disabled_by references itself");
    add("disabled_by_missing", fs(7, option("main", "x", "type = \"boolean\"\ndisabled_by = \"nope\"\n")),
        "option disabled_by must name a boolean option in the same feature");
    // ---- resources
    add("resource_v4", fs(4, resource("feature = \"main\"\nid = \"r\"\nlabel = \"R\"\n")),
        "resources require format_version 5");
    add("resource_feature", fs(5, resource("feature = \"nope\"\nid = \"r\"\nlabel = \"R\"\n")),
        "resource references unknown feature");
    add("resource_duplicate",
        fs(5, resource("feature = \"main\"\nid = \"r\"\nlabel = \"R\"\n") +
                  resource("feature = \"main\"\nid = \"r\"\nlabel = \"S\"\n")),
        "invalid or duplicate resource id");
    add("resource_label", fs(5, resource("feature = \"main\"\nid = \"r\"\nlabel = \"\"\n")), "resource label is empty");
    add("resource_format", fs(5, resource("feature = \"main\"\nid = \"r\"\nlabel = \"R\"\nformat = \"zip\"\n")),
        "resource format must be file or directory");
    // ---- constraints
    const std::string ordered = "feature = \"main\"\nkind = \"ordered_integer\"\n";
    // Version 2 is one below the required 3. The defaults, 5 for speed and 0 for wide, also break
    // the order, yet the version message must come first.
    add("constraint_v2", fs(2, constraint(ordered + "direction = \"nondecreasing\"\noptions = [\"speed\", \"wide\"]\n")),
        "constraints require format_version 3");
    add("constraint_feature", fs(3, constraint("feature = \"nope\"\nkind = \"ordered_integer\"\n")),
        "constraint references unknown feature");
    add("constraint_kind", fs(3, constraint("feature = \"main\"\nkind = \"sorted\"\n")), "unknown constraint kind");
    add("ordered_direction", fs(3, constraint(ordered + "direction = \"up\"\noptions = [\"speed\", \"wide\"]\n")),
        "ordered_integer direction must be nondecreasing or nonincreasing");
    add("ordered_count", fs(3, constraint(ordered + "direction = \"nondecreasing\"\noptions = [\"speed\"]\n")),
        "ordered_integer requires at least two options");
    add("ordered_boolean", fs(3, constraint(ordered + "direction = \"nondecreasing\"\noptions = [\"speed\", \"flag\"]\n")),
        "ordered_integer must reference same-feature integer options");
    // The defaults are out of order here too, 5 before 0, but the repeated speed must be reported
    // ahead of them.
    add("ordered_duplicate",
        fs(3, constraint(ordered + "direction = \"nondecreasing\"\noptions = [\"speed\", \"wide\", \"speed\"]\n")),
        "ordered_integer contains a duplicate option");
    // hi defaults to 5 and lo to 3, so 5 <= 3 fails for a nondecreasing list. The message must
    // name the two options in list order.
    add("ordered_defaults",
        fs(3, option("main", "hi", integer_body(0, 9, 1, 5)) + option("main", "lo", integer_body(0, 9, 1, 3)) +
                  constraint(ordered + "direction = \"nondecreasing\"\noptions = [\"hi\", \"lo\"]\n")),
        "constraint defaults are invalid: hi must be less than or equal to lo");
    // The same rule downwards: coarse defaults to 4 and speed to 5, and 4 >= 5 fails.
    add("ordered_defaults_down",
        fs(3, constraint(ordered + "direction = \"nonincreasing\"\noptions = [\"coarse\", \"speed\"]\n")),
        "constraint defaults are invalid: coarse must be greater than or equal to speed");
    const std::string needs_kind = "feature = \"other\"\nkind = \"requires_feature\"\n";
    add("requires_feature_v3", fs(3, constraint(needs_kind + "requires_feature = \"main\"\n")),
        "requires_feature constraints require format_version 4");
    add("requires_feature_unknown", fs(4, constraint(needs_kind + "requires_feature = \"nope\"\n")),
        "requires_feature references unknown feature");
    add("requires_feature_both", fs(4, constraint(needs_kind + "requires_feature = \"main\"\nrequires_option = \"flag\"\n")),
        "requires_feature option constraint requires both requires_option and requires_value");
    // oflag is an option of other, which owns the constraint. It must count as unknown, because
    // the option is looked up in the required feature main.
    add("requires_feature_option",
        fs(4, constraint(needs_kind + "requires_feature = \"main\"\nrequires_option = \"oflag\"\nrequires_value = \"true\"\n")),
        "requires_feature references unknown option");
    add("requires_feature_value",
        fs(4, constraint(needs_kind + "requires_feature = \"main\"\nrequires_option = \"flag\"\nrequires_value = \"on\"\n")),
        "requires_feature references invalid option value");
    // ---- requirements
    add("requirement_legacy", legacy(7, requirement()), "requirements require explicit [[feature]] ownership");
    add("requirement_v6", fs(6, requirement()), "requirements require format_version 7");
    // Unknown keys are refused in a requirement, while at the top level of a manifest they are
    // ignored, as unknown_top_key in kFull shows.
    add("requirement_key", fs(7, requirement("optional = true\n")), "requirement has unknown field: optional");
    add("requirement_feature",
        fs(7, "[[requirement]]\nfeature = \"nope\"\npackage = \"base\"\nrequires_feature = \"core\"\n"),
        "requirement references unknown feature");
    add("requirement_package",
        fs(7, "[[requirement]]\nfeature = \"main\"\npackage = \"Base\"\nrequires_feature = \"core\"\n"),
        "requirement references an invalid id");
    add("requirement_required_feature",
        fs(7, "[[requirement]]\nfeature = \"main\"\npackage = \"base\"\nrequires_feature = \"co re\"\n"),
        "requirement references an invalid id");
    // "demo" is the id that manifest gives the package.
    add("requirement_own",
        fs(7, "[[requirement]]\nfeature = \"main\"\npackage = \"demo\"\nrequires_feature = \"core\"\n"),
        "requirement names its own package; use a requires_feature [[constraint]] instead");
    add("requirement_version", fs(7, requirement("version = \"\"\n")), "requirement version is empty");
    // ---- patches
    add("patch_feature", fs(7, "[[patch]]\nfeature = \"nope\"\ntarget = \"main_exe\"\naddress = 0\nexpected = \"00\"\nreplace = \"01\"\n"),
        "patch references unknown feature");
    add("patch_target", fs(7, patch("replace = \"00\"\n", "00", "target = \"ram\"\naddress = 0\n")),
        "patch target must be main_exe, disc_raw, or disc_user");
    add("patch_address", fs(7, patch("replace = \"00\"\n", "00", "target = \"main_exe\"\naddress = -4\n")),
        "patch address is negative");
    add("patch_offset", fs(7, patch("replace = \"00\"\n", "00", "target = \"disc_user\"\noffset = -1\n")),
        "patch offset is negative");
    add("patch_expected_empty", fs(7, patch("replace = \"00\"\n", "")), "patch expected must be non-empty hex");
    // 'g' is no hex digit, and a guard with one gets the same message as an empty guard.
    add("patch_expected_hex", fs(7, patch("replace = \"00\"\n", "0g")), "patch expected must be non-empty hex");
    add("patch_no_form", fs(7, patch("")), "patch requires exactly one of replace, replace_from, or fields");
    add("patch_two_forms", fs(7, patch("replace = \"0000083C00000836\"\nfields = [{ replace = \"00\" }]\n")),
        "patch requires exactly one of replace, replace_from, or fields");
    // The replacement has 2 bytes and the default guard has 8.
    add("patch_replace_length", fs(7, patch("replace = \"0000\"\n")),
        "patch expected/replace must be equal-length non-empty hex");
    add("replace_from_v1", fs(1, replace_from("option = \"wide\", encoding = \"u8\"")),
        "replace_from requires format_version 2");
    add("replace_from_key", fs(7, replace_from("option = \"wide\", encoding = \"u8\", scale = 2")),
        "replace_from has unknown field: scale");
    add("replace_from_offset", fs(7, replace_from("option = \"wide\", encoding = \"u8\", offset = -1")),
        "replace_from offset must not be negative");
    add("replace_from_encoding", fs(7, replace_from("option = \"wide\", encoding = \"u24\"")),
        "replace_from encoding is unsupported");
    // Version 2 already allows replace_from but not this encoding, so the row separates the two
    // version rules.
    add("replace_from_mips_v2", fs(2, replace_from("option = \"speed\", encoding = \"mips_lui_ori_u32\"")),
        "typed MIPS encodings and omit_when_default require format_version 3");
    add("replace_from_omit_v2", fs(2, replace_from("option = \"wide\", encoding = \"u8\", omit_when_default = true")),
        "typed MIPS encodings and omit_when_default require format_version 3");
    add("replace_from_option", fs(7, replace_from("option = \"flag\", encoding = \"u8\"")),
        "replace_from must reference a same-feature integer option");
    // Four bytes at offset 5 would end at 9, one past the 8-byte guard.
    add("replace_from_range", fs(7, replace_from("option = \"wide\", encoding = \"u32le\", offset = 5")),
        "replace_from value exceeds expected byte range");
    // wide goes up to 255, and 255 + 1 does not fit one byte. The option's whole range counts, not
    // just its default 0.
    add("replace_from_fit", fs(7, replace_from("option = \"wide\", encoding = \"u8\", addend = 1")),
        "replace_from option range/addend does not fit encoding");
    // 4098 is not a multiple of 4, so the guard does not start on an instruction although its
    // bytes are a valid pair.
    add("replace_from_mips_shape", fs(7, replace_from("option = \"speed\", encoding = \"mips_lui_ori_u32\"",
                                                     "0000083C00000835", "target = \"main_exe\"\naddress = 4098\n")),
        "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero without an addend");
    // The second word is 0x35090000, an ORI that writes register 9, while the LUI before it writes
    // register 8.
    add("replace_from_mips_pair", fs(7, replace_from("option = \"speed\", encoding = \"mips_lui_ori_u32\"", "0000083C00000935")),
        "typed MIPS encoding guard is not a linked LUI/ORI register pair");
    add("fields_v3", fs(3, fields("{ replace = \"00\" }")), "sparse patch fields require format_version 4");
    add("fields_empty", fs(4, fields("")), "sparse patch fields must not be empty");
    add("fields_key", fs(4, fields("{ replace = \"00\", width = 1 }")), "sparse patch field has unknown field: width");
    add("fields_offset", fs(4, fields("{ offset = -2, replace = \"00\" }")),
        "sparse patch field offset must not be negative");
    // An offset alone is neither form. The next row gives parts of both forms and must get the
    // same message.
    add("fields_shape", fs(4, fields("{ offset = 1 }")),
        "sparse patch field requires exactly one of literal replace or option encoding");
    add("fields_shape_both", fs(4, fields("{ replace = \"00\", option = \"wide\" }")),
        "sparse patch field requires exactly one of literal replace or option encoding");
    // An option without an encoding and an encoding without an option are both half a dynamic
    // field and share this message.
    add("fields_dynamic", fs(4, fields("{ option = \"wide\" }")), "sparse dynamic field requires option and encoding");
    add("fields_dynamic_no_option", fs(4, fields("{ encoding = \"u8\" }")),
        "sparse dynamic field requires option and encoding");
    // A single digit is half a byte, so the text does not count as hex.
    add("fields_literal", fs(4, fields("{ replace = \"0\" }")), "sparse patch literal field must be non-empty hex");
    add("fields_option", fs(4, fields("{ option = \"mode\", encoding = \"u8\" }")),
        "sparse dynamic field must reference a same-feature integer option");
    add("fields_encoding", fs(4, fields("{ option = \"wide\", encoding = \"s8\" }")),
        "sparse dynamic field encoding is unsupported");
    add("fields_fit", fs(4, fields("{ option = \"wide\", encoding = \"u8\", addend = 1 }")),
        "sparse dynamic field option range/addend does not fit encoding");
    // The guard is a valid pair, but the target is disc_raw and the encoding is meant for
    // main_exe.
    add("fields_mips", fs(4, fields("{ offset = 0, option = \"speed\", encoding = \"mips_lui_ori_u32\", addend = 0 }",
                                    "0000083C00000835", "target = \"disc_raw\"\noffset = 0\n")),
        "sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend");
    // Two bytes at offset 7 would end at 9, past the guard's 8 bytes.
    add("fields_guard", fs(4, fields("{ offset = 7, replace = \"0000\" }")), "sparse patch field exceeds expected guard");
    // The literal owns bytes 0 and 1, and the dynamic field wants byte 1.
    add("fields_overlap", fs(4, fields("{ offset = 0, replace = \"0000\" }, { offset = 1, option = \"wide\", encoding = \"u8\" }")),
        "sparse patch fields overlap");
    add("when_integer_v3", fs(3, literal("when_integer = { option = \"speed\", op = \"eq\", value = 1 }\n")),
        "when_integer requires format_version 4");
    add("when_integer_key", fs(4, literal("when_integer = { option = \"speed\", op = \"eq\", value = 1, not = true }\n")),
        "when_integer has unknown field: not");
    add("when_integer_op", fs(4, literal("when_integer = { option = \"speed\", op = \"gte\", value = 1 }\n")),
        "when_integer op must be eq, ne, lt, le, gt, or ge");
    add("when_integer_option", fs(4, literal("when_integer = { option = \"flag\", op = \"eq\", value = 1 }\n")),
        "when_integer must reference a same-feature integer option");
    // speed ends at 10, so 11 can never be its value.
    add("when_integer_bounds", fs(4, literal("when_integer = { option = \"speed\", op = \"lt\", value = 11 }\n")),
        "when_integer value is outside option bounds");
    // The values of coarse are 0, 4, 8 and 12. The value 3 is within the bounds but cannot be
    // selected, and ne must count as an equality op just as eq does.
    add("when_integer_grid", fs(4, literal("when_integer = { option = \"coarse\", op = \"ne\", value = 3 }\n")),
        "when_integer equality value is not selectable");
    // 0xFFFFFFFC plus 5 bytes ends one byte past 2^32.
    add("main_exe_space", fs(7, patch("replace = \"0000000000\"\n", "0000000000", "target = \"main_exe\"\naddress = 0xFFFFFFFC\n")),
        "main_exe patch exceeds 32-bit guest address space");
    add("disc_sector", fs(7, disc_patch("disc_user", 2040, 9)), "disc patch may not cross a sector boundary");
    // The offset is the first byte of sector 2^32, one more than a 32-bit sector number can hold.
    add("disc_lba", fs(7, disc_patch("disc_user", 4294967296ull * 2048, 1)), "disc patch LBA exceeds runtime index range");
    // ---- overlays
    add("overlay_legacy", legacy(7, "[[overlay]]\ntarget = \"disc_user\"\n"), "disc overlays require explicit [[feature]] ownership");
    add("overlay_feature", fs(7, "[[overlay]]\nfeature = \"nope\"\n"), "overlay references unknown feature");
    // The short word "disc" is accepted as a patch target, but an overlay must say which kind it
    // means.
    add("overlay_target_disc", fs(7, "[[overlay]]\nfeature = \"main\"\ntarget = \"disc\"\n"),
        "overlay target must be disc_raw or disc_user");
    add("overlay_offset", fs(7, "[[overlay]]\nfeature = \"main\"\ntarget = \"disc_raw\"\noffset = -1\n"),
        "overlay offset is negative");
    add("overlay_file_parent", fs(7, overlay("", "../x")), "overlay file path is unsafe");
    add("overlay_file_absolute", fs(7, overlay("", "/abs")), "overlay file path is unsafe");
    // The length 3 is needed: made from the plain literal, the std::string would end at the NUL
    // and the file would just be "a".
    add("overlay_file_nul", fs(7, "[[overlay]]\nfeature = \"main\"\ntarget = \"disc_user\"\noffset = 0\nfile = " +
                                      quoted_toml(std::string("a\0b", 3)) + "\nsha256 = " + q(kAbc) + "\n"),
        "overlay file path is unsafe");
    add("overlay_file_long", fs(7, overlay("", std::string(513, 'f'))), "overlay file path is unsafe");
    // The right digits for payload.bin, but in upper case. The spelling alone must be refused,
    // before any comparison with the file.
    add("overlay_sha256", fs(7, overlay("", "payload.bin", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD")),
        "overlay hashes must be lowercase SHA-256");
    add("overlay_expected_sha256", fs(7, overlay("expected_sha256 = \"abc\"\n")), "overlay hashes must be lowercase SHA-256");
    add("overlay_missing", fs(7, overlay("", "missing.bin")), "cannot open {root}/missing.bin");
    // The path names the folder that holds the second payload. It exists, so the expected message
    // speaks of reading and not of opening.
    add("overlay_folder", fs(7, overlay("", "data")), "cannot read {root}/data");
    // The message must be about the empty file and not about its checksum, so emptiness has a rule
    // of its own.
    add("overlay_empty", fs(7, overlay("", "empty.bin", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")), "overlay payload is empty");
    // The file holds "abd" while the hash is that of "abc".
    add("overlay_checksum", fs(7, overlay("", "changed.bin")), "overlay payload checksum failed");
    add("when_feature_v3", fs(3, overlay("when_feature = { package = \"base\", feature = \"core\", enabled = true }\n")),
        "overlay when_feature requires format_version 4");
    add("when_feature_key",
        fs(4, overlay("when_feature = { package = \"base\", feature = \"core\", enabled = true, version = \"1\" }\n")),
        "overlay when_feature has unknown field: version");
    add("when_feature_id", fs(4, overlay("when_feature = { package = \"Base\", feature = \"core\", enabled = true }\n")),
        "overlay when_feature references an invalid id");
    // Built with manifest and not with fs, because fs cannot change the targets. The first target
    // has a disc hash and the second has none, so every target must be looked at.
    add("overlay_disc_hash", manifest(7, kFeatures + overlay(), "", kTarget + "[[target]]\ngame_id = \"SLUS-1\"\n"),
        "feature disc overlays require an exact disc_sha256 on every [[target]]");
    // ---- plugins
    add("plugin_legacy", legacy(5, plugin()), "plugins require explicit [[feature]] ownership");
    add("plugin_v4", fs(4, plugin()), "plugins require format_version 5");
    add("plugin_feature", fs(5, "[[plugin]]\nfeature = \"nope\"\nid = \"x\"\n"), "plugin references unknown feature");
    add("plugin_id", fs(5, "[[plugin]]\nfeature = \"main\"\nid = \"Wide\"\n"), "invalid plugin id");
    // ---- derived discs
    add("derived_feature_style", fs(7, derived()),
        "derived_disc is a legacy conversion artifact and may not be used by feature-style packages");
    add("derived_kind", legacy(7, derived("kind = \"bsdiff\"\n")), "derived_disc kind must be vcdiff");
    add("derived_path", legacy(7, derived("", "../patch.vcdiff")), "derived_disc patch path is unsafe");
    // "AA" is both too short and in upper case; the size and the output hash are valid.
    add("derived_hash", legacy(7, "[[derived_disc]]\npatch = \"patch.vcdiff\"\npatch_sha256 = \"AA\"\noutput_size = 1\noutput_sha256 = " +
                                      q(kHash) + "\n"),
        "derived_disc hashes must be lowercase SHA-256");
    add("derived_size", legacy(7, "[[derived_disc]]\npatch = \"patch.vcdiff\"\npatch_sha256 = " + q(kHash) +
                                      "\noutput_size = 0\noutput_sha256 = " + q(kHash) + "\n"),
        "derived_disc output_size must be positive");
    // The path goes into sub and back out, so it stays inside the package and passes the path
    // rule. The message must repeat it as written, not shortened to missing.vcdiff.
    add("derived_missing", legacy(7, derived("", "sub/../missing.vcdiff")),
        "derived_disc patch asset is missing: sub/../missing.vcdiff");
    // ---- the four condition messages of each context word
    struct Context {
        const char *word;
        // A plain function pointer, which the lambdas below convert to because they capture
        // nothing. They are needed since overlay and derived take more parameters, and default
        // arguments do not count in a pointer's type.
        std::string (*entry)(const std::string &);
        // True where the table is only allowed in a legacy manifest, which here is derived_disc
        // alone.
        bool legacy;
    };
    const Context contexts[] = {
        {"patch", [](const std::string &e) { return literal(e); }, false},
        {"overlay", [](const std::string &e) { return overlay(e); }, false},
        {"plugin", [](const std::string &e) { return plugin(e); }, false},
        {"requirement", [](const std::string &e) { return requirement(e); }, false},
        {"derived_disc", [](const std::string &e) { return derived(e); }, true},
    };
    // Five words with four rows each give 20 rows. The row names start with the word, so they stay
    // distinct.
    for (const Context &k : contexts) {
        const std::string w = k.word;
        // Picks the manifest style in which the table itself is allowed. Otherwise the ownership
        // message would come instead of the one about the condition.
        auto text = [&](const std::string &e) { return k.legacy ? legacy(7, k.entry(e)) : fs(7, k.entry(e)); };
        add(w + "_condition_both", text("when_option = \"flag\"\n"), w + " condition requires both when_option and when_value");
        // The option flag gets "true" from the pair and "false" from the when map. The message
        // must name the option the two disagree on.
        add(w + "_condition_conflict", text("when_option = \"flag\"\nwhen_value = \"true\"\nwhen = { flag = \"false\" }\n"),
            w + " has conflicting conditions for flag");
        add(w + "_condition_unknown", text("when = { nope = \"true\" }\n"), w + " references unknown option");
        // flag is boolean, so "maybe" is not among its values; the option itself is known.
        add(w + "_condition_value", text("when_option = \"flag\"\nwhen_value = \"maybe\"\n"),
            w + " condition has invalid option value");
    }
    return c;
}

// Rows at the bounds of the rules: an empty message means accepted.
inline std::vector<ManifestCase> mod_manifest_boundary_cases() {
    using namespace mod_manifest_cases;
    std::vector<ManifestCase> c;
    auto add = [&](const std::string &name, const std::string &text, const std::string &message) {
        c.push_back({name, text, message});
    };
    // Writes the whole header, since manifest fixes the id to "demo" and these rows vary nothing
    // else.
    auto with_id = [](const std::string &id) {
        return "format_version = 7\nid = " + q(id) + "\nversion = \"1.0.0\"\nname = \"Demo\"\n" + kTarget;
    };
    // 96 characters is the longest id accepted, and the next row with 97 is the shortest refused
    // for its length.
    add("id_96", with_id(std::string(96, 'a')), "");
    add("id_97", with_id(std::string(97, 'a')), "invalid package id");
    // Dots, hyphens, underscores and digits may stand inside an id; the next two rows show that a
    // dot may not begin or end one.
    add("id_inner", with_id("a.b-c_d9"), "");
    add("id_leading_dot", with_id(".abc"), "invalid package id");
    add("id_trailing_dot", with_id("abc."), "invalid package id");
    add("id_upper", with_id("abC"), "invalid package id");
    add("id_empty", with_id(""), "invalid package id");
    add("format_version_8", manifest(8, ""), "unsupported format_version");
    // The version is a text and not an integer, which the TOML library itself reports. The leading
    // "~" makes this a search for a part of that message.
    add("format_version_text", "format_version = \"7\"\nid = \"demo\"\nversion = \"1.0.0\"\nname = \"Demo\"\n" + kTarget,
        "~bad_cast to integer");
    // The prefix alone is enough: nothing has to follow the colon for the resolver to be accepted.
    add("resolver_builtin_bare", manifest(7, "", "resolver = \"builtin:\"\n"), "");
    // 6 is two steps of 3 above the minimum 0. The maximum 10 is not on the grid itself, which
    // must not matter.
    add("integer_step3", fs(7, option("main", "x", integer_body(0, 10, 3, 6))), "");
    add("integer_off_step", fs(7, option("main", "x", integer_body(0, 10, 3, 5))), "invalid integer bounds/default");
    // A step of 0 must be refused as a bad bound; dividing by it to test the grid would be
    // undefined.
    add("integer_step0", fs(7, option("main", "x", integer_body(0, 10, 0, 6))), "invalid integer bounds/default");
    add("integer_step_text",
        fs(7, option("main", "x", "type = \"integer\"\nmin = 0\nmax = 10\nstep = \"3\"\ndefault = 5\n")), "");
    // The distance from the minimum to 2 is 2^63 + 1, which is divisible by 3 but does not fit a
    // signed 64-bit integer. The grid test must therefore work without signed overflow.
    add("integer_extremes_on_grid",
        fs(7, option("main", "x", integer_body(-9223372036854775807, 9223372036854775807, 3, 2))), "");
    // One less gives the distance 2^63, which leaves 2 when divided by 3, so the default is off
    // the grid.
    add("integer_extremes_off_grid",
        fs(7, option("main", "x", integer_body(-9223372036854775807, 9223372036854775807, 3, 1))),
        "invalid integer bounds/default");
    add("boolean_upper", fs(7, option("main", "x", "type = \"boolean\"\ndefault = \"TRUE\"\n")),
        "boolean default must be true or false");
    add("boolean_absent", fs(7, option("main", "x", "type = \"boolean\"\n")), "");
    add("disabled_by_integer", fs(7, option("main", "x", "type = \"boolean\"\ndisabled_by = \"speed\"\n")),
        "option disabled_by must name a boolean option in the same feature");
    // oflag is boolean but belongs to other, so only the feature is wrong here; in the row before
    // only the type is.
    add("disabled_by_other_feature", fs(7, option("main", "x", "type = \"boolean\"\ndisabled_by = \"oflag\"\n")),
        "option disabled_by must name a boolean option in the same feature");
    add("disabled_by_boolean", fs(7, option("main", "x", "type = \"boolean\"\ndisabled_by = \"flag\"\n")), "");
    // main has a speed as well; ids have to be unique within one feature only.
    add("option_same_id_two_features", fs(7, option("other", "speed", "type = \"boolean\"\n")), "");
    // 2040 + 8 is 2048, the exact end of the sector. The next row is one byte longer and crosses
    // it.
    add("disc_user_2040_8", fs(7, disc_patch("disc_user", 2040, 8)), "");
    add("disc_user_2040_9", fs(7, disc_patch("disc_user", 2040, 9)), "disc patch may not cross a sector boundary");
    // 2340 bytes into sector 3, 12 bytes reach 2352, the end of a raw sector. With 13 the patch
    // would cross into sector 4.
    add("disc_raw_to_sector_end", fs(7, disc_patch("disc_raw", 3 * 2352 + 2340, 12)), "");
    add("disc_raw_past_sector_end", fs(7, disc_patch("disc_raw", 3 * 2352 + 2340, 13)),
        "disc patch may not cross a sector boundary");
    add("disc_alias_raw", fs(7, disc_patch("disc", 2352 - 4, 4)), "");
    // The last four bytes of the 32-bit space: the end is exactly 2^32, which is allowed.
    add("main_exe_top_4", fs(7, patch("replace = \"00000000\"\n", "00000000", "target = \"main_exe\"\naddress = 0xFFFFFFFC\n")), "");
    add("main_exe_top_5", fs(7, patch("replace = \"0000000000\"\n", "0000000000", "target = \"main_exe\"\naddress = 0xFFFFFFFC\n")),
        "main_exe patch exceeds 32-bit guest address space");
    // The largest signed 64-bit integer. Adding even the one-byte guard would overflow a signed
    // sum, so the range test has to be made without one.
    add("main_exe_huge_address",
        fs(7, patch("replace = \"00\"\n", "00", "target = \"main_exe\"\naddress = 9223372036854775807\n")),
        "main_exe patch exceeds 32-bit guest address space");
    // The first byte of sector 4294967295, the last number that fits 32 bits; the next row is one
    // sector further.
    add("disc_lba_last", fs(7, disc_patch("disc_user", 4294967295ull * 2048, 1)), "");
    add("disc_lba_past", fs(7, disc_patch("disc_user", 4294967296ull * 2048, 1)), "disc patch LBA exceeds runtime index range");
    add("disc_offset_max", fs(7, disc_patch("disc_raw", 9223372036854775807ull, 1)), "disc patch LBA exceeds runtime index range");
    // Two bytes at offset 7 end at 9. At offset 6, in the next row, they end at 8, the guard's
    // end.
    add("u16le_last_byte", fs(7, replace_from("option = \"wide\", encoding = \"u16le\", offset = 7")),
        "replace_from value exceeds expected byte range");
    add("u16le_fits", fs(7, replace_from("option = \"wide\", encoding = \"u16le\", offset = 6")), "");
    add("u8_addend_plus", fs(7, replace_from("option = \"wide\", encoding = \"u8\", addend = 1")),
        "replace_from option range/addend does not fit encoding");
    // The other end of the range: wide starts at 0, and 0 - 1 is below what an unsigned byte
    // holds.
    add("u8_addend_minus", fs(7, replace_from("option = \"wide\", encoding = \"u8\", addend = -1")),
        "replace_from option range/addend does not fit encoding");
    // The encoding here is u32le. 255 plus this addend overflows a signed 64-bit integer, so a sum
    // that wrapped round must not pass as a small value.
    add("u8_addend_huge", fs(7, replace_from("option = \"wide\", encoding = \"u32le\", addend = 9223372036854775807")),
        "replace_from option range/addend does not fit encoding");
    // The keys shared by the typed MIPS rows, which vary the guard, the location or one more key.
    const std::string mips = "option = \"speed\", encoding = \"mips_lui_ori_u32\"";
    add("mips_linked", fs(7, replace_from(mips)), "");
    add("mips_other_register", fs(7, replace_from(mips, "0000083C00000935")),
        "typed MIPS encoding guard is not a linked LUI/ORI register pair");
    // Both words name register 0 as their destination, and the second reads register 8, so they do
    // not build one value.
    add("mips_register_zero", fs(7, replace_from(mips, "0000003C00000035")),
        "typed MIPS encoding guard is not a linked LUI/ORI register pair");
    add("mips_unaligned", fs(7, replace_from(mips, "0000083C00000835", "target = \"main_exe\"\naddress = 4098\n")),
        "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero without an addend");
    // The first 8 bytes are the valid pair; one more byte in the guard must already be refused.
    add("mips_nine_bytes", fs(7, replace_from(mips, "0000083C0000083500")),
        "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero without an addend");
    // The pair stands complete and aligned at bytes 4 to 11 of a 12-byte guard. It is refused
    // because replace_from must cover the guard from offset zero.
    add("mips_offset_4", fs(7, replace_from(mips + ", offset = 4", "000000000000083C00000835")),
        "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero without an addend");
    add("mips_disc", fs(7, replace_from(mips, "0000083C00000835", "target = \"disc_user\"\noffset = 0\n")),
        "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero without an addend");
    add("sparse_literal_u8_overlap",
        fs(4, fields("{ offset = 0, replace = \"0000\" }, { offset = 1, option = \"wide\", encoding = \"u8\" }")),
        "sparse patch fields overlap");
    // The typed field owns bytes 0 to 1 and 4 to 5, so byte 2 between its halves is free for
    // another field. With byte 5, in the next row, the two overlap.
    add("sparse_mips_u8_beside",
        fs(4, fields("{ offset = 0, option = \"speed\", encoding = \"mips_lui_ori_u32\" }, { offset = 2, option = \"wide\", encoding = \"u8\" }")),
        "");
    add("sparse_mips_u8_on_immediate",
        fs(4, fields("{ offset = 0, option = \"speed\", encoding = \"mips_lui_ori_u32\" }, { offset = 5, option = \"wide\", encoding = \"u8\" }")),
        "sparse patch fields overlap");
    add("sparse_mips_addend",
        fs(4, fields("{ offset = 0, option = \"speed\", encoding = \"mips_lui_ori_u32\", addend = 1 }")),
        "sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend");
    // From offset 4 only 4 of the guard's 8 bytes are left, half of the pair the encoding needs.
    add("sparse_mips_short",
        fs(4, fields("{ offset = 4, option = \"speed\", encoding = \"mips_lui_ori_u32\" }")),
        "sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend");
    // Offset plus length would overflow a signed 64-bit integer; the row must end in the guard
    // message and not slip through.
    add("sparse_huge_offset", fs(4, fields("{ offset = 9223372036854775807, replace = \"00\" }")),
        "sparse patch field exceeds expected guard");
    // 5 is not a value of coarse (0, 4, 8, 12), but an order comparison still makes sense: 8 and
    // 12 fulfil it. With eq, in the next row, no value could.
    add("when_integer_ge_off_grid", fs(4, literal("when_integer = { option = \"coarse\", op = \"ge\", value = 5 }\n")), "");
    add("when_integer_eq_off_grid", fs(4, literal("when_integer = { option = \"coarse\", op = \"eq\", value = 5 }\n")),
        "when_integer equality value is not selectable");
    add("when_integer_eq_on_grid", fs(4, literal("when_integer = { option = \"coarse\", op = \"eq\", value = 8 }\n")), "");
    // 13 is one above the maximum 12. The bounds hold for ge too, although the grid does not.
    add("when_integer_outside", fs(4, literal("when_integer = { option = \"coarse\", op = \"ge\", value = 13 }\n")),
        "when_integer value is outside option bounds");
    // The same kind of constraint that version 3 refuses in the message rows, accepted from
    // version 4 on without an option and value.
    add("requires_feature_v4", fs(4, constraint("feature = \"other\"\nkind = \"requires_feature\"\nrequires_feature = \"main\"\n")), "");
    add("resource_v4_constraint_ok", fs(4, resource("feature = \"main\"\nid = \"r\"\nlabel = \"R\"\n")),
        "resources require format_version 5");
    // flag is named twice with the same value, so the two sources merge without a conflict.
    add("patch_conditions_equal", fs(7, literal("when_option = \"flag\"\nwhen_value = \"true\"\nwhen = { flag = \"true\" }\n")), "");
    add("overlay_accepted", fs(7, overlay()), "");
    // No feature "elsewhere" exists, but in a legacy manifest the key is not looked up, and the
    // option goes to the implicit feature.
    add("legacy_other_feature_key", legacy(7, option("elsewhere", "x", "type = \"boolean\"\n")), "");
    // A condition on an integer option gives its value as text; "5" is within 0 to 10.
    add("derived_accepted", legacy(7, derived("when_option = \"speed\"\nwhen_value = \"5\"\n")), "");
    return c;
}

// Two broken rules in one manifest: the one read first decides.
inline std::vector<ManifestCase> mod_manifest_order_cases() {
    using namespace mod_manifest_cases;
    std::vector<ManifestCase> c;
    // The empty name is the second broken rule; the id has to be reported.
    c.push_back({"id_before_name", "format_version = 7\nid = \"Bad\"\nversion = \"1.0.0\"\nname = \"\"\n" + kTarget,
                 "invalid package id"});
    // The last argument also leaves out the target, so the package keys must be checked before the
    // targets are counted.
    c.push_back({"resolver_before_targets", manifest(7, "", "resolver = \"mine\"\n", ""),
                 "resolver must be declarative or builtin:<id>"});
    // Both faults sit in one [[feature]] table, so this row fixes the order of checks within a
    // single entry.
    c.push_back({"channel_before_id", manifest(6, "[[feature]]\nid = \"Bad\"\nname = \"B\"\nchannel = \"beta\"\n"),
                 "channel must be stable, experimental or developer"});
    // Plugins need version 5 and this manifest has 4, but the missing feature ownership is to be
    // reported first. The next row asks the same of requirements, with version 6 below the
    // required 7.
    c.push_back({"plugin_ownership_before_version", legacy(4, plugin()), "plugins require explicit [[feature]] ownership"});
    c.push_back({"requirement_ownership_before_version", legacy(6, requirement()),
                 "requirements require explicit [[feature]] ownership"});
    // The unknown key scale is written after the bad encoding, so the order of the checks decides
    // and not the order of the keys in the text.
    c.push_back({"replace_from_key_before_encoding", fs(7, replace_from("option = \"wide\", encoding = \"u24\", scale = 1")),
                 "replace_from has unknown field: scale"});
    // missing.bin does not exist, yet the answer must be about the hash's spelling: the texts are
    // checked before the file is opened.
    c.push_back({"overlay_hash_before_payload",
                 fs(7, overlay("", "missing.bin", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD")),
                 "overlay hashes must be lowercase SHA-256"});
    return c;
}
