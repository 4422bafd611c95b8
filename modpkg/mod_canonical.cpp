// The canonical text of a resolved plan, line by line in a fixed order, and
// the byte notation used inside it. The plan's fingerprint is the SHA-256
// of this text, so any change of a version, feature state, option value,
// byte, guard, owner or hash the plan applies changes it.
#include "modpkg/mod_resolve_internal.h"

namespace TolvaneV4 {

namespace {

// Appends lower-case hex without leading zeros. Digits come out lowest first and are then
// reversed: 0x1F0 is stored as 0, f, 1 and written "1f0". The do loop makes zero come out as "0",
// and 16 digits hold any 64-bit value.
void s_hex_number(std::string &out, uint64_t value) {
    static const char digits[] = "0123456789abcdef";
    char buffer[16];
    int n = 0;
    do {
        buffer[n++] = digits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (n > 0) out.push_back(buffer[--n]);
}

// A feature's state and an option's value as the selection holds them,
// without validation: the legacy feature lives in the selection itself,
// another feature in its entry (the explicit choice, else the default).
struct s_FeatureView {
    bool enabled;
    // Points into the selection, so the view must not outlive it.
    const std::map<std::string, std::string> *values;  // null: every option at its default
};

s_FeatureView s_view(const ModFeature &feature, const ModSelection *selection) {
    if (selection == nullptr) return {feature.default_enabled, nullptr};
    if (feature.implicit_legacy) return {selection->enabled, &selection->values};
    auto entry = selection->features.find(feature.id);
    if (entry == selection->features.end()) return {feature.default_enabled, nullptr};
    const ModFeatureSelection &e = entry->second;
    // The stored values apply even when the entry is not an explicit choice; only its enabled flag
    // is then replaced by the default.
    return {e.is_explicit ? e.enabled : feature.default_enabled, &e.values};
}

void s_package_lines(std::string &out, const ModPackage &package,
                     const std::map<std::string, ModSelection> &selections) {
    auto found = selections.find(package.id);
    const ModSelection *selection = found != selections.end() ? &found->second : nullptr;
    out += package.id;
    out += '@';
    out += package.version;
    out += '\n';
    // Disabled features get their lines too, so an option changed on a disabled feature still
    // changes the text.
    for (const ModFeature &feature : package.features) {
        const s_FeatureView view = s_view(feature, selection);
        out += "feature:";
        out += feature.id;
        out += view.enabled ? "=enabled\n" : "=disabled\n";
        for (const ModOption &option : package.options) {
            if (option.feature != feature.id) continue;
            const std::string *value = &option.default_value;
            if (view.values != nullptr) {
                // Lookup starts from the declared options, so a stored value for an option the
                // package does not declare leaves no trace. A value equal to the default gives the
                // same line as no value.
                auto v = view.values->find(option.id);
                if (v != view.values->end()) value = &v->second;
            }
            out += "feature:";
            out += feature.id;
            out += ':';
            out += option.id;
            out += '=';
            out += *value;
            out += '\n';
        }
    }
}

// Ends the line as well, so callers add no newline of their own.
void s_owner(std::string &out, const std::string &package_id, const std::string &feature_id) {
    out += ':';
    out += package_id;
    out += ':';
    out += feature_id;
    out += '\n';
}

// A write without fields reads like "main_exe@80010000:0000>2400:pkg:feat", with the expected
// bytes before the replacement. One with fields reads like
// "sparse_main_exe@80010000:guard=00112233:owned=1=aa,3=bb,:pkg:feat".
void s_write_line(std::string &out, const ModResolution::Write &w) {
    if (!w.fields.empty()) out += "sparse_";
    out += mod_target_name(w.target);
    out += '@';
    s_hex_number(out, w.address_or_offset);
    if (w.fields.empty()) {
        out += ':';
        out += hex_bytes(w.expected);
        out += '>';
        out += hex_bytes(w.replace);
    } else {
        out += ":guard=";
        out += hex_bytes(w.expected);
        out += ":owned=";
        for (const ModResolution::Write::Field &f : w.fields) {
            s_hex_number(out, f.offset);
            out += '=';
            out += hex_bytes(f.bytes);
            // Follows the last field too. The text is hashed, so dropping that comma would change
            // the fingerprint of a plan with such a write.
            out += ',';
        }
    }
    s_owner(out, w.package_id, w.feature_id);
}

}  // namespace

// These names are part of the hashed text, so renaming one changes fingerprints. A value other
// than the first two is reported as disc_user.
const char *mod_target_name(ModPatchTarget target) {
    if (target == ModPatchTarget::main_exe) return "main_exe";
    if (target == ModPatchTarget::disc_raw) return "disc_raw";
    return "disc_user";
}

// Two digits for each byte, so unlike s_hex_number it keeps leading zeros: 0x05 becomes "05". No
// bytes give an empty string.
std::string hex_bytes(const ModBytes &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * bytes.size());
    for (uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0xF]);
    }
    return out;
}

// The lists are written in the order given, without sorting, so callers must pass them in a stable
// order to get a stable fingerprint. The order of selections does not matter, since it is only
// searched by package id.
std::string canonical_resolution(const std::vector<const ModPackage *> &packages,
                                 const std::map<std::string, ModSelection> &selections,
                                 const std::vector<ModResolution::Write> &writes,
                                 const std::vector<ModResolution::Overlay> &overlays,
                                 const std::vector<ModResolution::DerivedDisc> &derived_discs,
                                 const std::vector<ModResolution::Plugin> &plugins,
                                 const std::vector<ModResolution::Resource> &resources,
                                 const std::string &source_disc) {
    std::string out = "source_disc=" + source_disc + "\n";
    for (const ModPackage *package : packages) s_package_lines(out, *package, selections);
    for (const ModResolution::Write &w : writes) s_write_line(out, w);
    for (const ModResolution::Overlay &o : overlays) {
        out += o.target == ModPatchTarget::disc_raw ? "disc_raw_overlay@" : "disc_user_overlay@";
        s_hex_number(out, o.offset);
        out += ':';
        out += o.sha256;
        out += ':';
        out += o.expected_sha256;
        s_owner(out, o.package_id, o.feature_id);
    }
    for (const ModResolution::DerivedDisc &d : derived_discs) {
        // The size is decimal, unlike the hex offsets above. The line names a package but no
        // feature, so it adds its own newline instead of using s_owner.
        out += "derived_disc:" + d.kind + ":" + d.patch_sha256 + ":" + std::to_string(d.output_size) + ":" +
               d.output_sha256 + ":" + d.package_id + "\n";
    }
    for (const ModResolution::Plugin &p : plugins) {
        out += "plugin:";
        out += p.plugin_id;
        s_owner(out, p.package_id, p.feature_id);
    }
    // The path goes in as stored, so the same resource at another path gives another text.
    for (const ModResolution::Resource &r : resources)
        out += "resource:" + r.package_id + ":" + r.feature_id + ":" + r.resource_id + "=" + r.path.native() + "\n";
    return out;
}

}  // namespace TolvaneV4
