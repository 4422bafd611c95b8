// Snapshots that load back: raw buffers and files, 2 and 8 MiB of RAM, the
// mod pools empty and in use. A snapshot is taken, every part of the
// machine changed, the snapshot loaded, and a raw snapshot taken again must
// be the first one byte for byte. The layout is read with the tests' own
// reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bxsp_world.h"
#include "tests/support/scratch_dir.h"

using namespace bxsp;

namespace {

struct Case {
    const char *name;
    bool file;  // through boot_state_save / boot_state_load, else raw buffers
    Machine machine;
};

const Case kCases[] = {
    {"raw_2mb", false, {false, 0}},
    {"raw_8mb", false, {true, 0}},
    {"raw_2mb_pools", false, {false, 239}},
    {"raw_8mb_pools", false, {true, 240}},
    {"file_2mb", true, {false, 0}},
    {"file_8mb", true, {true, 0}},
    {"file_2mb_pool_255", true, {false, 239}},  // section 17: 16 + 239 bytes
    {"file_8mb_pool_256", true, {true, 240}},   // section 17: 16 + 240 bytes
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// One change in every section's part of the machine.
void change_everything(CPUState &cpu) {
    cpu.gpr[5] ^= 0x55u;
    memory_get_ram_ptr()[0x1000] ^= 0xA5u;
    memory_get_scratchpad_ptr()[7] ^= 0x3Cu;
    if (mod_memory_used) mod_memory[3] ^= 0x01u;
    i_mask ^= 0x4u;
    uint16_t counts[3], targets[3];
    uint32_t modes[3], toggles[3], fractions[3];
    timers_get_snapshot(counts, modes, targets, toggles, fractions);
    modes[1] ^= 0x100u;
    timers_set_snapshot(counts, modes, targets, toggles, fractions);
    psx_cycle_count += 12345;
    gpu_write_gp0(0xE5000000u | (12u << 11) | 34u);  // draw offset
    gr_vram_write(100, 200, 0x1234);
    spu_write(0x1F801C00u, 0x3FFFu);  // voice 0, left volume
    spu_get_ram_ptr()[0x2000] ^= 0x77u;
    cdrom_write(0x1F801800u, 1);      // the index register
    dma_write(DMA_REG_DPCR, 0x01234567u);
    sio_connect_pad(0);  // the pad word itself is the host's input, not the port's state
    mdec_write(0x1F801820u, 0x60000000u);  // a scale table: 32 parameter words expected
    g_psx_icache_tv[9] ^= 0x10u;
    uint32_t words[DIRTY_RAM_BITMAP_WORDS] = {};
    for (uint32_t i = 0; i < dirty_ram_get_bitmap_word_count(); ++i) words[i] = dirty_ram_get_bitmap_word(i);
    words[1] ^= 0x8u;
    dirty_ram_set_bitmap_words(words, dirty_ram_get_bitmap_word_count());
}

class RoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(RoundTrip, LoadingPutsBackEverySection) {
    const Case &c = GetParam();
    CPUState cpu;
    boot(cpu, c.machine);
    cpu.pc = 0x80012340u;
    ScratchDir dir("bxsp_roundtrip");
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("slot.bxsp");

    const Bytes before = raw_snapshot(cpu);
    ASSERT_FALSE(before.empty());
    Bytes saved = before;
    if (c.file) {
        ASSERT_EQ(boot_state_save(&cpu, kBios, kEntry, path.c_str()), 1);
        saved = read_file(path);
    }

    change_everything(cpu);
    Snapshot changed, original;
    ASSERT_TRUE(parse(raw_snapshot(cpu), changed));
    ASSERT_TRUE(parse(before, original));
    ASSERT_EQ(changed.sections.size(), original.sections.size());
    for (size_t i = 0; i < original.sections.size(); ++i)
        EXPECT_NE(changed.sections[i].payload, original.sections[i].payload)
            << "the change left section " << original.sections[i].id << " as it was";

    const int loaded = c.file ? boot_state_load(path.c_str(), kBios, kEntry, &cpu)
                              : boot_state_load_buffer(saved.data(), saved.size(), kBios, kEntry, &cpu);
    ASSERT_EQ(loaded, 1);
    EXPECT_EQ(cpu.pc, 0x80012340u);
    const Bytes after = raw_snapshot(cpu);
    EXPECT_TRUE(after == before) << "sections that differ after the load:" << differing_sections(before, after);
}

TEST_P(RoundTrip, HeaderSectionOrderAndFlags) {
    const Case &c = GetParam();
    CPUState cpu;
    boot(cpu, c.machine);
    ScratchDir dir("bxsp_layout");
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("slot.bxsp");
    Bytes bytes;
    if (c.file) {
        ASSERT_EQ(boot_state_save(&cpu, kBios, kEntry, path.c_str()), 1);
        bytes = read_file(path);
    } else {
        bytes = raw_snapshot(cpu);
    }
    Snapshot s;
    ASSERT_TRUE(parse(bytes, s));
    const bool pools = c.machine.pool_bytes != 0;
    const uint32_t cookie = psx_mod_memory_layout_cookie() ^ (c.machine.ram_8mb ? 0x384D4252u : 0u);
    const std::vector<uint32_t> header = {0x50535842u, pools ? 8u : 7u, kBios, kEntry, 0xBAA243B3u, 25u, 13u,
                                          pools ? 17u : 16u, cookie};
    EXPECT_EQ(std::vector<uint32_t>(s.words, s.words + 9), header);

    std::vector<uint32_t> order = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 14};
    if (pools) order.insert(order.begin() + 3, 17);
    EXPECT_EQ(ids(s), order);

    size_t end = 36;
    for (const Section &section : s.sections) {
        end += 16 + section.payload.size();
        const Bytes payload = content(section);
        ASSERT_FALSE(payload.empty()) << "section " << section.id;
        const uint32_t want_flags = c.file && payload.size() >= 256 ? 1u : 0u;
        EXPECT_EQ(section.flags, want_flags) << "section " << section.id << ", " << payload.size() << " bytes";
    }
    EXPECT_EQ(end, bytes.size()) << "bytes after the last section";

    const uint32_t ram = c.machine.ram_8mb ? 0x800000u : 0x200000u;
    EXPECT_EQ(content(*find(s, 2)).size(), ram);
    EXPECT_EQ(content(*find(s, 8)).size(), 1048576u);
    EXPECT_EQ(content(*find(s, 14)).size(), ram / 4096 / 32 * 4);
    if (pools) {
        EXPECT_EQ(content(*find(s, 17)).size(), 16u + c.machine.pool_bytes);
    }
    // Section 1 is the CPU's words in their order: r0-r31, pc, HI, LO, COP0, GTE.
    const Bytes cpu_words = content(*find(s, 1));
    ASSERT_EQ(cpu_words.size(), 524u);
    EXPECT_EQ(u32_at(cpu_words, 32 * 4), cpu.pc);
    EXPECT_EQ(u32_at(cpu_words, (35 + PSX_COP0_SR) * 4), cpu.cop0[PSX_COP0_SR]);
}

INSTANTIATE_TEST_SUITE_P(Machines, RoundTrip, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

// While dirty-row tracking is on, raw snapshots copy only the rows written
// since the previous one into the mirror; the section still holds all of
// VRAM, and a load makes the mirror current.
TEST(VramMirror, RawSnapshotsWithTrackingCopyOnlyDirtyRows) {
    CPUState cpu;
    boot(cpu, Machine{});
    gpu_vram_dirty_set_tracking(1);
    raw_snapshot(cpu);
    EXPECT_EQ(boot_state_last_vram_dirty_rows(), 512u);
    EXPECT_EQ(boot_state_last_vram_incremental(), 0);

    gpu_write_gp0(0x02FF0000u);  // fill a rectangle: rows 40-41
    gpu_write_gp0((40u << 16) | 16u);
    gpu_write_gp0((2u << 16) | 16u);
    Snapshot s;
    ASSERT_TRUE(parse(raw_snapshot(cpu), s));
    EXPECT_EQ(boot_state_last_vram_incremental(), 1);
    EXPECT_EQ(boot_state_last_vram_dirty_rows(), 2u);
    Bytes whole(1048576);
    gr_vram_transfer_out(0, 0, 1024, 512, reinterpret_cast<uint16_t *>(whole.data()));
    EXPECT_TRUE(content(*find(s, 8)) == whole);

    const Bytes saved = build(s);
    ASSERT_EQ(boot_state_load_buffer(saved.data(), saved.size(), kBios, kEntry, &cpu), 1);
    raw_snapshot(cpu);
    EXPECT_EQ(boot_state_last_vram_incremental(), 1);
    EXPECT_EQ(boot_state_last_vram_dirty_rows(), 0u);

    boot_state_vram_mirror_reset();
    EXPECT_EQ(boot_state_last_vram_dirty_rows(), 512u);
    raw_snapshot(cpu);
    EXPECT_EQ(boot_state_last_vram_incremental(), 0);
    gpu_vram_dirty_set_tracking(0);
}

}  // namespace
