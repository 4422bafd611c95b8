// The code generator configuration hash: its values for known configurations
// (worked out by hand from the byte rules: FNV-1a over tags, little-endian
// words, sorted and thinned word lists and sorted records), agreement with a
// second implementation written here from the same rules on random
// configurations, and what must and must not change it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "config/config_loader.h"
#include "tests/config/config_test_util.h"

using config_test::GameDir;
using config_test::kBase;
using TolvaneV4::GameConfig;
using TolvaneV4::overlay_codegen_config_hash;

namespace {

using Words = std::vector<uint32_t>;

// ---- the second implementation: bytes first, then FNV-1a over them ----

struct Bytes {
    // The whole input of the hash in order. Keeping it as bytes separates the layout rules from
    // the FNV step at the end.
    std::vector<uint8_t> b;
    // The closing 0 byte marks where a tag ends, so "ab" then "c" cannot give the same bytes as
    // "a" then "bc".
    void text(const char *s) {
        while (*s) b.push_back(uint8_t(*s++));
        b.push_back(0);
    }
    // Low byte first whatever the host's byte order: 0x00000140 is written as 40 01 00 00.
    void u32(uint32_t v) {
        for (int i = 0; i < 32; i += 8) b.push_back(uint8_t(v >> i));
    }
    // The std::set sorts and drops repeats before the count is taken, so {5, 3, 5} is written as
    // the tag, 2, 3, 5. Counting the vector instead would make a repeat change the hash.
    void set(const char *name, const Words &l) {
        const std::set<uint32_t> s(l.begin(), l.end());
        text(name);
        u32(uint32_t(s.size()));
        for (uint32_t v : s) u32(v);
    }
    // Arrays compare element by element, so records sort by their first word, the address, and
    // then by the rest. Repeats stay and are counted. The vector is taken by value, which leaves
    // the caller's order alone.
    template <size_t N> void records(const char *name, std::vector<std::array<uint32_t, N>> r) {
        std::sort(r.begin(), r.end());
        text(name);
        u32(uint32_t(r.size()));
        for (const auto &a : r)
            for (uint32_t v : a) u32(v);
    }
};

// The order of the calls below is the format itself: moving a line, renaming a tag or adding a
// word changes the hash. A change to the real function needs the same change here, or the random
// comparison fails.
uint32_t reference_hash(const GameConfig &c) {
    Bytes o;
    o.text("tolvane-overlay-config-v1");
    o.set("sprite_tag_funcs", c.sprite_tag_funcs);
    o.set("mod_function_entry_funcs", c.mod_function_entry_funcs);
    o.set("cull_bias", c.bias_sites);
    // Left out entirely when empty, tag included, while the plain lists around it still write
    // their tag and a count of 0. The same holds for the two other optional lists further down.
    if (c.bias_lower_sites.size()) o.set("cull_bias_lower", c.bias_lower_sites);
    o.set("cull_range", c.range_sites);
    o.set("cull_a1", c.a1_sites);
    o.set("cull_screen_x", c.screen_x_sites);
    o.set("cull_slti", c.slti_sites);
    o.set("cull_slti_lower", c.slti_lower_sites);
    o.set("cull_bltz", c.bltz_sites);
    o.set("cull_negsub", c.negsub_sites);
    o.set("cull_vxrange", c.vxrange_sites);
    o.set("cull_depth", c.depth_sites);
    o.set("cull_plane_nx", c.plane_nx_sites);
    o.set("cull_xclip_load", c.xclip_load_sites);
    o.set("cull_nclip_keep", c.nclip_keep_sites);
    o.set("cull_nclip_exact", c.nclip_exact_sites);
    o.set("cull_branch_keep", c.branch_keep_sites);
    o.set("cull_w_imms", c.screen_w_imms);
    o.set("cull_h_imms", c.screen_h_imms);
    o.set("backdrop_x", c.backdrop_x_sites);
    o.set("backdrop_unsquash", c.backdrop_unsquash_funcs);
    if (c.bgez_sites.size()) o.set("cull_bgez", c.bgez_sites);
    if (c.clip_edge_x_load_sites.size()) {
        o.set("cull_clip_edge_x_load", c.clip_edge_x_load_sites);
        // One extra word after the clip-edge list: the explicit width, else the first screen width
        // immediate in stored order, else 320. It reads the unsorted vector, so {0x150, 0x13F}
        // with width 0 gives 0x150.
        o.u32(c.clip_edge_width ? uint32_t(c.clip_edge_width) : c.screen_w_imms.size() ? c.screen_w_imms[0] : 320);
    }
    o.text("flags");
    // Flags and numbers are written as full 32-bit words with no count before them, as their
    // number is fixed.
    for (uint32_t v : {uint32_t(c.auto_screen_x), uint32_t(c.auto_backdrop), c.init_func, uint32_t(c.guard_pixels),
                       uint32_t(c.activation_guard_pixels)}) {
        o.u32(v);
    }
    // Records are flattened to words with the address first, because records() sorts on that
    // order. Signed fields are cast, so they go out in two's complement.
    std::vector<std::array<uint32_t, 2>> bounds, angles;
    for (const auto &s : c.signed_x_bound) bounds.push_back({s.address, s.expected});
    o.records("signed_x_bounds", bounds);
    std::vector<std::array<uint32_t, 3>> keeps, patches;
    for (const auto &s : c.cull_keep) keeps.push_back({s.address, s.expected, uint32_t(s.result)});
    o.records("cull_keep", keeps);
    for (const auto &s : c.cull_angle) angles.push_back({s.address, s.expected});
    o.records("cull_angle", angles);
    std::vector<std::array<uint32_t, 8>> sites;
    for (const auto &s : c.aspect_cone.sites) {
        // z comes before y here and in the table's own registers below. Swapping them would go
        // unnoticed only where both hold the same number.
        sites.push_back({s.address, s.expected, uint32_t(s.cosine_threshold), uint32_t(s.object_reg),
                         uint32_t(s.x_reg), uint32_t(s.z_reg), uint32_t(s.y_reg), uint32_t(s.queue_guard)});
    }
    o.records("aspect_cone", sites);
    const auto &a = c.aspect_cone;
    // These words follow the sites without a tag of their own. The site count written by records()
    // is what marks where the sites end.
    for (uint32_t v : {a.forward_addr, uint32_t(a.object_type_offset), uint32_t(a.object_reg), uint32_t(a.x_reg),
                       uint32_t(a.z_reg), uint32_t(a.y_reg), uint32_t(a.hysteresis_pixels), uint32_t(a.queue_reserve)}) {
        o.u32(v);
    }
    // Written array by array, not queue by queue: three count addresses, then three capacities,
    // then three masks.
    for (int i = 0; i < 3; i++) o.u32(a.queue_count_addrs[i]);
    for (int i = 0; i < 3; i++) o.u32(uint32_t(a.queue_capacities[i]));
    for (int i = 0; i < 3; i++) o.u32(a.queue_type_masks[i]);
    // The mask drops the top three address bits, so 0x80012340 and 0xA0012340 both become
    // 0x00012340. It is applied before the sort, so the segment cannot change the order either.
    // The other record lists keep their addresses as given.
    for (const auto &p : c.patches) patches.push_back({p.address & 0x1FFFFFFFu, p.expected, p.replacement});
    o.records("instruction_patches", patches);
    o.text("load_charge_batch");
    o.u32(c.load_charge_batch);
    // A multiset sorts but keeps repeats: {5, 5} is written as 2, 5, 5, where set() would write 1,
    // 5.
    const std::multiset<uint32_t> batch(c.load_charge_batch_funcs.begin(), c.load_charge_batch_funcs.end());
    o.u32(uint32_t(batch.size()));
    for (uint32_t v : batch) o.u32(v);

    // 32-bit FNV-1a: xor the byte in first, then multiply. The product is meant to wrap modulo
    // 2^32, which unsigned arithmetic guarantees.
    uint32_t h = 0x811C9DC5u;
    for (uint8_t x : o.b) h = (h ^ x) * 0x01000193u;
    return h;
}

// A configuration whose hashed lists (the screen immediates too) are empty
// and whose hashed numbers and flags are 0.
GameConfig empty_config() {
    GameConfig c;
    c.screen_w_imms.clear();
    c.screen_h_imms.clear();
    return c;
}

// Every hashed plain list of a configuration.
std::vector<Words *> hashed_lists(GameConfig &c) {
    // The pointers lead into c and are good only while c lives. The order is fixed, so one index
    // means the same list in any copy. A new hashed list must be added here, or the random tests
    // leave it empty and never change it.
    return {&c.sprite_tag_funcs,   &c.mod_function_entry_funcs, &c.bias_sites,       &c.bias_lower_sites,
            &c.range_sites,        &c.a1_sites,                 &c.screen_x_sites,   &c.slti_sites,
            &c.slti_lower_sites,   &c.bltz_sites,               &c.negsub_sites,     &c.vxrange_sites,
            &c.depth_sites,        &c.plane_nx_sites,           &c.xclip_load_sites, &c.nclip_keep_sites,
            &c.nclip_exact_sites,  &c.branch_keep_sites,        &c.screen_w_imms,    &c.screen_h_imms,
            &c.backdrop_x_sites,   &c.backdrop_unsquash_funcs,  &c.bgez_sites,       &c.clip_edge_x_load_sites,
            &c.load_charge_batch_funcs};
}

// All values come from rng in a fixed order, so a seed always gives the same configurations. An
// extra draw shifts everything after it.
GameConfig random_config(std::mt19937 &rng) {
    // Gives 0 to n - 1; n must not be 0.
    auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
    auto any = [&] { return uint32_t(rng()); };  // a full 32-bit word
    // Small pools, so lists repeat values; record addresses stay distinct.
    auto word = [&] { return pick(4) == 0 ? pick(8) : 0x80010000u + 4 * pick(64); };
    GameConfig c = empty_config();
    for (Words *list : hashed_lists(c)) {
        // About a third of the lists end up empty (1/5 outright, plus 1/6 of the other 4/5), so
        // the branches that skip empty optional lists are taken often.
        const uint32_t n = pick(5) == 0 ? 0 : pick(6);
        for (uint32_t i = 0; i < n; i++) list->push_back(word());
    }
    // Half the widths are 0, which sends the hash to the first immediate or to 320; the others are
    // 1 to 1024.
    c.clip_edge_width = pick(2) ? 0 : int32_t(1 + pick(1024));
    c.auto_screen_x = pick(2);
    c.auto_backdrop = pick(2);
    c.init_func = word();
    c.guard_pixels = int32_t(pick(257));
    c.activation_guard_pixels = int32_t(pick(257));
    c.load_charge_batch = pick(2);
    // Record addresses in any segment, physically distinct (as the reader
    // makes them).
    std::set<uint32_t> used;
    // Draws one of 4096 word addresses from 0x00040000 up, again if it is taken. At most 15 are
    // asked for per configuration, so the loop ends quickly. Equal addresses would make the result
    // depend on how a sort breaks ties.
    auto address = [&] {
        static constexpr uint32_t kSegments[] = {0x00000000u, 0x80000000u, 0xA0000000u};
        uint32_t physical;
        do physical = 0x00040000u + 4 * pick(4096);
        while (!used.insert(physical).second);
        return kSegments[pick(3)] | physical;
    };
    // Braced initializers are evaluated left to right, so address() draws before any() with every
    // compiler. Function arguments would not promise that.
    for (uint32_t i = pick(4); i > 0; i--) c.signed_x_bound.push_back({address(), any()});
    for (uint32_t i = pick(4); i > 0; i--) c.cull_keep.push_back({address(), any(), int32_t(pick(2))});
    for (uint32_t i = pick(4); i > 0; i--) c.cull_angle.push_back({address(), any()});
    for (uint32_t i = pick(4); i > 0; i--) {
        c.aspect_cone.sites.push_back({address(), any(), int32_t(1 + pick(1023)), int32_t(pick(32)),
                                       int32_t(pick(32)), int32_t(pick(32)), int32_t(pick(32)), bool(pick(2))});
    }
    TolvaneV4::WidescreenAspectCone &a = c.aspect_cone;
    a.forward_addr = rng();
    a.object_type_offset = int32_t(pick(65536));
    a.object_reg = int32_t(pick(32));
    a.x_reg = int32_t(pick(32));
    a.z_reg = int32_t(pick(32));
    a.y_reg = int32_t(pick(32));
    a.hysteresis_pixels = int32_t(pick(257));
    a.queue_reserve = int32_t(pick(257));
    for (int i = 0; i < 3; i++) {
        a.queue_count_addrs[i] = rng();
        a.queue_capacities[i] = int32_t(1 + pick(32767));
        // Queue i gets one bit out of 3i to 3i + 2, so the three masks cannot overlap: the second
        // queue has 8, 16 or 32.
        a.queue_type_masks[i] = 1u << (3 * i + pick(3));
    }
    for (uint32_t i = pick(4); i > 0; i--)
        c.patches.push_back({"patch" + std::to_string(i), address(), any(), any(), "note"});
    return c;
}

// ---- known values ----

TEST(ConfigHash, KnownValues) {
    // Fixed numbers catch a change made to both implementations alike, which the comparison
    // between them cannot see.
    GameConfig c = empty_config();
    EXPECT_EQ(overlay_codegen_config_hash(c), 0x52E24066u);
    // Three spellings of one set of addresses, with a repeat, without it and sorted, must share
    // one hash.
    c.bias_sites = {0x80180000, 0x80010000, 0x80180000};
    EXPECT_EQ(overlay_codegen_config_hash(c), 0xFE35FAA7u);
    c.bias_sites = {0x80180000, 0x80010000};
    EXPECT_EQ(overlay_codegen_config_hash(c), 0xFE35FAA7u);
    c.bias_sites = {0x80010000, 0x80180000};
    EXPECT_EQ(overlay_codegen_config_hash(c), 0xFE35FAA7u);

    // A [game] table and a [recompiler] table with only its seeds: the
    // default screen immediates are hashed.
    GameDir dir;
    // This one goes through the reader, so a changed default in a hashed field shows up here too.
    EXPECT_EQ(overlay_codegen_config_hash(dir.load(kBase)), 0xCA177332u);
}

TEST(ConfigHash, AgreesWithTheByteRulesOnRandomConfigurations) {
    // The standard fixes the output of mt19937 for a seed, so the index in a failure message finds
    // the same configuration again.
    std::mt19937 rng(20240611);
    for (int i = 0; i < 400; i++) {
        const GameConfig c = random_config(rng);
        ASSERT_EQ(overlay_codegen_config_hash(c), reference_hash(c)) << "configuration " << i;
    }
}

TEST(ConfigHash, LeavesTheRecordUnchanged) {
    std::mt19937 rng(7);
    for (int i = 0; i < 50; i++) {
        const GameConfig c = random_config(rng);
        // The hash gets a copy that is not const, and c stays as the reference to compare it with.
        GameConfig copy = c;
        (void)overlay_codegen_config_hash(copy);
        EXPECT_EQ(copy, c);
    }
}

// ---- what leaves it alone ----

TEST(ConfigHash, OrderAndAliasesDoNotCount) {
    std::mt19937 rng(99);
    for (int i = 0; i < 50; i++) {
        GameConfig c = random_config(rng);
        const uint32_t before = overlay_codegen_config_hash(c);
        std::reverse(c.cull_keep.begin(), c.cull_keep.end());
        std::reverse(c.patches.begin(), c.patches.end());
        std::reverse(c.signed_x_bound.begin(), c.signed_x_bound.end());
        std::reverse(c.aspect_cone.sites.begin(), c.aspect_cone.sites.end());
        std::reverse(c.cull_angle.begin(), c.cull_angle.end());
        // Every list but the screen width immediates, whose first value is
        // the clip edge when nothing else names it.
        for (Words *list : hashed_lists(c))
            if (list != &c.screen_w_imms) std::reverse(list->begin(), list->end());
        EXPECT_EQ(overlay_codegen_config_hash(c), before);
    }

    // One patch at its KUSEG, KSEG0 and KSEG1 address.
    std::set<uint32_t> values;
    // Only the first patch changes segment. If the sort used the raw address, it would come before
    // 0x80012350 at 0x80012340 but after it at 0xA0012340, and the set would hold more than one
    // hash.
    for (uint32_t segment : {0x00000000u, 0x80000000u, 0xA0000000u}) {
        GameConfig c = empty_config();
        c.patches = {{"skip", segment | 0x00012340u, 0x0C004000u, 0u, ""},
                     {"other", 0x80012350u, 1u, 2u, "n"}};
        values.insert(overlay_codegen_config_hash(c));
    }
    EXPECT_EQ(values.size(), 1u);
    // Nor do a patch's id and note.
    GameConfig a = empty_config(), b = empty_config();
    a.patches = {{"skip", 0x80012340u, 1u, 2u, "one"}};
    b.patches = {{"intro", 0x80012340u, 1u, 2u, "two"}};
    EXPECT_EQ(overlay_codegen_config_hash(a), overlay_codegen_config_hash(b));
}

TEST(ConfigHash, AbsentAndEmptyOptionalListsHashAlike) {
    GameDir dir;
    // The baseline already has the cull table with one key, so the loads below differ from it only
    // in the list being tried.
    const uint32_t absent = overlay_codegen_config_hash(dir.load(kBase + "[widescreen.cull]\nguard_pixels = 4\n"));
    for (const char *key : {"bias_lower_sites", "bgez_sites", "clip_edge_x_load_sites"}) {
        const std::string table = std::string("[widescreen.cull]\nguard_pixels = 4\n") + key;
        EXPECT_EQ(overlay_codegen_config_hash(dir.load(kBase + table + " = []\n")), absent) << key;
        EXPECT_NE(overlay_codegen_config_hash(dir.load(kBase + table + " = [\"0x80010000\"]\n")), absent) << key;
    }
}

TEST(ConfigHash, ClipEdgeWidthWord) {
    GameConfig c = empty_config();
    // One site is needed, as the width word is hashed only when this list has entries.
    c.clip_edge_x_load_sites = {0x80060044};
    GameConfig explicit_width = c;
    explicit_width.clip_edge_width = 320;
    // Width 0 and no screen immediates: the game's 320.
    EXPECT_EQ(overlay_codegen_config_hash(c), overlay_codegen_config_hash(explicit_width));

    // Width 0: the first immediate as stored, not the smallest.
    c.screen_w_imms = {0x150, 0x13F};
    // Both records carry the same two immediates, so only the width word can tell them apart:
    // 0x150 matches the stored first value, 0x13F is the smaller one and must not match.
    explicit_width = c;
    explicit_width.clip_edge_width = 0x150;
    EXPECT_EQ(overlay_codegen_config_hash(c), overlay_codegen_config_hash(explicit_width));
    explicit_width.clip_edge_width = 0x13F;
    EXPECT_NE(overlay_codegen_config_hash(c), overlay_codegen_config_hash(explicit_width));

    // Without clip-edge sites the width is not hashed at all.
    c.clip_edge_x_load_sites.clear();
    explicit_width.clip_edge_x_load_sites.clear();
    // The widths still differ here, 0 against 0x13F, so equal hashes show that the word was left
    // out.
    EXPECT_EQ(overlay_codegen_config_hash(c), overlay_codegen_config_hash(explicit_width));
}

// ---- what changes it ----

TEST(ConfigHash, OneMoreEntryInAnyHashedListChangesIt) {
    std::mt19937 rng(3);
    for (int round = 0; round < 10; round++) {
        const GameConfig base = random_config(rng);
        const uint32_t before = overlay_codegen_config_hash(base);
        GameConfig probe = base;
        // The count is taken from a copy because hashed_lists needs an object it may hand out
        // mutable pointers to.
        for (size_t i = 0; i < hashed_lists(probe).size(); i++) {
            // A fresh copy per list, so each inequality is due to a single added entry.
            GameConfig c = base;
            Words &list = *hashed_lists(c)[i];
            list.push_back(0xFFFFFFF0u);  // a value no random list holds
            EXPECT_NE(overlay_codegen_config_hash(c), before) << "list " << i;
        }
        GameConfig c = base;
        // The new address lies outside the range random_config draws from, so it cannot collide
        // with a record already there. The same goes for the records below.
        c.signed_x_bound.push_back({0x9FFFFFF0u, 0});
        EXPECT_NE(overlay_codegen_config_hash(c), before);
        c = base;
        c.cull_keep.push_back({0x9FFFFFF0u, 0, 0});
        EXPECT_NE(overlay_codegen_config_hash(c), before);
        c = base;
        c.cull_angle.push_back({0x9FFFFFF0u, 0});
        EXPECT_NE(overlay_codegen_config_hash(c), before);
        c = base;
        c.aspect_cone.sites.push_back({0x9FFFFFF0u, 0, 0, 0, 0, 0, 0, false});
        EXPECT_NE(overlay_codegen_config_hash(c), before);
        c = base;
        c.patches.push_back({"more", 0x1FFFFFF0u, 0, 0, ""});
        EXPECT_NE(overlay_codegen_config_hash(c), before);
    }
    // A repeated value in a plain list changes nothing; in the batched
    // functions it does.
    GameConfig c = empty_config();
    // The same value goes into both kinds of list, so the two checks differ only in how a repeat
    // is treated.
    c.bias_sites = {5};
    c.load_charge_batch_funcs = {5};
    const uint32_t before = overlay_codegen_config_hash(c);
    c.bias_sites.push_back(5);
    EXPECT_EQ(overlay_codegen_config_hash(c), before);
    c.load_charge_batch_funcs.push_back(5);
    EXPECT_NE(overlay_codegen_config_hash(c), before);
}

} // namespace
