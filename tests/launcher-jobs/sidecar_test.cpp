// The setup sidecars in the working folder, beside this program and beside
// a known relaunch executable; the disc list of a set; removal of an empty
// value; a host that persists alone; the host's persist callbacks; and a
// failed write through the shared writer's seam. This program lives in a
// folder of its own, and its tests take turns (a lock file beside it), so
// no other test sees or changes the files beside it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "core/file_write.h"
#include "launcher/launcher_files.h"
#include "jobs_support.h"

namespace {

using namespace ljtest;

constexpr const char *kNames[] = {"rom.cfg", "disc.cfg", "bios.cfg"};

// What the host's persist callbacks were told.
struct Told {
    int setup_calls = 0, set_calls = 0;
    void *user = nullptr;
    std::string disc, bios;
    std::vector<std::string> discs;
};
Told s_told;

int persist_setup_double(void *user, const char *disc, const char *bios) {
    ++s_told.setup_calls;
    s_told.user = user;
    s_told.disc = disc ? disc : "(null)";
    s_told.bios = bios ? bios : "(null)";
    return 0;
}

int persist_disc_set_double(void *user, const char *const *discs, int count, const char *bios) {
    ++s_told.set_calls;
    s_told.user = user;
    s_told.discs.assign(discs, discs + count);
    s_told.bios = bios ? bios : "(null)";
    return 0;
}

class Sidecars : public Jobs {
protected:
    void SetUp() override {
        Jobs::SetUp();
        char dir[512];
        ASSERT_TRUE(launcher_files_exe_dir(dir, sizeof dir));
        exe_dir = dir;
        lock_fd = open((exe_dir + "/sidecar_test.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(lock_fd, 0);
        ASSERT_EQ(flock(lock_fd, LOCK_EX), 0);
        clean();
        s_told = Told{};
        write_text(at("game.cue"), "x");
        write_text(at("bios.bin"), "b");
    }
    void TearDown() override {
        clean();
        if (lock_fd >= 0) close(lock_fd);
        Jobs::TearDown();
    }
    void clean() {
        for (const char *name : kNames) fs::remove(exe_dir + "/" + name);
    }
    std::string content(const std::string &dir, const char *name) const {
        const std::string path = dir + "/" + name;
        return fs::exists(path) ? read_text(path) : "(none)";
    }

    VorlinLauncherCConfig config() {
        VorlinLauncherCConfig c = psx_config();
        c.bios_step = 1;
        c.codegen_available = 1;
        c.rebuild = rebuild_slot;
        c.persist_setup = persist_setup_double;
        c.persist_disc_set = persist_disc_set_double;
        c.persist_user = &s_told;
        return c;
    }

    std::string exe_dir;
    int lock_fd = -1;
};

TEST_F(Sidecars, EveryPlaceGetsOneLine) {
    auto m = start_model(config(), at("game.cue"), at("bios.bin"));
    // A build that succeeds names the relaunch executable; the sidecars
    // follow it there.
    launcher_model_start_rebuild(m.get());
    ASSERT_EQ(m->busy, 1);
    fs::create_directories(at("relaunch"));
    finish_job(m.get(), 0, 1, at("relaunch/game"));
    ASSERT_STREQ(m->relaunch_exe, at("relaunch/game").c_str());
    for (const std::string &dir : {scratch.path(), exe_dir, at("relaunch")}) {
        SCOPED_TRACE(dir);
        EXPECT_EQ(content(dir, "rom.cfg"), at("game.cue") + "\n");
        EXPECT_EQ(content(dir, "disc.cfg"), at("game.cue") + "\n");
        EXPECT_EQ(content(dir, "bios.cfg"), at("bios.bin") + "\n");
    }
    EXPECT_EQ(s_told.setup_calls, 1);
    EXPECT_EQ(s_told.user, &s_told);
    EXPECT_EQ(s_told.disc, at("game.cue"));
    EXPECT_EQ(s_told.bios, at("bios.bin"));

    // Empty values remove the files everywhere.
    launcher_model_set_rom(m.get(), "");
    launcher_model_set_bios_path(m.get(), "");
    for (const std::string &dir : {scratch.path(), exe_dir, at("relaunch")}) {
        SCOPED_TRACE(dir);
        for (const char *name : kNames) EXPECT_EQ(content(dir, name), "(none)") << name;
    }
    EXPECT_EQ(s_told.disc, "");
    EXPECT_EQ(s_told.bios, "");

    // Without the BIOS step bios.cfg is left alone.
    write_text(at("bios.cfg"), "host's own\n");
    m->bios_step = 0;
    launcher_setup_persist(m.get());
    EXPECT_EQ(content(scratch.path(), "bios.cfg"), "host's own\n");
}

TEST_F(Sidecars, ADiscSet) {
    write_text(at("d1.cue"), "1");
    write_text(at("d3.cue"), "3");
    std::vector<std::string> paths;
    for (int i = 1; i <= 10; ++i) paths.push_back(at("d" + std::to_string(i) + ".cue"));
    std::vector<VorlinLauncherCDisc> table;
    for (const std::string &p : paths) table.push_back({0, nullptr, p.c_str()});
    VorlinLauncherCConfig c = config();
    c.discs = table.data();
    c.disc_count = 3;
    auto m = start_model(c, at("d1.cue"), at("bios.bin"));
    ASSERT_EQ(launcher_model_disc_count(m.get()), 3);

    // The host's table loses disc 2's path: an empty line for it.
    table[1].path = "";
    m->setup_open = 1;
    launcher_model_finish_setup(m.get());
    EXPECT_EQ(m->setup_open, 1) << "a set with a disc not located does not finish";
    launcher_setup_persist(m.get());
    const std::string list = at("d1.cue") + "\n\n" + at("d3.cue") + "\n";
    EXPECT_EQ(content(scratch.path(), "disc.cfg"), list);
    EXPECT_EQ(content(exe_dir, "disc.cfg"), list);
    EXPECT_EQ(content(scratch.path(), "rom.cfg"), at("d1.cue") + "\n");
    EXPECT_EQ(s_told.set_calls, 1);
    EXPECT_EQ(s_told.setup_calls, 0);
    EXPECT_EQ(s_told.discs, (std::vector<std::string>{at("d1.cue"), "", at("d3.cue")}));
    EXPECT_EQ(s_told.bios, at("bios.bin"));

    // No empty line before the first path; without a disc that opens the
    // selected image stands for the set.
    table[1].path = paths[1].c_str();
    table[0].path = "";
    launcher_setup_persist(m.get());
    EXPECT_EQ(content(scratch.path(), "disc.cfg"), at("d2.cue") + "\n" + at("d3.cue") + "\n");
    fs::remove(at("d3.cue"));
    launcher_setup_persist(m.get());
    EXPECT_EQ(content(scratch.path(), "disc.cfg"), at("d1.cue") + "\n");
    table[0].path = paths[0].c_str();

    // A set of ten gives the host eight.
    c.disc_count = 10;
    auto ten = start_model(c, at("d1.cue"), at("bios.bin"));
    launcher_setup_persist(ten.get());
    ASSERT_EQ(s_told.discs.size(), 8u);
    EXPECT_EQ(s_told.discs[7], at("d8.cue"));
}

TEST_F(Sidecars, AHostThatPersistsAlone) {
    VorlinLauncherCConfig c = config();
    c.host_persists_only = 1;
    auto m = start_model(c, at("game.cue"), at("bios.bin"));
    write_text(at("rom.cfg"), "old\n");
    write_text(exe_dir + "/bios.cfg", "old bios\n");
    m->setup_open = 1;
    launcher_model_finish_setup(m.get());
    EXPECT_EQ(m->setup_open, 0);
    EXPECT_EQ(content(scratch.path(), "rom.cfg"), "old\n");
    EXPECT_EQ(content(scratch.path(), "disc.cfg"), "(none)");
    EXPECT_EQ(content(scratch.path(), "bios.cfg"), "(none)");
    EXPECT_EQ(content(exe_dir, "rom.cfg"), "(none)");
    EXPECT_EQ(content(exe_dir, "bios.cfg"), "old bios\n");
    EXPECT_EQ(s_told.setup_calls, 1);
    EXPECT_EQ(s_told.disc, at("game.cue"));
    EXPECT_EQ(s_told.bios, at("bios.bin"));
}

TEST_F(Sidecars, AFailedWriteKeepsTheOldFile) {
    auto m = start_model(config(), at("game.cue"), at("bios.bin"));
    const std::string old = "an old choice\r\nwith two lines\n";
    write_text(at("rom.cfg"), old);
    // The first write (rom.cfg in the working folder) loses its rename.
    file_write_inject_failure(FILE_WRITE_STEP_RENAME, EIO);
    launcher_setup_persist(m.get());
    EXPECT_EQ(read_text(at("rom.cfg")), old);
    EXPECT_FALSE(fs::exists(at("rom.cfg.tmp")));
    EXPECT_EQ(content(exe_dir, "rom.cfg"), at("game.cue") + "\n") << "the next places are written";
    EXPECT_EQ(content(scratch.path(), "bios.cfg"), at("bios.bin") + "\n");
    file_write_inject_failure(FILE_WRITE_STEP_NONE, 0);
}

}  // namespace
