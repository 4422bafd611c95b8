// psx-headless-overlay_host with --overlay-capture: the overlay host's
// fixed disc booted by our BIOS, its images interpreted. Among the run's
// captures (the latest file and the history folder beside it) one holds a
// window at 0x80100000 with image A's bytes (OVLA.BIN) as loaded, its
// entries among A's entry table and its executed words covering A's first
// entry; the run's checksums are those of a run without capture.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace {

const std::string kGuest = PSX_GUEST_DIR;

// The run's checksum lines, in order.
std::string checksums(const std::string &output) {
    std::istringstream in(output);
    std::string lines;
    for (std::string line; std::getline(in, line);)
        if (line.find("checksum") != std::string::npos) lines += line + "\n";
    return lines;
}

// A figure of the run's closing lines ("interpreted: N instructions").
uint64_t interpreted(const std::string &output) {
    const size_t at = output.find("interpreted: ");
    return at == std::string::npos ? ~0ull : std::stoull(output.substr(at + 13));
}

std::string mailbox(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

namespace {

TEST(HostCapture, TheOverlayImageIsCapturedWithItsEntries) {
    ScratchDir dir("overlay_host_capture");
    ASSERT_TRUE(dir.ok());
    const std::string capture = dir.file("overlay_captures.json");
    const std::string args = "--bios " + shell_word(PSX_KIT_BIOS) + "--disc " +
                             shell_word(kGuest + "/disc/overlay_host.cue") + "--game-config " +
                             shell_word(kGuest + "/overlay_host.toml") +
                             "--until-tty 'overlay_host done' --frames 1200 --overlay-capture " + shell_word(capture);
    const ToolRun run = run_tool(PSX_HEADLESS_OVERLAY_HOST, args);
    ASSERT_EQ(run.status, 0) << run.output;
    const ToolRun plain = run_tool(PSX_HEADLESS_OVERLAY_HOST, args.substr(0, args.find("--overlay-capture")));
    ASSERT_EQ(plain.status, 0) << plain.output;
    ASSERT_NE(plain.output.find("overlay_host: phase 3 checksum"), std::string::npos) << plain.output;
    EXPECT_EQ(checksums(run.output), checksums(plain.output));

    // Python reads every capture file of the run: the records at
    // 0x80100000 holding A's bytes, their entries and executed words
    // against A's entry table (word 0 the count, then the addresses).
    const std::string script =
        "import base64, glob, json, struct, sys\n"
        "a = open(sys.argv[2], 'rb').read()\n"
        "n = struct.unpack('<I', a[:4])[0]\n"
        "table = ['0x%08X' % x for x in struct.unpack('<%dI' % n, a[4:4 + 4 * n])]\n"
        "found = 0\n"
        "for f in [sys.argv[1]] + sorted(glob.glob(sys.argv[1] + '.d/*.json')):\n"
        "    for r in json.load(open(f)):\n"
        "        data = base64.b64decode(r['bytes_b64'])\n"
        "        if r['load_addr'] != '0x80100000' or data[:len(a)] != a:\n"
        "            continue\n"
        "        entries = r['dispatch_entry_pcs']\n"
        "        assert entries and set(entries) <= set(table), entries\n"
        "        assert table[0] in r['executed_pcs']\n"
        "        assert r['seeds'] == r['dispatch_entry_pcs']\n"
        "        found += 1\n"
        "print('found', found > 0)\n";
    const std::string py = dir.file("check.py");
    FILE *f = std::fopen(py.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs(script.c_str(), f);
    std::fclose(f);
    std::string check_args = " ";
    check_args += shell_word(py);
    check_args += shell_word(capture);
    check_args += shell_word(kGuest + "/overlay_host/OVLA.BIN");
    const ToolRun check = run_tool(PSX_PYTHON3, check_args);
    EXPECT_EQ(check.output, "found True\n");
}

// The pipeline as the program runs it: the run's captures, compiled by
// our compile script from the build's toolchain folder (its own python,
// generator wrapper, headers and tcc, which compiles in a fraction of
// gcc's time), give shards that a run with the loader takes: the same
// text and mailbox, fewer interpreted instructions.
TEST(HostCapture, TheCapturesCompiledByTheToolchainRunNatively) {
    ScratchDir dir("overlay_host_pipeline");
    ASSERT_TRUE(dir.ok());
    chmod(dir.path().c_str(), 0755);
    const std::string capture = dir.file("overlay_captures.json"), cache = dir.file("cache");
    const std::string toml = kGuest + "/overlay_host.toml";
    const std::string common = "--bios " + shell_word(PSX_KIT_BIOS) + "--disc " +
                               shell_word(kGuest + "/disc/overlay_host.cue") + "--game-config " + shell_word(toml) +
                               "--until-tty 'overlay_host done' --frames 1200 ";
    const ToolRun first =
        run_tool(PSX_HEADLESS_OVERLAY_HOST, common + "--tty " + shell_word(dir.file("tty1")) + "--ram " +
                                                shell_word(dir.file("mbx1")) + "0x801FFF00 0x60 --overlay-capture " +
                                                shell_word(capture));
    ASSERT_EQ(first.status, 0) << first.output;

    // The latest capture and every one the history kept.
    std::vector<std::string> captures{capture};
    for (const auto &e : std::filesystem::directory_iterator(capture + ".d"))
        if (e.path().extension() == ".json") captures.push_back(e.path().string());
    const std::string tc = PSX_OVERLAY_TOOLCHAIN;
    std::filesystem::create_directories(cache);
    chmod(cache.c_str(), 0755);
    for (const std::string &c : captures) {
        const ToolRun compile = run_tool(
            tc + "/python/bin/python3",
            shell_word(tc + "/compile_overlays.py") + "--captures " + shell_word(c) + "--game-toml " +
                shell_word(toml) + "--recompiler " + shell_word(tc + "/tolvane-game") + "--runtime-include " +
                shell_word(tc + "/include") + "--project-root " + shell_word(tc) + "--out-dir " + shell_word(cache) +
                "--compiler tcc --tcc " + shell_word(tc + "/tcc/tcc"));
        EXPECT_EQ(compile.status, 0) << c << "\n" << compile.output;
        EXPECT_NE(compile.output.find("PSX_SHARD_RESULT ok="), std::string::npos) << compile.output;
    }

    const ToolRun native =
        run_tool(PSX_HEADLESS_OVERLAY_HOST, common + "--tty " + shell_word(dir.file("tty2")) + "--ram " +
                                                shell_word(dir.file("mbx2")) + "0x801FFF00 0x60 --overlay-cache " +
                                                shell_word(cache));
    ASSERT_EQ(native.status, 0) << native.output;
    EXPECT_EQ(dir.read("tty2"), dir.read("tty1"));
    EXPECT_EQ(mailbox(dir.file("mbx2")), mailbox(dir.file("mbx1")));
    EXPECT_NE(native.output.find("overlay: shards="), std::string::npos) << native.output;
    EXPECT_EQ(native.output.find("overlay: shards=0 "), std::string::npos) << "no shard was loaded\n" << native.output;
    EXPECT_LT(interpreted(native.output), interpreted(first.output)) << first.output << native.output;
}

}  // namespace
