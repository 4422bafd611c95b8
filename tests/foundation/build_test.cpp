// What the build produces: the program under its game name, the name file
// the code-generation host reads, and a guest program from the cross compiler.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// A file that cannot be opened gives an empty string, so the caller's comparison or size check
// fails.
std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

} // namespace

TEST(Build, ProgramCarriesTheGameName) {
    std::string path = PSX_PROGRAM_PATH;
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "Brimwald___Gate_of_Ostermere");
    EXPECT_EQ(slurp(std::string(PSX_BUILD_DIR) + "/tolvane_exe_name-psx-runtime.txt"),
              "Brimwald___Gate_of_Ostermere\n");
}

TEST(Build, ProgramWithoutTranslatedCodeSaysSoAndFails) {
    // popen reads standard output alone, so 2>&1 adds the error text to the search.
    std::string cmd = std::string("'") + PSX_PROGRAM_PATH + "' 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    int status = pclose(p);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(out.find("tolvane: "), std::string::npos) << out;
}

TEST(Build, GuestProgramIsAMipsExecutableAtUserRam) {
    std::string elf = slurp(std::string(PSX_GUEST_DIR) + "/hello.elf");
    // 52 bytes is a whole ELF32 header, so the fixed offsets below stay in range.
    ASSERT_GE(elf.size(), 52u);
    // The literal is split because the E would otherwise be read as part of the hex escape.
    EXPECT_EQ(elf.substr(0, 4), "\x7f" "ELF");
    EXPECT_EQ(elf[4], 1);  // 32-bit
    EXPECT_EQ(elf[5], 1);  // little-endian
    // Without the uint8_t casts, a low byte of 0x80 could sign-extend and swamp the high byte.
    auto u16 = [&](size_t o) { return uint16_t(uint8_t(elf[o]) | uint8_t(elf[o + 1]) << 8); };
    auto u32 = [&](size_t o) { return uint32_t(u16(o)) | uint32_t(u16(o + 2)) << 16; };
    EXPECT_EQ(u16(18), 8);  // EM_MIPS
    // Entry point: bytes 00 00 01 80 from offset 24 give halves 0x0000 and 0x8001, joined to
    // 0x80010000.
    EXPECT_EQ(u32(24), 0x80010000u);
    std::string bin = slurp(std::string(PSX_GUEST_DIR) + "/hello.bin");
    EXPECT_GT(bin.size(), 16u);
    EXPECT_EQ(bin.size() % 4, 0u);
}
