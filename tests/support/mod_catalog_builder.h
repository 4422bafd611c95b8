// Mod package versions made in code for the tests of the mod package
// system, so that a test needs no manifest on disk: features with channels
// and defaults, the three option types, both constraint kinds, requirements
// on other packages and resources. A builder holds one ModPackage; each call
// appends one entry in declaration order, as the manifest reader would.
//
//   ModPackage p = ModPackageBuilder("p", "1.0.0")
//       .feature("a", "Turbo Mode", true)
//       .integer_option("a", "speed", 1, 9, 1, "1", "Speed")
//       .requires_feature("b", "a", "speed", "2")
//       .build();
//   mod_catalog_add(manager, p);
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "modpkg/mod_package_manager.h"

class ModPackageBuilder {
public:
    ModPackageBuilder(std::string id, std::string version) {
        p_.format_version = 7;
        p_.id = std::move(id);
        p_.version = std::move(version);
        p_.name = p_.id;
        p_.targets.push_back({"*", "", ""});
    }

    // The one feature of a package without feature tables, as the manifest
    // reader makes it.
    ModPackageBuilder &legacy() {
        TolvaneV4::ModFeature f;
        f.id = "legacy";
        f.name = p_.name;
        f.channel = p_.channel;
        f.implicit_legacy = true;
        p_.features.push_back(f);
        return *this;
    }

    ModPackageBuilder &feature(const std::string &id, const std::string &name = "", bool default_enabled = false,
                               TolvaneV4::ModChannel channel = TolvaneV4::ModChannel::stable) {
        TolvaneV4::ModFeature f;
        f.id = id;
        f.name = name;
        f.default_enabled = default_enabled;
        f.channel = channel;
        p_.features.push_back(f);
        return *this;
    }

    ModPackageBuilder &boolean_option(const std::string &feature, const std::string &id,
                                      const std::string &default_value = "false", const std::string &label = "") {
        TolvaneV4::ModOption o = option(feature, id, label, TolvaneV4::ModOptionType::boolean, default_value);
        p_.options.push_back(o);
        return *this;
    }

    // Each choice's label is its value.
    ModPackageBuilder &choice_option(const std::string &feature, const std::string &id,
                                     std::initializer_list<const char *> values, const std::string &default_value,
                                     const std::string &label = "") {
        TolvaneV4::ModOption o = option(feature, id, label, TolvaneV4::ModOptionType::choice, default_value);
        for (const char *v : values) o.choices.push_back({v, v});
        p_.options.push_back(o);
        return *this;
    }

    ModPackageBuilder &integer_option(const std::string &feature, const std::string &id, int64_t min, int64_t max,
                                      int64_t step, const std::string &default_value, const std::string &label = "") {
        TolvaneV4::ModOption o = option(feature, id, label, TolvaneV4::ModOptionType::integer, default_value);
        o.min = min;
        o.max = max;
        o.step = step;
        p_.options.push_back(o);
        return *this;
    }

    // feature needs required on, and, when option is given, required's
    // option holding value.
    ModPackageBuilder &requires_feature(const std::string &feature, const std::string &required,
                                        const std::string &option = "", const std::string &value = "") {
        TolvaneV4::ModConstraint c;
        c.feature = feature;
        c.kind = TolvaneV4::ModConstraintKind::requires_feature;
        c.requires_feature = required;
        c.requires_option = option;
        c.requires_value = value;
        p_.constraints.push_back(c);
        return *this;
    }

    ModPackageBuilder &ordered_integer(const std::string &feature, std::vector<std::string> options,
                                       TolvaneV4::ModOrderDirection direction =
                                           TolvaneV4::ModOrderDirection::nondecreasing) {
        TolvaneV4::ModConstraint c;
        c.feature = feature;
        c.kind = TolvaneV4::ModConstraintKind::ordered_integer;
        c.direction = direction;
        c.options = std::move(options);
        p_.constraints.push_back(c);
        return *this;
    }

    // feature needs required_feature of another package.
    ModPackageBuilder &requirement(const std::string &feature, const std::string &package,
                                   const std::string &required_feature, const std::string &version = "*",
                                   TolvaneV4::ModConditions conditions = {}) {
        TolvaneV4::ModFeatureRequirement r;
        r.feature = feature;
        r.package = package;
        r.version = version;
        r.requires_feature = required_feature;
        r.conditions = std::move(conditions);
        p_.requirements.push_back(r);
        return *this;
    }

    ModPackageBuilder &dependency(const std::string &id, const std::string &version = "*") {
        p_.dependencies.push_back({id, version});
        return *this;
    }

    ModPackageBuilder &resource(const std::string &feature, const std::string &id, const std::string &format = "file",
                                bool required = false) {
        TolvaneV4::ModResource r;
        r.feature = feature;
        r.id = id;
        r.label = id;
        r.format = format;
        r.required = required;
        p_.resources.push_back(r);
        return *this;
    }

    ModPackageBuilder &channel(TolvaneV4::ModChannel channel) {
        p_.channel = channel;
        return *this;
    }

    ModPackageBuilder &origin(TolvaneV4::ModPackageOrigin origin) {
        p_.origin = origin;
        return *this;
    }

    TolvaneV4::ModPackage build() const { return p_; }

private:
    static TolvaneV4::ModOption option(const std::string &feature, const std::string &id, const std::string &label,
                                       TolvaneV4::ModOptionType type, const std::string &default_value) {
        TolvaneV4::ModOption o;
        o.feature = feature;
        o.id = id;
        o.label = label;
        o.type = type;
        o.default_value = default_value;
        return o;
    }

    TolvaneV4::ModPackage p_;
};

// Puts one version into the manager's catalog under its id and version text,
// replacing a version of the same text.
inline void mod_catalog_add(TolvaneV4::ModPackageManager &manager, const TolvaneV4::ModPackage &package) {
    manager.packages[package.id][package.version] = package;
}
