// The manifest's tables after [[option]], in the order they are read:
// [[resource]], [[constraint]], [[requirement]], [[patch]] (literal,
// option-driven and sparse, with their guards and locations), [[overlay]]
// (the payload checked against its digest) with the targets' disc hashes,
// [[plugin]] and the legacy [[derived_disc]].
#include <initializer_list>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "modpkg/mod_manifest_internal.h"
#include "modpkg/mod_package_internal.h"

namespace TolvaneV4 {

namespace {

// Sector sizes of the two disc addressings.
constexpr uint64_t kRawSector = 2352;
// A disc_user offset counts 2048 bytes for each sector, so one sector has different offsets in the
// two addressings: sector 10 begins at 20480 here and at 23520 in the raw form.
constexpr uint64_t kUserSector = 2048;
// One past the last guest address.
constexpr uint64_t kGuestSpace = 0x100000000ull;

// An absent key leaves array empty and gives 0, so the callers' loops do not run and never
// dereference it. array must outlive the loop that indexes it.
size_t s_entries(const TomlValue &root, const char *key, std::optional<TomlValue> &array) {
    array = root.find(key);
    return array ? array->size() : 0;
}

// The first key of the table, in byte order, that is not allowed.
void s_only_keys(const TomlValue &table, std::initializer_list<std::string_view> allowed, const char *message) {
    for (const std::string &key : table.keys()) {
        bool known = false;
        for (std::string_view a : allowed) known = known || key == a;
        // The key is appended directly, so message has to end with its own separator. Without this
        // refusal a misspelled optional key would pass unnoticed and its default would apply.
        if (!known) mod_manifest_fail(message + key);
    }
}

// The bytes from offset for width bytes lie inside a guard of size bytes.
bool s_inside(int64_t offset, uint64_t width, size_t size) {
    // Subtracting instead of adding the width keeps a large offset from wrapping round. For a
    // guard of 8 bytes and width 4, offset 4 leaves 4 bytes and passes, while offset 5 leaves 3
    // and fails. The first comparison must come first, or size - at could itself wrap.
    uint64_t at = static_cast<uint64_t>(offset);
    return at <= size && size - at >= width;
}

// The smallest condition, as patches and derived discs keep it beside the map.
void s_first_condition(const ModConditions &conditions, std::string &option, std::string &value) {
    // Without conditions, both strings keep what they held. With conditions on "b" and "a", the
    // entry for "a" is copied, whatever their order in the manifest.
    if (conditions.empty()) return;
    option = conditions.begin()->first;
    value = conditions.begin()->second;
}

// min <= value <= max, and value a whole number of steps above min.
bool s_on_grid(const ModOption &option, int64_t value) {
    // Both tests protect the next line: a step of 0 would divide by zero, and a value below min
    // would give a wrapped distance. With min 10 and step 5, 20 is on the grid and 22 is not. The
    // upper bound has already been tested by s_read_when_integer.
    if (option.step < 1 || value < option.min) return false;
    return (static_cast<uint64_t>(value) - static_cast<uint64_t>(option.min)) % static_cast<uint64_t>(option.step) == 0;
}

// Resources and patches may appear in either manifest style, so they take their feature from here.
// Without a feature key, the fixed id must match the implicit feature that s_read_features
// creates.
std::string s_feature_of(const TomlValue &entry, bool feature_style) {
    return feature_style ? toml_find<std::string>(entry, "feature") : std::string("legacy");
}

void s_read_resources(const TomlValue &root, ModPackage &p, bool feature_style) {
    // The gate looks for the key, so even an empty resource array is refused below format 5.
    if (root.contains("resource") && p.format_version < 5) mod_manifest_fail("resources require format_version 5");
    std::optional<TomlValue> array;
    for (size_t i = 0, n = s_entries(root, "resource", array); i < n; i++) {
        const TomlValue e = (*array)[i];
        ModResource r;
        r.feature = s_feature_of(e, feature_style);
        r.id = toml_find<std::string>(e, "id");
        r.label = toml_find<std::string>(e, "label");
        r.description = toml_find_lenient<std::string>(e, "description", "");
        r.file_patterns = toml_find_lenient<std::string>(e, "file_patterns", "");
        r.file_description = toml_find_lenient<std::string>(e, "file_description", "");
        r.format = toml_find_lenient<std::string>(e, "format", "file");
        r.required = toml_find_lenient<bool>(e, "required", false);
        if (find_feature(p, r.feature) == nullptr) mod_manifest_fail("resource references unknown feature");
        bool duplicate = false;
        // Only the pair of feature and id has to be unique; different features may use the same
        // resource id.
        for (const ModResource &earlier : p.resources)
            duplicate = duplicate || (earlier.feature == r.feature && earlier.id == r.id);
        if (!valid_id(r.id) || duplicate) mod_manifest_fail("invalid or duplicate resource id");
        if (r.label.empty()) mod_manifest_fail("resource label is empty");
        // Both "directory" and "folder" are accepted and stored as written, so code that reads
        // format has to know both words.
        if (r.format != "file" && r.format != "directory" && r.format != "folder")
            mod_manifest_fail("resource format must be file or directory");
        p.resources.push_back(std::move(r));
    }
}

// The caller has already set c.feature and checked that it exists, because every option here is
// looked up under it. The steps go from the form of the list to its references, and only then to
// the defaults, which need valid options.
void s_read_ordered_integer(const TomlValue &e, const ModPackage &p, ModConstraint &c) {
    c.kind = ModConstraintKind::ordered_integer;
    const std::string direction = toml_find<std::string>(e, "direction");
    const TomlValue list = e.at("options");
    for (size_t i = 0, n = list.size(); i < n; i++) c.options.push_back(toml_as<std::string>(list[i]));
    if (direction == "nondecreasing") c.direction = ModOrderDirection::nondecreasing;
    else if (direction == "nonincreasing") c.direction = ModOrderDirection::nonincreasing;
    else mod_manifest_fail("ordered_integer direction must be nondecreasing or nonincreasing");
    if (c.options.size() < 2) mod_manifest_fail("ordered_integer requires at least two options");
    std::set<std::string> seen;
    for (const std::string &id : c.options) {
        if (mod_manifest_integer_option(p, c.feature, id) == nullptr)
            mod_manifest_fail("ordered_integer must reference same-feature integer options");
        // insert reports false in second when the id was already in the set. The set serves only
        // this test; c.options keeps the order of the manifest, on which the constraint depends.
        if (!seen.insert(id).second) mod_manifest_fail("ordered_integer contains a duplicate option");
    }
    std::string reason;
    // This hands constraint_satisfied each option's default in place of a user's choice. The ids
    // in c.options were all resolved above, so the empty fallback does not arise for them.
    auto default_of = [&](const std::string &id) {
        const ModOption *o = find_option(p, c.feature, id);
        return o != nullptr ? o->default_value : std::string();
    };
    // The package must satisfy its own ordering before the user changes anything. For a
    // nondecreasing pair, defaults of 3 and then 2 are refused here, with the reason appended to
    // the message.
    if (!constraint_satisfied(p, c, default_of, &reason)) mod_manifest_fail("constraint defaults are invalid: " + reason);
}

// The feature is looked up in p, so this kind can name only features of the same package; a
// dependency on another package goes into [[requirement]]. This kind needs format 4, although the
// constraint table itself is allowed from format 3.
void s_read_requires_feature(const TomlValue &e, const ModPackage &p, ModConstraint &c) {
    c.kind = ModConstraintKind::requires_feature;
    if (p.format_version < 4) mod_manifest_fail("requires_feature constraints require format_version 4");
    c.requires_feature = toml_find<std::string>(e, "requires_feature");
    if (find_feature(p, c.requires_feature) == nullptr) mod_manifest_fail("requires_feature references unknown feature");
    c.requires_option = toml_find_lenient<std::string>(e, "requires_option", "");
    c.requires_value = toml_find_lenient<std::string>(e, "requires_value", "");
    // The two keys are given together or not at all. An empty text counts as absent, so an option
    // paired with an empty value is refused as well.
    if (c.requires_option.empty() != c.requires_value.empty())
        mod_manifest_fail("requires_feature option constraint requires both requires_option and requires_value");
    // Without an option the constraint asks only for the feature, and there is nothing more to
    // check.
    if (c.requires_option.empty()) return;
    // The option belongs to the required feature, not to c.feature, which owns the constraint.
    const ModOption *o = find_option(p, c.requires_feature, c.requires_option);
    if (o == nullptr) mod_manifest_fail("requires_feature references unknown option");
    if (!valid_option_value(*o, c.requires_value)) mod_manifest_fail("requires_feature references invalid option value");
}

void s_read_constraints(const TomlValue &root, ModPackage &p) {
    if (root.contains("constraint") && p.format_version < 3) mod_manifest_fail("constraints require format_version 3");
    std::optional<TomlValue> array;
    for (size_t i = 0, n = s_entries(root, "constraint", array); i < n; i++) {
        const TomlValue e = (*array)[i];
        ModConstraint c;
        // There is no fallback to the implicit feature here: a manifest without [[feature]] has to
        // write "legacy" itself.
        c.feature = toml_find<std::string>(e, "feature");
        const std::string kind = toml_find<std::string>(e, "kind");
        // This must precede the dispatch, since s_read_ordered_integer resolves its options under
        // c.feature.
        if (find_feature(p, c.feature) == nullptr) mod_manifest_fail("constraint references unknown feature");
        if (kind == "ordered_integer") s_read_ordered_integer(e, p, c);
        else if (kind == "requires_feature") s_read_requires_feature(e, p, c);
        else mod_manifest_fail("unknown constraint kind");
        p.constraints.push_back(std::move(c));
    }
}

// The other package is not consulted here, so only the form of its id and of the feature id is
// tested. Whether they exist is not known from this manifest alone.
void s_read_requirements(const TomlValue &root, ModPackage &p, bool feature_style) {
    if (!root.contains("requirement")) return;
    if (!feature_style) mod_manifest_fail("requirements require explicit [[feature]] ownership");
    if (p.format_version < 7) mod_manifest_fail("requirements require format_version 7");
    std::optional<TomlValue> array;
    for (size_t i = 0, n = s_entries(root, "requirement", array); i < n; i++) {
        const TomlValue e = (*array)[i];
        s_only_keys(e, {"feature", "package", "version", "requires_feature", "when", "when_option", "when_value"},
                    "requirement has unknown field: ");
        ModFeatureRequirement r;
        r.feature = toml_find<std::string>(e, "feature");
        r.package = toml_find<std::string>(e, "package");
        r.requires_feature = toml_find<std::string>(e, "requires_feature");
        r.version = toml_find_lenient<std::string>(e, "version", "*");
        if (find_feature(p, r.feature) == nullptr) mod_manifest_fail("requirement references unknown feature");
        if (!valid_id(r.package)) mod_manifest_fail("requirement references an invalid id");
        // A reference inside the package belongs in a constraint, where s_read_requires_feature
        // can check that the feature exists.
        if (r.package == p.id)
            mod_manifest_fail("requirement names its own package; use a requires_feature [[constraint]] instead");
        if (!valid_id(r.requires_feature)) mod_manifest_fail("requirement references an invalid id");
        // A missing version became "*" above, so only a version written as an empty text is
        // refused here.
        if (r.version.empty()) mod_manifest_fail("requirement version is empty");
        read_conditions(e, p, r.feature, r.conditions, "requirement");
        p.requirements.push_back(std::move(r));
    }
}

// The caller must already have filled in feature, target, address_or_offset and expected, since
// the checks rely on all four. No replacement bytes are made here; the option, encoding, offset
// and addend are recorded once it is shown that every value in the option's range can be written.
void s_read_replace_from(const TomlValue &e, const ModPackage &p, ModPatch &x) {
    if (p.format_version < 2) mod_manifest_fail("replace_from requires format_version 2");
    const TomlValue rf = e.at("replace_from");
    s_only_keys(rf, {"option", "encoding", "offset", "addend", "omit_when_default"}, "replace_from has unknown field: ");
    x.replace_from_option = toml_find<std::string>(rf, "option");
    const std::string encoding = toml_find<std::string>(rf, "encoding");
    x.replace_from_offset = toml_find_lenient<int64_t>(rf, "offset", 0);
    // Refusing a negative offset here gives it its own message; converted to unsigned in s_inside
    // it would be a huge number and be reported as out of range.
    if (x.replace_from_offset < 0) mod_manifest_fail("replace_from offset must not be negative");
    x.replace_from_addend = toml_find_lenient<int64_t>(rf, "addend", 0);
    x.omit_when_default = toml_find_lenient<bool>(rf, "omit_when_default", false);

    if (!parse_value_encoding(encoding, x.replace_from_encoding)) mod_manifest_fail("replace_from encoding is unsupported");
    const bool mips = x.replace_from_encoding == ModValueEncoding::mips_lui_ori_u32;
    if ((mips || x.omit_when_default) && p.format_version < 3)
        mod_manifest_fail("typed MIPS encodings and omit_when_default require format_version 3");
    const ModOption *o = mod_manifest_integer_option(p, x.feature, x.replace_from_option);
    if (o == nullptr) mod_manifest_fail("replace_from must reference a same-feature integer option");
    // With an expected guard of 4 bytes, a u16le value fits at offset 2 but not at offset 3.
    if (!s_inside(x.replace_from_offset, mod_encoding_width(x.replace_from_encoding), x.expected.size()))
        mod_manifest_fail("replace_from value exceeds expected byte range");
    // Testing the whole range now means that no value between min and max can fail to encode
    // later. A u8 with range 0 to 250 and addend 10 is refused, because 260 is above 255.
    if (!option_range_fits_encoding(o->min, o->max, x.replace_from_encoding, x.replace_from_addend))
        mod_manifest_fail("replace_from option range/addend does not fit encoding");
    if (!mips) return;
    // The value is split over two instructions, so here the pair has to be the entire guard and
    // start on a word boundary. The size test must also come before the next check, which reads 8
    // bytes from expected.
    if (x.target != ModPatchTarget::main_exe || x.expected.size() != 8 || x.replace_from_offset != 0 ||
        x.replace_from_addend != 0 || x.address_or_offset % 4 != 0)
        mod_manifest_fail("typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at "
                          "offset zero without an addend");
    // The guard has to contain the instruction pair already, with both instructions working on the
    // same register; otherwise replacing the immediates would not load the value into one
    // register.
    if (!mod_linked_lui_ori(x.expected.data()))
        mod_manifest_fail("typed MIPS encoding guard is not a linked LUI/ORI register pair");
}

// One byte span [begin, end) of the guard that a field owns.
struct Span {
    // Offsets count from the start of expected, and end is exclusive, so {0, 2} and {2, 4} touch
    // without overlapping.
    uint64_t begin;
    uint64_t end;
};

// owned collects the spans of all earlier fields of the same patch, and this field's spans are
// added only after it has passed every check. x must already hold its feature, target, address and
// expected guard.
void s_read_field(const TomlValue &f, const ModPackage &p, const ModPatch &x, ModPatchField &field,
                  std::vector<Span> &owned) {
    s_only_keys(f, {"offset", "replace", "option", "encoding", "addend"}, "sparse patch field has unknown field: ");
    field.offset = toml_find_lenient<int64_t>(f, "offset", 0);
    if (field.offset < 0) mod_manifest_fail("sparse patch field offset must not be negative");
    const bool has_replace = f.contains("replace"), has_option = f.contains("option");
    const bool has_encoding = f.contains("encoding"), has_addend = f.contains("addend");
    // This refuses a literal mixed with any of the three dynamic keys, and an entry with none of
    // the four. An entry with only an offset therefore stops here.
    if ((has_option && has_replace) || (has_replace && (has_encoding || has_addend)) ||
        !(has_replace || has_option || has_encoding || has_addend))
        mod_manifest_fail("sparse patch field requires exactly one of literal replace or option encoding");
    // What is left without replace has at least one dynamic key, but may lack its partner: an
    // addend alone, an encoding without an option, or an option without an encoding.
    if ((!has_option && !has_replace) || (has_option && !has_encoding))
        mod_manifest_fail("sparse dynamic field requires option and encoding");

    uint64_t width = 0;
    if (has_replace) {
        if (!parse_hex_bytes(toml_find<std::string>(f, "replace"), field.replace) || field.replace.empty())
            mod_manifest_fail("sparse patch literal field must be non-empty hex");
        // Unlike the literal replace of a whole patch, a literal field need not be as long as
        // expected. It covers only its own part of the guard, and the bounds test below uses this
        // width.
        width = field.replace.size();
    } else {
        field.option = toml_find<std::string>(f, "option");
        const std::string encoding = toml_find<std::string>(f, "encoding");
        if (!parse_value_encoding(encoding, field.encoding)) mod_manifest_fail("sparse dynamic field encoding is unsupported");
        field.addend = toml_find_lenient<int64_t>(f, "addend", 0);
        const ModOption *o = mod_manifest_integer_option(p, x.feature, field.option);
        if (o == nullptr) mod_manifest_fail("sparse dynamic field must reference a same-feature integer option");
        if (!option_range_fits_encoding(o->min, o->max, field.encoding, field.addend))
            mod_manifest_fail("sparse dynamic field option range/addend does not fit encoding");
        if (field.encoding == ModValueEncoding::mips_lui_ori_u32) {
            // Unsigned, so the sum wraps rather than overflows; the low two
            // bits are those of the true sum all the same.
            const uint64_t at = static_cast<uint64_t>(x.address_or_offset) + static_cast<uint64_t>(field.offset);
            // s_inside must be tested before mod_linked_lui_ori, which reads 8 bytes starting at
            // the offset. Unlike replace_from, the pair may sit anywhere in a longer guard; only
            // its final address has to be aligned. Address 0x80010002 with offset 2 gives
            // 0x80010004 and passes.
            if (x.target != ModPatchTarget::main_exe || field.addend != 0 || at % 4 != 0 ||
                !s_inside(field.offset, 8, x.expected.size()) ||
                !mod_linked_lui_ori(x.expected.data() + field.offset))
                mod_manifest_fail("sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without "
                                  "an addend");
        }
        width = mod_encoding_width(field.encoding);
    }
    // For literals and plain encodings this is the only bounds test; a LUI/ORI field has already
    // passed the same one.
    if (!s_inside(field.offset, width, x.expected.size())) mod_manifest_fail("sparse patch field exceeds expected guard");

    // A LUI/ORI field owns the two immediates (the low halfword of each
    // little-endian word); any other field its whole width.
    const uint64_t at = static_cast<uint64_t>(field.offset);
    std::vector<Span> spans;
    // A pair at offset 8 owns {8, 10} and {12, 14}. The opcode and register bytes at 10, 11, 14
    // and 15 stay unowned, so another field of the patch may still cover them.
    if (!has_replace && field.encoding == ModValueEncoding::mips_lui_ori_u32) spans = {{at, at + 2}, {at + 4, at + 6}};
    else spans = {{at, at + width}};
    // Two half-open spans overlap when each begins before the other ends: {2, 6} and {4, 8} do,
    // since 2 is below 8 and 4 is below 6. The new spans are not in owned yet, so a field is never
    // compared with itself.
    for (const Span &s : spans)
        for (const Span &earlier : owned)
            if (s.begin < earlier.end && earlier.begin < s.end) mod_manifest_fail("sparse patch fields overlap");
    owned.insert(owned.end(), spans.begin(), spans.end());
}

void s_read_fields(const TomlValue &e, const ModPackage &p, ModPatch &x) {
    if (p.format_version < 4) mod_manifest_fail("sparse patch fields require format_version 4");
    const TomlValue list = e.at("fields");
    const size_t n = list.size();
    if (n == 0) mod_manifest_fail("sparse patch fields must not be empty");
    // The list lives for one patch, so overlap is judged among its fields only; separate patches
    // are not compared here.
    std::vector<Span> owned;
    for (size_t i = 0; i < n; i++) {
        ModPatchField field;
        s_read_field(list[i], p, x, field, owned);
        x.fields.push_back(std::move(field));
    }
}

// The caller has already refused negative positions, so the conversion to unsigned keeps the
// value. The length is that of expected, which a literal replacement matches and which contains
// every sparse field and replace_from value.
void s_check_location(const ModPatch &x) {
    const uint64_t at = static_cast<uint64_t>(x.address_or_offset), length = x.expected.size();
    if (x.target == ModPatchTarget::main_exe) {
        // The space left is computed by subtraction so that no sum can wrap. At 0xFFFFFFFC exactly
        // 4 bytes remain: a guard of 4 passes, and one of 8 is refused.
        if (at > kGuestSpace || length > kGuestSpace - at)
            mod_manifest_fail("main_exe patch exceeds 32-bit guest address space");
        return;
    }
    const uint64_t sector = x.target == ModPatchTarget::disc_raw ? kRawSector : kUserSector;
    // The length is compared first, or sector - length could wrap. For disc_user, offset 4090 lies
    // 2042 bytes into its sector: a guard of 6 bytes ends exactly at the boundary and passes,
    // while 7 bytes would cross it.
    if (length > sector || at % sector > sector - length) mod_manifest_fail("disc patch may not cross a sector boundary");
    // The quotient is the sector number, which must fit in 32 bits.
    if (at / sector > 0xFFFFFFFFull) mod_manifest_fail("disc patch LBA exceeds runtime index range");
}

// The table is optional, and without it the patch keeps has_when_integer as it was. The flag is
// set on the last line, so the other when_integer members are meaningful only when it is set.
void s_read_when_integer(const TomlValue &e, const ModPackage &p, ModPatch &x) {
    std::optional<TomlValue> wi = e.find_table("when_integer");
    if (!wi) return;
    if (p.format_version < 4) mod_manifest_fail("when_integer requires format_version 4");
    s_only_keys(*wi, {"option", "op", "value"}, "when_integer has unknown field: ");
    x.when_integer_option = toml_find<std::string>(*wi, "option");
    const std::string op = toml_find<std::string>(*wi, "op");
    x.when_integer_value = toml_find<int64_t>(*wi, "value");
    if (!parse_integer_predicate_op(op, x.when_integer_op))
        mod_manifest_fail("when_integer op must be eq, ne, lt, le, gt, or ge");
    const ModOption *o = mod_manifest_integer_option(p, x.feature, x.when_integer_option);
    if (o == nullptr) mod_manifest_fail("when_integer must reference a same-feature integer option");
    if (x.when_integer_value < o->min || x.when_integer_value > o->max)
        mod_manifest_fail("when_integer value is outside option bounds");
    const bool equality = x.when_integer_op == ModIntegerPredicateOp::eq || x.when_integer_op == ModIntegerPredicateOp::ne;
    // Only equality needs a value the option can take. With min 0 and step 5, "lt 7" still
    // separates 0 and 5 from the rest, but "eq 7" could never hold and "ne 7" always would.
    if (equality && !s_on_grid(*o, x.when_integer_value)) mod_manifest_fail("when_integer equality value is not selectable");
    x.has_when_integer = true;
}

// The order matters: the feature comes first because options are looked up under it, and the
// target decides which position key is read. The expected bytes must be known before the
// replacement, whose offsets and lengths are measured against them.
void s_read_patch(const TomlValue &e, const ModPackage &p, bool feature_style, size_t index, ModPatch &x) {
    x.feature = s_feature_of(e, feature_style);
    if (find_feature(p, x.feature) == nullptr) mod_manifest_fail("patch references unknown feature");
    const std::string target = toml_find<std::string>(e, "target");
    // For patches "disc" is a second spelling of disc_raw; overlays do not accept it.
    if (target == "main_exe") x.target = ModPatchTarget::main_exe;
    else if (target == "disc_raw" || target == "disc") x.target = ModPatchTarget::disc_raw;
    else if (target == "disc_user") x.target = ModPatchTarget::disc_user;
    else mod_manifest_fail("patch target must be main_exe, disc_raw, or disc_user");
    if (x.target == ModPatchTarget::main_exe) {
        // Executable patches give their position under "address" and disc patches under "offset",
        // but both are kept in the same member. Code that reads it has to look at target to know
        // what the number means.
        x.address_or_offset = toml_find<int64_t>(e, "address");
        if (x.address_or_offset < 0) mod_manifest_fail("patch address is negative");
    } else {
        x.address_or_offset = toml_find<int64_t>(e, "offset");
        if (x.address_or_offset < 0) mod_manifest_fail("patch offset is negative");
    }
    if (!parse_hex_bytes(toml_find<std::string>(e, "expected"), x.expected) || x.expected.empty())
        mod_manifest_fail("patch expected must be non-empty hex");

    const bool has_replace = e.contains("replace"), has_from = e.contains("replace_from"),
               has_fields = e.contains("fields");
    // Counting the keys refuses both an entry with none of them and one that mixes forms, so the
    // last branch below can rely on fields being present.
    if (int(has_replace) + int(has_from) + int(has_fields) != 1)
        mod_manifest_fail("patch requires exactly one of replace, replace_from, or fields");
    if (has_replace) {
        // Equal length means that the patch overwrites bytes in place and never shifts what
        // follows them.
        if (!parse_hex_bytes(toml_find<std::string>(e, "replace"), x.replace) || x.replace.empty() ||
            x.replace.size() != x.expected.size())
            mod_manifest_fail("patch expected/replace must be equal-length non-empty hex");
    } else if (has_from) {
        s_read_replace_from(e, p, x);
    } else {
        s_read_fields(e, p, x);
    }
    s_check_location(x);
    // Without an order key, the entry's zero-based position in the file is used, so the third
    // patch gets 2. Explicit orders share that scale: an entry given 0 ties with an unmarked first
    // patch.
    x.order = toml_find_lenient<int64_t>(e, "order", static_cast<int64_t>(index));
    read_conditions(e, p, x.feature, x.conditions, "patch");
    // This has to follow read_conditions, which fills the map it copies from.
    s_first_condition(x.conditions, x.when_option, x.when_value);
    s_read_when_integer(e, p, x);
}

void s_read_patches(const TomlValue &root, ModPackage &p, bool feature_style) {
    std::optional<TomlValue> array;
    for (size_t i = 0, n = s_entries(root, "patch", array); i < n; i++) {
        ModPatch x;
        s_read_patch((*array)[i], p, feature_style, i, x);
        p.patches.push_back(std::move(x));
    }
}

// The feature named here may belong to another package, so only the form of the two ids is
// checked, not whether they exist. enabled is read without a default, because the condition can
// ask for either state.
void s_read_when_feature(const TomlValue &e, const ModPackage &p, ModOverlay &o) {
    std::optional<TomlValue> wf = e.find_table("when_feature");
    if (!wf) return;
    if (p.format_version < 4) mod_manifest_fail("overlay when_feature requires format_version 4");
    s_only_keys(*wf, {"package", "feature", "enabled"}, "overlay when_feature has unknown field: ");
    o.when_feature_package = toml_find<std::string>(*wf, "package");
    o.when_feature_feature = toml_find<std::string>(*wf, "feature");
    o.when_feature_enabled = toml_find<bool>(*wf, "enabled");
    if (!valid_id(o.when_feature_package) || !valid_id(o.when_feature_feature))
        mod_manifest_fail("overlay when_feature references an invalid id");
    o.has_when_feature = true;
}

// The payload is read and hashed while the manifest is being read, so a missing or altered file
// refuses the whole package at this point. p.root must be set by then, and p.features must be
// complete.
void s_read_overlay(const TomlValue &e, const ModPackage &p, size_t index, ModOverlay &o) {
    o.feature = toml_find<std::string>(e, "feature");
    if (find_feature(p, o.feature) == nullptr) mod_manifest_fail("overlay references unknown feature");
    const std::string target = toml_find<std::string>(e, "target");
    if (target == "disc_raw") o.target = ModPatchTarget::disc_raw;
    else if (target == "disc_user") o.target = ModPatchTarget::disc_user;
    else mod_manifest_fail("overlay target must be disc_raw or disc_user");
    o.offset = toml_find<int64_t>(e, "offset");
    if (o.offset < 0) mod_manifest_fail("overlay offset is negative");
    const std::string file = toml_find<std::string>(e, "file");
    // The name is tested before it is joined and before a file is opened, because the path
    // operator drops p.root when its right side is absolute.
    if (!safe_archive_name(file)) mod_manifest_fail("overlay file path is unsafe");
    o.file = p.root / file;
    o.sha256 = toml_find<std::string>(e, "sha256");
    o.expected_sha256 = toml_find_or<std::string>(e, "expected_sha256", "");
    // The lower-case form matters because the digest is compared as text below. expected_sha256
    // may be left out, but must have the same form when it is given.
    if (!valid_sha256(o.sha256) || (!o.expected_sha256.empty() && !valid_sha256(o.expected_sha256)))
        mod_manifest_fail("overlay hashes must be lowercase SHA-256");

    // The bytes are read again when a plan is resolved; only the size stays.
    std::vector<uint8_t> bytes;
    std::string failure;
    if (!read_file(o.file, bytes, &failure)) mod_manifest_fail(failure);
    if (bytes.empty()) mod_manifest_fail("overlay payload is empty");
    // The view only presents the bytes as characters for the hash; it copies nothing and must not
    // outlive bytes.
    if (fingerprint_text(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size())) != o.sha256)
        mod_manifest_fail("overlay payload checksum failed");
    uint64_t end = 0;
    if (__builtin_add_overflow(static_cast<uint64_t>(o.offset), static_cast<uint64_t>(bytes.size()), &end))
        mod_manifest_fail("overlay range overflows");
    o.payload_size = static_cast<int64_t>(bytes.size());
    o.order = toml_find_lenient<int64_t>(e, "order", static_cast<int64_t>(index));
    read_conditions(e, p, o.feature, o.conditions, "overlay");
    s_read_when_feature(e, p, o);
}

// The disc hashes of the targets are checked once, after all overlays, so an error in an overlay
// entry is reported first.
void s_read_overlays(const TomlValue &root, ModPackage &p, bool feature_style) {
    if (!root.contains("overlay")) return;
    if (!feature_style) mod_manifest_fail("disc overlays require explicit [[feature]] ownership");
    std::optional<TomlValue> array;
    for (size_t i = 0, n = s_entries(root, "overlay", array); i < n; i++) {
        ModOverlay o;
        s_read_overlay((*array)[i], p, i, o);
        p.overlays.push_back(std::move(o));
    }
    // An empty overlay array puts no demand on the targets.
    if (p.overlays.empty()) return;
    // s_read_targets_and_links lets disc_sha256 be absent and stores an empty text, which fails
    // here. One target without a full digest is enough to refuse the package.
    for (const ModTarget &t : p.targets)
        if (!valid_sha256(t.disc_sha256))
            mod_manifest_fail("feature disc overlays require an exact disc_sha256 on every [[target]]");
}

// A plugin entry only records an id, an order and its conditions; the id is tested for form and
// not looked up here.
void s_read_plugins(const TomlValue &root, ModPackage &p, bool feature_style) {
    if (!root.contains("plugin")) return;
    if (!feature_style) mod_manifest_fail("plugins require explicit [[feature]] ownership");
    if (p.format_version < 5) mod_manifest_fail("plugins require format_version 5");
    std::optional<TomlValue> array;
    for (size_t i = 0, n = s_entries(root, "plugin", array); i < n; i++) {
        const TomlValue e = (*array)[i];
        ModPlugin g;
        g.feature = toml_find<std::string>(e, "feature");
        g.id = toml_find<std::string>(e, "id");
        if (find_feature(p, g.feature) == nullptr) mod_manifest_fail("plugin references unknown feature");
        if (!valid_id(g.id)) mod_manifest_fail("invalid plugin id");
        g.order = toml_find_lenient<int64_t>(e, "order", static_cast<int64_t>(i));
        read_conditions(e, p, g.feature, g.conditions, "plugin");
        p.plugins.push_back(std::move(g));
    }
}

// This table is the reverse of overlays and plugins: it is allowed only when the manifest has no
// feature key, so its entries carry no feature of their own.
void s_read_derived_discs(const TomlValue &root, ModPackage &p, bool feature_style) {
    if (!root.contains("derived_disc")) return;
    if (feature_style)
        mod_manifest_fail("derived_disc is a legacy conversion artifact and may not be used by feature-style packages");
    std::optional<TomlValue> array;
    for (size_t i = 0, n = s_entries(root, "derived_disc", array); i < n; i++) {
        const TomlValue e = (*array)[i];
        ModDerivedDisc d;
        d.kind = toml_find_lenient<std::string>(e, "kind", "vcdiff");
        const std::string patch = toml_find<std::string>(e, "patch");
        d.patch_sha256 = toml_find<std::string>(e, "patch_sha256");
        d.output_size = toml_find<int64_t>(e, "output_size");
        d.output_sha256 = toml_find<std::string>(e, "output_sha256");
        if (d.kind != "vcdiff") mod_manifest_fail("derived_disc kind must be vcdiff");
        if (!safe_archive_name(patch)) mod_manifest_fail("derived_disc patch path is unsafe");
        d.patch = p.root / patch;
        if (!valid_sha256(d.patch_sha256) || !valid_sha256(d.output_sha256))
            mod_manifest_fail("derived_disc hashes must be lowercase SHA-256");
        if (d.output_size < 1) mod_manifest_fail("derived_disc output_size must be positive");
        // The fixed id is the implicit feature's, which exists here because feature-style
        // manifests were refused above.
        read_conditions(e, p, "legacy", d.conditions, "derived_disc");
        s_first_condition(d.conditions, d.when_option, d.when_value);
        std::error_code ec;
        // With the error code, a file system failure gives false rather than an exception, so an
        // unreadable path is reported as missing too. Unlike an overlay's payload, the file is not
        // read or hashed here.
        if (!std::filesystem::is_regular_file(d.patch, ec)) mod_manifest_fail("derived_disc patch asset is missing: " + patch);
        p.derived_discs.push_back(std::move(d));
    }
}

}  // namespace

// mod_manifest_read_head must have filled out first, since these readers look up its features,
// options, targets, format version and root. Their order decides which broken rule is reported
// when a manifest has several, so moving a call changes the messages users see.
void mod_manifest_read_tables(const TomlValue &root, ModPackage &out, bool feature_style) {
    s_read_resources(root, out, feature_style);
    s_read_constraints(root, out);
    s_read_requirements(root, out, feature_style);
    s_read_patches(root, out, feature_style);
    s_read_overlays(root, out, feature_style);
    s_read_plugins(root, out, feature_style);
    s_read_derived_discs(root, out, feature_style);
}

}  // namespace TolvaneV4
