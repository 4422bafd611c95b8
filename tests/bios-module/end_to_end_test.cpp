// Our own builder end to end: our BIOS, made into the SCPH-5552 image by
// four solved padding bytes (CRC-32 is linear) and given its profile beside
// it, is built into a module by the toolchain tree (our code generator and
// gcc or tcc), cached, loaded again without building, and runs the sum
// guest program exactly as the compiled-in backend of the same BIOS does.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "bios_module_support.h"

using namespace bmtest;

namespace {

std::string guest(const std::string &name) { return std::string(PSX_GUEST_DIR) + "/" + name; }

uint64_t cycles_of(const std::string &output) {
    const size_t at = output.find("summary: frames=");
    if (at == std::string::npos) return 0;
    const size_t c = output.find(" cycles=", at);
    return c == std::string::npos ? 0 : std::stoull(output.substr(c + 8));
}

// The fractions reported, in order, without the lines of no known stage.
std::vector<float> stages_of(const std::string &output) {
    std::vector<float> out;
    for (size_t at = 0; (at = output.find("\nprogress ", at)) != std::string::npos; ++at) {
        const float f = std::stof(output.substr(at + 10));
        if (f >= 0) out.push_back(f);
    }
    return out;
}

class BiosModuleEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        // Our BIOS with its last ROM word (padding) solved for SCPH-5552's
        // CRC-32, and our BIOS's profile under a name and id of its own.
        std::vector<uint8_t> image;
        {
            const std::string bytes = read_text(guest("kit_bios.bin"));
            image.assign(bytes.begin(), bytes.end());
        }
        ASSERT_EQ(image.size(), kImageBytes);
        ASSERT_EQ(image[kImageBytes - 4] | image[kImageBytes - 3] | image[kImageBytes - 2] | image[kImageBytes - 1], 0);
        forge_crc32(image, kImageBytes - 4, kScph5552Crc);
        ASSERT_EQ(crc32_compute(image.data(), image.size()), kScph5552Crc);
        bios = dir.file("SCPH5552.BIN");
        write_file(bios, image);
        std::string profile = read_text(guest("kit_bios.toml"));
        for (auto [from, to] : {std::pair<std::string, std::string>{"name = \"KitBIOS\"", "name = \"KitBIOS5552\""},
                                {"id = \"KIT-BIOS\"", "id = \"KIT-BIOS-5552\""}}) {
            const size_t at = profile.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            profile.replace(at, from.size(), to);
        }
        write_text(dir.file("SCPH5552.toml"), profile);
        tree.lay_real_builder();
        module = module_path(tree.root(), "SCPH5552", kScph5552Crc);

        // Both runners write their run reports into the scratch folder.
        reference = run_program({PSX_HEADLESS, "--exe", guest("sum1to1000.exe"), "--until-exit", "--tty",
                                 dir.file("reference.txt")},
                                dir.path());
        ASSERT_EQ(reference.status, 0) << reference.output;
    }

    ProgramRun run_on_module(const std::string &tty) {
        return run_program({PSX_BM_RUNNER, "--module-root", tree.root(), "--bios", bios, "--exe",
                            guest("sum1to1000.exe"), "--until-exit", "--tty", dir.file(tty)},
                           dir.path());
    }

    // Built on the first run, loaded from the cache on the second; both
    // run the program as the compiled-in backend does.
    void build_then_load(const char *compiler) {
        const ProgramRun first = run_on_module("first.txt");
        ASSERT_EQ(first.status, 0) << first.output;
        EXPECT_NE(first.output.find(std::string("psx_bios_module: building SCPH5552 backend from ") + bios +
                                    " with " + compiler),
                  std::string::npos)
            << first.output;
        EXPECT_NE(first.output.find("\nprogress 0.02 Starting the BIOS build\u2026\n"), std::string::npos);
        EXPECT_NE(first.output.find("\nprogress 1.00 BIOS backend ready.\n"), std::string::npos) << first.output;
        const std::vector<float> stages = stages_of(first.output);
        EXPECT_TRUE(std::is_sorted(stages.begin(), stages.end()));
        EXPECT_NE(first.output.find("backend: KIT-BIOS-5552\n"), std::string::npos);
        struct stat built;
        ASSERT_EQ(lstat(module.c_str(), &built), 0);
        EXPECT_TRUE(S_ISREG(built.st_mode));
        EXPECT_EQ(built.st_mode & 07777, 0755u);

        const ProgramRun second = run_on_module("second.txt");
        ASSERT_EQ(second.status, 0) << second.output;
        EXPECT_EQ(second.output.find("progress "), std::string::npos) << second.output;
        EXPECT_EQ(second.output.find("building"), std::string::npos);
        EXPECT_NE(second.output.find("psx_bios_module: loaded " + module + " (KIT-BIOS-5552, CRC D786F0B9)\n"),
                  std::string::npos)
            << second.output;
        struct stat again;
        ASSERT_EQ(lstat(module.c_str(), &again), 0);
        EXPECT_EQ(again.st_ino, built.st_ino);
        EXPECT_EQ(again.st_mtim.tv_nsec, built.st_mtim.tv_nsec);

        const std::string printed = read_text(dir.file("reference.txt"));
        EXPECT_NE(printed.find("500500"), std::string::npos) << printed;
        for (const ProgramRun *r : {&first, &second}) EXPECT_EQ(cycles_of(r->output), cycles_of(reference.output));
        EXPECT_GT(cycles_of(reference.output), 0u);
        EXPECT_EQ(read_text(dir.file("first.txt")), printed);
        EXPECT_EQ(read_text(dir.file("second.txt")), printed);
    }

    ScratchDir dir{"bios_module_e2e"};
    ToolchainTree tree{dir.file("exe")};
    std::string bios;
    std::string module;
    ProgramRun reference;
};

TEST_F(BiosModuleEndToEnd, OurBiosBuiltWithGccRunsTheSumProgram) {
    tree.compiler_txt(std::string(PSX_BM_GCC_PATH) + "\n");
    build_then_load("gcc");
}

TEST_F(BiosModuleEndToEnd, OurBiosBuiltWithTccRunsTheSumProgram) {
    if (std::string(PSX_BM_TCC_PATH).empty()) GTEST_SKIP() << "no tcc on this machine";
    tree.lay_tcc(PSX_BM_TCC_PATH);
    build_then_load("tcc");
}

}  // namespace
