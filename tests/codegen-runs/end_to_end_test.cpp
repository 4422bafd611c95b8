// Generate, Rebuild and FMV optimisation with our code generator and a
// pack of our pack tool, nothing downloaded: a fixture root with the
// sum1to1000 test disc and our BIOS kept beside the program (build/guest),
// a small CMake project of its own for the rebuild.
#include <gtest/gtest.h>

#include "tests/codegen-runs/runs_world.h"

namespace runs_test {
namespace {

constexpr const char *kProgram = "fixture-program";

class EndToEnd : public RunsTest {
protected:
    void SetUp() override {
        RunsTest::SetUp();
        root_ = base() / "e2e";
        write_file(root_ / "game.toml",
                   "[game]\nname = \"sum1to1000\"\nexe = \"SUM1000.EXE\"\n\n[recompiler]\nseeds = \"none\"\n"
                   "out_dir = \"generated\"\n");
        // The generator's package linked file by file, so that what it
        // writes under tolvane/ stays in the scratch root.
        fs::create_directories(root_ / "tolvane");
        for (const fs::directory_entry &e : fs::directory_iterator(fs::path(PSX_GENERATOR_SCRIPT).parent_path())) {
            const std::string name = e.path().filename().string();
            if (name != "generated" && name != "__pycache__") fs::create_symlink(e.path(), root_ / "tolvane" / name);
        }
        // Our BIOS where the generator looks for the one kept beside the program.
        fs::create_directories(root_ / "build/guest");
        for (const char *name : {"kit_bios.bin", "kit_bios.toml", "kit_bios_seeds.txt"})
            fs::copy_file(fs::path(PSX_GUEST_DIR) / name, root_ / "build/guest" / name);
        // The rebuild's project: one program, its name written beside it.
        write_file(root_ / "CMakeLists.txt",
                   "cmake_minimum_required(VERSION 3.20)\nproject(fixture C)\n"
                   "add_executable(psx-runtime main.c)\n"
                   "set_target_properties(psx-runtime PROPERTIES OUTPUT_NAME fixture-program)\n"
                   "file(WRITE \"${CMAKE_BINARY_DIR}/tolvane_exe_name-psx-runtime.txt\" \"fixture-program\\n\")\n");
        write_file(root_ / "main.c", "int main(void) { return 0; }\n");
        fs::create_directories(root_ / "build-release");
        point_host_at(root_);
        codegen_copy(g_cli_path, sizeof g_cli_path, (root_ / "tolvane/tolvane_cli.py").c_str());
        codegen_copy(g_exe_basename, sizeof g_exe_basename, kProgram);
        set_var("QUENSEL_TOOLCHAIN_DIR", real_pack(base() / "pack").string());
        disc_ = fs::path(PSX_GUEST_DIR) / "disc/sum1to1000.cue";
    }
    fs::path disc_;
};

TEST_F(EndToEnd, GenerateRebuildAndFmvWithOurGenerator) {
    ASSERT_EQ(std::string(g_build_dir), (root_ / "build-release").string());
    Progress progress;
    char out[512] = "", err[256] = "";
    ASSERT_EQ(host_prepare_generate(disc_.c_str(), out, sizeof out, err, sizeof err, Progress::record, &progress), 1)
        << err;
    EXPECT_EQ(std::string(out), disc_.string());

    // The game's dispatch file under the marker's name, our BIOS as the
    // OpenBIOS backend, and our table checker's word on both.
    const fs::path gen = root_ / "tolvane/generated";
    EXPECT_TRUE(fs::is_regular_file(root_ / "generated/SLUS_907.13_dispatch.c"));
    for (const char *unit : {"OpenBIOS_full.c", "OpenBIOS_dispatch.c", "psx_bios_builtin_registry.c"})
        EXPECT_TRUE(fs::is_regular_file(gen / unit)) << unit;
    EXPECT_NE(read_file(gen / "OpenBIOS_dispatch.c").find("OpenBIOS_psx_bios_backend"), std::string::npos);
    EXPECT_NE(read_file(gen / "psx_bios_builtin_registry.c").find("&OpenBIOS_psx_bios_backend"), std::string::npos);
    EXPECT_FALSE(fs::exists(gen / "KitBIOS_full.c"));
    // It stands as the image the program ships: marked bundled, and the
    // image itself kept for the build to put beside the program.
    EXPECT_NE(read_file(gen / "OpenBIOS_dispatch.c").find("    1, /* bundled */"), std::string::npos);
    EXPECT_EQ(read_file(gen / "openbios.bin"), read_file(fs::path(PSX_GUEST_DIR) / "kit_bios.bin"));
    EXPECT_TRUE(codegen_spawn_quiet({PSX_PYTHON3, PSX_GENERATOR_SCRIPT, "check", "--bios-dir", gen.string(),
                                     "--game-dispatch", (root_ / "generated/SLUS_907.13_dispatch.c").string()}));

    // The reports in order, from 0.02 to 1.0.
    std::vector<float> fractions;
    for (const auto &[text, f] : progress.steps)
        if (f >= 0) fractions.push_back(f);
    ASSERT_GE(fractions.size(), 3u);
    EXPECT_FLOAT_EQ(fractions.front(), 0.02f);
    EXPECT_FLOAT_EQ(fractions.back(), 1.0f);
    for (size_t i = 1; i < fractions.size(); ++i) EXPECT_LE(fractions[i - 1], fractions[i]) << i;
    EXPECT_EQ(progress.steps.back().first, std::optional<std::string>("Generate complete"));
    EXPECT_EQ(tolvane_codegen_host_sources_missing(kCodegenConfig), 0);

    // Rebuild with the pack's cmake: the program the build names.
    ASSERT_EQ(host_rebuild_game(nullptr, out, sizeof out, err, sizeof err, nullptr, nullptr), 1) << err;
    EXPECT_EQ(std::string(out), (root_ / "build-release" / kProgram).string());
    EXPECT_TRUE(fs::is_regular_file(out));
    EXPECT_TRUE(fs::is_regular_file(root_ / "build-release/CMakeCache.txt"));
    // A fresh build folder is configured with the pack's compilers, linking
    // with its ld.lld (this C project takes only its clang).
    const std::string cache = read_file(root_ / "build-release/CMakeCache.txt");
    const std::string pack_bin = (fs::path(getenv("QUENSEL_TOOLCHAIN_DIR")) / "bin").string();
    EXPECT_NE(cache.find("CMAKE_C_COMPILER:STRING=" + pack_bin + "/clang\n"), std::string::npos) << cache;
    EXPECT_NE(cache.find("CMAKE_EXE_LINKER_FLAGS:STRING=-fuse-ld=lld\n"), std::string::npos);

    // FMV optimisation: our generator's refusal with its reason.
    EXPECT_EQ(host_pgo_optimize(disc_.c_str(), out, sizeof out, err, sizeof err, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(err).rfind("tolvane PGO optimize failed (exit 1): the FMV profile-guided optimisation", 0), 0u)
        << err;
}

}  // namespace
}  // namespace runs_test
