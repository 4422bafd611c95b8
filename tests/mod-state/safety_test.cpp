// The state file's safety through the shared writer: each of its steps
// failed in turn through the test seam, a regular file where the mods root
// should be, a mods root made on the first save, and an old file made
// read-only that a save still replaces; two programs saving the same first
// state from one folder at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "core/file_write.h"
#include "tests/mod-state/state_world.h"

using mod_state_world::World;
using TolvaneV4::ModSelection;

namespace {

struct StepRow {
    const char *name;
    FileWriteStep step;
    const char *lead;  // the message up to its end, which the row's error or path completes
    bool with_reason;  // ends in the system's text rather than the temporary path
};

TEST(ModStateSafety, AFailedStepLeavesTheOldFileAndNoTemporary) {
    const StepRow rows[] = {
        {"create", FILE_WRITE_STEP_CREATE, "cannot write ", false},
        {"write", FILE_WRITE_STEP_WRITE, "cannot finish ", false},
        {"sync", FILE_WRITE_STEP_SYNC, "cannot finish ", false},
        {"close", FILE_WRITE_STEP_CLOSE, "cannot finish ", false},
        {"rename", FILE_WRITE_STEP_RENAME, "cannot publish state: ", true},
    };
    World w;
    w.manager().selections["alpha"] = ModSelection{true, "", {{"speed", "3"}}, {}};
    ASSERT_TRUE(w.manager().save_state());
    const std::string before = w.state();
    w.manager().selections["beta"].features["slow"].enabled = true;
    for (const StepRow &r : rows) {
        SCOPED_TRACE(r.name);
        file_write_inject_failure(r.step, ENOSPC);
        std::string error;
        EXPECT_FALSE(w.manager().save_state(&error));
        file_write_inject_failure(FILE_WRITE_STEP_NONE, 0);
        const std::string tail = r.with_reason ? std::string(std::strerror(ENOSPC)) : w.state_path() + ".tmp";
        EXPECT_EQ(error, r.lead + tail);
        EXPECT_EQ(w.state(), before);
        EXPECT_FALSE(w.temporary_exists());
    }
    // With nothing armed the same save goes through.
    std::string error;
    EXPECT_TRUE(w.manager().save_state(&error)) << error;
    EXPECT_NE(w.state(), before);
}

TEST(ModStateSafety, AMissingRootIsMadeAndAFileInItsPlaceRefused) {
    World w;
    TolvaneV4::ModPackageManager fresh(w.root() + "/deep/mods");
    fresh.selections["alpha"].enabled = true;
    std::string error;
    ASSERT_TRUE(fresh.save_state(&error)) << error;
    EXPECT_EQ(mod_catalog_tree::read_text(w.root() + "/deep/mods/state.toml"),
              "format_version = 2\n\n[[package]]\nid = \"alpha\"\n");

    mod_catalog_tree::write_text(w.root() + "/plain", "not a folder");
    const std::string below = w.root() + "/plain/mods";
    for (const std::string &root : {w.root() + "/plain", below}) {
        SCOPED_TRACE(root);
        TolvaneV4::ModPackageManager m(root);
        m.selections["alpha"].enabled = true;
        EXPECT_FALSE(m.save_state(&error));
        const std::string lead = "cannot create mods directory: ";
        ASSERT_EQ(error.rfind(lead, 0), 0u) << error;
        const std::string reason = error.substr(lead.size());
        EXPECT_TRUE(reason == std::strerror(ENOTDIR) || reason == std::strerror(EEXIST)) << reason;
        EXPECT_EQ(mod_catalog_tree::read_text(w.root() + "/plain"), "not a folder");
    }
}

TEST(ModStateSafety, AReadOnlyOldFileIsStillReplaced) {
    World w;
    w.manager().selections["alpha"] = ModSelection{true, "", {}, {}};
    ASSERT_TRUE(w.manager().save_state());
    ASSERT_EQ(::chmod(w.state_path().c_str(), 0444), 0);
    w.manager().selections["alpha"].enabled = false;
    std::string error;
    EXPECT_TRUE(w.manager().save_state(&error)) << error;
    EXPECT_EQ(w.state(), "format_version = 2\n\n[[package]]\nid = \"alpha\"\nenabled = false\n");
    EXPECT_FALSE(w.temporary_exists());
}

// Two programs started side by side from one folder, with no state file
// yet, save the same selections: both write the shared temporary name, and
// whichever renames second finds it gone. Both saves succeed, and the file
// holds the state, round after round.
TEST(ModStateSafety, TwoFirstSavesOfTheSameStateAtOnceBothSucceed) {
    World w;
    TolvaneV4::ModPackageManager other(w.root());
    for (TolvaneV4::ModPackageManager *m : {&w.manager(), &other}) {
        std::string error;
        ASSERT_TRUE(m->scan(&error)) << error;
        m->selections["alpha"] = ModSelection{true, "", {{"speed", "3"}}, {}};
    }
    ASSERT_TRUE(w.manager().save_state());
    const std::string expected = w.state();
    int failed = 0;
    for (int round = 0; round < 300; ++round) {
        std::filesystem::remove(w.state_path());
        std::atomic<int> ready{0};
        bool ok[2] = {false, false};
        std::string error[2];
        auto save = [&](int k, TolvaneV4::ModPackageManager *m) {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            ok[k] = m->save_state(&error[k]);
        };
        std::thread a(save, 0, &w.manager()), b(save, 1, &other);
        a.join();
        b.join();
        for (int k = 0; k < 2; ++k)
            if (!ok[k] && failed++ < 3) ADD_FAILURE() << "round " << round << ": " << error[k];
        EXPECT_EQ(w.state(), expected);
    }
    EXPECT_EQ(failed, 0);
}

}  // namespace
