// The five built-in plugins, one table from the options of fixture
// packages to what each setter's module then holds: the drive's speed and
// instant budget, the load acceleration, geometry, texture and PGXP CPU
// correction, the bezel artwork (or the line saying none was chosen) and
// the 8 MiB RAM request, which every activation first resets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/psx_ram_geometry.h"
#include "devices/gte_ws.h"
#include "devices/pgxp.h"
#include "gpu/gpu_vram_dirty.h"
#include "host/startup_globals.h"
#include "modpkg/mod_plugin_registry.h"
#include "modrt/mod_builtin_plugins.h"
#include "plugins_world.h"

using namespace plugins_world;

namespace {

// One option of the row's feature, both parts as text, since the plugin itself has to parse the
// value.
struct Option {
    const char *id, *value;
};

// One package with one feature and one plugin, and the state expected after it is committed. An
// expected -1 means that the value from s_reset_modules is still there, so the plugin set nothing.
struct Row {
    const char *name;
    const char *package, *feature, *plugin;
    std::vector<Option> options;
    bool artwork;  // a chosen "artwork" resource
    // What the modules hold afterwards.
    int divisor, instant, load_multiplier, release_frames;
    int geometry, texture, cpu_mode;
    bool ram_8mb;
    const char *out;  // expected on standard output ("" none; "@" the artwork line)
    const char *err;  // expected on standard error
};

// Unusable numbers fall back to a default: a budget of "x" gives 32, and multipliers "4x" and "0"
// both give 4. Instant and uncapped show up as a 0 in the divisor or load multiplier, and uncapped
// wins over the multiplier of 8 given beside it. 2000 does parse, so it is the setter that refuses
// it, leaving both load values at -1 and a line on standard error.
const std::vector<Row> kRows = {
    {"instant with budget 12", "psx.enhancement.cd-speed", "cd-speed", "psx.cd-speed",
     {{"instant", "true"}, {"instant_budget", "12"}}, false, 0, 12, -1, -1, 0, 0, 0, false, "", ""},
    {"instant with budget x", "psx.enhancement.cd-speed", "cd-speed", "psx.cd-speed",
     {{"instant", "true"}, {"instant_budget", "x"}}, false, 0, 32, -1, -1, 0, 0, 0, false, "", ""},
    {"multiplier 4x is no number", "psx.enhancement.cd-speed", "cd-speed", "psx.cd-speed",
     {{"instant", "false"}, {"multiplier", "4x"}}, false, 4, -1, -1, -1, 0, 0, 0, false, "", ""},
    {"multiplier with space and sign", "psx.enhancement.cd-speed", "cd-speed", "psx.cd-speed",
     {{"multiplier", " +8"}}, false, 8, -1, -1, -1, 0, 0, 0, false, "", ""},
    {"multiplier 0 is refused", "psx.enhancement.cd-speed", "cd-speed", "psx.cd-speed",
     {{"multiplier", "0"}}, false, 4, -1, -1, -1, 0, 0, 0, false, "", ""},
    {"uncapped loading", "psx.enhancement.fast-loading", "fast-loading", "psx.fast-loading",
     {{"uncapped", "true"}, {"multiplier", "8"}}, false, -1, -1, 0, 0, 0, 0, 0, false, "", ""},
    {"loading multiplier 2000 reaches the setter", "psx.enhancement.fast-loading", "fast-loading",
     "psx.fast-loading", {{"multiplier", "2000"}}, false, -1, -1, -1, -1, 0, 0, 0, false, "",
     "tolvane: mod rejected load acceleration (multiplier 2000, release frames 0)\n"},
    {"loading default", "psx.enhancement.fast-loading", "fast-loading", "psx.fast-loading", {}, false, -1, -1, 4,
     0, 0, 0, 0, false, "", ""},
    {"pgxp with cpu mode", "psx.enhancement.pgxp", "pgxp", "psx.pgxp", {{"cpu_mode", "true"}}, false, -1, -1, -1,
     -1, 1, 1, 1, false, "", ""},
    {"pgxp without cpu mode", "psx.enhancement.pgxp", "pgxp", "psx.pgxp", {{"cpu_mode", "false"}}, false, -1, -1,
     -1, -1, 1, 1, 0, false, "", ""},
    {"pgxp with no option", "psx.enhancement.pgxp", "pgxp", "psx.pgxp", {}, false, -1, -1, -1, -1, 1, 1, 0, false,
     "", ""},
    {"bezel with artwork", "test.bezel", "frame", "psx.bezel", {}, true, -1, -1, -1, -1, 0, 0, 0, false, "@", ""},
    {"bezel without artwork", "test.bezel", "frame", "psx.bezel", {}, false, -1, -1, -1, -1, 0, 0, 0, false,
     "tolvane: bezel artwork enabled with no image selected\n", ""},
    {"8 MiB of RAM", "test.ram", "ram", "psx.8mb-ram", {}, false, -1, -1, -1, -1, 0, 0, 0, true, "", ""},
};

// These settings are process-wide, so they are put back before each row and after the last. The
// four speed values get -1 rather than a usable setting, which makes an untouched value visible;
// the corrections and the CPU mode go back to 0.
void s_reset_modules() {
    g_mod_disc_speed_divisor = g_mod_disc_instant_rate = -1;
    g_mod_load_wall_multiplier = g_mod_load_release_frames = -1;
    gte_geometry_correction_set(0);
    gpu_texture_correction_set(0);
    pgxp_set_cpu_mode(0);
    g_bezel_path.clear();
    psx_ram_reset_size_request();
}

// The request is seen only through its effect: it is applied, the RAM size is read, and then the
// request is reset and applied again to undo it. Calling this uses up the request, so a second
// call in a row would return false.
bool s_ram_8mb_requested() {
    psx_ram_apply_size_request();
    const bool big = g_psx_ram_size == PSX_RAM_8MB;
    psx_ram_reset_size_request();
    psx_ram_apply_size_request();
    return big;
}

TEST(BuiltinPlugins, EachOptionTableGivesItsSettersState) {
    for (const Row &row : kRows) {
        SCOPED_TRACE(row.name);
        // A new directory for each row keeps the package and state of one row out of the next.
        ScratchDir dir("mod_plugins_builtins");
        ASSERT_TRUE(dir.ok());
        ModsRoot mods(dir.file("mods"));
        Package p(row.package);
        p.feature(row.feature, true).plugin(row.feature, row.plugin);
        for (const Option &o : row.options) p.option(row.feature, o.id, o.value);
        // The package only declares the resource; the chosen file's path comes from the feature
        // state below. Both are needed for the artwork row.
        if (row.artwork) p.resource(row.feature, "artwork");
        mods.add(p);
        const std::string art = dir.file("art.png");
        write_text(art, "png");
        FeatureState f{row.package, row.feature, true, {}};
        if (row.artwork) f.resources.push_back({"artwork", art});
        mods.state({f});

        s_reset_modules();
        // Capturing starts after the reset and covers only the commit, so the text compared below
        // is what the commit itself printed.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool committed = commit_root(dir, mods.root());
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        // Checked only after both captures have ended, because a failure here leaves the test at
        // once and would otherwise leave the streams captured.
        ASSERT_TRUE(committed);
        EXPECT_EQ(committed_plugin_ids(), std::vector<std::string>{row.plugin});
        EXPECT_EQ(g_mod_disc_speed_divisor, row.divisor);
        EXPECT_EQ(g_mod_disc_instant_rate, row.instant);
        EXPECT_EQ(g_mod_load_wall_multiplier, row.load_multiplier);
        EXPECT_EQ(g_mod_load_release_frames, row.release_frames);
        EXPECT_EQ(gte_geometry_correction_enabled(), row.geometry);
        EXPECT_EQ(gpu_texture_correction_enabled(), row.texture);
        EXPECT_EQ(pgxp_cpu_mode(), row.cpu_mode);
        EXPECT_EQ(s_ram_8mb_requested(), row.ram_8mb);
        // The artwork line contains the scratch directory's path, which is known only at run time,
        // so the table holds "@" and the line is built here.
        const std::string expected_out = std::string(row.out) == "@"
                                             ? "tolvane: mod selected bezel artwork " + art + "\n"
                                             : std::string(row.out);
        EXPECT_EQ(out, expected_out);
        EXPECT_EQ(g_bezel_path, row.artwork ? art : std::string());
        EXPECT_EQ(err, row.err);
    }
    // The last row is the RAM request, and without this the values it leaves behind would carry
    // over into other tests.
    s_reset_modules();
}

// The mods root has no packages, so initialisation succeeds but nothing is committed. The request
// is set by hand before each activation, so a false result shows that activation cleared it.
TEST(BuiltinPlugins, AnActivationWithNoPlanInForceStillClearsThe8MiBRequest) {
    ScratchDir dir("mod_plugins_builtins");
    ASSERT_TRUE(dir.ok());
    ModsRoot mods(dir.file("mods"));
    std::string error;
    write_text(dir.file("game.exe"), "exe");
    ASSERT_TRUE(TolvaneV4::mod_runtime_initialize(mods.root(), "TOLV-00107", 0, dir.file("game.exe"), &error))
        << error;
    EXPECT_FALSE(TolvaneV4::mod_runtime_state().committed.ok);
    psx_mod_set_main_ram_8mb(1);
    TolvaneV4::mod_runtime_activate_plugins();
    EXPECT_FALSE(s_ram_8mb_requested());

    // Clearing the flag stands in for a process that has not initialised the runtime; activation
    // must drop the request on this path as well.
    TolvaneV4::mod_runtime_state().initialized = false;  // and before any initialisation
    psx_mod_set_main_ram_8mb(1);
    TolvaneV4::mod_runtime_activate_plugins();
    EXPECT_FALSE(s_ram_8mb_requested());
}

// Nothing is committed here, so the entries must come from registration alone. Each has an
// activation callback but no vblank callback and no function entry hooks. The test looks up the
// five ids and does not count, so further plugins in the registry would not fail it.
TEST(BuiltinPlugins, TheRegistryHoldsTheFiveIdsAtStartUp) {
    const auto &plugins = TolvaneV4::registered_plugins();
    for (const char *id : {"psx.fast-loading", "psx.cd-speed", "psx.pgxp", "psx.bezel", "psx.8mb-ram"}) {
        SCOPED_TRACE(id);
        const auto it = plugins.find(id);
        ASSERT_NE(it, plugins.end());
        EXPECT_NE(it->second.activation, nullptr);
        EXPECT_EQ(it->second.vblank, nullptr);
        EXPECT_TRUE(it->second.function_entry_hooks.empty());
    }
}

TEST(BuiltinPlugins, TheDecimalRule) {
    struct Case {
        const char *text;
        bool ok;
        uint32_t value;
    };
    // Leading white space and a plus sign are accepted, but anything after the digits is not, so "
    // +8" passes while "8 " and "0x10" fail. Zero and negatives are refused, and 4294967296 is
    // 2^32, one more than a uint32_t can hold.
    const Case cases[] = {{"12", true, 12},  {" +8", true, 8},  {"\t7", true, 7}, {"4x", false, 0},
                          {"8 ", false, 0},  {"0", false, 0},   {"-3", false, 0}, {"", false, 0},
                          {"x", false, 0},   {"0x10", false, 0}, {"4294967296", false, 0}};
    for (const Case &c : cases) {
        uint32_t v = 0;
        EXPECT_EQ(TolvaneV4::mod_builtin_parse_number(c.text, v), c.ok) << "'" << c.text << "'";
        // The output is compared only after a success; what it holds after a refusal is left open.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

}  // namespace
