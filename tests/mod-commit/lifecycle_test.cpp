// The mod runtime's lifecycle over fixture packages in a scratch mods root:
// the uninitialised no-op, the catalog's failures and lines at start-up,
// one hash per disc path, a failed resolve beside the plan in force, the
// implicit-feature line, the stock-range check of overlays, the sector maps
// of the committed plan, and the netplay clear.
#include <gtest/gtest.h>

#include "commit_world.h"
#include "modrt/mod_disc_images.h"
#include "modrt/mod_runtime.h"

using namespace commit_world;
using TolvaneV4::mod_runtime_state;

namespace {

const std::string kGame = "TOLV-00042";

std::string exe() { return std::string(PSX_GUEST_DIR) + "/sum1to1000.exe"; }

struct Printed {
    bool ok = false;
    std::string out, err;
};

template <class F>
Printed printed(F &&call) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Printed p;
    p.ok = call();
    p.out = testing::internal::GetCapturedStdout();
    p.err = testing::internal::GetCapturedStderr();
    return p;
}

bool open_root(const ModsRoot &mods, std::string *error = nullptr, const std::string &exe_path = exe()) {
    return TolvaneV4::mod_runtime_initialize(mods.root(), kGame, 0x80010000u, exe_path, error);
}

// A feature-style package with one feature "f" holding the tables.
std::string feature_package(const std::string &id, const std::string &tables, const std::string &game = kGame) {
    return manifest(id, game, "[[feature]]\nid = \"f\"\nname = \"F\"\n" + tables);
}

std::string overlay_table(const std::string &feature, const std::string &target, uint64_t offset,
                          const std::string &payload_sha, const std::string &expected) {
    return "[[overlay]]\nfeature = " + quoted(feature) + "\ntarget = " + quoted(target) +
           "\noffset = " + std::to_string(offset) +
           "\nfile = \"payload.bin\"\nsha256 = " + quoted(payload_sha) +
           (expected.empty() ? "" : "\nexpected_sha256 = " + quoted(expected)) + "\n";
}

}  // namespace

// An unreadable state file fails initialisation with the manager's text;
// the runtime is then uninitialised: a commit answers true, prints nothing
// and leaves the effective path empty.
TEST(ModLifecycle, AFailedInitialisationLeavesEveryCallANoOp) {
    ScratchDir dir("mod_commit_life");
    ModsRoot mods(dir);
    write_text(mods.root() / "state.toml", "format_version = 3\n");
    TolvaneV4::ModPackageManager manager(mods.root());
    std::string expected;
    ASSERT_FALSE(manager.load_state(&expected));
    std::string error;
    EXPECT_FALSE(open_root(mods, &error));
    EXPECT_EQ(error, expected);
    EXPECT_FALSE(mod_runtime_state().initialized);

    const uint64_t hashes = TolvaneV4::mod_disc_images_fingerprint_count();
    const Printed p = printed([] {
        std::string e = "kept";
        const bool ok = TolvaneV4::mod_runtime_commit(stock_cue(), &e);
        return ok && e == "kept";
    });
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.out + p.err, "");
    EXPECT_TRUE(TolvaneV4::mod_runtime_effective_disc_path().empty());
    EXPECT_EQ(TolvaneV4::mod_disc_images_fingerprint_count(), hashes);
    EXPECT_FALSE(std::filesystem::exists(mods.root() / "cache"));
}

// The ignored manifests on standard error, the dormant selections on
// standard output; an executable that cannot be hashed is no failure.
TEST(ModLifecycle, StartUpLinesAndAnUnhashableExecutable) {
    ScratchDir dir("mod_commit_life");
    ModsRoot mods(dir);
    mods.add("broken", "format_version = 7\nid = \"broken\"\n");
    mods.add("fine", feature_package("fine", ""));
    mods.state({}, {"ghost/x", "fine/f"});
    TolvaneV4::ModPackageManager manager(mods.root());
    ASSERT_TRUE(manager.scan());
    ASSERT_EQ(manager.problems.size(), 1u);

    const Printed p = printed([&] {
        std::string error;
        return open_root(mods, &error, dir.file("no_such.exe")) && error.empty();
    });
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.err, "tolvane: mod manifest ignored: " + manager.problems[0] + "\n");
    EXPECT_EQ(p.out, "tolvane: mod selection kept but inactive: ghost is not in this build's mod catalog\n");
    EXPECT_TRUE(mod_runtime_state().initialized);
    EXPECT_EQ(mod_runtime_state().exe_sha256, "");
    EXPECT_EQ(mod_runtime_state().error, "");
    EXPECT_EQ(mod_runtime_state().entry_pc, 0x00010000u);

    ASSERT_TRUE(open_root(mods));
    EXPECT_EQ(mod_runtime_state().exe_sha256, hashlib(exe()));
}

// The same disc path twice is hashed once; a new path is hashed again; an
// empty path gives an empty disc hash.
TEST(ModLifecycle, OneHashPerDiscPath) {
    ScratchDir dir("mod_commit_life");
    ModsRoot mods(dir);
    ASSERT_TRUE(open_root(mods));
    const uint64_t before = TolvaneV4::mod_disc_images_fingerprint_count();
    std::string error;
    ASSERT_TRUE(TolvaneV4::mod_runtime_commit(stock_cue(), &error)) << error;
    ASSERT_TRUE(TolvaneV4::mod_runtime_commit(stock_cue(), &error)) << error;
    EXPECT_EQ(TolvaneV4::mod_disc_images_fingerprint_count(), before + 1);
    EXPECT_EQ(mod_runtime_state().disc_sha256, hashlib(stock_bin()));
    ASSERT_TRUE(TolvaneV4::mod_runtime_commit(stock_iso(), &error)) << error;
    EXPECT_EQ(TolvaneV4::mod_disc_images_fingerprint_count(), before + 2);
    EXPECT_EQ(mod_runtime_state().disc_sha256, hashlib(stock_iso()));
    ASSERT_TRUE(TolvaneV4::mod_runtime_commit("", &error)) << error;
    EXPECT_EQ(mod_runtime_state().disc_sha256, "");
    EXPECT_EQ(mod_runtime_state().disc_path, std::filesystem::path());
}

// A resolve with three errors: the text holds them with two line feeds,
// the earlier plan (with its derived disc) stays in force, pending is the
// failed one.
TEST(ModLifecycle, AFailedResolveKeepsThePlanInForce) {
    ScratchDir dir("mod_commit_life");
    ModsRoot mods(dir);
    std::filesystem::create_symlink(PSX_XDELTA3, dir.file("xdelta3"));
    unsetenv("TOLVANE_XDELTA3");
    const DerivedDisc d = make_derived(dir, mods);
    add_derived_package(mods, kGame, d);
    for (const char *id : {"elsewhere.a", "elsewhere.b", "elsewhere.c"})
        mods.add(id, manifest(id, "OTHER-GAME", ""));
    mods.state({"derived.pkg"});
    ASSERT_TRUE(open_root(mods));
    std::string error;
    testing::internal::CaptureStdout();
    const bool first = TolvaneV4::mod_runtime_commit(stock_cue(), &error);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(first) << error;
    const std::string fingerprint = TolvaneV4::mod_runtime_fingerprint();
    const std::filesystem::path effective = TolvaneV4::mod_runtime_effective_disc_path();
    ASSERT_FALSE(effective.empty());

    for (const char *id : {"elsewhere.a", "elsewhere.b", "elsewhere.c"})
        ASSERT_TRUE(mod_runtime_state().catalog.set_enabled(id, true));
    error.clear();
    EXPECT_FALSE(TolvaneV4::mod_runtime_commit(stock_cue(), &error));
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 2) << error;
    EXPECT_EQ(error.back() != '\n', true);
    EXPECT_EQ(error, mod_runtime_state().error);
    EXPECT_EQ(mod_runtime_state().pending.errors.size(), 3u);
    EXPECT_FALSE(mod_runtime_state().pending.ok);
    EXPECT_TRUE(mod_runtime_state().committed.ok);
    EXPECT_EQ(TolvaneV4::mod_runtime_fingerprint(), fingerprint);
    EXPECT_EQ(TolvaneV4::mod_runtime_effective_disc_path(), effective);
}

// A feature switched on by another package's requirement prints its line.
TEST(ModLifecycle, AnImplicitFeaturePrintsItsLine) {
    ScratchDir dir("mod_commit_life");
    ModsRoot mods(dir);
    mods.add("base", feature_package("base", "[[feature]]\nid = \"core\"\nname = \"Core\"\n"));
    mods.add("user", feature_package("user", "[[requirement]]\nfeature = \"f\"\npackage = \"base\"\n"
                                             "requires_feature = \"core\"\n"));
    mods.state({}, {"user/f"});
    ASSERT_TRUE(open_root(mods));
    const Printed p = printed([] {
        std::string error;
        return TolvaneV4::mod_runtime_commit(stock_cue(), &error);
    });
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.out, "tolvane: mod feature base/core activated implicitly (required by user/f)\n");
}

// Overlays with an expected stock digest: a match commits, and the sector
// maps list each overlay under every sector it touches and each disc write
// under the sector of its first byte; a mismatch fails with its own text
// even while an older launcher error is stored, and the plan stays.
TEST(ModLifecycle, StockRangesOfOverlaysAndTheSectorMaps) {
    ScratchDir dir("mod_commit_life");
    ModsRoot mods(dir);
    const std::string payload = "0123456789";
    const std::string payload_sha = hashlib_bytes(payload);
    const std::string stock = hashlib(stock_bin(), {{2068, 4}, {2376, 6}});
    const std::string raw_stock = hashlib(stock_bin(), {{4700, 10}});
    const std::string other = hashlib_bytes("not the ten");  // the stock range holds other bytes
    const std::string tables =
        "[[feature]]\nid = \"f\"\nname = \"F\"\n[[feature]]\nid = \"g\"\nname = \"G\"\n" +
        overlay_table("f", "disc_user", 2044, payload_sha, stock) +
        overlay_table("f", "disc_raw", 4700, payload_sha, raw_stock) +
        "[[patch]]\nfeature = \"f\"\ntarget = \"disc_user\"\noffset = 36864\nexpected = \"00\"\nreplace = \"01\"\n"
        "[[patch]]\nfeature = \"f\"\ntarget = \"disc_raw\"\noffset = 7060\nexpected = \"00\"\nreplace = \"01\"\n" +
        overlay_table("g", "disc_user", 8192, payload_sha, other);
    mods.add("ovl", manifest("ovl", kGame, tables, hashlib(stock_bin())));
    write_text(mods.package_dir("ovl") / "payload.bin", payload);
    mods.state({}, {"ovl/f"});
    ASSERT_TRUE(open_root(mods));
    std::string error;
    ASSERT_TRUE(TolvaneV4::mod_runtime_commit(stock_cue(), &error)) << error;
    const TolvaneV4::RuntimeMods &m = mod_runtime_state();
    ASSERT_EQ(m.committed.overlays.size(), 2u);
    const size_t user = m.committed.overlays[0].target == TolvaneV4::ModPatchTarget::disc_user ? 0 : 1;
    EXPECT_EQ(m.user_overlay_sectors, (TolvaneV4::ModSectorMap{{0, {user}}, {1, {user}}}));
    EXPECT_EQ(m.raw_overlay_sectors, (TolvaneV4::ModSectorMap{{1, {1 - user}}, {2, {1 - user}}}));
    ASSERT_EQ(m.committed.writes.size(), 2u);
    const size_t uw = m.committed.writes[0].target == TolvaneV4::ModPatchTarget::disc_user ? 0 : 1;
    EXPECT_EQ(m.user_write_sectors, (TolvaneV4::ModSectorMap{{18, {uw}}}));
    EXPECT_EQ(m.raw_write_sectors, (TolvaneV4::ModSectorMap{{3, {1 - uw}}}));
    const std::string fingerprint = TolvaneV4::mod_runtime_fingerprint();

    // Feature g's overlay expects other bytes than the stock range holds.
    ASSERT_TRUE(mod_runtime_state().catalog.set_feature_enabled("ovl", "g", true));
    mod_runtime_state().error = "an older launcher error";
    error.clear();
    EXPECT_FALSE(TolvaneV4::mod_runtime_commit(stock_cue(), &error));
    EXPECT_EQ(error, "ovl/g: stock overlay range checksum failed");
    EXPECT_EQ(mod_runtime_state().error, error);
    EXPECT_EQ(TolvaneV4::mod_runtime_fingerprint(), fingerprint);
    EXPECT_EQ(mod_runtime_state().user_overlay_sectors.size(), 2u);
    EXPECT_EQ(mod_runtime_state().pending.overlays.size(), 3u);
}

// Clearing for netplay twice: the line twice, true both times, the plan
// gone, and the state file and the catalog as they were.
TEST(ModLifecycle, ClearingForNetplayTwice) {
    ScratchDir dir("mod_commit_life");
    ModsRoot mods(dir);
    mods.add("fine", feature_package("fine", ""));
    mods.state({}, {"fine/f"});
    ASSERT_TRUE(open_root(mods));
    std::string error;
    ASSERT_TRUE(TolvaneV4::mod_runtime_commit(stock_cue(), &error)) << error;
    const std::string state = dir.read("mods/state.toml");
    const std::string manifest_text = dir.read("mods/installed/fine/1.0.0/manifest.toml");
    const auto selections = mod_runtime_state().catalog.selections;
    const size_t packages = mod_runtime_state().catalog.packages.size();
    const std::string disc_sha = mod_runtime_state().disc_sha256;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        mod_runtime_state().disc_patches_enabled = true;
        const Printed p = printed([] {
            std::string e = "stale";
            return TolvaneV4::mod_runtime_clear_for_netplay(&e) && e.empty();
        });
        EXPECT_TRUE(p.ok);
        EXPECT_EQ(p.out, "tolvane: mods cleared for netplay (vanilla session)\n");
        EXPECT_FALSE(mod_runtime_state().committed.ok);
        EXPECT_FALSE(mod_runtime_state().disc_patches_enabled);
        EXPECT_EQ(TolvaneV4::mod_runtime_fingerprint(), "");
    }
    EXPECT_EQ(dir.read("mods/state.toml"), state);
    EXPECT_EQ(dir.read("mods/installed/fine/1.0.0/manifest.toml"), manifest_text);
    EXPECT_EQ(mod_runtime_state().catalog.selections, selections);
    EXPECT_EQ(mod_runtime_state().catalog.packages.size(), packages);
    EXPECT_EQ(mod_runtime_state().disc_sha256, disc_sha);
}

// The launcher table's one field set here.
TEST(ModLifecycle, HideHiddenFeaturesInTheProviderTable) {
    TolvaneV4::mod_runtime_set_hide_hidden_features(true);
    EXPECT_EQ(TolvaneV4::mod_runtime_provider_table().hide_hidden_features, 1);
    TolvaneV4::mod_runtime_set_hide_hidden_features(false);
    EXPECT_EQ(TolvaneV4::mod_runtime_provider_table().hide_hidden_features, 0);
    EXPECT_NE(TolvaneV4::mod_runtime_provider_table().package_count, nullptr);
}
