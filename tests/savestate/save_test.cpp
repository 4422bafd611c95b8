// Saves at the poll: the resume pc it picks, the deferral while none is
// usable (a fake clock), the fallback line, a load that waits for the
// save, the status text, and a save that fails with the old slot files
// kept.
#include <signal.h>
#include <sys/resource.h>

#include "savestate_world.h"

using namespace sst;

namespace {

double s_now = 0;
double fake_now() { return s_now; }

class Save : public SavestateWorld {
protected:
    void SetUp() override {
        SavestateWorld::SetUp();
        configure();
        s_now = 1000;
        savestate_set_clock_for_tests(fake_now);
        cpu.pc = 0;
        cpu.gpr[31] = 0;
    }

    Printed poll(uint32_t hint) {
        return printed_by([&] { savestate_poll(&cpu, hint); });
    }

    // The pc the slot file resumes at (loaded with the snapshot reader).
    uint32_t saved_pc(int slot) {
        CPUState probe = cpu;
        testing::internal::CaptureStderr();
        const int ok = boot_state_load(slot_path(slot).c_str(), kBios, kEntry, &probe);
        testing::internal::GetCapturedStderr();
        return ok ? probe.pc : 0;
    }
};

std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return b;
}

// The candidates of a poll: the hint, the CPU's pc and r31, the compiled
// resume pc (which also sets the last check pc), the interpreter pump's
// recorded site and pc.
struct Where {
    uint32_t hint, cpu_pc, ra, compiled, site, site_pc;
};

void arrange(CPUState &cpu, const Where &w) {
    cpu.pc = w.cpu_pc;
    cpu.gpr[31] = w.ra;
    psx_irq_clear_resume_latches();
    if (w.compiled) psx_irq_arm_compiled_resume_pc(w.compiled);
    g_cosim_dirty_pump_site = w.site;
    g_dirty_safe_resume_pc = w.site_pc;
}

std::string no_safe_pc(const char *what, int slot, const Where &w, int safe) {
    return std::string("savestate: ") + what + " slot " + std::to_string(slot) + " — no safe resume PC (hint=" +
           hex(w.hint) + " cpu=" + hex(w.cpu_pc) + " compiled=" + hex(w.compiled) + " last=" + hex(w.compiled) +
           " sticky=0x00000000 ra=" + hex(w.ra) + " safe=" + std::to_string(safe) +
           " site=" + std::to_string(w.site) + ")\n";
}

TEST_F(Save, GoesAheadAtTheFirstUsablePc) {
    struct Row {
        const char *label;
        Where where;
        uint32_t chosen;
        bool fallback_line;
    };
    const Row rows[] = {
        {"the hint", {0x80011110u, 0x80022220u, 0x80033330u, 0, 0, 0}, 0x80011110u, false},
        {"hint unusable, the CPU's pc", {0x80000080u, 0x80022220u, 0, 0, 0, 0}, 0x80022220u, false},
        {"hint 0, the CPU's pc", {0, 0x80012340u, 0x80033330u, 0, 0, 0}, 0x80012340u, true},
        // The CPU's pc unusable, the compiled pc the same address uncached.
        {"hint 0, the compiled pc at the CPU's address", {0, 0x80000080u, 0, 0xA0000080u, 0, 0}, 0xA0000080u, true},
        {"the pump's recorded pc first", {0x80011110u, 0x80022220u, 0, 0, 1, 0x80015550u}, 0x80015550u, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.label);
        notes().clear();
        arrange(cpu, r.where);
        ASSERT_EQ(savestate_request_save(3), 1);
        const Printed p = poll(r.where.hint);
        const std::string saved = "savestate: SAVED slot 3 @ pc=" + hex(r.chosen) + " -> " + slot_path(3) + "\n";
        EXPECT_EQ(p.out, (r.fallback_line ? "savestate: slot 3 resume_pc was 0 — using fallback pc=" + hex(r.chosen) +
                                                "\n"
                                          : std::string()) +
                             saved);
        EXPECT_EQ(notes(), (std::vector<Note>{{0, 3, 1}}));
        EXPECT_EQ(savestate_pending(), 0);
        EXPECT_EQ(savestate_last_save_pc(), r.chosen);
        EXPECT_EQ(savestate_take_save_failed(), 0);
        EXPECT_EQ(cpu.pc, r.where.cpu_pc) << "the live machine is not changed";
        EXPECT_EQ(saved_pc(3), r.chosen);
        EXPECT_EQ(savestate_slot_exists(3), 1);
        EXPECT_EQ(names_in(slot_folder()), (std::vector<std::string>{file_name(slot_path(3)), file_name(thumb_path(3))}));
    }
}

TEST_F(Save, StatusAfterOneSave) {
    cpu.pc = 0x80012340u;
    ASSERT_EQ(savestate_request_save(3), 1);
    EXPECT_EQ(status_text(), "\"generation\":0,\"pending\":1,\"last_ok\":0,\"last_op\":\"save\",\"last_slot\":3");
    poll(0x80012340u);
    EXPECT_EQ(status_text(), "\"generation\":1,\"pending\":0,\"last_ok\":1,\"last_op\":\"save\",\"last_slot\":3");
}

// No usable pc, or only one that is not where the CPU stands while the
// hint is 0, or a pump site that is not safe: the save waits.
TEST_F(Save, DefersWithoutASafeResumePc) {
    struct Row {
        const char *label;
        Where where;
        int safe;
    };
    const Row rows[] = {
        {"nothing usable", {0x80000002u, 0x80000080u, PSX_EXC_SENTINEL_EPC, 0xBFC00180u, 0, 0}, 1},
        {"nothing at all", {0, 0, 0, 0, 0, 0}, 1},
        {"hint 0, only r31", {0, 0, 0x80033330u, 0, 0, 0}, 1},
        {"hint 0, only the compiled pc", {0, 0x80000080u, 0, 0x80044440u, 0, 0}, 1},
        {"hint 0, the compiled pc elsewhere than the CPU's", {0, 0x80000000u, 0, 0x80044440u, 0, 0}, 1},
        {"an unsafe pump site", {0x80011110u, 0x80011110u, 0, 0, 5, 0x80011110u}, 0},
        {"a pump pc that is not the chosen one", {0x80011110u, 0, 0, 0, 1, 0x80000080u}, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.label);
        savestate_reset_for_tests();
        configure();
        savestate_set_clock_for_tests(fake_now);
        notes().clear();
        arrange(cpu, r.where);
        s_now = 5000;
        ASSERT_EQ(savestate_request_save(3), 1);
        EXPECT_EQ(poll(r.where.hint).out, no_safe_pc("deferring", 3, r.where, r.safe));
        for (double t : {5001.0, 6000.0, 6999.0}) {
            s_now = t;
            EXPECT_EQ(poll(r.where.hint).out, "") << t;
            EXPECT_EQ(savestate_pending(), 1);
        }
        EXPECT_EQ(notes(), std::vector<Note>{});
        s_now = 7000;
        EXPECT_EQ(poll(r.where.hint).out, no_safe_pc("SAVE FAILED", 3, r.where, r.safe));
        EXPECT_EQ(notes(), (std::vector<Note>{{0, 3, 0}}));
        EXPECT_EQ(savestate_pending(), 0);
        EXPECT_EQ(savestate_take_save_failed(), 1);
        EXPECT_EQ(savestate_last_save_pc(), 0u);
        EXPECT_EQ(savestate_slot_exists(3), 0);
        EXPECT_EQ(status_text(), "\"generation\":1,\"pending\":0,\"last_ok\":0,\"last_op\":\"save\",\"last_slot\":3");
    }
}

// A load posted during the deferral waits for the save's end and runs in
// the poll where the save fails.
TEST_F(Save, LoadWaitsForTheDeferredSave) {
    ASSERT_EQ(savestate_request_save(3), 1);
    EXPECT_NE(poll(0).out, "");
    ASSERT_EQ(savestate_request_load(5), 1);  // slot 5 has no file: the load fails
    s_now = 2500;
    const Printed waiting = poll(0);
    EXPECT_EQ(waiting.out + waiting.err, "");
    EXPECT_EQ(notes(), std::vector<Note>{});
    s_now = 3000;
    const Printed p = poll(0);
    const std::string save_failed = no_safe_pc("SAVE FAILED", 3, Where{}, 1);
    EXPECT_EQ(p.out, save_failed + "savestate: LOAD FAILED slot 5 " + slot_path(5) + "\n");
    EXPECT_EQ(p.err, "boot_state: reject — missing " + slot_path(5) + "\n");
    EXPECT_EQ(notes(), (std::vector<Note>{{0, 3, 0}, {1, 5, 0}}));
    EXPECT_EQ(savestate_pending(), 0);
    EXPECT_EQ(status_text(), "\"generation\":2,\"pending\":0,\"last_ok\":0,\"last_op\":\"load\",\"last_slot\":5");
}

// A new save request during the deferral starts the window again.
TEST_F(Save, SecondRequestRestartsTheWindow) {
    ASSERT_EQ(savestate_request_save(3), 1);
    EXPECT_EQ(poll(0).out, no_safe_pc("deferring", 3, Where{}, 1));
    s_now = 2500;
    ASSERT_EQ(savestate_request_save(3), 1);
    EXPECT_EQ(poll(0).out, no_safe_pc("deferring", 3, Where{}, 1));
    for (double t : {3000.0, 4499.0}) {
        s_now = t;
        EXPECT_EQ(poll(0).out, "") << t;
    }
    EXPECT_EQ(notes(), std::vector<Note>{});
    s_now = 4500;
    EXPECT_EQ(poll(0).out, no_safe_pc("SAVE FAILED", 3, Where{}, 1));
    EXPECT_EQ(notes(), (std::vector<Note>{{0, 3, 0}}));
}

// Saving over a slot when the disk takes fewer bytes than the snapshot:
// the old slot file and thumbnail stay as they were, nothing else is left.
TEST_F(Save, FailedSaveKeepsTheOldSlotFiles) {
    const Bytes old_slot(3000, 0x5A), old_thumb(SAVESTATE_THUMB_BYTES, 0x33);
    ASSERT_TRUE(bxsp::write_file(slot_path(6), old_slot));
    ASSERT_TRUE(bxsp::write_file(thumb_path(6), old_thumb));
    ASSERT_GT(bxsp::compressed_snapshot(cpu).size(), 4096u);
    struct rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    cpu.pc = 0x80010000u;
    ASSERT_EQ(savestate_request_save(6), 1);
    const Printed p = poll(0x80010000u);
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(p.out, "savestate: SAVE FAILED slot 6 @ pc=0x80010000 -> " + slot_path(6) + "\n");
    EXPECT_EQ(p.err.rfind("boot_state: cannot save " + slot_path(6) + ": ", 0), 0u) << p.err;
    EXPECT_EQ(notes(), (std::vector<Note>{{0, 6, 0}}));
    EXPECT_EQ(savestate_take_save_failed(), 1);
    EXPECT_EQ(savestate_last_save_pc(), 0u);
    EXPECT_TRUE(bxsp::read_file(slot_path(6)) == old_slot) << "the old slot file changed";
    EXPECT_TRUE(bxsp::read_file(thumb_path(6)) == old_thumb) << "the old thumbnail changed";
    EXPECT_EQ(names_in(slot_folder()), (std::vector<std::string>{file_name(slot_path(6)), file_name(thumb_path(6))}));
    EXPECT_EQ(status_text(), "\"generation\":1,\"pending\":0,\"last_ok\":0,\"last_op\":\"save\",\"last_slot\":6");
}

}  // namespace
