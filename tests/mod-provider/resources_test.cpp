// The resource and diagnostic reads: the chosen path with its status for
// directory and file formats (a path whose status cannot be read counts as
// missing), and the last resolve's diagnostics about a pair of package
// and feature, each with the other party as its related pair.
#include <filesystem>

#include "provider_world.h"

using namespace provider_world;

namespace {

void store_path(const char *package, const char *feature, const char *resource, const std::string &path) {
    mods().catalog.selections[package].features[feature].resources[resource] = path;
}

}  // namespace

// The resource's texts and flags; the status for no path, a path naming
// what the format asks for, the other kind, nothing, and a path whose
// status cannot be read (longer than the system allows: no exception).
TEST(ModProviderResources, StatusFollowsThePathAndTheFormat) {
    World w;
    w.add("installed", "pkg", "1.0.0",
          manifest("pkg", "1.0.0",
                   feature("f") + feature("g") + resource("f", "dir", "folder") + resource("g", "other", "file") +
                       resource("f", "img", "file") + resource("f", "tree", "directory")));
    w.open();
    const std::string folder = w.file("folder"), file = w.file("file.bin");
    std::filesystem::create_directories(folder);
    mod_catalog_tree::write_text(file, "bytes");
    ASSERT_EQ(table().feature_resource_count(nullptr, "pkg", "f"), 3);
    ASSERT_EQ(table().feature_resource_count(nullptr, "pkg", "g"), 1);
    ASSERT_EQ(table().feature_resource_count(nullptr, "nope", "f"), 0);

    const VorlinLauncherCModResource none = resource_at("pkg", "f", 0);
    EXPECT_STREQ(none.id, "dir");
    EXPECT_STREQ(none.label, "Label dir");
    EXPECT_STREQ(none.description, "About dir");
    EXPECT_STREQ(none.file_patterns, "*.bin");
    EXPECT_STREQ(none.file_description, "Images");
    EXPECT_STREQ(none.format, "folder");
    EXPECT_EQ(none.required, 1);
    EXPECT_STREQ(none.path, "");
    EXPECT_STREQ(none.status, "Not selected");
    EXPECT_EQ(none.path_ok, 0);
    EXPECT_STREQ(resource_at("pkg", "f", 1).id, "img");
    EXPECT_STREQ(resource_at("pkg", "f", 2).id, "tree");
    EXPECT_STREQ(resource_at("pkg", "g", 0).id, "other");

    struct Row {
        const char *resource;
        int index;
        std::string path;
        int ok;
        const char *status;
    };
    const std::string too_long = "/" + std::string(5000, 'n');
    std::error_code query;
    (void)std::filesystem::status(too_long, query);
    ASSERT_TRUE(query) << "the long path's status should not be readable";
    const Row rows[] = {
        {"dir", 0, folder, 1, "Selected"},
        {"dir", 0, file, 0, "Selected path is missing"},
        {"dir", 0, w.file("gone"), 0, "Selected path is missing"},
        {"dir", 0, too_long, 0, "Selected path is missing"},
        {"img", 1, file, 1, "Selected"},
        {"img", 1, folder, 0, "Selected path is missing"},
        {"img", 1, file + "/below", 0, "Selected path is missing"},
        {"tree", 2, folder, 1, "Selected"},
    };
    for (const Row &row : rows) {
        store_path("pkg", "f", row.resource, row.path);
        const VorlinLauncherCModResource r = resource_at("pkg", "f", row.index);
        EXPECT_EQ(r.path_ok, row.ok) << row.resource << " " << row.path.substr(0, 80);
        EXPECT_STREQ(r.status, row.status) << row.resource << " " << row.path.substr(0, 80);
        EXPECT_EQ(std::string(r.path), row.path.substr(0, 1023));
    }
    // The path set through the table reads back.
    ASSERT_EQ(table().feature_resource_set_path(nullptr, "pkg", "g", "other", file.c_str()), 1);
    EXPECT_STREQ(resource_at("pkg", "g", 0).path, file.c_str());
    EXPECT_STREQ(resource_at("pkg", "g", 0).status, "Selected");
}

// Two packages writing other bytes at one address: the diagnostic is
// about (q, g) and (p, f). Asked for either pair it reports the other as
// related; the feature records carry the message; severity is 2.
TEST(ModProviderDiagnostics, EitherPartySeesTheOther) {
    World w;
    w.add("installed", "p", "1.0.0",
          manifest("p", "1.0.0", feature("f") + feature("h") + patch("f", 0x80010000u, "0100")));
    w.add("installed", "q", "1.0.0", manifest("q", "1.0.0", feature("g") + patch("g", 0x80010000u, "0200")));
    w.open();
    ASSERT_EQ(table().feature_enable(nullptr, "p", "f", 1), 1);
    ASSERT_EQ(table().feature_enable(nullptr, "q", "g", 1), 1);
    ASSERT_EQ(table().commit(nullptr, w.disc().c_str()), 0);
    ASSERT_EQ(mods().pending.diagnostics.size(), 1u);
    const TolvaneV4::ModResolution::Diagnostic &d = mods().pending.diagnostics[0];
    ASSERT_EQ(d.package_id + "/" + d.feature_id + " " + d.other_package_id + "/" + d.other_feature_id, "q/g p/f");
    EXPECT_NE(d.message.find("collides"), std::string::npos) << d.message;
    EXPECT_EQ(error_text(), d.message);

    struct Row {
        const char *package, *feature, *related_package, *related_feature;
    };
    for (const Row &row : {Row{"q", "g", "p", "f"}, Row{"p", "f", "q", "g"}}) {
        ASSERT_EQ(table().diagnostic_count(nullptr, row.package, row.feature), 1) << row.package;
        const VorlinLauncherCModDiagnostic got = diagnostic_at(row.package, row.feature, 0);
        EXPECT_EQ(got.severity, 2);
        EXPECT_EQ(got.message, d.message);
        EXPECT_EQ(got.resource, d.resource);
        EXPECT_STREQ(got.related_package, row.related_package);
        EXPECT_STREQ(got.related_feature, row.related_feature);
        const VorlinLauncherCModFeature f = feature_named(row.package, row.feature);
        EXPECT_EQ(f.has_diagnostic, 1);
        EXPECT_EQ(f.diagnostic, d.message);
    }
    EXPECT_EQ(table().diagnostic_count(nullptr, "p", "h"), 0);
    EXPECT_EQ(table().diagnostic_count(nullptr, "q", "f"), 0);
    EXPECT_EQ(feature_named("p", "h").has_diagnostic, 0);
    EXPECT_STREQ(feature_named("p", "h").diagnostic, "");
}
