// The program's start-up in a forked child, headless, with our BIOS, a
// game.toml for sum1to1000 and a mods folder beside the program's path
// holding one package "plan.pkg"; the child prints the guest's text as
// "tty: " lines from the BIOS's character calls (the program prints none of
// its own) and is stopped once the guest printed its sum.
#pragma once

#include <algorithm>
#include <chrono>

#include "core/guest_tty.h"
#include "core/psx_bios_backend.h"
#include "plan_world.h"
#include "tests/support/program_child.h"

namespace plan_world {

inline constexpr int kChildSeconds = 60;
inline constexpr uint32_t kKernelArea = 0x10000u;

// The BIOS's character output calls (A0h:3Ch, B0h:3Dh).
inline uint32_t observe(CPUState *cpu, uint32_t target) {
    const uint32_t phys = target & 0x1FFFFFFFu;
    if ((phys == 0xA0u && cpu->gpr[9] == 0x3Cu) || (phys == 0xB0u && cpu->gpr[9] == 0x3Du))
        psx_guest_tty_putchar(char(cpu->gpr[4] & 0xFFu));
    return target;
}

inline Bytes bound_100() {
    Bytes b = word_bytes(guest_exe().loop_word);
    b[0] = 100;
    b[1] = 0;
    return b;
}

struct Boot {
    std::vector<std::string> lines;
    bool has(const std::string &line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

// The program booting disc with the package's tables, until the guest
// printed its sum.
// interpret: every guest function through the interpreter (PSX_FORCE_INTERP).
inline Boot boot(const std::string &tables, const std::string &disc, bool interpret) {
    ScratchDir dir("mod_plan_program");
    EXPECT_TRUE(dir.ok());
    ModsRoot mods(dir);
    mods.add("plan.pkg", manifest("plan.pkg", kGame, "[[feature]]\nid = \"f\"\nname = \"F\"\n" + tables));
    mods.state({}, {"plan.pkg/f"});
    write_text(dir.file("game.toml"), "[game]\nname = \"sum1to1000\"\nid = " + quoted(kGame) + "\nexe = " +
                                          quoted(guest_exe_path()) + "\ndiscs = [" + quoted(disc) +
                                          "]\n\n[recompiler]\nseeds = \"none\"\nout_dir = \"generated\"\n");
    const std::string path = dir.path();
    const program_child::Ran r = program_child::run(
        path,
        [&] {
            g_psx_dispatch_observer = observe;
            g_psx_dispatch_observer_quiet = {observe, kKernelArea, 0x20000000u, UINT64_MAX};
            program_child::start(path, kChildSeconds,
                                 {"--headless", "--no-launcher", "--bios", std::string(PSX_GUEST_DIR) + "/kit_bios.bin",
                                  "--disc", disc, "--game", path + "/game.toml"},
                                 interpret ? std::vector<std::pair<const char *, const char *>>{{"PSX_FORCE_INTERP", "1"}}
                                           : std::vector<std::pair<const char *, const char *>>{});
        },
        [](const std::vector<std::string> &lines) {
            for (const std::string &l : lines)
                if (l == "tty: 5050" || l == "tty: 500500") return true;
            return false;
        },
        std::chrono::seconds(kChildSeconds - 10));
    return {r.lines};
}

inline std::string joined(const Boot &r) {
    std::string text;
    for (const std::string &l : r.lines) text += l + "\n";
    return text;
}


}  // namespace plan_world
