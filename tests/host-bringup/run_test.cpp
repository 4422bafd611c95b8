// The program booting discs through our BIOS as a child process: the
// headless end-to-end run of the bring-up test program (guest/disc_run:
// DATA.TXT read with its own CD routine, known words on its stack, then a
// jump to address 0) from its cue sheet and its ISO, the exit trace, the
// run report and PSX_EXIT_HALT, the program variant that runs it natively,
// the demo with the build's game.toml until SIGINT, and the bring-up's
// failures.
#include <gtest/gtest.h>

#include <zlib.h>

#include <SDL3/SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/host-bringup/bringup_process.h"
#include "tests/support/zero_bios.h"

namespace fs = std::filesystem;
using bringup::Outcome;

namespace {

constexpr uint32_t kEndSp = 0x801FFE00u;
constexpr uint32_t kWord = 0x5AFE0000u;
// The code generator's block of a game.toml.
constexpr const char *kRecompiler = "\n[recompiler]\nseeds = \"none\"\nout_dir = \"generated\"\n";

// disc_run's data file, as its disc holds it.
std::vector<uint8_t> disc_run_data() { return read_bytes(bringup::disc("disc_run.tree/DATA.TXT")); }

uint32_t zlib_crc(const std::vector<uint8_t> &bytes) {
    return uint32_t(crc32(0L, bytes.data(), uInt(bytes.size())));
}

// The positions of the lines in text, in the order given; npos for a
// missing one.
std::vector<size_t> positions(const std::string &text, const std::vector<std::string> &lines) {
    std::vector<size_t> at;
    for (const std::string &l : lines) at.push_back(text.find(l));
    return at;
}

void expect_in_order(const std::string &text, const std::vector<std::string> &lines) {
    const std::vector<size_t> at = positions(text, lines);
    for (size_t i = 0; i < lines.size(); ++i) {
        ASSERT_NE(at[i], std::string::npos) << "missing: " << lines[i] << "\n" << text;
        if (i) {
            EXPECT_LT(at[i - 1], at[i]) << lines[i - 1] << " / " << lines[i] << "\n" << text;
        }
    }
}

uint32_t hex_field(const JsonValue &v) { return uint32_t(std::strtoul(v.text.c_str(), nullptr, 16)); }

// The words disc_run leaves from its sp up.
std::vector<uint32_t> expected_words() {
    const std::vector<uint8_t> data = disc_run_data();
    std::vector<uint32_t> w;
    for (uint32_t i = 0; i < 16; ++i) w.push_back(kWord + i);
    w[1] = uint32_t(data.size());
    w[2] = zlib_crc(data);
    return w;
}

// The exit trace's stack dump holds disc_run's words where it put them.
void expect_stack(const JsonValue &trace) {
    EXPECT_EQ(hex_field(trace["final_sp"]), kEndSp);
    EXPECT_EQ(hex_field(trace["final_pc"]), 0u);
    const JsonValue &stack = trace["stack"];
    ASSERT_EQ(stack.items.size(), 40u);
    const uint32_t base = (kEndSp - 64) & ~3u;
    const std::vector<uint32_t> words = expected_words();
    for (uint32_t i = 0; i < 40; ++i) {
        EXPECT_EQ(hex_field(stack[i]["addr"]), base + 4 * i) << i;
        const uint32_t addr = base + 4 * i;
        if (addr >= kEndSp && addr < kEndSp + 64) {
            EXPECT_EQ(hex_field(stack[i]["val"]), words[(addr - kEndSp) / 4]) << std::hex << addr;
        }
    }
}

// "name=NUMBER" of a line.
uint64_t field(const std::string &text, const std::string &name) {
    const size_t at = text.find(" " + name + "=");
    return at == std::string::npos ? ~0ull : std::strtoull(text.c_str() + at + name.size() + 2, nullptr, 0);
}

std::string headless_args(const std::string &disc) {
    return "--headless --bios " + shell_word(bringup::kit_bios()) + "--disc " + shell_word(disc);
}

}  // namespace

// Both images of the disc boot the program through our BIOS and end at the
// jump to 0, with the lines in their order, the exit trace in its shape and
// the run report of a normal exit.
TEST(BringupRun, HeadlessBootsTheDiscAndEndsAtTheJumpToZero) {
    for (const char *image : {"disc_run.cue", "disc_run.iso"}) {
        SCOPED_TRACE(image);
        ScratchDir dir("bringup_run");
        ASSERT_TRUE(dir.ok());
        const std::string program = bringup::link_program(dir, PSX_PROGRAM_PATH);
        const Outcome r = bringup::run(dir, program, headless_args(bringup::disc(image)));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        expect_in_order(r.out, {"tolvane runtime: loading BIOS from " + bringup::kit_bios() + "\n",
                                "tolvane: headless frontend enabled\n", "tolvane: bios_backend=",
                                "tolvane runtime: executing from PC=0xBFC00000\n",
                                "tolvane: thread scheduler = ",
                                "tolvane runtime: execution completed, PC=0x00000000\n",
                                "tolvane runtime: [slice diag] slice_fired="});
        EXPECT_NE(r.out.find(" image=KIT-BIOS\n"), std::string::npos) << r.out;

        std::string why;
        const JsonValue trace = bringup::read_json(dir, "psx_cps_exit_trace.json", &why);
        ASSERT_EQ(trace.kind, JsonValue::kObject) << why;
        EXPECT_EQ(trace.keys, (std::vector<std::string>{"final_pc", "final_ra", "final_sp", "fntrace_seq", "tail",
                                                        "stack"}));
        expect_stack(trace);
        EXPECT_EQ(trace["fntrace_seq"].number, 0);
        EXPECT_TRUE(trace["tail"].items.empty());

        const JsonValue report = bringup::read_json(dir, "psx_last_run_report.json", &why);
        ASSERT_EQ(report.kind, JsonValue::kObject) << why;
        EXPECT_EQ(report["reason"].text, "atexit");
        // The trace was written whole under a name of its own first.
        for (const auto &entry : fs::directory_iterator(dir.path()))
            EXPECT_EQ(entry.path().filename().string().find("psx_cps_exit_trace.json."), std::string::npos)
                << entry.path();
    }
}

// With the function-entry trace recording every dispatch, the tail lists
// the last 128 records, numbered up to the count.
TEST(BringupRun, TheTraceTailHoldsTheLastRecords) {
    ScratchDir dir("bringup_run");
    ASSERT_TRUE(dir.ok());
    const std::string program = bringup::link_program(dir, PSX_PROGRAM_PATH);
    const Outcome r = bringup::run(dir, program, headless_args(bringup::disc("disc_run.cue")), "PSX_FNTRACE_ALL=1");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string why;
    const JsonValue trace = bringup::read_json(dir, "psx_cps_exit_trace.json", &why);
    ASSERT_EQ(trace.kind, JsonValue::kObject) << why;
    const double seq = trace["fntrace_seq"].number;
    ASSERT_GT(seq, 128);
    const JsonValue &tail = trace["tail"];
    ASSERT_EQ(tail.items.size(), 128u);
    for (size_t i = 0; i < tail.items.size(); ++i) {
        EXPECT_EQ(tail[i]["seq"].number, seq - 128 + double(i));
        EXPECT_EQ(tail[i].keys, (std::vector<std::string>{"seq", "frame", "target", "ra", "sp", "a0", "a1"}));
    }
    expect_stack(trace);
}

// A link planted under the trace's name is replaced, and the file it named
// is left alone.
TEST(BringupRun, APlantedLinkIsReplacedNotFollowed) {
    ScratchDir dir("bringup_run");
    ASSERT_TRUE(dir.ok());
    const std::string program = bringup::link_program(dir, PSX_PROGRAM_PATH);
    { std::ofstream(dir.file("victim.txt")) << "keep me\n"; }
    fs::create_symlink(dir.file("victim.txt"), dir.file("psx_cps_exit_trace.json"));
    const Outcome r = bringup::run(dir, program, headless_args(bringup::disc("disc_run.iso")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("victim.txt"), "keep me\n");
    EXPECT_FALSE(fs::is_symlink(dir.file("psx_cps_exit_trace.json")));
    std::string why;
    EXPECT_EQ(bringup::read_json(dir, "psx_cps_exit_trace.json", &why).kind, JsonValue::kObject) << why;
}

// PSX_EXIT_HALT: "0" and "" change nothing; "1" ends the run as a fatal
// halt after the trace is written.
TEST(BringupRun, ExitHaltTurnsTheEndIntoAFatalHalt) {
    struct Case {
        const char *env;
        int status;
        const char *reason;
        bool completed;
    };
    const Case cases[] = {
        {"PSX_EXIT_HALT=0", 0, "atexit", true},
        {"PSX_EXIT_HALT=", 0, "atexit", true},
        {"PSX_EXIT_HALT=1", 1, "top-level dispatch returned PC=0 (abnormal boot exit — inspect live)", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.env);
        ScratchDir dir("bringup_run");
        ASSERT_TRUE(dir.ok());
        const std::string program = bringup::link_program(dir, PSX_PROGRAM_PATH);
        const Outcome r = bringup::run(dir, program, headless_args(bringup::disc("disc_run.iso")), c.env);
        EXPECT_EQ(r.status, c.status) << r.err;
        std::string why;
        const JsonValue report = bringup::read_json(dir, "psx_last_run_report.json", &why);
        ASSERT_EQ(report.kind, JsonValue::kObject) << why;
        EXPECT_EQ(report["reason"].text, c.reason);
        EXPECT_EQ(r.out.find("tolvane runtime: execution completed") != std::string::npos, c.completed) << r.out;
        EXPECT_EQ(bringup::read_json(dir, "psx_cps_exit_trace.json", &why).kind, JsonValue::kObject) << why;
    }
}

// The variant with the program's translated units, started with a game.toml
// of the program: the guard is armed over its text, it ends at the jump to
// 0 with the words of the interpreted run, and it interprets almost nothing
// of what a forced interpreted run interprets.
TEST(BringupRun, TheTranslatedProgramRunsNatively) {
    ScratchDir dir("bringup_run");
    ASSERT_TRUE(dir.ok());
    const std::string exe = bringup::guest("disc_run.exe");
    const std::string cue = bringup::disc("disc_run.cue");
    {
        std::ofstream toml(dir.file("game.toml"));
        toml << "[game]\nname = \"disc_run\"\nid = \"TOLV-00002\"\nexe = \"" << exe << "\"\ndiscs = [\"" << cue
             << "\"]\n" << kRecompiler;
    }
    const std::vector<uint8_t> header = read_bytes(exe);
    ASSERT_GE(header.size(), 0x800u);
    const uint32_t load = uint32_t(header[0x18]) | uint32_t(header[0x19]) << 8 | uint32_t(header[0x1A]) << 16 |
                          uint32_t(header[0x1B]) << 24;
    const uint32_t text_end = load + uint32_t(header.size() - 0x800);
    char guard[96];
    std::snprintf(guard, sizeof guard, "tolvane: text image guard armed (0x%08X..0x%08X, local EXE)\n", load,
                  text_end);

    const std::string program = bringup::link_program(dir, PSX_DISC_RUN_PROGRAM);
    const std::string args = "--headless --game game.toml --bios " + shell_word(bringup::kit_bios());
    const Outcome native = bringup::run(dir, program, args);
    ASSERT_EQ(native.status, 0) << native.out << native.err;
    EXPECT_NE(native.out.find(guard), std::string::npos) << native.out;
    EXPECT_NE(native.out.find("tolvane runtime: execution completed, PC=0x00000000\n"), std::string::npos);
    std::string why;
    const JsonValue trace = bringup::read_json(dir, "psx_cps_exit_trace.json", &why);
    ASSERT_EQ(trace.kind, JsonValue::kObject) << why;
    expect_stack(trace);

    const Outcome interpreted = bringup::run(dir, program, args, "PSX_FORCE_INTERP=1");
    ASSERT_EQ(interpreted.status, 0) << interpreted.err;
    const uint64_t native_insns = field(native.out, "dirty_insns");
    const uint64_t interp_insns = field(interpreted.out, "dirty_insns");
    ASSERT_NE(interp_insns, ~0ull) << interpreted.out;
    ASSERT_GT(interp_insns, 0u);
    EXPECT_LT(native_insns * 100, interp_insns) << native_insns << " of " << interp_insns;
    const JsonValue again = bringup::read_json(dir, "psx_cps_exit_trace.json", &why);
    ASSERT_EQ(again.kind, JsonValue::kObject) << why;
    expect_stack(again);
}

// The program itself with the build's game.toml boots the demo's disc,
// guards the demo's text, and runs until SIGINT ends it normally.
TEST(BringupRun, TheDemoRunsUntilInterrupted) {
    ScratchDir dir("bringup_run");
    ASSERT_TRUE(dir.ok());
    fs::create_directory(dir.file("cards"));
    const std::string exe = bringup::guest("demo.exe");
    const std::vector<uint8_t> header = read_bytes(exe);
    ASSERT_GE(header.size(), 0x800u);
    char guard[96];
    const uint32_t load = 0x80010000u;
    std::snprintf(guard, sizeof guard, "tolvane: text image guard armed (0x%08X..0x%08X, local EXE)\n", load,
                  load + uint32_t(header.size() - 0x800));

    bringup::Child child(dir, PSX_PROGRAM_PATH,
                         "--headless --bios " + shell_word(bringup::kit_bios()) + "--memcard-dir " +
                             shell_word(dir.file("cards")));
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.wait_for_output("tolvane runtime: executing from PC=0xBFC00000", 30)) << dir.read("err.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(child.running()) << dir.read("out.txt") << dir.read("err.txt");
    const Outcome r = child.stop(SIGINT, 20);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("tolvane: loaded game config " + std::string(PSX_PROGRAM_DIR) + "/game.toml (demo, TOLV-00001)"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(guard), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("Disc Image Warning"), std::string::npos) << r.err;
    std::string why;
    const JsonValue report = bringup::read_json(dir, "psx_last_run_report.json", &why);
    ASSERT_EQ(report.kind, JsonValue::kObject) << why;
    EXPECT_EQ(report["exit_origin"].text, "signal_sigint");
    EXPECT_TRUE(fs::is_regular_file(dir.file("cards/card1.mcd")));
}

// The bring-up's failures end the process with 1 after their lines.
TEST(BringupRun, FailuresEndWithTheirLines) {
    std::string zero = zero_bios_file();
    ASSERT_FALSE(zero.empty());
    std::vector<uint8_t> zeros(PSX_BIOS_ROM_BYTES, 0);
    char mismatch[160];
    std::snprintf(mismatch, sizeof mismatch,
                  "BIOS Mismatch: That BIOS (524288 bytes, CRC32 %08X) is not an image this build was compiled "
                  "from.",
                  zlib_crc(zeros));
    const std::string iso = bringup::disc("disc_run.iso");

    // SDL's own words for a video driver it does not have.
    setenv("SDL_VIDEO_DRIVER", "no_such_driver", 1);
    const bool up = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD);
    const std::string sdl_error = SDL_GetError();
    SDL_Quit();
    unsetenv("SDL_VIDEO_DRIVER");
    ASSERT_FALSE(up);

    struct Case {
        const char *name;
        bool probe;      // the drive that mounts nothing
        bool toml;       // a game.toml of disc_run in use
        std::string args, env;
        std::vector<std::string> lines;  // on stderr, in this order
    };
    const std::string bios = "--bios " + shell_word(bringup::kit_bios());
    const Case cases[] = {
        {"no disc", false, true, "--headless --game game.toml " + bios + "--disc missing.cue", "",
         {"Disc Image Not Found: ", "tolvane: no disc image selected; exiting.\n"}},
        {"zero BIOS", false, false, "--headless --bios " + shell_word(zero) + "--disc " + shell_word(iso), "",
         {mismatch, "tolvane: no BIOS selected; exiting.\n"}},
        {"unmounted", true, false, "--headless " + bios + "--disc " + shell_word(iso), "",
         {"Disc Could Not Be Mounted: The disc image was found and verified, but the CD-ROM drive could not mount "
          "it, so the game would boot with an empty drive.\n\nSelected:\n" +
          iso}},
        {"no video", false, false, "--no-launcher " + bios + "--disc " + shell_word(iso),
         "SDL_VIDEO_DRIVER=no_such_driver", {"SDL_Init failed: " + sdl_error + "\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("bringup_fail");
        ASSERT_TRUE(dir.ok());
        if (c.toml)
            std::ofstream(dir.file("game.toml"))
                << "[game]\nname = \"disc_run\"\nid = \"TOLV-00002\"\nexe = \"" << bringup::guest("disc_run.exe")
                << "\"\n" << kRecompiler;
        const std::string program = bringup::link_program(dir, c.probe ? PSX_UNMOUNTED_PROBE : PSX_PROGRAM_PATH);
        const Outcome r = bringup::run(dir, program, c.args, c.env);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        expect_in_order(r.err, c.lines);
        EXPECT_EQ(r.out.find("tolvane runtime: executing from"), std::string::npos) << r.out;
    }
    unlink(zero.c_str());
}
