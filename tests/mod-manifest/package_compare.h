// Field-by-field comparison of two ModPackage values for the manifest
// reader's tests: each differing field is reported by its name.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "modpkg/mod_package_manager.h"

// The three macros read got, want and where by name from the function they are used in, so that
// function must have all three in scope. The check is an EXPECT, so a mismatch is recorded and the
// comparison goes on to the next field. #field turns the member name into text, so with where set
// to "package" a differing id is reported as "package.id".
#define PSX_SAME(field) EXPECT_EQ(got.field, want.field) << where << "." #field
// Compares enum members through int, so a failure prints two plain numbers.
#define PSX_SAME_ENUM(field) EXPECT_EQ(int(got.field), int(want.field)) << where << "." #field
// Guards the element loops that follow, which index want by positions counted from got. On a count
// mismatch it records the failure and returns from the enclosing function, not just from the
// macro, so that function must return void and nothing after this point is compared. The do/while
// (0) makes the two statements behave as one, with the caller's semicolon closing it.
#define PSX_SAME_SIZE(list)                                                                   \
    do {                                                                                      \
        EXPECT_EQ(got.list.size(), want.list.size()) << where << "." #list " count";          \
        if (got.list.size() != want.list.size()) return;                                      \
    } while (0)

// Builds the label that failures inside a list carry: where "package", list "options" and i 2 give
// "package.options[2]". The index counts from zero.
inline std::string mod_compare_at(const std::string &where, const char *list, size_t i) {
    return where + "." + list + "[" + std::to_string(i) + "]";
}

// Compares one field entry of a patch. The caller passes the complete path as where, so a wrong
// addend in the first field of the second patch reads "package.patches[1].fields[0].addend".
inline void expect_same_field(const TolvaneV4::ModPatchField &got, const TolvaneV4::ModPatchField &want,
                              const std::string &where) {
    PSX_SAME(offset);
    PSX_SAME(replace);
    PSX_SAME(option);
    PSX_SAME_ENUM(encoding);
    PSX_SAME(addend);
}

// Plain members come first, then one list after another, each behind its own count check. A list
// with a different count ends the function there, so a single run may show only the first such
// list, and the lists below it stay unchecked until that one is mended. A member added to
// ModPackage or to one of its element types has to be added here by hand; otherwise a difference
// in it passes unnoticed.
inline void expect_same_package(const TolvaneV4::ModPackage &got, const TolvaneV4::ModPackage &want) {
    // The macros pick this variable up by its name, and the element labels below are built from
    // it.
    const std::string where = "package";
    PSX_SAME(format_version);
    PSX_SAME(id);
    PSX_SAME(version);
    PSX_SAME(name);
    PSX_SAME(author);
    PSX_SAME(description);
    PSX_SAME(license);
    PSX_SAME(source_name);
    PSX_SAME(source_url);
    PSX_SAME(resolver);
    PSX_SAME(save_compatibility);
    PSX_SAME_ENUM(channel);
    PSX_SAME_ENUM(origin);
    // The root takes part like the rest, so want must carry the same root as got for the two to
    // match.
    PSX_SAME(root);
    // Compared whole with its own equality, so unlike the lists below a difference here does not
    // end the function.
    PSX_SAME(conflicts);
    PSX_SAME_SIZE(author_links);
    for (size_t i = 0; i < got.author_links.size(); i++) {
        // These labels are written out in place and start at the list name, without the leading
        // "package.".
        EXPECT_EQ(got.author_links[i].name, want.author_links[i].name) << "author_links[" << i << "].name";
        EXPECT_EQ(got.author_links[i].url, want.author_links[i].url) << "author_links[" << i << "].url";
    }
    PSX_SAME_SIZE(targets);
    for (size_t i = 0; i < got.targets.size(); i++) {
        // The three checks share one label; the expression text that GoogleTest prints with a
        // failure tells which member differed.
        EXPECT_EQ(got.targets[i].game_id, want.targets[i].game_id) << "targets[" << i << "]";
        EXPECT_EQ(got.targets[i].exe_sha256, want.targets[i].exe_sha256) << "targets[" << i << "]";
        EXPECT_EQ(got.targets[i].disc_sha256, want.targets[i].disc_sha256) << "targets[" << i << "]";
    }
    PSX_SAME_SIZE(dependencies);
    for (size_t i = 0; i < got.dependencies.size(); i++) {
        EXPECT_EQ(got.dependencies[i].id, want.dependencies[i].id) << "dependencies[" << i << "]";
        EXPECT_EQ(got.dependencies[i].version, want.dependencies[i].version) << "dependencies[" << i << "]";
    }
    PSX_SAME_SIZE(features);
    for (size_t i = 0; i < got.features.size(); i++) {
        // Both references are valid because the count check above has made i a legal index in want
        // as well. GoogleTest prints only g.id and w.id for a failure, so the label in at is what
        // identifies the element.
        const auto &g = got.features[i], &w = want.features[i];
        const std::string at = mod_compare_at(where, "features", i);
        EXPECT_EQ(g.id, w.id) << at;
        EXPECT_EQ(g.name, w.name) << at;
        EXPECT_EQ(g.author, w.author) << at;
        EXPECT_EQ(g.description, w.description) << at;
        EXPECT_EQ(g.group, w.group) << at;
        EXPECT_EQ(int(g.channel), int(w.channel)) << at;
        EXPECT_EQ(g.default_enabled, w.default_enabled) << at;
        EXPECT_EQ(g.hidden, w.hidden) << at;
        EXPECT_EQ(g.implicit_legacy, w.implicit_legacy) << at;
    }
    PSX_SAME_SIZE(options);
    for (size_t i = 0; i < got.options.size(); i++) {
        const auto &g = got.options[i], &w = want.options[i];
        const std::string at = mod_compare_at(where, "options", i);
        EXPECT_EQ(g.feature, w.feature) << at;
        EXPECT_EQ(g.id, w.id) << at;
        EXPECT_EQ(g.label, w.label) << at;
        EXPECT_EQ(g.description, w.description) << at;
        EXPECT_EQ(g.group, w.group) << at;
        EXPECT_EQ(int(g.type), int(w.type)) << at;
        EXPECT_EQ(g.default_value, w.default_value) << at;
        // The limits and the step are compared for exact equality, with no tolerance.
        EXPECT_EQ(g.min, w.min) << at;
        EXPECT_EQ(g.max, w.max) << at;
        EXPECT_EQ(g.step, w.step) << at;
        EXPECT_EQ(g.disabled_by, w.disabled_by) << at;
        // A differing number of choices is recorded without returning, so the remaining options
        // and the later lists are still compared.
        EXPECT_EQ(g.choices.size(), w.choices.size()) << at;
        // The loop stops at the shorter list: with three choices against two, the count fails once
        // and the first two pairs are still compared.
        for (size_t k = 0; k < g.choices.size() && k < w.choices.size(); k++) {
            EXPECT_EQ(g.choices[k].value, w.choices[k].value) << at;
            EXPECT_EQ(g.choices[k].label, w.choices[k].label) << at;
        }
    }
    PSX_SAME_SIZE(resources);
    for (size_t i = 0; i < got.resources.size(); i++) {
        const auto &g = got.resources[i], &w = want.resources[i];
        const std::string at = mod_compare_at(where, "resources", i);
        EXPECT_EQ(g.feature, w.feature) << at;
        EXPECT_EQ(g.id, w.id) << at;
        EXPECT_EQ(g.label, w.label) << at;
        EXPECT_EQ(g.description, w.description) << at;
        // The patterns are compared as one value, so a failure names the resource and not the
        // single pattern.
        EXPECT_EQ(g.file_patterns, w.file_patterns) << at;
        EXPECT_EQ(g.file_description, w.file_description) << at;
        EXPECT_EQ(g.format, w.format) << at;
        EXPECT_EQ(g.required, w.required) << at;
    }
    PSX_SAME_SIZE(constraints);
    for (size_t i = 0; i < got.constraints.size(); i++) {
        const auto &g = got.constraints[i], &w = want.constraints[i];
        const std::string at = mod_compare_at(where, "constraints", i);
        EXPECT_EQ(g.feature, w.feature) << at;
        EXPECT_EQ(int(g.kind), int(w.kind)) << at;
        EXPECT_EQ(int(g.direction), int(w.direction)) << at;
        EXPECT_EQ(g.options, w.options) << at;
        EXPECT_EQ(g.requires_feature, w.requires_feature) << at;
        EXPECT_EQ(g.requires_option, w.requires_option) << at;
        EXPECT_EQ(g.requires_value, w.requires_value) << at;
    }
    PSX_SAME_SIZE(requirements);
    for (size_t i = 0; i < got.requirements.size(); i++) {
        const auto &g = got.requirements[i], &w = want.requirements[i];
        const std::string at = mod_compare_at(where, "requirements", i);
        EXPECT_EQ(g.feature, w.feature) << at;
        EXPECT_EQ(g.package, w.package) << at;
        EXPECT_EQ(g.version, w.version) << at;
        EXPECT_EQ(g.requires_feature, w.requires_feature) << at;
        EXPECT_EQ(g.conditions, w.conditions) << at;
    }
    PSX_SAME_SIZE(patches);
    for (size_t i = 0; i < got.patches.size(); i++) {
        const auto &g = got.patches[i], &w = want.patches[i];
        const std::string at = mod_compare_at(where, "patches", i);
        EXPECT_EQ(g.feature, w.feature) << at;
        EXPECT_EQ(int(g.target), int(w.target)) << at;
        EXPECT_EQ(g.address_or_offset, w.address_or_offset) << at;
        EXPECT_EQ(g.expected, w.expected) << at;
        EXPECT_EQ(g.replace, w.replace) << at;
        EXPECT_EQ(g.replace_from_option, w.replace_from_option) << at;
        EXPECT_EQ(int(g.replace_from_encoding), int(w.replace_from_encoding)) << at;
        EXPECT_EQ(g.replace_from_offset, w.replace_from_offset) << at;
        EXPECT_EQ(g.replace_from_addend, w.replace_from_addend) << at;
        EXPECT_EQ(g.omit_when_default, w.omit_when_default) << at;
        EXPECT_EQ(g.when_option, w.when_option) << at;
        EXPECT_EQ(g.when_value, w.when_value) << at;
        EXPECT_EQ(g.conditions, w.conditions) << at;
        // The flag and the three members that belong to it are compared independently. Even when
        // both flags are false, differing leftovers in the option, operator or value count as a
        // mismatch.
        EXPECT_EQ(g.has_when_integer, w.has_when_integer) << at;
        EXPECT_EQ(g.when_integer_option, w.when_integer_option) << at;
        EXPECT_EQ(int(g.when_integer_op), int(w.when_integer_op)) << at;
        EXPECT_EQ(g.when_integer_value, w.when_integer_value) << at;
        // The order member is a stored value and is checked in addition to the element's position
        // in the list.
        EXPECT_EQ(g.order, w.order) << at;
        EXPECT_EQ(g.fields.size(), w.fields.size()) << at;
        // As with choices, both sizes bound the loop, because the count check before it does not
        // return. The label is extended here so that each nested entry has its full path.
        for (size_t k = 0; k < g.fields.size() && k < w.fields.size(); k++)
            expect_same_field(g.fields[k], w.fields[k], at + ".fields[" + std::to_string(k) + "]");
    }
    PSX_SAME_SIZE(overlays);
    for (size_t i = 0; i < got.overlays.size(); i++) {
        const auto &g = got.overlays[i], &w = want.overlays[i];
        const std::string at = mod_compare_at(where, "overlays", i);
        EXPECT_EQ(g.feature, w.feature) << at;
        EXPECT_EQ(int(g.target), int(w.target)) << at;
        EXPECT_EQ(g.offset, w.offset) << at;
        EXPECT_EQ(g.file, w.file) << at;
        EXPECT_EQ(g.sha256, w.sha256) << at;
        EXPECT_EQ(g.expected_sha256, w.expected_sha256) << at;
        EXPECT_EQ(g.payload_size, w.payload_size) << at;
        EXPECT_EQ(g.conditions, w.conditions) << at;
        // The three when_feature members are compared whether or not this flag is set, so both
        // sides must agree on them even for an overlay without such a condition.
        EXPECT_EQ(g.has_when_feature, w.has_when_feature) << at;
        EXPECT_EQ(g.when_feature_package, w.when_feature_package) << at;
        EXPECT_EQ(g.when_feature_feature, w.when_feature_feature) << at;
        EXPECT_EQ(g.when_feature_enabled, w.when_feature_enabled) << at;
        EXPECT_EQ(g.order, w.order) << at;
    }
    PSX_SAME_SIZE(plugins);
    for (size_t i = 0; i < got.plugins.size(); i++) {
        const auto &g = got.plugins[i], &w = want.plugins[i];
        const std::string at = mod_compare_at(where, "plugins", i);
        EXPECT_EQ(g.feature, w.feature) << at;
        EXPECT_EQ(g.id, w.id) << at;
        EXPECT_EQ(g.conditions, w.conditions) << at;
        EXPECT_EQ(g.order, w.order) << at;
    }
    PSX_SAME_SIZE(derived_discs);
    for (size_t i = 0; i < got.derived_discs.size(); i++) {
        const auto &g = got.derived_discs[i], &w = want.derived_discs[i];
        const std::string at = mod_compare_at(where, "derived_discs", i);
        EXPECT_EQ(g.kind, w.kind) << at;
        EXPECT_EQ(g.patch, w.patch) << at;
        EXPECT_EQ(g.patch_sha256, w.patch_sha256) << at;
        EXPECT_EQ(g.output_size, w.output_size) << at;
        EXPECT_EQ(g.output_sha256, w.output_sha256) << at;
        EXPECT_EQ(g.when_option, w.when_option) << at;
        EXPECT_EQ(g.when_value, w.when_value) << at;
        EXPECT_EQ(g.conditions, w.conditions) << at;
    }
}

#undef PSX_SAME
#undef PSX_SAME_ENUM
#undef PSX_SAME_SIZE
