// The mod runtime on the "mods" folder beside the program, and the
// start-up worker: started only with the overlay cache, given the
// start-up's inputs, its exception carried to the join.
#include <chrono>
#include <thread>

#include "doubles.h"
#include "host/startup_worker.h"
#include "settings_world.h"

namespace {

class Worker : public SettingsWorld {
protected:
    void SetUp() override {
        SettingsWorld::SetUp();
        reset_doubles();
    }
    // The release comes before the join: a worker double told to block waits for it, and joining
    // first would hang the test. Joining before the base teardown keeps the thread from outliving
    // the test's scratch folder.
    void TearDown() override {
        g_worker_release = true;
        startup_worker_join();
        SettingsWorld::TearDown();
    }
    // Turns the overlay cache on and gives each input a value of its own, so that a swapped or
    // dropped one shows in g_worker_seen.
    void cache_on() {
        StartupValues::OverlayInputs &o = values.overlay;
        o.cache = true;
        o.project_root = root() / "project";
        o.native_block = {0x80012340, 0x80056780};
        o.config_hash = 0xC0FFEEu;
        o.backend = "tcc";
        o.has_autocompile_cmd = true;
        o.autocompile_cmd = "gcc -O2";
        o.capture_history = true;
        o.capture_persist_dir = "captures";
        values.game_id = "SLUS_907.13";
        g_active_config_path = (root() / "project" / "game.toml").string();
    }
};

TEST_F(Worker, TheModRuntimeOpensTheModsFolderBesideTheProgram) {
    values.game_id = "SLUS_907.13";
    values.entry_pc = 0x80018000;
    values.boot_exe_path = "/discs/SLUS_907.13";
    EXPECT_EQ(run(startup_mods_phase), STARTUP_PHASE_NEXT);
    EXPECT_EQ(g_mods_seen, (bin() / "mods").string() + "|SLUS_907.13|0x80018000|/discs/SLUS_907.13");
    EXPECT_EQ(out + err, "");
}

// Unlike a worker failure, this one does not end the start-up: the phase reports it on standard
// error and still answers NEXT.
TEST_F(Worker, ModsThatCannotBeOpenedAreReportedAndStartUpGoesOn) {
    g_mods_fail = true;
    g_mods_error = "state.toml: bad selection table";
    EXPECT_EQ(run(startup_mods_phase), STARTUP_PHASE_NEXT);
    EXPECT_EQ(err, "tolvane: mods unavailable: state.toml: bad selection table\n");
}

TEST_F(Worker, WithoutTheOverlayCacheNoThreadStarts) {
    EXPECT_EQ(run(startup_worker_phase), STARTUP_PHASE_NEXT);
    EXPECT_FALSE(startup_worker_running());
    // The join phase runs whether or not a thread was started, so it has to pass quietly when
    // there is none.
    EXPECT_EQ(run(startup_worker_join_phase), STARTUP_PHASE_NEXT);
    EXPECT_EQ(g_worker_calls, 0);
    EXPECT_EQ(out + err, "");
}

TEST_F(Worker, TheWorkerIsGivenTheStartUpsInputs) {
    cache_on();
    EXPECT_EQ(run(startup_worker_phase), STARTUP_PHASE_NEXT);
    EXPECT_EQ(run(startup_worker_join_phase), STARTUP_PHASE_NEXT);
    EXPECT_FALSE(startup_worker_running());
    EXPECT_EQ(g_worker_calls, 1);
    // Read only after the join, when the worker has finished writing it. Numbers are in decimal
    // here: 0x80012340 is 2147558208 and 0x80056780 is 2147837824.
    EXPECT_EQ(g_worker_seen, (bin() / "program").string() + "|" + (root() / "project").string() +
                                 "|SLUS_907.13|history|captures|" + std::to_string(0xC0FFEEu) +
                                 "|2147558208,2147837824|tcc|" + (root() / "project" / "game.toml").string() +
                                 "|gcc -O2|-");
}

// The failure shows nothing until the join, then ends the start-up.
TEST_F(Worker, AWorkerFailureIsShownOnlyAtTheJoin) {
    cache_on();
    g_worker_double = WorkerDouble::ThrowStd;
    EXPECT_EQ(run(startup_worker_phase), STARTUP_PHASE_NEXT);
    while (!g_worker_finished) std::this_thread::yield();
    EXPECT_EQ(out + err, "");
    EXPECT_EQ(run(startup_worker_join_phase), STARTUP_PHASE_END);
    EXPECT_EQ(values.exit_code, 1);
    EXPECT_EQ(err, "tolvane: overlay cache init failed: overlay capture path exceeds runtime limit\n");
    EXPECT_EQ(out, "");

    // The carried failure is read once.
    fresh_values();
    EXPECT_EQ(run(startup_worker_join_phase), STARTUP_PHASE_NEXT);
}

// Such an exception has no what() to print, hence the fixed text. It still has to be caught on the
// worker's side, because an exception that leaves a std::thread's function terminates the program.
TEST_F(Worker, AFailureThatIsNoStandardExceptionEndsTheStartUpToo) {
    cache_on();
    g_worker_double = WorkerDouble::ThrowOther;
    run(startup_worker_phase);
    EXPECT_EQ(run(startup_worker_join_phase), STARTUP_PHASE_END);
    EXPECT_EQ(err, "tolvane: overlay cache init failed: unknown error\n");
}

TEST_F(Worker, TheJoinWaitsForAWorkerStillRunning) {
    cache_on();
    g_worker_double = WorkerDouble::Block;
    run(startup_worker_phase);
    EXPECT_TRUE(startup_worker_running());
    // The join blocks this thread, so another one has to release the worker. The finished flag
    // checked after the join shows that it really waited.
    std::thread release([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        g_worker_release = true;
    });
    startup_worker_join();
    EXPECT_TRUE(g_worker_finished);
    EXPECT_FALSE(startup_worker_running());
    // Destroying a std::thread that is still joinable terminates the program.
    release.join();
}

}  // namespace
