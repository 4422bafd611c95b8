// The program's start-up, in a child of this test (so that the test's own
// plugin is linked in), with our BIOS and the sum1to1000 disc, interpreted,
// under SDL's offscreen and dummy drivers. The mods folder beside the
// program holds a package whose feature lists the test plugin
// "test.tty-filter"; its activation registers a filter on the guest
// library's tty_printf (the address from the program's ELF), which records
// a1 and makes the call return 0 without printing. A second package, always
// on, lists "test.tty-log", whose entry hook on the library's bios_putchar
// keeps every character the guest prints. A frame hook ends the child once
// the guest's mailbox says it exited, with the filter's record, the text
// and the mailbox's results. With the feature on the sum is never printed
// while the mailbox still holds it; with the feature off the line is
// printed and the filter never runs.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/psx_runtime.h"
#include "host/host_frame.h"
#include "host/startup.h"
#include "modpkg/mod_plugin_registry.h"
#include "modrt/mod_plugin_api.h"
#include "plugins_world.h"

using namespace plugins_world;

namespace {

constexpr int kChildSeconds = 300;
// The guest kit's mailbox (guest/lib/mailbox.h): status, then the results.
constexpr uint32_t kMailbox = 0x801FFF00u;
constexpr uint32_t kExited = 2;

std::string guest(const std::string &name) { return std::string(PSX_GUEST_DIR) + "/" + name; }

std::vector<uint8_t> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The value of a symbol of a 32-bit little-endian ELF file, 0 when absent.
uint32_t elf_symbol(const std::vector<uint8_t> &elf, const char *name) {
    auto u16 = [&](size_t at) { return uint32_t(elf[at]) | uint32_t(elf[at + 1]) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (elf.size() < 52 || std::memcmp(elf.data(), "\x7F" "ELF\x01\x01", 6) != 0) return 0;
    const size_t shoff = u32(32), shentsize = u16(46), shnum = u16(48);
    for (size_t i = 0; i < shnum; ++i) {
        const size_t sh = shoff + i * shentsize;
        if (sh + 40 > elf.size() || u32(sh + 4) != 2) continue;  // SHT_SYMTAB
        const size_t symtab = u32(sh + 16), size = u32(sh + 20), link = u32(sh + 24);
        const size_t strtab = u32(shoff + link * shentsize + 16);
        for (size_t sym = symtab; sym + 16 <= symtab + size && sym + 16 <= elf.size(); sym += 16) {
            const size_t at = strtab + u32(sym);
            if (at < elf.size() && std::strcmp(reinterpret_cast<const char *>(elf.data() + at), name) == 0)
                return u32(sym + 4);
        }
    }
    return 0;
}

// ---- in the child ---------------------------------------------------------------

uint32_t s_tty_printf = 0, s_bios_putchar = 0;
std::string s_tty;
int s_filter_calls = 0;
uint32_t s_filter_a1 = 0;

int tty_filter(CPUState *cpu, uint32_t) {
    ++s_filter_calls;
    s_filter_a1 = cpu->gpr[5];
    cpu->gpr[2] = 0;  // tty_printf's result
    return 1;
}

void tty_filter_activation() {
    psx_mod_register_function_filter_plugin("test.tty-filter", s_tty_printf, tty_filter);
}

void tty_log(CPUState *cpu, uint32_t) { s_tty.push_back(char(cpu->gpr[4] & 0xFFu)); }

void tty_log_activation() { psx_mod_register_function_entry_plugin("test.tty-log", s_bios_putchar, tty_log); }

__attribute__((constructor)) void s_register_test_plugins() {
    psx_mod_register_activation_plugin("test.tty-filter", tty_filter_activation);
    psx_mod_register_activation_plugin("test.tty-log", tty_log_activation);
}

void watch_mailbox() {
    if (psx_read_word(kMailbox + 4) != kExited) return;
    if (FILE *f = std::fopen("result.txt", "w")) {
        std::fprintf(f, "%d %u %u %u %u\n", s_filter_calls, s_filter_a1, psx_read_word(kMailbox + 0x20),
                     psx_read_word(kMailbox + 0x24), psx_read_word(kMailbox + 0x10));
        std::fclose(f);
    }
    if (FILE *f = std::fopen("tty.txt", "w")) {
        std::fputs(s_tty.c_str(), f);
        std::fclose(f);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
}

[[noreturn]] void child_main(const std::string &dir) {
    if (chdir(dir.c_str()) != 0) _exit(90);
    alarm(kChildSeconds);
    if (!freopen("out.txt", "w", stdout) || !freopen("err.txt", "w", stderr)) _exit(91);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
    setenv("SDL_AUDIO_DRIVER", "dummy", 1);
    unsetenv("PSX_HEADLESS");
    setenv("PSX_FORCE_INTERP", "1", 1);  // the program has no translated units here
    const std::vector<uint8_t> elf = read_file(guest("sum1to1000.elf"));
    s_tty_printf = elf_symbol(elf, "tty_printf");
    s_bios_putchar = elf_symbol(elf, "bios_putchar");
    if (!s_tty_printf || !s_bios_putchar) _exit(93);
    mod_register_frame_hook(watch_mailbox);
    std::vector<std::string> words = {dir + "/program", "--no-launcher", "--game",       "game.toml",
                                      "--bios",         guest("kit_bios.bin"), "--memcard-dir", dir};
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int code = host_startup_run(int(words.size()), argv.data());
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code == 0 ? 94 : code);  // the frame hook ends a good run
}

// ---- in the test ----------------------------------------------------------------

struct ProgramRun {
    int filter_calls = -1;
    uint32_t a1 = 0, sum = 0, steps = 0, tty_count = 0;
    std::string tty, out, err;
};

ProgramRun run_program(bool feature_on) {
    ScratchDir dir("mod_plugins_startup");
    ProgramRun r;
    if (!dir.ok()) return r;
    write_text(dir.file("game.toml"), "[game]\nname = \"sum1to1000\"\nid = \"TOLV-00107\"\nexe = " +
                                          q(guest("sum1to1000.exe")) + "\ndiscs = [" +
                                          q(guest("disc/sum1to1000.cue")) +
                                          "]\n\n[recompiler]\nseeds = \"none\"\nout_dir = \"generated\"\n");
    ModsRoot mods(dir.file("mods"));
    mods.add(Package("test.tty").feature("quiet", false).plugin("quiet", "test.tty-filter"));
    mods.add(Package("test.tty-log").feature("log", true).plugin("log", "test.tty-log"));
    mods.state({{"test.tty", "quiet", feature_on, {}}});
    const pid_t pid = fork();
    if (pid == 0) child_main(dir.path());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return r;
    r.out = dir.read("out.txt");
    r.err = dir.read("err.txt");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << r.out << r.err;
    std::ifstream in(dir.file("result.txt"));
    in >> r.filter_calls >> r.a1 >> r.sum >> r.steps >> r.tty_count;
    r.tty = dir.read("tty.txt");
    return r;
}

TEST(ProgramStartUp, AnActivatedFilterKeepsTheSumFromTheTty) {
    const ProgramRun r = run_program(true);
    EXPECT_EQ(r.filter_calls, 1) << r.out << r.err;
    EXPECT_EQ(r.a1, 500500u);
    EXPECT_EQ(r.sum, 500500u);
    EXPECT_EQ(r.steps, 1000u);
    EXPECT_EQ(r.tty.find("500500"), std::string::npos) << r.tty;
    EXPECT_EQ(r.tty_count, r.tty.size());
}

TEST(ProgramStartUp, WithTheFeatureOffTheLineIsPrintedAndTheFilterNeverRuns) {
    const ProgramRun r = run_program(false);
    EXPECT_EQ(r.filter_calls, 0) << r.out << r.err;
    EXPECT_EQ(r.sum, 500500u);
    EXPECT_EQ(r.steps, 1000u);
    EXPECT_NE(r.tty.find("500500\n"), std::string::npos) << r.tty << r.out << r.err;
    EXPECT_EQ(r.tty_count, r.tty.size());
}

}  // namespace
