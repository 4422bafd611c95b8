// Snapshot files that boot_state_load refuses, each with its one line and
// the live machine unchanged (a raw snapshot taken before and after the
// load compares equal), and the altered snapshots it accepts. The files are
// real snapshots altered with the tests' own writer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "bxsp_world.h"
#include "tests/support/scratch_dir.h"

using namespace bxsp;

namespace {

// Takes one compressed snapshot of a booted machine, changes the live machine so that the two
// differ, then writes altered copies of the snapshot to disk and loads them. The table tests
// compare the result, the printed line and the machine's state for each altered copy. Edits go
// through parse, a change to the Snapshot and build, which keeps one field wrong at a time where a
// row needs that. The later tests cover machines booted with another layout and the header check
// on plain buffers, where no file is involved.
constexpr size_t kMax = 64u * 1024 * 1024;

// Members are public because the free helpers and the table's functions reach them through a
// Refusal reference.
class Refusal : public ::testing::Test {
public:
    CPUState cpu;
    ScratchDir dir{"bxsp_refusal"};
    std::string path;
    Bytes base;  // a compressed snapshot of the booted machine, as a file holds it

    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        path = dir.file("slot.bxsp");
        boot(cpu, Machine{});
        // A nonzero phase goes into the snapshot, so AcceptedAlterations can tell a restored phase
        // (1000) from one that was reset (0).
        interrupts_set_cycles_since_vblank(1000);
        base = compressed_snapshot(cpu);
        ASSERT_FALSE(base.empty());
        // The live machine differs from the snapshot from here on.
        memory_get_ram_ptr()[0x4000] = 0x99;
        // These changes make both outcomes visible: a refused load that had already written RAM,
        // the GPU or registers would alter the raw snapshot, and an accepted load must undo them.
        gpu_write_gp0(0xE5000000u | 77u);
        cpu.gpr[9] = 0xCAFEu;
    }

    // Parses base afresh on each call, so an edit to the returned copy never reaches the next row.
    Snapshot parsed() {
        Snapshot s;
        EXPECT_TRUE(parse(base, s));
        return s;
    }

    // Loads path; the printed text and the result. The machine must be as
    // it was unless the load succeeded.
    int load(std::string &printed) {
        // Must be taken right before the load, since rows share one machine and an earlier
        // accepted load may have changed it.
        const Bytes before = raw_snapshot(cpu);
        testing::internal::CaptureStderr();
        const int ok = boot_state_load(path.c_str(), kBios, kEntry, &cpu);
        printed = testing::internal::GetCapturedStderr();
        if (!ok) {
            EXPECT_TRUE(raw_snapshot(cpu) == before) << "a refused load changed the machine";
        }
        return ok;
    }

    // The line for a file whose size and type were accepted but whose contents were not. Rows
    // about a bad size, a missing file or a wrong file type have another wording and spell out
    // their own line.
    std::string refused(const std::string &what) { return "boot_state: reject — " + path + ": " + what + "\n"; }
};

// Both functions take the test object, so a row can use its path, base and machine. make returns
// void because gtest's ASSERT macros need that; such a failure leaves only the function it is in,
// not the test.
struct Row {
    const char *name;
    std::function<void(Refusal &)> make;  // writes the file at path
    std::function<std::string(Refusal &)> line;
};

void write_snapshot(Refusal &t, const Snapshot &s) { ASSERT_TRUE(write_file(t.path, build(s))); }

// Writes the first length bytes of base. The length is clamped to the size of base, so a larger
// value writes it whole instead of reading past its end.
void write_bytes(Refusal &t, size_t length) {
    Bytes b(t.base.begin(), t.base.begin() + std::ptrdiff_t(std::min(length, t.base.size())));
    ASSERT_TRUE(write_file(t.path, b));
}

template <typename Edit>
std::function<void(Refusal &)> edited(Edit edit) {
    // edit is captured by value, so the stored function stays valid after edited returns.
    return [edit](Refusal &t) {
        Snapshot s = t.parsed();
        edit(s);
        write_snapshot(t, s);
    };
}

// Removes the first section with this id and leaves the snapshot as it is when there is none.
void drop(Snapshot &s, uint32_t id) {
    for (size_t i = 0; i < s.sections.size(); ++i)
        if (s.sections[i].id == id) {
            s.sections.erase(s.sections.begin() + std::ptrdiff_t(i));
            // words[7] is the header's section count. Lowering it with the erase keeps the header
            // consistent, so the loader meets a missing section and not a wrong count.
            --s.words[7];
            return;
        }
}

std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

TEST_F(Refusal, EachRefusalHasItsLineAndChangesNothing) {
    const Row rows[] = {
        {"empty", [](Refusal &t) { write_bytes(t, 0); },
         [](Refusal &t) { return "boot_state: reject — bad size 0 for " + t.path + "\n"; }},
        {"35_bytes", [](Refusal &t) { write_bytes(t, 35); },
         [](Refusal &t) { return "boot_state: reject — bad size 35 for " + t.path + "\n"; }},
        {"64_mib_and_one",
         [](Refusal &t) {
             // The file starts as a real snapshot and truncate then extends it to 67108865 bytes,
             // one over kMax, without writing 64 MiB of data. Only its size is wrong.
             write_bytes(t, t.base.size());
             ASSERT_EQ(truncate(t.path.c_str(), off_t(kMax + 1)), 0);
         },
         [](Refusal &t) { return "boot_state: reject — bad size 67108865 for " + t.path + "\n"; }},
        {"missing", [](Refusal &) {},
         [](Refusal &t) { return "boot_state: reject — missing " + t.path + "\n"; }},
        {"fifo", [](Refusal &t) { ASSERT_EQ(mkfifo(t.path.c_str(), 0600), 0); },
         [](Refusal &t) { return "boot_state: reject — not a regular file " + t.path + "\n"; }},
        {"36_bytes", [](Refusal &t) { write_bytes(t, 36); },
         [](Refusal &t) { return t.refused("section 1: truncated header"); }},
        {"51_bytes", [](Refusal &t) { write_bytes(t, 51); },
         [](Refusal &t) { return t.refused("section 1: truncated header"); }},
        {"magic_and_bios", edited([](Snapshot &s) {
             // Two wrong words in one file: the line must list both, joined by a comma, and not
             // stop at the first.
             s.words[0] = 0x11111111u;
             s.words[2] = kBios + 1;
         }),
         [](Refusal &t) {
             return t.refused("magic=11111111(want 50535842),bios=" + hex(kBios + 1) + "(want " + hex(kBios) + ")");
         }},
        {"version_9", edited([](Snapshot &s) { s.words[1] = 9; }),
         [](Refusal &t) { return t.refused("version=9(want 7..8)"); }},
        {"foreign_build", edited([](Snapshot &s) {
             s.words[4] = 0xDEADBEEFu;
             s.words[5] = 24;
             s.words[6] = 12;
         }),
         [](Refusal &t) {
             return t.refused("codegen_hash=DEADBEEF(want BAA243B3),abi_tag=24(want 25),codegen_ver=12(want 13)");
         }},
        {"stored_length_past_the_end", edited([](Snapshot &s) { ++s.sections.back().stored; }),
         [](Refusal &t) {
             // t.parsed() gives the unedited length, so the expected number is that plus the one
             // the edit added.
             Snapshot s = t.parsed();
             return t.refused("section 14: stored length " + std::to_string(s.sections.back().stored + 1) +
                              " past the end");
         }},
        {"flags_2", edited([](Snapshot &s) { find(s, 4)->flags = 2; }),
         [](Refusal &t) { return t.refused("section 4: flags 2"); }},
        {"corrupt_stream", edited([](Snapshot &s) {
             Section *ram = find(s, 2);
             // Zero in both header bytes passes zlib's multiple-of-31 check but names compression
             // method 0, where zlib accepts only 8. The four payload bytes in front of the stream
             // stay as they were.
             ram->payload[4] = 0;  // the zlib header's first byte
             ram->payload[5] = 0;
         }),
         [](Refusal &t) { return t.refused("section 2: inflate failed"); }},
        {"inflated_size_differs", edited([](Snapshot &s) {
             // The data is intact but its declared size is one too large: n bytes come out where n
             // + 1 were promised.
             Section *spu = find(s, 9);
             *spu = compressed(9, content(*spu), spu_snapshot_bytes() + 1);
         }),
         [](Refusal &t) {
             const uint32_t n = spu_snapshot_bytes();
             return t.refused("section 9: inflated " + std::to_string(n) + " bytes, want " + std::to_string(n + 1));
         }},
        {"section_9_one_byte_short", edited([](Snapshot &s) {
             // Here the declared size matches the shortened data, so inflating succeeds and the
             // refusal comes from the length the section must have, n.
             Bytes spu = content(*find(s, 9));
             spu.pop_back();
             *find(s, 9) = compressed(9, spu, uint32_t(spu.size()));
         }),
         [](Refusal &t) {
             const uint32_t n = spu_snapshot_bytes();
             return t.refused("section 9: length " + std::to_string(n - 1) + ", want " + std::to_string(n));
         }},
        {"section_7_missing", edited([](Snapshot &s) { drop(s, 7); }),
         [](Refusal &t) { return t.refused("section 7 missing"); }},
        {"refused_by_the_gpu", edited([](Snapshot &s) {
             *find(s, 7) = stored(7, Bytes(gpu_snapshot_bytes(), 0xFF));
         }),
         [](Refusal &t) {
             // What the GPU itself says of the record (it refuses without a change).
             const Bytes record(gpu_snapshot_bytes(), 0xFF);
             // The record has the right length but contents the GPU rejects. Reading it directly
             // makes the GPU state its reason, which the loader's line must carry after its own
             // prefix.
             EXPECT_EQ(gpu_snapshot_read(record.data(), uint32_t(record.size())), 0);
             const char *why = gpu_snapshot_refusal();
             EXPECT_NE(why, nullptr);
             return t.refused(std::string("section 7: refused by the device: ") + (why ? why : ""));
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Clears what the row before left. The missing row relies on there being no file, mkfifo
        // fails on an existing path, and a FIFO left behind would block the next row's write.
        unlink(path.c_str());
        row.make(*this);
        std::string printed;
        EXPECT_EQ(load(printed), 0);
        // The line is built after the load, so the GPU row's own call into the device cannot
        // affect the load under test.
        EXPECT_EQ(printed, row.line(*this));
    }
}

// Loading a snapshot of a machine with another RAM size or another use of
// the mod pools: the header check says which.
TEST(Layout, OtherRamSizeOrPoolUseIsRefused) {
    struct Pair {
        Machine saved, live;
        const char *reason;
    };
    // Each mismatch is tried in both directions. A RAM size mismatch names both sizes; a
    // difference in pool use gives only the one word.
    const Pair pairs[] = {
        {{false, 0}, {true, 0}, "main_ram=2MiB(want 8MiB)"},
        {{true, 0}, {false, 0}, "main_ram=8MiB(want 2MiB)"},
        {{false, 64}, {false, 0}, "enhancement_memory_layout"},
        {{false, 0}, {false, 64}, "enhancement_memory_layout"},
    };
    ScratchDir dir("bxsp_layout_refusal");
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("slot.bxsp");
    for (const Pair &p : pairs) {
        SCOPED_TRACE(p.reason);
        CPUState cpu;
        boot(cpu, p.saved);
        ASSERT_EQ(boot_state_save(&cpu, kBios, kEntry, path.c_str()), 1);
        // Booting again replaces the machine that was saved, so the file now comes from a
        // different layout than the live one.
        boot(cpu, p.live);
        const Bytes before = raw_snapshot(cpu);
        testing::internal::CaptureStderr();
        EXPECT_EQ(boot_state_load(path.c_str(), kBios, kEntry, &cpu), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "boot_state: reject — " + path + ": " + p.reason + "\n");
        EXPECT_TRUE(raw_snapshot(cpu) == before);
        // The header check says the same without a file.
        char reason[256];
        const Bytes file = read_file(path);
        EXPECT_EQ(boot_state_check_buffer(file.data(), file.size(), kBios, kEntry, reason, sizeof reason), 0);
        EXPECT_STREQ(reason, p.reason);
    }
}

TEST_F(Refusal, AcceptedAlterations) {
    struct Accepted {
        const char *name;
        std::function<void(Snapshot &)> edit;
    };
    // A load tolerates a missing section 16, a section with the unknown id 20, and a section 4 cut
    // to 8 bytes.
    const Accepted rows[] = {
        {"section_16_missing", [](Snapshot &s) { drop(s, 16); }},
        {"extra_section_20", [](Snapshot &s) {
             s.sections.insert(s.sections.begin() + 5, stored(20, Bytes(77, 0xAB)));
             // The count goes up with the insert, from 16 to 17, so the added section is the only
             // thing unusual about the file.
             ++s.words[7];
         }},
        {"section_4_of_8_bytes", [](Snapshot &s) {
             Bytes irq = content(*find(s, 4));
             irq.resize(8);
             *find(s, 4) = stored(4, irq);
         }},
    };
    for (const Accepted &row : rows) {
        SCOPED_TRACE(row.name);
        Snapshot s = parsed();
        row.edit(s);
        write_snapshot(*this, s);
        std::string printed;
        ASSERT_EQ(load(printed), 1) << printed;
        // Only the start of the line is compared, since the timings after it vary from run to run.
        EXPECT_EQ(printed.rfind("savestate: load_timing read=0.0 inflate=", 0), 0u) << printed;
        EXPECT_EQ(memory_get_ram_ptr()[0x4000], 0) << "RAM not loaded";
        EXPECT_EQ(cpu.gpr[9], 0u);
        const uint32_t phase = interrupts_get_cycles_since_vblank();
        // The short section 4 no longer holds the phase. The live value was 1000 from the previous
        // row's load, so 0 shows that the load resets it and does not keep the old one.
        EXPECT_EQ(phase, std::string(row.name) == "section_4_of_8_bytes" ? 0u : 1000u);
        // Makes the machine differ from the snapshot again, so the next row's checks cannot pass
        // on values this row loaded.
        memory_get_ram_ptr()[0x4000] = 0x99;
        cpu.gpr[9] = 0xCAFEu;
    }
}

// The header check alone: reasons in a buffer, cut to its size, and the
// same answer without one.
TEST(HeaderCheck, ReasonsAndTheirBuffer) {
    CPUState cpu;
    boot(cpu, Machine{});
    Snapshot s;
    ASSERT_TRUE(parse(compressed_snapshot(cpu), s));
    char reason[256];
    Bytes good = build(s);
    EXPECT_EQ(boot_state_check_buffer(good.data(), good.size(), kBios, kEntry, reason, sizeof reason), 1);
    EXPECT_STREQ(reason, "");
    EXPECT_EQ(boot_state_check_buffer(good.data(), 35, kBios, kEntry, reason, sizeof reason), 0);
    EXPECT_STREQ(reason, "missing_or_truncated");
    EXPECT_EQ(boot_state_check_buffer(nullptr, 100, kBios, kEntry, reason, sizeof reason), 0);
    EXPECT_STREQ(reason, "missing_or_truncated");
    // The buffer is much shorter than the size passed, so the answer has to come from the size
    // alone.
    EXPECT_EQ(boot_state_check_buffer(good.data(), kMax + 1, kBios, kEntry, reason, sizeof reason), 0);
    EXPECT_STREQ(reason, "too_large");

    // words[3] is the entry address and words[7] the section count; both faults must appear in one
    // reason.
    s.words[3] = 0x80020000u;
    s.words[7] = 0;
    const Bytes bad = build(s);
    EXPECT_EQ(boot_state_check_buffer(bad.data(), bad.size(), kBios, kEntry, reason, sizeof reason), 0);
    EXPECT_STREQ(reason, "entry=80020000(want 80010000),sections=0(want 1..256)");
    EXPECT_EQ(boot_state_check_buffer(bad.data(), bad.size(), kBios, kEntry, nullptr, 0), 0);
    // Twelve bytes hold 11 characters and the terminator, so the reason is cut after
    // "entry=80020".
    char small[12];
    EXPECT_EQ(boot_state_check_buffer(bad.data(), bad.size(), kBios, kEntry, small, sizeof small), 0);
    EXPECT_STREQ(small, "entry=80020");

    BootStateHeader h;
    EXPECT_EQ(boot_state_parse_header(good.data(), good.size(), &h), 1);
    EXPECT_EQ(h.section_count, 16u);
    // The header is 36 bytes long: 35 are too few, and a null pointer is refused even with a
    // sufficient size.
    EXPECT_EQ(boot_state_parse_header(good.data(), 35, &h), 0);
    EXPECT_EQ(boot_state_parse_header(nullptr, 36, &h), 0);
}

TEST(HeaderCheck, AppendReason) {
    struct Step {
        size_t size;
        const char *start, *reason, *result;
    };
    // size counts the whole buffer with its terminator. With 6, "abc" has room for the comma and
    // one letter, giving "abc,d"; with 5 only the comma fits; with 4 the text is full and stays as
    // it is. A comma is added only between two non-empty texts.
    const Step steps[] = {
        {16, "", "a", "a"},
        {16, "a", "bc", "a,bc"},
        {16, "a", "", "a"},
        {6, "abc", "defgh", "abc,d"},
        {5, "abc", "defgh", "abc,"},
        {4, "abc", "d", "abc"},
    };
    for (const Step &s : steps) {
        // The array is larger than any size passed, so a write beyond s.size lands inside it and
        // shows up as a longer string in the comparison.
        char text[32];
        std::snprintf(text, sizeof text, "%s", s.start);
        boot_state_append_reason(text, s.size, s.reason);
        EXPECT_STREQ(text, s.result) << s.start << " + " << s.reason << " in " << s.size;
    }
    boot_state_append_reason(nullptr, 16, "a");  // nothing happens
}

}  // namespace
