// The relaunch in child processes: nothing recorded, a recorded probe
// program that becomes the child (same process id) and finds its
// arguments, working folder, host environment and sidecars, a project root
// removed before the relaunch, a recorded file that cannot be started.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "launcher/codegen_host_env.h"
#include "tests/launcher-relaunch/apply_world.h"

namespace relaunch_test {
namespace {

// Runs the relaunch inside a forked child and judges it from the parent by exit status, captured
// output and the report the probe program leaves. SetUp fills the project root and lays out the
// probe and the BIOS in the parent, so the child inherits them; relaunch() sets the recorded
// program, BIOS choice and host environment in the child, which leaves the parent's process-wide
// state as it was. The tests cover one relaunch that works, one without its root and two that must
// end with status 1.
class Relaunch : public ApplyTest {
protected:
    void SetUp() override {
        ApplyTest::SetUp();
        codegen_copy(g_project_root, sizeof g_project_root, root_.c_str());
        fs::create_directories(root_ / "build-release");
        probe_ = root_ / "build-release/Brimwald___Gate_of_Ostermere";
        // A copy in the test's own tree is needed because the probe looks for disc.cfg and
        // bios.cfg in the folder of argv[0].
        fs::copy_file(PSX_RELAUNCH_PROBE, probe_);
        report_ = base() / "report.txt";
        write_file(base() / "bios/scph.bin", std::string(16, 'b'));
    }
    // The child: the probe recorded, the BIOS chosen, the pack variable and
    // the report's name only in the host environment.
    ChildEnd relaunch(const fs::path &recorded, const char *disc = "/discs/game.cue") {
        return in_child(base().string(), [&]() -> std::string {
            std::snprintf(g_last_relaunch_exe, sizeof g_last_relaunch_exe, "%s", recorded.c_str());
            codegen_copy(g_wizard_bios, sizeof g_wizard_bios, (base() / "bios/scph.bin").c_str());
            codegen_env_set("TOLVANE_TOOLCHAIN_DIR", "/packs/cmake-clang");
            codegen_env_set("PROBE_REPORT", report_.c_str());
            // When the program starts, it replaces this process and the return below is not
            // reached, so exit status 0 then comes from the probe's main.
            psx_game_codegen_relaunch_or_exit(disc);
            return "returned";
        });
    }
    std::string report() const { return read_file(report_); }

    fs::path probe_, report_;
};

TEST_F(Relaunch, NothingRecordedEndsWithStatusOneAndTouchesNothing) {
    const auto before = codegen_test::tree_picture(base() / "game");
    const ChildEnd end = in_child(base().string(), [] {
        g_last_relaunch_exe[0] = '\0';
        psx_game_codegen_relaunch_or_exit("/discs/game.cue");
        return std::string("returned");
    });
    EXPECT_TRUE(end.exited);
    // A call that came back would let in_child write "returned" and exit 0, so status 1 shows that
    // the relaunch itself ended the process.
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.err, "tolvane-codegen: relaunch requested but no path\n");
    EXPECT_EQ(codegen_test::tree_picture(base() / "game"), before);
}

TEST_F(Relaunch, TheChildBecomesTheRecordedProgram) {
    const ChildEnd end = relaunch(probe_);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    // The probe's own pid must equal the forked child's, which holds for an exec in place but not
    // for a newly spawned process. The BIOS is compared in canonical form, with links in the
    // temporary path resolved.
    EXPECT_EQ(report(), "pid=" + std::to_string(end.pid) + "\nargc=2\nargv0=" + probe_.string() +
                            "\nargv1=--launcher\ncwd=" + root_.string() +
                            "\npack=/packs/cmake-clang\ndisc=/discs/game.cue\nbios=" +
                            fs::canonical(base() / "bios/scph.bin").string() + "\n");
    EXPECT_NE(end.err.find("tolvane-codegen: relaunching " + probe_.string() + "\n"), std::string::npos) << end.err;
    EXPECT_EQ(end.err.find("chdir"), std::string::npos) << end.err;
}

TEST_F(Relaunch, RemovedRootIsReportedAndTheProgramStillRuns) {
    // The program outside the root, which goes before the relaunch.
    const fs::path elsewhere = base() / "bin/Brimwald___Gate_of_Ostermere";
    fs::create_directories(elsewhere.parent_path());
    fs::copy_file(PSX_RELAUNCH_PROBE, elsewhere);
    fs::remove_all(root_);
    const ChildEnd end = relaunch(elsewhere);
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_NE(end.err.find("tolvane-codegen: chdir(" + root_.string() + ") failed: No such file or directory\n"),
              std::string::npos)
        << end.err;
    // in_child had already moved to base(), so that folder remains the working one when the change
    // to the root fails.
    EXPECT_NE(report().find("argv1=--launcher\ncwd=" + base().string() + "\n"), std::string::npos) << report();
    EXPECT_NE(report().find("disc=/discs/game.cue\n"), std::string::npos) << report();
}

TEST_F(Relaunch, FileThatCannotStartEndsWithStatusOne) {
    const fs::path plain = root_ / "build-release/not_a_program";
    write_file(plain, "text\n");
    // Without an execute bit execv gives EACCES, the "Permission denied" expected below.
    chmod(plain.c_str(), 0644);
    const ChildEnd end = relaunch(plain);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 1);
    EXPECT_NE(end.err.find("tolvane-codegen: execv failed: Permission denied\n"), std::string::npos) << end.err;
    EXPECT_FALSE(fs::exists(report_));
}

}  // namespace
}  // namespace relaunch_test
