// Filling the launcher's configuration record from this game's table in
// scratch roots: a table without its build target or program name, the
// force-setup variable, a build folder that cannot be resolved, a complete
// root with every slot and text, a game of three discs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/codegen_host_install.h"
#include "launcher/codegen_setup.h"
#include "tests/launcher-relaunch/apply_world.h"

namespace relaunch_test {
namespace {

// Calls tolvane_codegen_host_apply with a fresh record and either the game's table or a changed
// copy, then reads back what was filled in. The project root is laid out first, and environment
// variables, game.toml and the stamp file steer the result. The call also sets the host's g_
// variables, so checks on those depend on the apply just before them. text() turns a null pointer
// into "(null)", so a missing text fails a comparison instead of breaking the std::string
// constructor.
std::string text(const char *t) { return t ? t : "(null)"; }

// Four cases: each of the two entries once null and once empty. The return value is 0 here just as
// for a complete root, so it does not tell whether the record was filled; the unchanged bytes and
// codegen_available do.
TEST_F(ApplyTest, TableWithoutTargetOrProgramLeavesTheRecord) {
    make_sources(root_);
    for (int missing : {CODEGEN_CFG_TARGET, CODEGEN_CFG_EXE}) {
        // The cast gives both elements the type const char *; with a bare nullptr beside "" the
        // list would have no single type to deduce.
        for (const char *blank : {static_cast<const char *>(nullptr), ""}) {
            SCOPED_TRACE(missing);
            const char *table[CODEGEN_CONFIG_ENTRIES];
            // Copies the pointers, so blanking an entry here leaves kCodegenConfig itself
            // unchanged for the other cases.
            std::memcpy(table, kCodegenConfig, sizeof table);
            table[missing] = blank;
            VorlinLauncherCConfig record{}, before;
            record.title = "Brimwald";
            record.setup_required = 1;
            // Copied as bytes because memcmp below also compares padding, which a plain assignment
            // need not carry over.
            std::memcpy(&before, &record, sizeof record);
            EXPECT_EQ(tolvane_codegen_host_apply(&record, table), 0);
            EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
            EXPECT_EQ(record.codegen_available, 0);
        }
    }
    VorlinLauncherCConfig record{};
    EXPECT_EQ(tolvane_codegen_host_apply(nullptr, kCodegenConfig), 0);
    EXPECT_EQ(tolvane_codegen_host_apply(&record, nullptr), 0);
    EXPECT_EQ(record.codegen_available, 0);
}

TEST_F(ApplyTest, ForceSetupVariable) {
    make_sources(root_);
    struct Case {
        const char *value;  // null: unset
        int forced;
    };
    // The cases fit a rule on the first character: unset, empty or starting with 0 does not force,
    // so "0x" gives 0 and "x0" gives 1.
    const Case cases[] = {{nullptr, 0}, {"", 0}, {"0", 0}, {"0x", 0}, {"yes", 1}, {"1", 1}, {"x0", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value) setenv(kForceVar, c.value, 1);
        else unsetenv(kForceVar);
        VorlinLauncherCConfig record{};
        psx_game_codegen_setup_apply(&record);
        EXPECT_EQ(record.codegen_available, 1);
        EXPECT_EQ(record.setup_required, c.forced);
        // The sources exist in this root, yet forcing reports them as missing; can_generate is 1
        // either way.
        EXPECT_EQ(record.sources_missing, c.forced);
        EXPECT_EQ(record.can_generate, 1);
    }
    // Without a project root, forcing still asks for the setup.
    unsetenv(kRootVar);
    setenv(kForceVar, "yes", 1);
    VorlinLauncherCConfig record{};
    tolvane_codegen_host_apply(&record, kCodegenConfig);
    EXPECT_EQ(record.codegen_available, 1);
    EXPECT_EQ(record.setup_required, 1);
    EXPECT_EQ(record.sources_missing, 1);
    EXPECT_EQ(record.can_generate, 0);
}

TEST_F(ApplyTest, BuildFolderThatCannotBeResolvedOffersGenerateOnly) {
    make_sources(root_);
    // A build folder so long that the program's path does not fit.
    setenv("BRIMWALD___GATE_OF_OSTERMERE_BUILD_DIR", ("/" + std::string(1090, 'b')).c_str(), 1);
    VorlinLauncherCConfig record{};
    tolvane_codegen_host_apply(&record, kCodegenConfig);
    // The record is filled by now, and the variable is cleared so that later calls get the default
    // build folder again.
    unsetenv("BRIMWALD___GATE_OF_OSTERMERE_BUILD_DIR");
    EXPECT_EQ(record.can_generate, 1);
    EXPECT_EQ(record.generate, host_prepare_generate);
    EXPECT_EQ(text(record.regen_label), "Generate sources\u2026");
    EXPECT_EQ(text(record.regen_hint), kCodegenConfig[CODEGEN_CFG_NOTE_GENERATE]);
    EXPECT_EQ(text(record.generate_done_text), "Sources generated. Rebuild manually, then relaunch.");
    EXPECT_EQ(record.can_rebuild, 0);
    EXPECT_EQ(record.rebuild, nullptr);
    EXPECT_EQ(record.rebuild_after_generate + record.relaunch_after_build, 0);
    EXPECT_EQ(record.rebuild_progress_text, nullptr);
    EXPECT_EQ(record.rebuild_done_text, nullptr);
    EXPECT_EQ(record.pgo_optimize, nullptr);
    EXPECT_EQ(record.pgo_progress_text, nullptr);
    EXPECT_EQ(record.toolchain_ready, nullptr);
    EXPECT_EQ(record.ensure_toolchain, nullptr);
    EXPECT_EQ(record.toolchain_update_available, nullptr);
    EXPECT_EQ(record.toolchain_repair_note, nullptr);
    // An unresolved build folder takes away the rebuild slots but does not count as missing
    // sources.
    EXPECT_EQ(record.sources_missing, 0);

    // The host's own texts when the table has no notes.
    const char *table[CODEGEN_CONFIG_ENTRIES];
    std::memcpy(table, kCodegenConfig, sizeof table);
    table[CODEGEN_CFG_NOTE_GENERATE] = table[CODEGEN_CFG_NOTE_REBUILD] = nullptr;
    setenv("BRIMWALD___GATE_OF_OSTERMERE_BUILD_DIR", ("/" + std::string(1090, 'b')).c_str(), 1);
    VorlinLauncherCConfig bare{};
    tolvane_codegen_host_apply(&bare, table);
    unsetenv("BRIMWALD___GATE_OF_OSTERMERE_BUILD_DIR");
    EXPECT_EQ(text(bare.regen_hint), "Regenerates generated/ with the local tolvane SDK. Build dir could not be "
                                     "resolved \u2014 rebuild manually, then relaunch.");
    VorlinLauncherCConfig built{};
    // The same table without notes, but with the variable gone the build folder resolves and the
    // host picks its other text: the hint depends on the folder as well as on the table.
    tolvane_codegen_host_apply(&built, table);
    EXPECT_EQ(text(built.regen_hint), "Uses your disc with the local tolvane SDK to regenerate generated/, then runs "
                                      "cmake --build and restarts.");
}

TEST_F(ApplyTest, CompleteRootGetsEverySlotAndLosesItsStamp) {
    make_sources(root_);
    stamp(std::to_string(kNow - 10));
    VorlinLauncherCConfig record{};
    EXPECT_EQ(tolvane_codegen_host_apply(&record, kCodegenConfig), 0);
    // With the sources complete, the stamp of the last Generate is removed.
    // MissingSourcesAskForSetupWithTheLoopNote has the opposite case, where sources are missing
    // and the stamp stays.
    EXPECT_FALSE(fs::exists(root_ / ".tolvane_last_generate"));
    EXPECT_EQ(record.codegen_available, 1);
    EXPECT_EQ(record.setup_required, 0);
    EXPECT_EQ(record.sources_missing, 0);
    EXPECT_EQ(record.persist_setup, host_persist_setup);
    EXPECT_EQ(record.persist_user, nullptr);
    EXPECT_EQ(record.discs, nullptr);
    EXPECT_EQ(record.disc_count, 0);
    EXPECT_EQ(record.persist_disc_set, nullptr);
    EXPECT_EQ(record.can_generate, 1);
    EXPECT_EQ(record.generate, host_prepare_generate);
    EXPECT_EQ(text(record.generate_label), "Generate BIOS + game C & rebuild");
    EXPECT_EQ(text(record.generate_progress_text), "Generating BIOS + game sources\u2026");
    EXPECT_EQ(text(record.generate_done_text), "Sources ready \u2014 building\u2026");
    EXPECT_EQ(text(record.regen_label), "Generate & rebuild\u2026");
    EXPECT_EQ(text(record.regen_hint),
              "Uses your legal disc with the local tolvane SDK to generate BIOS + game C, then cmake --build. The "
              "product lives under build-release/; reopening this setup exe forwards there.");
    EXPECT_EQ(record.can_rebuild, 1);
    EXPECT_EQ(record.rebuild, host_rebuild_game);
    EXPECT_EQ(record.rebuild_after_generate, 1);
    EXPECT_EQ(record.relaunch_after_build, 1);
    EXPECT_EQ(text(record.rebuild_progress_text), "Building\u2026");
    EXPECT_EQ(text(record.rebuild_done_text), "Build complete \u2014 restarting\u2026");
    EXPECT_EQ(record.pgo_optimize, host_pgo_optimize);
    EXPECT_EQ(text(record.pgo_progress_text), "Optimizing FMV (instrument \u2192 train \u2192 rebuild)\u2026");
    EXPECT_EQ(text(record.pgo_done_text), "FMV optimize complete \u2014 restarting\u2026");
    EXPECT_EQ(record.toolchain_ready, host_toolchain_is_ready);
    EXPECT_EQ(record.ensure_toolchain, host_ensure_toolchain_with_progress);
    EXPECT_EQ(record.toolchain_update_available, host_toolchain_update_available);
    EXPECT_EQ(record.toolchain_repair_note, host_toolchain_repair_note);
    // The host's state for the runs: the table's target and program name.
    EXPECT_STREQ(g_cmake_target, "psx-runtime");
    EXPECT_STREQ(g_exe_basename, "Brimwald___Gate_of_Ostermere");
    // Joined from the project root, the folder build-release and the table's program name. An
    // overlong build folder leaves no room for this path, which is what the test before this one
    // relies on.
    EXPECT_EQ(std::string(g_exe_path), (root_ / "build-release/Brimwald___Gate_of_Ostermere").string());
    EXPECT_EQ(g_ready, 1);
    EXPECT_EQ(tolvane_codegen_host_sources_missing(kCodegenConfig), 0);

    // Start-up's setup_required stays as it was set.
    VorlinLauncherCConfig asked{};
    // A request set by the caller survives even when the sources are complete: setup_required
    // stays 1 while sources_missing is 0.
    asked.setup_required = 1;
    tolvane_codegen_host_apply(&asked, kCodegenConfig);
    EXPECT_EQ(asked.setup_required, 1);
    EXPECT_EQ(asked.sources_missing, 0);
}

TEST_F(ApplyTest, ThreeDiscsHandTheRoster) {
    make_sources(root_);
    // Written after make_sources, so that this list of three discs is the one apply reads.
    write_file(root_ / "game.toml", "[game]\nname = \"x\"\ndiscs = [\"/d/1.cue\", \"/d/2.cue\", \"/d/3.cue\"]\n");
    g_wizard_bios_explicit = 1;  // a choice of an earlier run goes
    VorlinLauncherCConfig record{};
    tolvane_codegen_host_apply(&record, kCodegenConfig);
    EXPECT_EQ(g_wizard_bios_explicit, 0);
    // Asserted because discs[2] is read below. The record points at the host's own g_disc_roster
    // and holds no copy, so a later change to that array shows through the record.
    ASSERT_EQ(record.disc_count, 3);
    EXPECT_EQ(record.discs, g_disc_roster);
    EXPECT_EQ(record.persist_disc_set, host_persist_setup_discs);
    EXPECT_STREQ(record.discs[2].path, "/d/3.cue");
}

TEST_F(ApplyTest, MissingSourcesAskForSetupWithTheLoopNote) {
    make_sources(root_, /*dispatch=*/false);
    stamp(std::to_string(kNow - 60));
    // Run in a child so that its standard error can be searched for the printed note. The report
    // packs both flags and the hint into one string, "11|A Generate completed here...", so the
    // note starts at index 3.
    const ChildEnd end = in_child(base().string(), [&] {
        VorlinLauncherCConfig record{};
        tolvane_codegen_host_apply(&record, kCodegenConfig);
        return std::to_string(record.setup_required) + std::to_string(record.sources_missing) + "|" +
               text(record.regen_hint);
    });
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    const std::string note = end.report.substr(3);
    EXPECT_EQ(end.report.substr(0, 3), "11|");
    EXPECT_EQ(note.rfind("A Generate completed here recently, yet the launcher still cannot find generated/"
                         "SLUS_907.13_dispatch.c.", 0),
              0u)
        << note;
    const std::string line = "tolvane-codegen: " + note + "\n";
    const size_t at = end.err.find(line);
    EXPECT_NE(at, std::string::npos) << end.err;
    // Searches again from one character past the first hit. Without a first hit, npos + 1 wraps to
    // 0 and the whole text is searched once more.
    EXPECT_EQ(end.err.find(line, at + 1), std::string::npos) << "printed once";
    EXPECT_TRUE(fs::exists(root_ / ".tolvane_last_generate"));

    // Forced: no note.
    setenv(kForceVar, "1", 1);
    VorlinLauncherCConfig record{};
    tolvane_codegen_host_apply(&record, kCodegenConfig);
    // The stamp and the gap in the sources are still there, but forcing yields the table's usual
    // rebuild note in place of the loop note.
    EXPECT_EQ(text(record.regen_hint), kCodegenConfig[CODEGEN_CFG_NOTE_REBUILD]);
}

}  // namespace
}  // namespace relaunch_test
