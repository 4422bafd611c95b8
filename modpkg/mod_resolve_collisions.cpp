// The checks over a plan's lists once every package has contributed: one
// entry per plugin id, well-formed writes, writes that agree with every
// earlier write on their guards and owned bytes, and overlays that agree
// with the writes and with each other. First come, first served: the later
// entry is the one dropped and named first in the message.
#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include "modpkg/mod_resolve_internal.h"

namespace TolvaneV4 {

namespace {

using Write = ModResolution::Write;
using Overlay = ModResolution::Overlay;

constexpr uint64_t kTop = std::numeric_limits<uint64_t>::max();

// One past the last byte, held at the top of the address space.
uint64_t s_end(uint64_t start, uint64_t length) { return length > kTop - start ? kTop : start + length; }

std::string s_owner(const std::string &package_id, const std::string &feature_id) {
    return package_id + "/" + feature_id;
}

void s_diagnose(ModResolution &record, const std::string &resource, const std::string &package_id,
                const std::string &feature_id, const std::string &other_package_id,
                const std::string &other_feature_id, const char *verb) {
    ModResolution::Diagnostic d;
    d.message = s_owner(package_id, feature_id) + verb + resource + " with " + s_owner(other_package_id, other_feature_id);
    d.resource = resource;
    d.package_id = package_id;
    d.feature_id = feature_id;
    d.other_package_id = other_package_id;
    d.other_feature_id = other_feature_id;
    record.errors.push_back(d.message);
    record.diagnostics.push_back(std::move(d));
}

bool s_valid(const Write &w) {
    if (w.expected.empty()) return false;
    // The guard's last byte and the address after it stay inside the 64-bit
    // space, so every range below is a plain half-open interval.
    if (w.expected.size() > kTop - w.address_or_offset) return false;
    if (w.fields.empty()) return w.replace.size() == w.expected.size();
    if (!w.replace.empty()) return false;
    uint64_t previous_end = 0;
    for (const Write::Field &f : w.fields) {
        if (f.bytes.empty() || f.offset > w.expected.size() || w.expected.size() - f.offset < f.bytes.size() ||
            f.offset < previous_end)
            return false;
        previous_end = f.offset + f.bytes.size();
    }
    return true;
}

bool s_identical(const Write &a, const Write &b) {
    if (a.address_or_offset != b.address_or_offset || a.expected != b.expected || a.replace != b.replace ||
        a.fields.size() != b.fields.size())
        return false;
    for (size_t i = 0; i < a.fields.size(); i++)
        if (a.fields[i].offset != b.fields[i].offset || a.fields[i].bytes != b.fields[i].bytes) return false;
    return true;
}

bool s_ranges_meet(uint64_t a, uint64_t a_end, uint64_t b, uint64_t b_end) { return a < b_end && b < a_end; }

// The first address where the two guards disagree over their intersection.
bool s_guard_mismatch(const Write &a, const Write &w, uint64_t &at) {
    const uint64_t lo = std::max(a.address_or_offset, w.address_or_offset);
    const uint64_t hi = std::min(a.address_or_offset + a.expected.size(), w.address_or_offset + w.expected.size());
    for (uint64_t addr = lo; addr < hi; addr++) {
        if (a.expected[addr - a.address_or_offset] != w.expected[addr - w.address_or_offset]) {
            at = addr;
            return true;
        }
    }
    return false;
}

// Returns true when w is accepted; candidates are the indices of the
// accepted writes on w's target whose guards may meet w's, ascending.
bool s_accept_write(ModResolution &record, const std::vector<Write> &accepted, const std::vector<size_t> &candidates,
                    const Write &w) {
    const uint64_t w_end = w.address_or_offset + w.expected.size();
    for (size_t index : candidates) {
        const Write &a = accepted[index];
        // Owned spans lie inside the guard, so writes whose guards do not
        // meet can neither be identical nor disagree.
        if (!s_ranges_meet(a.address_or_offset, a.address_or_offset + a.expected.size(), w.address_or_offset, w_end))
            continue;
        if (s_identical(a, w)) return false;
        uint64_t at = 0;
        if (s_guard_mismatch(a, w, at)) {
            s_diagnose(record, overlap_resource(w.target, at), w.package_id, w.feature_id, a.package_id, a.feature_id,
                       " has an incompatible guard at ");
            return false;
        }
        if (writes_overlap(a, w) && write_overlap_mismatch(a, w, at)) {
            s_diagnose(record, overlap_resource(w.target, at), w.package_id, w.feature_id, a.package_id, a.feature_id,
                       " collides at ");
            return false;
        }
    }
    return true;
}

// The accepted writes of one target by guard start, so that a new write is
// compared only with those its guard can meet (still in acceptance order):
// the same outcome as comparing it with every accepted write, without the
// cost growing with the square of a large plan.
struct s_TargetIndex {
    std::vector<std::pair<uint64_t, size_t>> by_start;  // guard start, index into the accepted list
    uint64_t longest = 0;                               // longest guard so far

    void candidates(const Write &w, std::vector<size_t> &out) const {
        out.clear();
        const uint64_t lo = w.address_or_offset >= longest ? w.address_or_offset - longest + 1 : 0;
        const uint64_t hi = w.address_or_offset + w.expected.size();
        auto it = std::lower_bound(by_start.begin(), by_start.end(), std::make_pair(lo, size_t(0)));
        for (; it != by_start.end() && it->first < hi; ++it) out.push_back(it->second);
        std::sort(out.begin(), out.end());
    }
    void add(const Write &w, size_t index) {
        const auto entry = std::make_pair(w.address_or_offset, index);
        by_start.insert(std::upper_bound(by_start.begin(), by_start.end(), entry), entry);
        longest = std::max<uint64_t>(longest, w.expected.size());
    }
};

void s_unique_plugins(ModResolution &record) {
    std::vector<ModResolution::Plugin> kept;
    for (ModResolution::Plugin &p : record.plugins) {
        const ModResolution::Plugin *first = nullptr;
        for (const ModResolution::Plugin &k : kept)
            if (k.plugin_id == p.plugin_id) first = &k;
        if (first == nullptr) {
            kept.push_back(std::move(p));
            continue;
        }
        if (first->package_id == p.package_id && first->feature_id == p.feature_id) continue;
        s_diagnose(record, "plugin:" + p.plugin_id, p.package_id, p.feature_id, first->package_id, first->feature_id,
                   " collides at ");
    }
    record.plugins = std::move(kept);
}

void s_check_writes(ModResolution &record) {
    std::vector<Write> accepted;
    accepted.reserve(record.writes.size());
    std::map<ModPatchTarget, s_TargetIndex> index;
    std::vector<size_t> candidates;
    for (Write &w : record.writes) {
        if (!s_valid(w)) {
            record.errors.push_back(s_owner(w.package_id, w.feature_id) + ": resolver emitted invalid write");
            continue;
        }
        s_TargetIndex &target = index[w.target];
        target.candidates(w, candidates);
        if (!s_accept_write(record, accepted, candidates, w)) continue;
        target.add(w, accepted.size());
        accepted.push_back(std::move(w));
    }
    record.writes = std::move(accepted);
}

// The first address, spans in field order and each in ascending order,
// where the write's new byte differs from the overlay's byte.
bool s_overlay_write_mismatch(const Overlay &o, const Write &w, uint64_t &at) {
    const uint64_t o_end = s_end(o.offset, o.bytes.size());
    bool found = false;
    for_each_owned_span(w, [&](uint64_t address, const uint8_t *, const uint8_t *bytes, size_t length) {
        if (found) return;
        const uint64_t lo = std::max(address, o.offset), hi = std::min(address + length, o_end);
        for (uint64_t addr = lo; addr < hi; addr++) {
            if (bytes[addr - address] != o.bytes[addr - o.offset]) {
                at = addr;
                found = true;
                return;
            }
        }
    });
    return found;
}

// Returns true when o is accepted.
bool s_accept_overlay(ModResolution &record, const std::vector<Overlay> &accepted, const Overlay &o) {
    const uint64_t o_end = s_end(o.offset, o.bytes.size());
    uint64_t at = 0;
    for (const Write &w : record.writes) {
        if (w.target != o.target ||
            !s_ranges_meet(w.address_or_offset, w.address_or_offset + w.expected.size(), o.offset, o_end))
            continue;
        if (s_overlay_write_mismatch(o, w, at)) {
            s_diagnose(record, overlap_resource(o.target, at), o.package_id, o.feature_id, w.package_id, w.feature_id,
                       " collides at ");
            return false;
        }
    }
    for (const Overlay &a : accepted) {
        const uint64_t a_end = s_end(a.offset, a.bytes.size());
        if (a.target != o.target || !s_ranges_meet(a.offset, a_end, o.offset, o_end)) continue;
        if (a.offset == o.offset && a.bytes == o.bytes && a.expected_sha256 == o.expected_sha256) return false;
        const uint64_t lo = std::max(a.offset, o.offset), hi = std::min(a_end, o_end);
        for (uint64_t addr = lo; addr < hi; addr++) {
            if (a.bytes[addr - a.offset] != o.bytes[addr - o.offset]) {
                s_diagnose(record, overlap_resource(o.target, addr), o.package_id, o.feature_id, a.package_id,
                           a.feature_id, " collides at ");
                return false;
            }
        }
    }
    return true;
}

void s_check_overlays(ModResolution &record) {
    std::vector<Overlay> accepted;
    for (Overlay &o : record.overlays)
        if (s_accept_overlay(record, accepted, o)) accepted.push_back(std::move(o));
    record.overlays = std::move(accepted);
}

}  // namespace

void for_each_owned_span(const Write &write, const ModOwnedSpanVisitor &visitor) {
    if (write.fields.empty()) {
        visitor(write.address_or_offset, write.expected.data(), write.replace.data(), write.replace.size());
        return;
    }
    for (const Write::Field &f : write.fields)
        visitor(write.address_or_offset + f.offset, write.expected.data() + f.offset, f.bytes.data(), f.bytes.size());
}

bool writes_overlap(const Write &a, const Write &b) {
    bool meet = false;
    for_each_owned_span(a, [&](uint64_t a_at, const uint8_t *, const uint8_t *, size_t a_length) {
        for_each_owned_span(b, [&](uint64_t b_at, const uint8_t *, const uint8_t *, size_t b_length) {
            meet = meet || s_ranges_meet(a_at, a_at + a_length, b_at, b_at + b_length);
        });
    });
    return meet;
}

bool write_overlap_mismatch(const Write &a, const Write &b, uint64_t &at) {
    bool found = false;
    for_each_owned_span(a, [&](uint64_t a_at, const uint8_t *a_guard, const uint8_t *a_bytes, size_t a_length) {
        for_each_owned_span(b, [&](uint64_t b_at, const uint8_t *b_guard, const uint8_t *b_bytes, size_t b_length) {
            if (found) return;
            const uint64_t lo = std::max(a_at, b_at), hi = std::min(a_at + a_length, b_at + b_length);
            for (uint64_t addr = lo; addr < hi; addr++) {
                const uint64_t i = addr - a_at, j = addr - b_at;
                if (a_guard[i] != b_guard[j] || a_bytes[i] != b_bytes[j]) {
                    at = addr;
                    found = true;
                    return;
                }
            }
        });
    });
    return found;
}

std::string overlap_resource(ModPatchTarget target, uint64_t address) {
    static const char digits[] = "0123456789abcdef";
    auto hex = [](uint64_t v) {
        char buffer[16];
        int n = 0;
        do {
            buffer[n++] = digits[v & 0xF];
            v >>= 4;
        } while (v != 0);
        return std::string(std::reverse_iterator<char *>(buffer + n), std::reverse_iterator<char *>(buffer));
    };
    return std::string(mod_target_name(target)) + ":0x" + hex(address) + "-0x" + hex(address + 1);
}

void mod_resolve_check_plan(ModResolution &record) {
    s_unique_plugins(record);
    s_check_writes(record);
    s_check_overlays(record);
}

}  // namespace TolvaneV4
