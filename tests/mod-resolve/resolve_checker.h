// The promises of a returned mod plan, checked on every resolution the
// tests make: ok exactly when there is no error; a plan that is not ok
// carries nothing but diagnostics, implicit features and errors; an ok plan
// has no diagnostics, well-formed writes, no two identical writes or
// overlays, writes and overlays that agree wherever they meet, each plugin
// id once, at most one derived disc and each package once. Written from the
// record's description, independently of the resolver's code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "modpkg/mod_package_manager.h"

namespace mod_resolve_check {

using TolvaneV4::ModResolution;

// address -> (guard byte, new byte or -1 where the write does not own it)
struct ByteView {
    uint64_t address;
    int guard;
    int written;
};

inline std::vector<ByteView> bytes_of(const ModResolution::Write &w) {
    std::vector<ByteView> out;
    for (size_t i = 0; i < w.expected.size(); i++) out.push_back({w.address_or_offset + i, w.expected[i], -1});
    if (w.fields.empty()) {
        for (size_t i = 0; i < w.replace.size() && i < out.size(); i++) out[i].written = w.replace[i];
    } else {
        for (const ModResolution::Write::Field &f : w.fields)
            for (size_t i = 0; i < f.bytes.size() && f.offset + i < out.size(); i++)
                out[f.offset + i].written = f.bytes[i];
    }
    return out;
}

inline bool same_write(const ModResolution::Write &a, const ModResolution::Write &b) {
    if (a.target != b.target || a.address_or_offset != b.address_or_offset || a.expected != b.expected ||
        a.replace != b.replace || a.fields.size() != b.fields.size())
        return false;
    for (size_t i = 0; i < a.fields.size(); i++)
        if (a.fields[i].offset != b.fields[i].offset || a.fields[i].bytes != b.fields[i].bytes) return false;
    return true;
}

inline void well_formed(const ModResolution::Write &w) {
    EXPECT_FALSE(w.expected.empty()) << "write with an empty guard";
    if (w.fields.empty()) {
        EXPECT_EQ(w.replace.size(), w.expected.size()) << "full write not as long as its guard";
        return;
    }
    EXPECT_TRUE(w.replace.empty()) << "sparse write with a replacement";
    uint64_t previous_end = 0;
    for (const ModResolution::Write::Field &f : w.fields) {
        EXPECT_FALSE(f.bytes.empty()) << "empty field";
        EXPECT_LE(f.offset + f.bytes.size(), w.expected.size()) << "field past the guard";
        EXPECT_GE(f.offset, previous_end) << "fields out of order or overlapping";
        previous_end = f.offset + f.bytes.size();
    }
}

// Checks the record as a returned plan; failures name the broken promise.
inline void expect_plan_invariants(const ModResolution &r) {
    EXPECT_EQ(r.ok, r.errors.empty()) << "ok must mean no error";
    // Every diagnostic's message is also an error.
    for (const ModResolution::Diagnostic &d : r.diagnostics) {
        bool listed = false;
        for (const std::string &e : r.errors) listed = listed || e == d.message;
        EXPECT_TRUE(listed) << "diagnostic not among the errors: " << d.message;
    }
    if (!r.ok) {
        EXPECT_TRUE(r.fingerprint.empty());
        EXPECT_TRUE(r.packages.empty());
        EXPECT_TRUE(r.writes.empty());
        EXPECT_TRUE(r.overlays.empty());
        EXPECT_TRUE(r.derived_discs.empty());
        EXPECT_TRUE(r.plugins.empty());
        EXPECT_TRUE(r.resources.empty());
        EXPECT_TRUE(r.selections.empty());
        return;
    }
    EXPECT_TRUE(r.diagnostics.empty());
    EXPECT_EQ(r.fingerprint.size(), 64u);
    for (char c : r.fingerprint) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));

    for (const ModResolution::Write &w : r.writes) well_formed(w);
    for (size_t i = 0; i < r.writes.size(); i++) {
        for (size_t j = i + 1; j < r.writes.size(); j++) {
            const ModResolution::Write &a = r.writes[i], &b = r.writes[j];
            if (a.target != b.target) continue;
            EXPECT_FALSE(same_write(a, b)) << "identical writes " << i << " and " << j;
            for (const ByteView &x : bytes_of(a))
                for (const ByteView &y : bytes_of(b)) {
                    if (x.address != y.address) continue;
                    EXPECT_EQ(x.guard, y.guard) << "guards disagree at " << x.address;
                    if (x.written >= 0 && y.written >= 0) {
                        EXPECT_EQ(x.written, y.written) << "owned bytes disagree at " << x.address;
                    }
                }
        }
    }
    for (size_t i = 0; i < r.overlays.size(); i++) {
        const ModResolution::Overlay &o = r.overlays[i];
        for (size_t j = i + 1; j < r.overlays.size(); j++) {
            const ModResolution::Overlay &p = r.overlays[j];
            if (o.target != p.target) continue;
            EXPECT_FALSE(o.offset == p.offset && o.bytes == p.bytes && o.expected_sha256 == p.expected_sha256)
                << "identical overlays " << i << " and " << j;
            for (size_t k = 0; k < o.bytes.size(); k++) {
                const uint64_t at = o.offset + k;
                if (at >= p.offset && at - p.offset < p.bytes.size()) {
                    EXPECT_EQ(o.bytes[k], p.bytes[at - p.offset]) << "overlays disagree at " << at;
                }
            }
        }
        for (const ModResolution::Write &w : r.writes) {
            if (w.target != o.target) continue;
            for (const ByteView &x : bytes_of(w)) {
                if (x.written >= 0 && x.address >= o.offset && x.address - o.offset < o.bytes.size()) {
                    EXPECT_EQ(x.written, o.bytes[x.address - o.offset]) << "overlay and write disagree at " << x.address;
                }
            }
        }
    }
    std::set<std::string> plugin_ids;
    for (const ModResolution::Plugin &p : r.plugins)
        EXPECT_TRUE(plugin_ids.insert(p.plugin_id).second) << "plugin twice: " << p.plugin_id;
    EXPECT_LE(r.derived_discs.size(), 1u);
    std::set<std::string> package_ids;
    for (const TolvaneV4::ModPackage *p : r.packages) {
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(package_ids.insert(p->id).second) << "package twice: " << p->id;
    }
    for (const ModResolution::Resource &res : r.resources) EXPECT_FALSE(res.path.empty());
}

}  // namespace mod_resolve_check
