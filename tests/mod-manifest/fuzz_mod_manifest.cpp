// Fuzz target: the input written as manifest.toml into a scratch package
// folder that holds the payload and patch files the seeds name, then read
// with ModPackageManager::read_manifest. A refusal's error text must begin
// with the manifest's path and ": "; an accepted package must hold every
// promise of the reader, or the target aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "modpkg/mod_manifest_internal.h"
#include "modpkg/mod_package_internal.h"
#include "tests/mod-manifest/manifest_cases.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace TolvaneV4;

// Keeps the one package folder that all inputs share. LLVMFuzzerTestOneInput replaces only
// manifest.toml in it and hands the path to the reader; an accepted package goes through check,
// which calls check_patch and check_conditions, and a broken promise ends in require. The payload
// and patch files are written once and must stay as they are, or manifests with overlays or
// derived discs could no longer be accepted.
struct Folder {
    ScratchDir dir{"mod_manifest_fuzz"};
    std::string manifest;
    Folder() {
        mod_manifest_write_package_files(dir.path());
        manifest = dir.file("manifest.toml");
    }
};

// Aborts so that the fuzzer records the input as a crash. Unlike assert it also works in a build
// with NDEBUG, and later checks may rely on it: a pointer required to be non-null can be
// dereferenced on the next line.
void require(bool ok, const char *what) {
    if (ok) return;
    std::fprintf(stderr, "manifest fuzz: the read package breaks: %s\n", what);
    std::abort();
}

bool declared(const ModPackage &p, const std::string &feature) { return find_feature(p, feature) != nullptr; }

// An option is looked up only in the feature that owns the entry, so a condition on another
// feature's option fails even if that option exists.
void check_conditions(const ModPackage &p, const std::string &feature, const ModConditions &conditions) {
    for (const auto &[option_id, value] : conditions) {
        const ModOption *o = find_option(p, feature, option_id);
        require(o != nullptr, "a condition names an option of its feature");
        require(valid_option_value(*o, value), "a condition holds a selectable value");
    }
}

void check_patch(const ModPackage &p, const ModPatch &x) {
    require(declared(p, x.feature), "patch feature");
    require(x.address_or_offset >= 0 && !x.expected.empty(), "patch guard");
    // Each filled form adds 1, so a patch with none gives 0 and one with both replace and fields
    // gives 2; both fail the next check.
    const int forms = int(!x.replace.empty()) + int(!x.replace_from_option.empty()) + int(!x.fields.empty());
    require(forms == 1, "exactly one patch form");
    require(x.replace.empty() || x.replace.size() == x.expected.size(), "replace length");
    if (!x.replace_from_option.empty()) {
        const ModOption *o = find_option(p, x.feature, x.replace_from_option);
        require(o != nullptr && o->type == ModOptionType::integer, "replace_from option");
        // The sign test must come first, because the cast would turn -1 into a huge number. A
        // two-byte value at offset 6 of an 8-byte guard ends at 8 and passes; at offset 7 it ends
        // at 9 and fails.
        require(x.replace_from_offset >= 0 &&
                    uint64_t(x.replace_from_offset) + mod_encoding_width(x.replace_from_encoding) <= x.expected.size(),
                "replace_from inside the guard");
    }
    // Byte ranges already taken by earlier fields, each as begin and end with the end not
    // included.
    std::vector<std::pair<uint64_t, uint64_t>> owned;
    for (const ModPatchField &f : x.fields) {
        require(f.offset >= 0, "field offset");
        const bool literal = !f.replace.empty();
        require(literal != !f.option.empty(), "a field is literal or dynamic");
        const uint64_t width = literal ? f.replace.size() : mod_encoding_width(f.encoding);
        // The subtraction cannot wrap, since the left test has shown that the offset is not past
        // the guard's end. Adding the width to the offset is avoided.
        require(uint64_t(f.offset) <= x.expected.size() && x.expected.size() - uint64_t(f.offset) >= width,
                "field inside the guard");
        std::vector<std::pair<uint64_t, uint64_t>> spans;
        const uint64_t at = uint64_t(f.offset);
        // The typed MIPS encoding owns only the two 16-bit immediates, the low halves of two
        // little-endian words. At offset 0 these are bytes 0 to 1 and 4 to 5, so another field may
        // use byte 2 but not byte 5.
        if (!literal && f.encoding == ModValueEncoding::mips_lui_ori_u32) spans = {{at, at + 2}, {at + 4, at + 6}};
        else spans = {{at, at + width}};
        for (const auto &s : spans)
            for (const auto &e : owned) require(!(s.first < e.second && e.first < s.second), "fields do not overlap");
        // A field's spans are added after the comparison, so they are held against earlier fields
        // and not against themselves.
        owned.insert(owned.end(), spans.begin(), spans.end());
    }
    if (x.target == ModPatchTarget::main_exe) {
        // The end may equal 2^32: four bytes at 0xFFFFFFFC pass, five do not.
        require(uint64_t(x.address_or_offset) + x.expected.size() <= 0x100000000ull, "main_exe range");
    } else {
        const uint64_t sector = x.target == ModPatchTarget::disc_raw ? 2352 : 2048;
        const uint64_t at = uint64_t(x.address_or_offset);
        // A patch stays inside one sector, 2352 bytes for raw offsets and 2048 for user data.
        // Eight bytes at user offset 2040 end at 2048 and pass. The sector number must fit 32
        // bits.
        require(at % sector + x.expected.size() <= sector && at / sector <= 0xFFFFFFFFull, "disc location");
    }
    // The first key is taken only if there are conditions, as begin() of an empty map may not be
    // dereferenced.
    require(x.conditions.empty() ? x.when_option.empty() : x.when_option == x.conditions.begin()->first,
            "when_option is the smallest condition");
    check_conditions(p, x.feature, x.conditions);
    if (x.has_when_integer) {
        const ModOption *o = find_option(p, x.feature, x.when_integer_option);
        require(o != nullptr && o->type == ModOptionType::integer, "when_integer option");
        require(x.when_integer_value >= o->min && x.when_integer_value <= o->max, "when_integer bounds");
    }
}

void check(const ModPackage &p, const Folder &folder) {
    require(p.format_version >= 1 && p.format_version <= 7, "format version");
    require(valid_id(p.id) && parse_semver(p.version).valid && !p.name.empty(), "package keys");
    require(p.root == std::filesystem::path(folder.dir.path()), "root is the manifest's folder");
    require(!p.targets.empty() && !p.features.empty(), "targets and features");
    for (const ModTarget &t : p.targets) require(!t.game_id.empty(), "target game id");
    for (const ModRequirement &d : p.dependencies) require(valid_id(d.id), "dependency id");
    for (const std::string &c : p.conflicts) require(valid_id(c), "conflict id");
    // A legacy package has exactly one feature, the implicit one. The checks on derived discs,
    // overlays, plugins and requirements at the end depend on this.
    const bool legacy = p.features.size() == 1 && p.features[0].implicit_legacy;
    std::set<std::string> features;
    for (const ModFeature &f : p.features) {
        require(valid_id(f.id) && features.insert(f.id).second, "unique feature ids");
        require(!f.name.empty() || f.implicit_legacy, "feature name");
        require(!f.implicit_legacy || legacy, "the legacy feature stands alone");
    }
    // Ids are unique per feature, so the key is the pair: two features may both have an option
    // "speed". Options and resources have separate sets and may share an id.
    std::set<std::pair<std::string, std::string>> options, resources;
    for (const ModOption &o : p.options) {
        require(declared(p, o.feature) && valid_id(o.id), "option ids");
        require(options.insert({o.feature, o.id}).second, "unique option ids per feature");
        require(valid_option_value(o, o.default_value), "option default is selectable");
    }
    for (const ModResource &r : p.resources) {
        require(declared(p, r.feature) && valid_id(r.id) && !r.label.empty(), "resource ids");
        require(resources.insert({r.feature, r.id}).second, "unique resource ids per feature");
    }
    for (const ModConstraint &c : p.constraints) {
        require(declared(p, c.feature), "constraint feature");
        if (c.kind == ModConstraintKind::requires_feature) require(declared(p, c.requires_feature), "required feature");
        else require(c.options.size() >= 2, "ordered options");
    }
    for (const ModFeatureRequirement &r : p.requirements) {
        require(declared(p, r.feature) && valid_id(r.package) && valid_id(r.requires_feature), "requirement ids");
        require(r.package != p.id && !r.version.empty(), "requirement package");
        check_conditions(p, r.feature, r.conditions);
    }
    for (const ModPatch &x : p.patches) check_patch(p, x);
    for (const ModOverlay &o : p.overlays) {
        require(declared(p, o.feature), "overlay feature");
        require(o.target != ModPatchTarget::main_exe && o.offset >= 0 && o.payload_size > 0, "overlay shape");
        require(valid_sha256(o.sha256) && (o.expected_sha256.empty() || valid_sha256(o.expected_sha256)), "overlay hashes");
        require(!o.has_when_feature || (valid_id(o.when_feature_package) && valid_id(o.when_feature_feature)),
                "when_feature ids");
        check_conditions(p, o.feature, o.conditions);
    }
    // A single overlay is enough to demand a disc hash on every target, not just on one.
    if (!p.overlays.empty())
        for (const ModTarget &t : p.targets) require(valid_sha256(t.disc_sha256), "targets of a package with overlays");
    for (const ModPlugin &g : p.plugins) {
        require(declared(p, g.feature) && valid_id(g.id), "plugin ids");
        check_conditions(p, g.feature, g.conditions);
    }
    for (const ModDerivedDisc &d : p.derived_discs) {
        require(d.kind == "vcdiff" && d.output_size >= 1, "derived disc");
        // A derived disc is checked against the options of "legacy", the id the reader gives the
        // implicit feature.
        check_conditions(p, "legacy", d.conditions);
    }
    require(p.derived_discs.empty() || legacy, "derived discs only in a legacy package");
    require((p.overlays.empty() && p.plugins.empty() && p.requirements.empty()) || !legacy,
            "overlays, plugins and requirements only in a feature-style package");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The fuzzer calls this function many times in one process; being static, the folder is made
    // at the first call and reused.
    static Folder folder;
    {
        // A new file each time: truncating or renaming over the old one makes
        // ext4 write it back to the disk at every close.
        std::error_code ec;
        // The error_code form does not throw when there is no file yet, as at the first call.
        std::filesystem::remove(folder.manifest, ec);
        // Binary mode keeps the input's bytes as they are, and the end of this block closes the
        // stream, so the whole file is written before the reader opens it.
        std::ofstream out(folder.manifest, std::ios::binary);
        out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
    // A fresh package for each input keeps the fields of an earlier manifest from reaching the
    // checks.
    ModPackage package;
    std::string error;
    if (ModPackageManager::read_manifest(folder.manifest, package, &error)) {
        check(package, folder);
    } else {
        // rfind with position 0 only tries the start of the text, so it is 0 exactly when the
        // error begins with the path and ": ".
        require(error.rfind(folder.manifest + ": ", 0) == 0, "a refusal begins with the path");
    }
    return 0;
}
