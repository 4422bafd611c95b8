// Developer-channel features are stripped from every scanned version with
// everything they own; a version of developer features only never enters
// the catalog; a kept constraint naming a stripped feature stays and makes
// its feature refuse to switch on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modpkg/mod_package_internal.h"
#include "tests/mod-catalog/catalog_tree.h"
#include "tests/support/mod_catalog_builder.h"
#include "tests/support/scratch_dir.h"

using namespace TolvaneV4;
using namespace mod_catalog_tree;

namespace {

// Features main (stable), dev (developer) and extra (stable), each owning
// one of every record kind, interleaved in the file.
std::string mixed_manifest() {
    // The disc digest is asked for because of the disc_user overlays below.
    std::string t =
        head("chan", "1.0.0", true) + feature("main") + feature("dev", false, "developer") + feature("extra");
    t += boolean_option("main", "m1") + boolean_option("dev", "d1") + boolean_option("extra", "e1");
    t += "[[resource]]\nfeature = \"dev\"\nid = \"dr\"\nlabel = \"Dr\"\n";
    t += "[[resource]]\nfeature = \"main\"\nid = \"mr\"\nlabel = \"Mr\"\n";
    // Of these three constraints only the one owned by dev goes; main's keeps naming dev, which
    // the refusal to switch main on relies on.
    t += requires_feature("dev", "main") + requires_feature("main", "dev") + requires_feature("extra", "main");
    t += requirement("dev", "other", "x") + requirement("main", "other", "y") + requirement("extra", "other", "z");
    // The first letter spaces the records out: dev gives 4096 + 16 * 3 = 4144, extra 4160 and main
    // 4288, so no two patches share an address.
    for (const char *f : {"dev", "main", "extra"})
        t += std::string("[[patch]]\nfeature = \"") + f + "\"\ntarget = \"main_exe\"\naddress = " +
             std::to_string(4096 + 16 * (f[0] - 'a')) + "\nexpected = \"00\"\nreplace = \"01\"\n";
    // Offsets are spaced the same way in steps of 2048: dev 6144, extra 8192, main 24576.
    for (const char *f : {"main", "dev", "extra"})
        t += std::string("[[overlay]]\nfeature = \"") + f + "\"\ntarget = \"disc_user\"\noffset = " +
             std::to_string(2048 * (f[0] - 'a')) + "\nfile = \"payload.bin\"\nsha256 = " + q(kAbc) + "\n";
    t += "[[plugin]]\nfeature = \"dev\"\nid = \"devtool\"\n[[plugin]]\nfeature = \"main\"\nid = \"widescreen\"\n";
    return t;
}

// Takes any record list with a feature field. Order is kept, so comparing the result also checks
// that the surviving records were not reordered.
template <typename List>
std::vector<std::string> owners(const List &list) {
    std::vector<std::string> out;
    for (const auto &record : list) out.push_back(record.feature);
    return out;
}

TEST(ModCatalogDeveloper, StrippedWithEverythingTheyOwn) {
    ScratchDir scratch("mod_catalog_dev");
    ASSERT_TRUE(scratch.ok());
    const std::string root = scratch.path();
    const std::filesystem::path dir = write_version(root, "installed", "chan", "1.0.0", mixed_manifest());
    // The overlays carry the digest of exactly these three bytes, so changing the text means
    // changing kAbc.
    write_text(dir / "payload.bin", "abc");
    ModPackageManager m(root);
    ASSERT_TRUE(m.scan());
    // Stripping a feature is not reported as a problem of the package.
    ASSERT_EQ(m.problems, std::vector<std::string>{});
    const ModPackage &p = m.packages.at("chan").at("1.0.0");
    ASSERT_EQ(p.features.size(), 2u);
    EXPECT_EQ(p.features[0].id, "main");
    EXPECT_EQ(p.features[1].id, "extra");
    const std::vector<std::string> both{"main", "extra"};
    EXPECT_EQ(owners(p.options), both);
    EXPECT_EQ(p.options[0].id, "m1");
    // Extra owns no resource and no plugin, so main alone remains in those lists.
    EXPECT_EQ(owners(p.resources), std::vector<std::string>{"main"});
    EXPECT_EQ(owners(p.constraints), both);
    EXPECT_EQ(p.constraints[0].requires_feature, "dev");  // names the stripped feature, kept
    EXPECT_EQ(owners(p.requirements), both);
    EXPECT_EQ(p.requirements[0].requires_feature, "y");
    EXPECT_EQ(owners(p.patches), both);
    EXPECT_EQ(owners(p.overlays), both);
    EXPECT_EQ(owners(p.plugins), std::vector<std::string>{"main"});

    std::string error;
    // Main's kept constraint asks for dev, which the package no longer has, so switching on is
    // refused and must store nothing.
    EXPECT_FALSE(m.set_feature_enabled("chan", "main", true, &error));
    EXPECT_EQ(error, "main: has an invalid feature requirement");
    // operator[] adds an empty entry if there is none, so this holds whether or not the refused
    // call left one for the package.
    EXPECT_TRUE(m.selections["chan"].features.empty());
    EXPECT_TRUE(m.set_feature_enabled("chan", "extra", false, &error)) << error;
}

// Four versions go in and one stays. devonly loses both features though one is on by default, and
// the bundled tree falls under the same rule as the installed one.
TEST(ModCatalogDeveloper, DeveloperOnlyVersionsNeverEnter) {
    ScratchDir scratch("mod_catalog_dev");
    ASSERT_TRUE(scratch.ok());
    const std::string root = scratch.path();
    write_version(root, "installed", "devonly", "1.0.0",
                  head("devonly", "1.0.0") + feature("a", true, "developer") + feature("b", false, "developer"));
    // The package channel passes to features that name none, and to the
    // legacy feature of a package without feature tables.
    write_version(root, "installed", "devpkg", "1.0.0",
                  head("devpkg", "1.0.0", false, "channel = \"developer\"\n") + feature("a"));
    write_version(root, "bundled", "devlegacy", "2.0.0",
                  head("devlegacy", "2.0.0", false, "channel = \"developer\"\n"));
    // Only the developer channel is stripped; an experimental feature stays.
    write_package(root, "installed", "kept", "1.0.0", feature("a", false, "experimental"));
    ModPackageManager m(root);
    ASSERT_TRUE(m.scan());
    EXPECT_EQ(catalog_lines(m), std::vector<std::string>{"kept 1.0.0 installed"});
    EXPECT_TRUE(m.problems.empty());
}

// The file-local rule over packages made in code, including one with no
// feature at all.
TEST(ModCatalogDeveloper, StripRule) {
    // The return value tells whether a feature is left, so a package that had none gives false
    // although nothing was removed.
    ModPackage none;
    EXPECT_FALSE(strip_developer_features(none));
    ModPackage stable = ModPackageBuilder("p", "1.0.0").feature("a").boolean_option("a", "o").build();
    // The copy is taken first because stripping changes the package in place.
    const ModPackage before = stable;
    EXPECT_TRUE(strip_developer_features(stable));
    EXPECT_EQ(stable.options.size(), before.options.size());
    // Developer features stand first and between the others, and the options are in another order
    // than their features: x, y, z, w must become y, w, not the feature order w, y.
    ModPackage mixed = ModPackageBuilder("p", "1.0.0")
                           .feature("d1", "", false, ModChannel::developer)
                           .feature("a")
                           .feature("d2", "", false, ModChannel::developer)
                           .feature("b")
                           .boolean_option("d1", "x")
                           .boolean_option("b", "y")
                           .boolean_option("d2", "z")
                           .boolean_option("a", "w")
                           .resource("d2", "r1")
                           .resource("a", "r2")
                           .requirement("d1", "q", "f")
                           .build();
    EXPECT_TRUE(strip_developer_features(mixed));
    ASSERT_EQ(mixed.features.size(), 2u);
    EXPECT_EQ(mixed.features[0].id, "a");
    EXPECT_EQ(mixed.features[1].id, "b");
    ASSERT_EQ(mixed.options.size(), 2u);
    EXPECT_EQ(mixed.options[0].id, "y");
    EXPECT_EQ(mixed.options[1].id, "w");
    ASSERT_EQ(mixed.resources.size(), 1u);
    EXPECT_EQ(mixed.resources[0].id, "r2");
    // The sole requirement belongs to d1, so the list empties.
    EXPECT_TRUE(mixed.requirements.empty());
}

}  // namespace
