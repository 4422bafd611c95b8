// Loads at the poll that fail: each with its lines, the player told, the
// status text, and the machine as it was before the load (a raw snapshot
// taken before and after compares equal). A load that succeeds resumes the
// guest through the scheduler and is not run here.
#include "savestate_world.h"

using namespace sst;

namespace {

class Load : public SavestateWorld {
public:
    Bytes before;

    void SetUp() override {
        SavestateWorld::SetUp();
        configure();
        cpu.pc = 0x80010000u;
    }

    // A snapshot file of the booted machine resuming at pc.
    Bytes snapshot_at(uint32_t pc, bool raw = false) {
        const uint32_t keep = cpu.pc;
        cpu.pc = pc;
        Bytes b = raw ? bxsp::raw_snapshot(cpu) : bxsp::compressed_snapshot(cpu);
        cpu.pc = keep;
        return b;
    }

    // The live machine from here on differs from every snapshot made above.
    void change_the_machine() {
        memory_get_ram_ptr()[0x4000] = 0x99;
        gpu_write_gp0(0xE5000000u | 77u);
        cpu.gpr[9] = 0xCAFEu;
        before = bxsp::raw_snapshot(cpu);
        ASSERT_FALSE(before.empty());
    }

    Printed poll() {
        return printed_by([&] { savestate_poll(&cpu, 0x80010000u); });
    }

    void expect_failed(int slot, const char *last_op) {
        EXPECT_TRUE(bxsp::raw_snapshot(cpu) == before)
            << "the machine changed:" << bxsp::differing_sections(bxsp::raw_snapshot(cpu), before);
        EXPECT_EQ(notes(), (std::vector<Note>{{1, slot, 0}}));
        EXPECT_EQ(savestate_take_load_failed(), 1);
        EXPECT_EQ(savestate_take_load_completed(), 0);
        EXPECT_EQ(savestate_pending(), 0);
        EXPECT_EQ(status_text(), "\"generation\":1,\"pending\":0,\"last_ok\":0,\"last_op\":\"" + std::string(last_op) +
                                     "\",\"last_slot\":" + std::to_string(slot));
    }
};

std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return b;
}

// A slot whose snapshot resumes where the guest cannot: rolled back.
TEST_F(Load, UnusableRestoredPcIsRolledBack) {
    const uint32_t pcs[] = {0x80000080u, 0u, 0x80000000u, 0xBFC00180u, 0x80010002u, PSX_EXC_SENTINEL_EPC};
    for (uint32_t pc : pcs) {
        SCOPED_TRACE(hex(pc));
        savestate_reset_for_tests();
        configure();
        notes().clear();
        ASSERT_TRUE(bxsp::write_file(slot_path(2), snapshot_at(pc)));
        change_the_machine();
        ASSERT_EQ(savestate_request_load(2), 1);
        const Printed p = poll();
        EXPECT_EQ(p.out, "savestate: LOAD FAILED slot 2 — resume pc=" + hex(pc) + " (null/undispatchable)\n");
        EXPECT_EQ(p.err.find("reject"), std::string::npos) << p.err;
        expect_failed(2, "load");
        EXPECT_EQ(cpu.pc, 0x80010000u);
    }
}

Bytes edited(const Bytes &file, const std::function<void(bxsp::Snapshot &)> &edit) {
    bxsp::Snapshot s;
    EXPECT_TRUE(bxsp::parse(file, s));
    edit(s);
    return bxsp::build(s);
}

// Slot files that the snapshot reader refuses: its line, then the
// module's, and nothing changed.
TEST_F(Load, RefusedSlotFiles) {
    struct Row {
        const char *label;
        std::function<Bytes(const Bytes &)> make;  // from a good file; empty: no file
        std::function<std::string()> reason;
    };
    const Row rows[] = {
        {"foreign build", [](const Bytes &good) { return edited(good, [](bxsp::Snapshot &s) { s.words[4] = 0xDEADBEEFu; }); },
         [] { return std::string("codegen_hash=DEADBEEF(want BAA243B3)"); }},
        {"truncated", [](const Bytes &good) { return Bytes(good.begin(), good.begin() + 51); },
         [] { return std::string("section 1: truncated header"); }},
        {"corrupt", [](const Bytes &good) {
             return edited(good, [](bxsp::Snapshot &s) {
                 bxsp::Section *ram = bxsp::find(s, 2);
                 ram->payload[4] = 0;  // the zlib header
                 ram->payload[5] = 0;
             });
         },
         [] { return std::string("section 2: inflate failed"); }},
        {"refused by the GPU", [](const Bytes &good) {
             return edited(good, [](bxsp::Snapshot &s) {
                 *bxsp::find(s, 7) = bxsp::stored(7, Bytes(gpu_snapshot_bytes(), 0xFF));
             });
         },
         [] {
             const Bytes record(gpu_snapshot_bytes(), 0xFF);
             EXPECT_EQ(gpu_snapshot_read(record.data(), uint32_t(record.size())), 0);
             const char *why = gpu_snapshot_refusal();
             return std::string("section 7: refused by the device: ") + (why ? why : "");
         }},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.label);
        savestate_reset_for_tests();
        configure();
        notes().clear();
        ASSERT_TRUE(bxsp::write_file(slot_path(9), r.make(snapshot_at(0x80010000u))));
        change_the_machine();
        const std::string reason = r.reason();
        ASSERT_EQ(savestate_request_load(9), 1);
        const Printed p = poll();
        EXPECT_EQ(p.err, "boot_state: reject — " + slot_path(9) + ": " + reason + "\n");
        EXPECT_EQ(p.out, "savestate: LOAD FAILED slot 9 " + slot_path(9) + "\n");
        expect_failed(9, "load");
        // The slot query gives the header check's answer.
        char why[256] = "";
        EXPECT_EQ(savestate_slot_compatible(9, why, sizeof why), std::string(r.label) == "foreign build" ? 0 : 1);
    }
}

TEST_F(Load, StatusAfterAFailedLoad) {
    change_the_machine();
    ASSERT_EQ(savestate_request_load(4), 1);
    const Printed p = poll();
    EXPECT_EQ(p.out, "savestate: LOAD FAILED slot 4 " + slot_path(4) + "\n");
    EXPECT_EQ(status_text(), "\"generation\":1,\"pending\":0,\"last_ok\":0,\"last_op\":\"load\",\"last_slot\":4");
    expect_failed(4, "load");
}

// Snapshots from memory: a refused one, one resuming at an unusable pc.
TEST_F(Load, FailingBlobs) {
    struct Row {
        const char *label;
        std::function<Bytes(Load &)> make;
        std::function<std::string(size_t)> out;
    };
    const Row rows[] = {
        {"foreign build",
         [](Load &t) { return edited(t.snapshot_at(0x80010000u, true), [](bxsp::Snapshot &s) { s.words[4] = 1; }); },
         [](size_t n) { return "savestate: LOAD FAILED blob (" + std::to_string(n) + " bytes, entry=80010000)\n"; }},
        {"truncated", [](Load &t) { Bytes b = t.snapshot_at(0x80010000u, true); b.resize(51); return b; },
         [](size_t) { return std::string("savestate: LOAD FAILED blob (51 bytes, entry=80010000)\n"); }},
        {"resumes at 0x80000080", [](Load &t) { return t.snapshot_at(0x80000080u, true); },
         [](size_t) {
             return std::string("savestate: LOAD FAILED slot 0 — resume pc=0x80000080 (null/undispatchable) [blob]\n");
         }},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.label);
        savestate_reset_for_tests();
        configure();
        notes().clear();
        const Bytes blob = r.make(*this);
        change_the_machine();
        ASSERT_EQ(savestate_request_load_blob_protocol(blob.data(), blob.size()), 1);
        const Printed p = poll();
        EXPECT_EQ(p.out, r.out(blob.size()));
        EXPECT_TRUE(bxsp::raw_snapshot(cpu) == before) << "the machine changed";
        EXPECT_EQ(notes(), (std::vector<Note>{{1, 0, 0}}));
        EXPECT_EQ(savestate_take_load_failed(), 1);
        EXPECT_EQ(savestate_pending(), 0);
        // The blob is gone: a later poll does nothing.
        const Printed later = poll();
        EXPECT_EQ(later.out + later.err, "");
    }
}

// Without a CPU state no pre-load backup can be made: the load is refused
// before anything is read.
TEST_F(Load, NoBackupNoLoad) {
    ASSERT_TRUE(bxsp::write_file(slot_path(1), snapshot_at(0x80000080u)));
    change_the_machine();
    ASSERT_EQ(savestate_request_load(1), 1);
    const Printed p = printed_by([&] { savestate_poll(nullptr, 0x80010000u); });
    EXPECT_EQ(p.out, "savestate: LOAD FAILED slot 1 — no memory for the pre-load backup\n");
    EXPECT_EQ(p.err, "");
    expect_failed(1, "load");
}

}  // namespace
