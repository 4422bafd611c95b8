// Collisions between owners, first come first served: identical writes and
// overlays dropped silently, guards that disagree, owned spans that write
// different bytes, overlays against writes and against each other, and
// plugin ids asked for by two features. Messages, the contended place and
// both parties typed out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modpkg/mod_plugin_registry.h"
#include "modpkg/mod_resolve_internal.h"
#include "tests/mod-resolve/resolve_world.h"

using namespace TolvaneV4;
using namespace mod_resolve_world;

namespace {

using Lines = std::vector<std::string>;

// Packages p (feature f) and q (feature g), both on, with these tables.
void two_packages(World &w, const std::string &p_tables, const std::string &q_tables, bool disc = false) {
    // Both features are on by default, so no selection is needed. The scan comes last, so a test
    // with overlay payloads must write those files before it calls this helper.
    w.write("p", head("p", "1.0.0", disc) + feature("f", true) + p_tables);
    w.write("q", head("q", "1.0.0", disc) + feature("g", true) + q_tables);
    w.scan();
}

// Package and feature name the party that was refused; the other pair names the one already
// accepted. The count is asserted before the first diagnostic is read, because an empty list would
// make that access invalid.
void expect_one_collision(const ModResolution &r, const std::string &message, const std::string &resource,
                          const std::string &package, const std::string &feature, const std::string &other_package,
                          const std::string &other_feature) {
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errors, Lines{message});
    ASSERT_EQ(r.diagnostics.size(), 1u);
    const ModResolution::Diagnostic &d = r.diagnostics[0];
    EXPECT_EQ(d.message, message);
    EXPECT_EQ(d.resource, resource);
    EXPECT_EQ(d.package_id, package);
    EXPECT_EQ(d.feature_id, feature);
    EXPECT_EQ(d.other_package_id, other_package);
    EXPECT_EQ(d.other_feature_id, other_feature);
}

TEST(ModCollision, IdenticalWritesKeepTheFirst) {
    World w;
    two_packages(w, literal_patch("f", "main_exe", 0x80010000u, "0000", "0100"),
                 literal_patch("g", "main_exe", 0x80010000u, "0000", "0100"));
    const ModResolution r = w.resolve();
    ASSERT_TRUE(r.ok) << joined(r.errors);
    ASSERT_EQ(r.writes.size(), 1u);
    EXPECT_EQ(r.writes[0].package_id, "p");
    // The text still lists q as a package and its feature as enabled. What must be missing is q as
    // an owner, which would show as :q:g at the end of a write line.
    const std::string text = canonical_resolution(r.packages, r.selections, r.writes, r.overlays, r.derived_discs,
                                                  r.plugins, r.resources, kDisc);
    EXPECT_NE(text.find("main_exe@80010000:0000>0100:p:f\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(":q:g"), std::string::npos) << text;
}

TEST(ModCollision, GuardsDisagreeWhereOwnedSpansDoNotMeet) {
    World w;
    // p owns 0x80010000, q owns 0x80010003; their guards meet at
    // 0x80010002..3 and differ at 0x80010002.
    two_packages(w, sparse_patch("f", "main_exe", 0x80010000u, "00000000", "{ offset = 0, replace = \"11\" }"),
                 sparse_patch("g", "main_exe", 0x80010002u, "0100", "{ offset = 1, replace = \"22\" }"));
    // At 0x80010002 p's guard expects 00 and q's expects 01; at the next byte both expect 00. The
    // two written bytes lie apart, so only the comparison of guards can catch this.
    expect_one_collision(w.resolve(), "q/g has an incompatible guard at main_exe:0x80010002-0x80010003 with p/f",
                         "main_exe:0x80010002-0x80010003", "q", "g", "p", "f");
}

TEST(ModCollision, OwnedSpans) {
    {
        World w;
        two_packages(w, literal_patch("f", "main_exe", 0x80010000u, "0000", "0102"),
                     literal_patch("g", "main_exe", 0x80010001u, "00", "03"));
        // The guards agree, but at 0x80010001 p writes 02 and q writes 03. Only that byte is
        // reported, not the whole of either write.
        expect_one_collision(w.resolve(), "q/g collides at main_exe:0x80010001-0x80010002 with p/f",
                             "main_exe:0x80010001-0x80010002", "q", "g", "p", "f");
    }
    {
        World w;
        two_packages(w, literal_patch("f", "main_exe", 0x80010000u, "0000", "0102"),
                     literal_patch("g", "main_exe", 0x80010001u, "00", "02"));
        const ModResolution r = w.resolve();
        ASSERT_TRUE(r.ok) << joined(r.errors);
        // Here q writes the same 02 that p puts at that byte. The two agree but differ in extent,
        // so neither is dropped as a duplicate and both stay in the plan.
        EXPECT_EQ(r.writes.size(), 2u);
    }
    {
        // Compared in acceptance order, not address order: q meets both of
        // p's writes and is named against the one accepted first.
        World w;
        two_packages(w,
                     literal_patch("f", "main_exe", 0x80010008u, "00", "01") +
                         literal_patch("f", "main_exe", 0x80010000u, "00", "02"),
                     literal_patch("g", "main_exe", 0x80010000u, "000000000000000000", "030303030303030303"));
        // q's nine bytes reach from 0x80010000 to 0x80010008 and differ from p at both ends. The
        // report names the higher address because p listed that write first, so sorting the writes
        // by address would change the message.
        expect_one_collision(w.resolve(), "q/g collides at main_exe:0x80010008-0x80010009 with p/f",
                             "main_exe:0x80010008-0x80010009", "q", "g", "p", "f");
    }
    {
        // A long guard accepted first still meets a short write near its end.
        World w;
        two_packages(w, sparse_patch("f", "main_exe", 0x80010000u, "00000000000000000000000000000000",
                                     "{ offset = 0, replace = \"11\" }"),
                     literal_patch("g", "main_exe", 0x8001000Cu, "01", "02"));
        // p's guard is sixteen bytes long though it owns only the first. Its byte 12, at
        // 0x8001000c, expects 00 where q expects 01, so a search for neighbours has to allow for
        // the full guard length.
        expect_one_collision(w.resolve(), "q/g has an incompatible guard at main_exe:0x8001000c-0x8001000d with p/f",
                             "main_exe:0x8001000c-0x8001000d", "q", "g", "p", "f");
    }
    {
        // Other targets never meet.
        World w;
        two_packages(w, literal_patch("f", "disc_raw", 0x10, "0000", "0102"),
                     literal_patch("g", "disc_user", 0x10, "0000", "0304"));
        // The offset is the same and the bytes differ, but one is an offset into raw disc data and
        // the other into user data, so the numbers are not comparable.
        EXPECT_TRUE(w.resolve().ok);
    }
}

TEST(ModCollision, OverlayAgainstAWrite) {
    const std::vector<uint8_t> payload = {1, 2, 3, 4};
    // The write at 0x802 falls on the overlay's third byte, which is 3. Replacing with 09
    // contradicts it and 03 agrees, so the two rounds cover both outcomes.
    for (const char *replace : {"09", "03"}) {
        World w;
        w.write_file(w.version_dir("p") / "o.bin", payload);
        two_packages(w, overlay("f", "disc_user", 0x800, "o.bin", sha256_of(payload)),
                     literal_patch("g", "disc_user", 0x802, "00", replace), true);
        const ModResolution r = w.resolve();
        if (std::string(replace) == "09") {
            // The overlay's owner is the refused party here although p comes before q: overlays
            // are held against writes that have already been accepted, whichever package they came
            // from.
            expect_one_collision(r, "p/f collides at disc_user:0x802-0x803 with q/g", "disc_user:0x802-0x803", "p",
                                 "f", "q", "g");
        } else {
            ASSERT_TRUE(r.ok) << joined(r.errors);
            EXPECT_EQ(r.overlays.size(), 1u);
            EXPECT_EQ(r.writes.size(), 1u);
        }
    }
}

TEST(ModCollision, OverlaysAgainstEachOther) {
    const std::vector<uint8_t> a = {1, 2, 3, 4}, b = {3, 9};
    {
        World w;
        w.write_file(w.version_dir("p") / "o.bin", a);
        w.write_file(w.version_dir("q") / "o.bin", a);
        // Same target, offset and payload, so the second overlay is dropped without an error and
        // the first owner keeps it.
        two_packages(w, overlay("f", "disc_raw", 0x930, "o.bin", sha256_of(a)),
                     overlay("g", "disc_raw", 0x930, "o.bin", sha256_of(a)), true);
        const ModResolution r = w.resolve();
        ASSERT_TRUE(r.ok) << joined(r.errors);
        ASSERT_EQ(r.overlays.size(), 1u);
        EXPECT_EQ(r.overlays[0].package_id, "p");
        EXPECT_EQ(r.overlays[0].bytes, a);
    }
    {
        // q's overlay starts on p's third byte: 03 agrees, 09 against 04 not.
        World w;
        w.write_file(w.version_dir("p") / "o.bin", a);
        w.write_file(w.version_dir("q") / "o.bin", b);
        two_packages(w, overlay("f", "disc_raw", 0x930, "o.bin", sha256_of(a)),
                     overlay("g", "disc_raw", 0x932, "o.bin", sha256_of(b)), true);
        expect_one_collision(w.resolve(), "q/g collides at disc_raw:0x933-0x934 with p/f", "disc_raw:0x933-0x934", "q",
                             "g", "p", "f");
    }
}

TEST(ModCollision, PluginIds) {
    mod_clear_plugins_for_tests();
    ASSERT_TRUE(mod_register_activation_plugin("psx.test", [] {}));
    {
        World w;
        // One feature asking twice for the same plugin is no collision; the repeat is folded into
        // a single entry.
        w.write("p", head("p") + feature("a", true) + plugin("a", "psx.test") + plugin("a", "psx.test"));
        w.scan();
        const ModResolution r = w.resolve();
        ASSERT_TRUE(r.ok) << joined(r.errors);
        ASSERT_EQ(r.plugins.size(), 1u);
        EXPECT_EQ(r.plugins[0].feature_id, "a");
    }
    {
        World w;
        w.write("p", head("p") + feature("a", true) + feature("b", true) + plugin("b", "psx.test", "order = 1\n") +
                         plugin("a", "psx.test", "order = 0\n"));
        w.scan();
        // b stands first in the manifest but has order 1, and a has order 0. So a is accepted
        // first and b is refused, which shows that the order value outranks the position in the
        // file.
        expect_one_collision(w.resolve(), "p/b collides at plugin:psx.test with p/a", "plugin:psx.test", "p", "b", "p",
                             "a");
    }
    mod_clear_plugins_for_tests();
}

TEST(ModCollision, OwnedSpanHelpers) {
    ModResolution::Write full;
    full.address_or_offset = 0x100;
    full.expected = {0, 0, 0, 0};
    full.replace = {1, 2, 3, 4};
    ModResolution::Write sparse;
    sparse.address_or_offset = 0x102;
    sparse.expected = {0, 0, 0, 0};
    // Field offsets count from the write's own address of 0x102, so the spans are one byte at
    // 0x102 and two at 0x104. The byte at 0x103 is guarded but not owned.
    sparse.fields = {{0, {3}}, {2, {7, 7}}};
    std::vector<uint64_t> starts;
    for_each_owned_span(sparse, [&](uint64_t at, const uint8_t *, const uint8_t *, size_t length) {
        starts.push_back(at);
        starts.push_back(length);
    });
    EXPECT_EQ(starts, (std::vector<uint64_t>{0x102, 1, 0x104, 2}));
    EXPECT_TRUE(writes_overlap(full, sparse));
    uint64_t at = 0;
    EXPECT_FALSE(write_overlap_mismatch(full, sparse, at));  // 0x102 holds 3 in both
    sparse.fields[0].bytes = {8};
    EXPECT_TRUE(write_overlap_mismatch(full, sparse, at));
    EXPECT_EQ(at, 0x102u);
    // The remaining field is at 0x104, just past the full write's last byte at 0x103. The guards
    // still meet at 0x102 and 0x103, so a false result shows that only owned bytes count as
    // overlap.
    sparse.fields = {{2, {7}}};
    EXPECT_FALSE(writes_overlap(full, sparse));
}

}  // namespace
