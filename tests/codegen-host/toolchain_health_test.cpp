// Health, version and activation with packs of our pack tool: a whole pack
// passes; without ld.lld, or with a clang that fails, it does not while its
// cmake still answers; the probe folder is owner-only while it lives and
// gone afterwards; version comparison and the minimum; the environment a
// child started through the host sees after activation, while the test
// process's own stays as it was.
#include <cstdlib>

#include "codegen_fixture.h"

namespace {

using namespace codegen_test;

// Tests that run a pack's tools use real_pack; the version test, which only needs the JSON file
// read, makes do with fake_pack.
class Health : public HostTest {};

// Each broken pack keeps a cmake that runs. The paired checks show that health depends on
// compiling and linking too, so cmake_path_runs cannot stand in for it.
TEST_F(Health, PackOfOurToolPassesAndBrokenOnesFail) {
    const fs::path good = real_pack(base() / "good");
    EXPECT_TRUE(toolchain_bin_is_healthy((good / "bin").c_str()));

    const fs::path no_lld = real_pack(base() / "no_lld");
    fs::remove(no_lld / "bin/ld.lld");
    EXPECT_TRUE(cmake_path_runs((no_lld / "bin/cmake").c_str()));
    EXPECT_FALSE(toolchain_bin_is_healthy((no_lld / "bin").c_str()));

    const fs::path bad_clang = real_pack(base() / "bad_clang");
    write_file(bad_clang / "bin/clang", "#!/bin/sh\nexit 1\n");
    // The script has to be executable, so that the failure comes from its exit code and not from a
    // refused start.
    chmod((bad_clang / "bin/clang").c_str(), 0755);
    EXPECT_TRUE(cmake_path_runs((bad_clang / "bin/cmake").c_str()));
    EXPECT_FALSE(toolchain_bin_is_healthy((bad_clang / "bin").c_str()));

    // A missing program and an empty bin path are plain failures, answered with false.
    EXPECT_FALSE(cmake_path_runs((base() / "absent").c_str()));
    EXPECT_FALSE(toolchain_bin_is_healthy(""));
}

// The pack's C++ driver builds a program with the pack's ld.lld, as the
// rebuild of the whole program uses it.
TEST_F(Health, PackOfOurToolBuildsCxxWithItsLinker) {
    const fs::path pack = real_pack(base() / "pack");
    write_file(base() / "hello.cpp",
               "#include <string>\nint main() { return std::string(\"ok\").size() == 2 ? 0 : 1; }\n");
    const fs::path exe = base() / "hello";
    // The program uses std::string, so both the C++ headers and the library have to be found. It
    // exits with 0 only if the string has two characters, which makes the run below a check of the
    // linked result.
    ASSERT_TRUE(codegen_spawn_quiet({(pack / "bin/clang++").string(), "-fuse-ld=lld", (base() / "hello.cpp").string(),
                                     "-o", exe.string()}));
    EXPECT_TRUE(codegen_spawn_quiet({exe.string()}));
    EXPECT_NE(read_file(pack / "quensel-toolchain.json").find("\"clang++\""), std::string::npos);
}

TEST_F(Health, ProbeFolderIsOwnerOnlyAndRemoved) {
    const fs::path pack = real_pack(base() / "pack");
    // A clang that notes its probe folder's mode and what it holds, then
    // does its work.
    const fs::path note = base() / "probe-note";
    // For each .c argument the script writes the folder's mode and path, then appends its listing;
    // a later call overwrites the note. It then hands over to clang-14, with -B naming the
    // script's own folder so that the pack's linker is found. Without that last step the probe
    // would fail and the health check with it.
    write_file(pack / "bin/clang",
               "#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in *.c) d=$(dirname \"$a\");"
               " stat -c '%a %n' \"$d\" > '" + note.string() + "'; ls \"$d\" >> '" + note.string() + "';; esac; done\n"
               "exec clang-14 -B \"$(dirname \"$0\")\" \"$@\"\n");
    chmod((pack / "bin/clang").c_str(), 0755);
    ASSERT_TRUE(toolchain_bin_is_healthy((pack / "bin").c_str()));
    const std::string seen = read_file(note);
    // rfind with position 0 matches only at the start, so the note must begin with mode 700 and a
    // probe folder directly inside tmp_.
    EXPECT_EQ(seen.rfind("700 " + tmp_.string() + "/tolvane-tc-probe-", 0), 0u) << seen;
    EXPECT_NE(seen.find("tolvane-tc-probe-main.c"), std::string::npos) << seen;
    // The whole temporary folder must be empty, so nothing else from the probe may be left beside
    // its folder either.
    EXPECT_TRUE(fs::is_empty(tmp_));
}

// One leading v or V is skipped, so "v1.0.14" equals "1.0.14" while "vv1" sorts below "1". Parts
// compare as numbers (9 is below 14), text after a dash does not count, and an extra part wins
// even when it is zero: "1.0" is above "1". A number too long for an integer must still compare as
// large.
TEST(VersionCmp, Table) {
    struct Case {
        const char *a, *b;
        int sign;
    };
    const Case cases[] = {
        {"v1.0.14", "1.0.14", 0}, {"1.0.9", "1.0.14", -1}, {"1.0", "1", 1},         {"1.0.14-rc1", "1.0.14", 0},
        {"1.0.14.1", "1.0.14", 1}, {"v1.0.13", "1.0.14", -1}, {"V2", "1.9.9", 1},    {"", "", 0},
        {"x", "1", -1},            {"vv1", "1", -1},          {"99999999999999999999999", "1", 1},
    };
    for (const Case &c : cases) {
        const int r = version_cmp(c.a, c.b);
        // Only the sign is compared, so version_cmp is free to return any positive or negative
        // value.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
        // Swapping the arguments must turn the sign around, which tests every row in both
        // directions.
        const int back = version_cmp(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
    }
}

TEST_F(Health, MinimumVersion) {
    const fs::path pack = fake_pack(base() / "pack");
    set_var("QUENSEL_TOOLCHAIN_DIR", pack.string());
    struct Case {
        const char *json;  // null: no file
        const char *min;   // null: unset
        bool meets;
    };
    const Case cases[] = {
        {"{\"version\": \"1.0.14.1\"}", nullptr, true},
        {"{\"version\": \"v1.0.13\"}", nullptr, false},
        {"{\"version\": \"1.0.14\"}", "", true},
        {"{\"version\":\"2.0\"}", "1.5", true},
        {"{\"version\": \"1.4\"}", "1.5", false},
        {"{\"version\": \"\"}", nullptr, false},
        {"{\"name\": \"x\"}", nullptr, false},
        {nullptr, nullptr, false},
        {nullptr, "OFF", true},
        {nullptr, "None", true},
        {nullptr, "0", true},
        {"{\"version\": \"0.1\"}", "off", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.json ? c.json : "(no file)") + " min " + (c.min ? c.min : "(unset)"));
        // Removed in every row, so that the rows without JSON do not read the file of the row
        // before.
        fs::remove(pack / "quensel-toolchain.json");
        if (c.json) write_file(pack / "quensel-toolchain.json", c.json);
        if (c.min) set_var("QUENSEL_TOOLCHAIN_MIN_VERSION", std::string(c.min));
        else set_var("QUENSEL_TOOLCHAIN_MIN_VERSION", nullptr);
        // With the active bin cleared, each row starts from QUENSEL_TOOLCHAIN_DIR and not from the
        // state the last row left.
        g_toolchain_bin[0] = '\0';
        EXPECT_EQ(active_toolchain_meets_min(), c.meets ? 1 : 0);
    }
}

TEST_F(Health, ActivationChangesOnlyTheHostEnvironment) {
    const fs::path pack = real_pack(base() / "pack", true);
    fs::create_directories(pack / "lib");
    // Read before the refresh, as the later checks compare both the child's PATH and the process's
    // own with it.
    const std::string old_path = std::getenv("PATH");
    set_var("QUENSEL_TOOLCHAIN_DIR", pack.string());
    // A value that is already there shows that the pack's lib goes in front of it and does not
    // replace it.
    set_var("LD_LIBRARY_PATH", std::string("/opt/other"));
    ASSERT_TRUE(codegen_toolchain_refresh());
    EXPECT_EQ(std::string(g_toolchain_bin), (pack / "bin").string());

    std::vector<std::string> lines;
    CodegenSpawn spawn;
    // The env program prints the environment it was given, so the checks see what a child really
    // receives and not just the host's own table.
    const char *argv[] = {"env", nullptr};
    spawn.argv = argv;
    spawn.output = CODEGEN_OUTPUT_CAPTURE;
    spawn.user = &lines;
    // The lambda captures nothing; the vector reaches it through user and has to live until the
    // run is over.
    spawn.on_line = [](void *user, const std::string &line) {
        static_cast<std::vector<std::string> *>(user)->push_back(line);
    };
    ASSERT_TRUE(codegen_spawn_run(spawn, nullptr));
    std::map<std::string, std::string> seen;
    for (const std::string &line : lines) {
        // Split at the first '=', because a value may contain more of them. Lines without one,
        // such as the rest of a multi-line value, are skipped.
        const size_t eq = line.find('=');
        if (eq != std::string::npos) seen[line.substr(0, eq)] = line.substr(eq + 1);
    }
    const std::string root = pack.string();
    EXPECT_EQ(seen["PATH"], root + "/python/bin:" + root + "/bin:" + old_path);
    EXPECT_EQ(seen["QUENSEL_PYTHON"], root + "/python/bin/python3");
    EXPECT_EQ(seen["QUENSEL_TOOLCHAIN_DIR"], root);
    EXPECT_EQ(seen["ZLIB_ROOT"], root);
    EXPECT_EQ(seen["CMAKE_PREFIX_PATH"], root);
    EXPECT_EQ(seen["LD_LIBRARY_PATH"], root + "/lib:/opt/other");

    // Again: PATH grows by the prefix, the others hold the pack once.
    ASSERT_TRUE(codegen_toolchain_refresh());
    EXPECT_EQ(codegen_env_value("PATH"),
              root + "/python/bin:" + root + "/bin:" + root + "/python/bin:" + root + "/bin:" + old_path);
    EXPECT_EQ(codegen_env_value("CMAKE_PREFIX_PATH"), root);
    EXPECT_EQ(codegen_env_value("LD_LIBRARY_PATH"), root + "/lib:/opt/other");

    // The test process's own environment is as it was.
    EXPECT_EQ(std::string(std::getenv("PATH")), old_path);
    EXPECT_EQ(std::getenv("QUENSEL_PYTHON"), nullptr);
    EXPECT_EQ(std::getenv("ZLIB_ROOT"), nullptr);
    EXPECT_EQ(std::getenv("CMAKE_PREFIX_PATH"), nullptr);
    // set_var also wrote this variable to the process, so the value without the pack's lib shows
    // that activation left it alone.
    EXPECT_EQ(std::string(std::getenv("LD_LIBRARY_PATH")), "/opt/other");

    // The interpreter and cmake come from the pack now.
    EXPECT_TRUE(find_python());
    EXPECT_EQ(std::string(g_python), root + "/python/bin/python3");
    EXPECT_TRUE(find_cmake());
    EXPECT_EQ(std::string(g_cmake), root + "/bin/cmake");
    EXPECT_TRUE(host_portable_cmake_ready());
}

TEST_F(Health, CmakeVariableAndBareNameOnPath) {
    const fs::path pack = real_pack(base() / "pack");
    // An empty file is enough for find_cmake, which takes the CMAKE variable before the active
    // pack and does not try to run it.
    write_file(base() / "my-cmake", "");
    set_var("CMAKE", (base() / "my-cmake").string());
    set_var("QUENSEL_TOOLCHAIN_DIR", pack.string());
    codegen_toolchain_refresh();
    ASSERT_TRUE(find_cmake());
    EXPECT_EQ(std::string(g_cmake), (base() / "my-cmake").string());
    EXPECT_FALSE(host_portable_cmake_ready());  // that file does not run
    set_var("CMAKE", nullptr);
    // Both the active bin and the variable have to go, or the pack's cmake would be found before
    // the one on PATH.
    g_toolchain_bin[0] = '\0';
    set_var("QUENSEL_TOOLCHAIN_DIR", nullptr);
    ASSERT_TRUE(find_cmake());  // Debian's, on PATH
    EXPECT_STREQ(g_cmake, "cmake");
    EXPECT_FALSE(host_portable_cmake_ready());  // a bare name does not count
}

// The folder passed in only holds the pack, so activation must unwrap it first: the bins, the
// stamp and both variables name the inner pack, not the holder.
TEST_F(Health, InstalledPackBecomesActiveWithItsStamp) {
    const fs::path root = make_root(base() / "root");
    codegen_copy(g_project_root, sizeof g_project_root, root.c_str());
    const fs::path pack = real_pack(base() / "holder/pack");
    ASSERT_TRUE(activate_installed_pack_root((base() / "holder").c_str()));
    EXPECT_EQ(std::string(g_cli_toolchain_bin), (pack / "bin").string());
    EXPECT_EQ(std::string(g_toolchain_bin), (pack / "bin").string());
    // The stamp is the bin path and a newline, the form that resolving reads back from the
    // project.
    EXPECT_EQ(read_file(root / "toolchain/.tolvane-bin"), (pack / "bin").string() + "\n");
    EXPECT_EQ(codegen_env_value("TOLVANE_TOOLCHAIN_DIR"), pack.string());
    EXPECT_EQ(codegen_env_value("QUENSEL_TOOLCHAIN_DIR"), pack.string());
    clear_project_toolchain_stamp();
    EXPECT_FALSE(fs::exists(root / "toolchain/.tolvane-bin"));
    EXPECT_FALSE(activate_installed_pack_root((base() / "nothing").c_str()));
}

}  // namespace
