// Generate, Rebuild and FMV optimisation over the fake generator: the
// command lines in their order, arguments that a shell would have split,
// the disc set, the refusals, the BIOS choice with the retail search, and
// the files Generate leaves.
#include <gtest/gtest.h>

#include <ctime>

#include "core/crc32.h"
#include "tests/codegen-runs/runs_world.h"
#include "tests/launcher-jobs/jobs_support.h"

namespace runs_test {
namespace {

using V = std::vector<std::string>;

// Makes the parent folders first, so a test can drop a dump into a bios folder that does not exist
// yet; folders already there are no error.
void put_bytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    fs::create_directories(fs::path(path).parent_path());
    ljtest::write_bytes(path, bytes);
}

// The wrappers return the host's own 1 or 0 and keep its message in last_err_, so that a failed
// ASSERT can print the reason. The line builders give the whole expected argument list, which the
// tests compare element by element, order included.
class Commands : public RunsTest {
protected:
    int generate(const std::string &disc, std::string *err = nullptr, Progress *progress = nullptr) {
        char out[512] = "", buf[256] = "";
        // The callback and its user pointer go together: without a Progress the host gets null for
        // both and reports to nobody.
        const int ok = host_prepare_generate(disc.c_str(), out, sizeof out, buf, sizeof buf,
                                             progress ? Progress::record : nullptr, progress);
        last_err_ = buf;
        if (err) *err = buf;
        if (ok) {
            // On success the host hands the disc back spelled as it was given: "disc.cue" stays
            // relative here, even though disc.cfg records its real path.
            EXPECT_EQ(std::string(out), disc);
        }
        return ok;
    }
    // An optimise of 0 asks for the plain rebuild and 1 for the FMV run. The out path is copied on
    // failure too, so a caller should look at the result before using it.
    int rebuild(const std::string &disc, int optimise, std::string *err = nullptr, std::string *out = nullptr) {
        char o[512] = "", buf[256] = "";
        const int ok = host_rebuild_game_ex(disc.c_str(), optimise, o, sizeof o, buf, sizeof buf, nullptr, nullptr);
        last_err_ = buf;
        if (err) *err = buf;
        if (out) *out = o;
        return ok;
    }
    V generate_line(const std::string &disc, const std::string &bios = "") const {
        V line = {"generate", "--project-root", root_.string(), "--config", (root_ / "game.toml").string(), "--disc", disc};
        // Running without a BIOS is expressed by leaving the flag out, not by an empty argument.
        // When present, the pair sits between the disc and --gen-marker.
        if (!bios.empty()) line.insert(line.end(), {"--bios", bios});
        line.insert(line.end(), {"--gen-marker", "SLUS_907.13_dispatch.c", "--json-progress"});
        return line;
    }
    // The part that plain and FMV rebuilds share; each test appends its own tail. It reads
    // g_build_dir when called, so call it while the host points at the root under test.
    V rebuild_head() const {
        return {"rebuild", "--project-root", root_.string(), "--config", (root_ / "game.toml").string(),
                "--build-dir", g_build_dir, "--target", "psx-runtime", "--exe-basename", "Brimwald___Gate_of_Ostermere"};
    }
    // A pack of our pack tool named by QUENSEL_TOOLCHAIN_DIR, so that the
    // toolchain is ready without a download.
    void ready_pack() { set_var("QUENSEL_TOOLCHAIN_DIR", real_pack(base() / "pack").string()); }
    std::string last_err_;  // the message of the last call
};

TEST_F(Commands, GenerateLinesWithAndWithoutBios) {
    write_file(root_ / "disc.cue", "cue");
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(generate("disc.cue"), 1) << last_err_;
    write_file(base() / "dumps/scph.bin", "x");
    // The detour through ".." shows that the path is resolved before use: both the log line and
    // the --bios argument below carry the real path.
    host_persist_setup(nullptr, nullptr, (base() / "dumps/../dumps/scph.bin").c_str());
    ASSERT_EQ(generate("disc.cue"), 1) << last_err_;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "tolvane-codegen: generate disc=disc.cue bios=(OpenBIOS)\n"
              "tolvane-codegen: generate disc=disc.cue bios=" + real(base() / "dumps/scph.bin") + "\n");
    // The disc named relative to the root was persisted as its real path.
    EXPECT_EQ(read_file(root_ / "disc.cfg"), real(root_ / "disc.cue") + "\n");
    const auto seen = calls();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], generate_line("disc.cue"));
    EXPECT_EQ(seen[1], generate_line("disc.cue", real(base() / "dumps/scph.bin")));
}

TEST_F(Commands, DiscPathIsOneArgumentWithoutAShell) {
    // A leading dash, blanks, quotes, two command substitutions and a semicolon: each would change
    // the command if the path were pasted into a shell line or split at blanks.
    const std::string disc = "-my disc \"quoted\" $(touch x) `touch x`; rm -rf nothing.cue";
    ASSERT_EQ(generate(disc), 1) << last_err_;
    ready_pack();
    // Names the program the fake generator is to leave behind. Without it a rebuild that exits
    // with 0 still fails, as RebuildWithoutTheProgramFails shows.
    write_file(fake_ / "tolvane_cli.py.touch", g_exe_path);
    ASSERT_EQ(rebuild(disc, 0), 1) << last_err_;
    const auto seen = calls();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], generate_line(disc));
    V line = rebuild_head();
    // A plain rebuild passes the disc on even though no such file exists; only the FMV run insists
    // on a disc that is there.
    line.insert(line.end(), {"--disc", disc, "--no-pgo", "--prune-after", "build-intermediates", "--json-progress"});
    EXPECT_EQ(seen[1], line);
    // Had a shell expanded either substitution, touch would have left a file named x in its
    // working folder, so the folders a child might run in are searched.
    for (const fs::path &dir : {base(), root_, fake_, fs::path(g_build_dir)}) EXPECT_FALSE(fs::exists(dir / "x")) << dir;
}

TEST_F(Commands, RebuildAndFmvLines) {
    ready_pack();
    write_file(fake_ / "tolvane_cli.py.touch", g_exe_path);
    write_file(root_ / "disc.cue", "cue");
    // The FMV run below refuses to start without the generated game C; the two plain rebuilds do
    // not depend on this step being last.
    make_sources(root_);
    std::string out;
    ASSERT_EQ(rebuild("", 0, nullptr, &out), 1) << last_err_;
    EXPECT_EQ(out, g_exe_path);
    ASSERT_EQ(rebuild((root_ / "disc.cue").string(), 0), 1) << last_err_;
    ASSERT_EQ(rebuild((root_ / "disc.cue").string(), 1), 1) << last_err_;
    const auto seen = calls();
    ASSERT_EQ(seen.size(), 3u);
    V plain = rebuild_head(), with_disc = rebuild_head(), fmv = rebuild_head();
    // With an empty disc the --disc pair disappears altogether. Plain rebuilds switch PGO off and
    // prune the intermediates.
    plain.insert(plain.end(), {"--no-pgo", "--prune-after", "build-intermediates", "--json-progress"});
    with_disc.insert(with_disc.end(), {"--disc", (root_ / "disc.cue").string(), "--no-pgo", "--prune-after",
                                       "build-intermediates", "--json-progress"});
    // The FMV line has no --prune-after: it swaps both plain options for --force-pgo and
    // --pgo-video, and keeps --json-progress at the end.
    fmv.insert(fmv.end(), {"--disc", (root_ / "disc.cue").string(), "--force-pgo", "--pgo-video", "--json-progress"});
    EXPECT_EQ(seen[0], plain);
    EXPECT_EQ(seen[1], with_disc);
    EXPECT_EQ(seen[2], fmv);
}

TEST_F(Commands, DiscSetRunsFirstAndItsFailureOnlyReports) {
    // The second path holds a blank, so the recorded call also shows that each disc stays one
    // argument.
    const char *set[] = {"/d/one.cue", "/d/two two.cue", "/d/three.cue"};
    host_persist_setup_discs(nullptr, set, 3, nullptr);
    // Makes the disc set script, not the generator, print nothing and exit with 1.
    script("", "1", "update_disc_set.py");
    Progress progress;
    ASSERT_EQ(generate("/d/one.cue", nullptr, &progress), 1) << last_err_;
    const auto recorded = calls("update_disc_set.py");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0], (V{"--game-toml", (root_ / "game.toml").string(), "/d/one.cue", "/d/two two.cue", "/d/three.cue"}));
    // The generator still ran once and generate returned 1: a set that cannot be recorded costs a
    // report, not the run.
    EXPECT_EQ(calls().size(), 1u);
    // Both reports carry 0.03, so the failure changes the text without moving the bar. The escapes
    // are the UTF-8 bytes of an ellipsis and, below, of a dash.
    EXPECT_TRUE(progress.has("Recording the disc set\xE2\x80\xA6", 0.03f));
    EXPECT_TRUE(progress.has("Could not record every disc \xE2\x80\x94 continuing with the boot disc.", 0.03f));
    ASSERT_FALSE(progress.steps.empty());
    EXPECT_EQ(progress.steps.front(), std::make_pair(std::optional<std::string>("Starting tolvane generate\xE2\x80\xA6"), 0.02f));
    EXPECT_EQ(progress.steps.back(), std::make_pair(std::optional<std::string>("Generate complete"), 1.0f));

    // A set with an empty entry is not recorded.
    const char *gap[] = {"/d/one.cue", "", "/d/three.cue"};
    // One blank entry drops the whole set instead of recording the other two. The call log is
    // never cleared in this test, so a count still at 1 means that this second run added nothing.
    host_persist_setup_discs(nullptr, gap, 3, nullptr);
    ASSERT_EQ(generate("/d/one.cue"), 1) << last_err_;
    EXPECT_EQ(calls("update_disc_set.py").size(), 1u);
}

// Each step leaves one thing wrong and checks the message for it, then repairs it for the next;
// the order therefore matters. The last check shows that no refusal got as far as starting the
// generator.
TEST_F(Commands, Refusals) {
    std::string err;
    g_ready = 0;
    EXPECT_EQ(generate("disc.cue", &err), 0);
    EXPECT_EQ(err, "Local codegen tools are not available.");
    EXPECT_EQ(rebuild("", 0, &err), 0);
    EXPECT_EQ(err, "CMake build environment is not available.");
    g_ready = 1;
    EXPECT_EQ(generate("", &err), 0);
    EXPECT_EQ(err, "No disc selected.");
    // An empty build folder gives the same message as tools that are not ready, although g_ready
    // is 1 again.
    g_build_dir[0] = '\0';
    EXPECT_EQ(rebuild("", 0, &err), 0);
    EXPECT_EQ(err, "CMake build environment is not available.");
    // Gives the host back the build folder emptied above, and with the sources in place only the
    // disc can be at fault in the loop.
    point_host_at(root_);
    make_sources(root_);
    for (const char *disc : {"", "/nonexistent/disc.cue"}) {
        EXPECT_EQ(rebuild(disc, 1, &err), 0);
        EXPECT_EQ(err, "Select a playable disc image before optimizing FMV.");
    }
    // The disc now exists, so the check moves on to the sources. The file removed is the one
    // Generate passes as --gen-marker.
    fs::remove(root_ / "generated/SLUS_907.13_dispatch.c");
    write_file(root_ / "disc.cue", "cue");
    EXPECT_EQ(rebuild((root_ / "disc.cue").string(), 1, &err), 0);
    EXPECT_EQ(err, "Generated game C is missing \xE2\x80\x94 finish Generate & rebuild in the setup wizard first.");
    EXPECT_TRUE(calls().empty());
}

TEST_F(Commands, UnwritableRootStopsBeforeTheToolchain) {
    // A folder standing where the probe file should go cannot be opened for writing even by root,
    // whom permission bits would not stop.
    fs::create_directories(root_ / ".tolvane_write_probe");
    set_var("QUENSEL_PYTHON", nullptr);
    set_var("PATH", std::string("/nonexistent"));  // a toolchain step would have to download
    std::string err;
    Progress progress;
    EXPECT_EQ(generate("disc.cue", &err, &progress), 0);
    EXPECT_EQ(err, "The install folder is not writable: " + root_.string() +
                       ". Move the game folder somewhere writable (e.g. your user folder) or fix its permissions, "
                       "then retry.");
    // Not even the starting report at 0.02 was sent, and the data folder stayed empty: the check
    // comes before both.
    EXPECT_TRUE(progress.steps.empty());
    EXPECT_TRUE(fs::is_empty(data_));
    EXPECT_TRUE(calls().empty());
}

TEST_F(Commands, StaleBiosCfgRunsWithoutBiosAndSearchesNothing) {
    write_file(root_ / "bios.cfg", (base() / "gone.bin").string() + "\n");
    write_file(base() / "bios.cfg", "/nowhere/scph.bin\n");
    // A dump the search would find.
    const std::vector<uint8_t> dump = ljtest::image_with_crc(0x37157331u);
    // Only the stale choice keeps this dump from being adopted; with no bios.cfg at all the search
    // would run.
    put_bytes((root_ / "bios/SCPH1001.BIN").string(), dump);
    ASSERT_EQ(generate("disc.cue"), 1) << last_err_;
    EXPECT_EQ(calls()[0], generate_line("disc.cue"));
    EXPECT_FALSE(fs::exists(root_ / "bios.cfg"));
    EXPECT_FALSE(fs::exists(base() / "bios.cfg"));
    // An empty path with the explicit flag set means "decided: no BIOS", which is different from
    // undecided and is what holds back the search. Both stale bios.cfg files are gone as well.
    EXPECT_STREQ(g_wizard_bios, "");
    EXPECT_EQ(g_wizard_bios_explicit, 1);
}

TEST_F(Commands, ExplicitNoBiosSkipsTheSearch) {
    put_bytes((root_ / "bios/SCPH1001.BIN").string(), ljtest::image_with_crc(0x37157331u));
    // An empty string is a choice of no BIOS, unlike the null passed for the settings beside it.
    // The matching dump under the root must then stay unused.
    host_persist_setup(nullptr, nullptr, "");
    ASSERT_EQ(generate("disc.cue"), 1) << last_err_;
    EXPECT_EQ(calls()[0], generate_line("disc.cue"));
    EXPECT_FALSE(fs::exists(root_ / "bios.cfg"));
}

TEST_F(Commands, RetailSearchAdoptsTheRightDumpOnly) {
    // The root two folders down: the "bios" folder two levels above it
    // holds the dump.
    const fs::path deep = base() / "outer/inner/game";
    fs::create_directories(deep.parent_path());
    // The rename takes the contents of the root along, so the new parent must exist first, and
    // root_ and the host's paths must be set again afterwards.
    fs::rename(root_, deep);
    root_ = deep;
    point_host_at(root_);
    const std::vector<uint8_t> good = ljtest::image_with_crc(0x37157331u);
    ASSERT_EQ(crc32_compute(good.data(), good.size()), 0x37157331u);
    put_bytes((base() / "zlib-check.bin").string(), good);
    // A second opinion from Python's zlib, so that the forced checksum does not rest on our own
    // crc32 alone. A mismatch makes sys.exit receive True, which is exit status 1.
    EXPECT_TRUE(codegen_spawn_quiet({PSX_PYTHON3, "-c",
                                     "import sys, zlib; sys.exit(zlib.crc32(open(sys.argv[1], 'rb').read()) != 0x37157331)",
                                     (base() / "zlib-check.bin").string()}))
        << "zlib disagrees with the forced CRC-32";
    // One byte short and in the nearer folder: a search that went by name or took the first hit
    // would adopt this one instead of the full dump further up.
    std::vector<uint8_t> short_one(good.begin(), good.end() - 1);
    put_bytes((base() / "outer/inner/bios/SCPH1001.BIN").string(), short_one);  // one level up, short
    put_bytes((base() / "outer/bios/scph1001.bin").string(), good);            // two levels up
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(generate("disc.cue"), 1) << last_err_;
    const std::string logged = ::testing::internal::GetCapturedStderr();
    const std::string want = real(base() / "outer/bios/scph1001.bin");
    EXPECT_NE(logged.find("tolvane-codegen: setup adopted retail BIOS " + want + "\n"), std::string::npos) << logged;
    // The adopted dump serves the same run that found it, and is then written to both bios.cfg
    // files and staged for later ones.
    EXPECT_EQ(calls()[0], generate_line("disc.cue", want));
    EXPECT_EQ(read_file(root_ / "bios.cfg"), want + "\n");
    EXPECT_EQ(read_file(base() / "bios.cfg"), want + "\n");
    EXPECT_STREQ(g_wizard_bios, want.c_str());

    // The short one alone is passed over.
    codegen_host_choices_reset();
    fs::remove(base() / "outer/bios/scph1001.bin");
    // A bios.cfg left behind would name the dump just removed. That counts as a stale choice,
    // which runs without a BIOS and without searching, so the last check would pass without the
    // short dump ever being looked at.
    for (const fs::path &p : {root_ / "bios.cfg", base() / "bios.cfg",
                              fs::path(g_exe_path).parent_path() / "bios.cfg", fs::path(g_build_dir) / "bios.cfg"})
        fs::remove(p);
    ASSERT_EQ(generate("disc.cue"), 1) << last_err_;
    EXPECT_EQ(calls()[1], generate_line("disc.cue"));
}

TEST_F(Commands, GenerateLeavesTheTimeAndStagedBiosMustExist) {
    const long long before = std::time(nullptr);
    ASSERT_EQ(generate("disc.cue"), 1) << last_err_;
    const long long after = std::time(nullptr);
    const std::string stamp = read_file(root_ / ".tolvane_last_generate");
    ASSERT_FALSE(stamp.empty());
    EXPECT_EQ(stamp.back(), '\n');
    // The number is read up to the newline, and must lie between the clock readings taken around
    // the call, both ends included.
    const long long t = std::stoll(stamp);
    EXPECT_GE(t, before);
    EXPECT_LE(t, after);

    // Writes the staged path directly into the host's state. A missing file named by bios.cfg is
    // dropped quietly, but a missing staged one refuses the run.
    codegen_copy(g_wizard_bios, sizeof g_wizard_bios, "/nonexistent/scph.bin");
    std::string err;
    EXPECT_EQ(generate("disc.cue", &err), 0);
    EXPECT_EQ(err, "Staged BIOS not found: /nonexistent/scph.bin");
}

TEST_F(Commands, RebuildWithoutTheProgramFails) {
    ready_pack();
    std::string err;
    // The fake exits with 0 but was given no program to leave, so success of the child alone is
    // not enough.
    EXPECT_EQ(rebuild("", 0, &err), 0);
    EXPECT_EQ(err, std::string("Build succeeded but binary missing: ") + g_exe_path);
    // Now the child itself fails, and the message of its error event becomes the detail after the
    // exit status.
    script("{\"event\":\"error\",\"message\":\"ninja: build stopped\"}\n", "1");
    EXPECT_EQ(rebuild("", 0, &err), 0);
    EXPECT_EQ(err, "tolvane rebuild failed (exit 1): ninja: build stopped");
}

}  // namespace
}  // namespace runs_test
