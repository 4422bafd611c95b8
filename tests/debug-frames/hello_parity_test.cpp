// guest/hello run by the headless runner in a child of the test with the
// parity trace armed on the mailbox's result word: translated (its units
// linked in), the inline stores of its code reach the last-writer
// bookkeeping because the trace sets the store observer while armed;
// interpreted, the freeze report's block-log writer lists the
// interpreter's last run.
#include <gtest/gtest.h>

#include <fstream>

#include "core/fntrace.h"
#include "core/memory.h"
#include "core/psx_runtime.h"
#include "debug/parity_trace.h"
#include "host/freeze_dump_sources.h"
#include "tests/debug-rings/guest_child.h"

namespace {

constexpr uint32_t kResultWord = 0x801FFF20u;

uint32_t read_ram(CPUState *, uint32_t address) { return memory_peek_ram_word(address); }

// In the child after the run: the result word's writer slot, the clocks
// and the block log, as lines.
bool write_findings() {
    parity_trace_record(0, 0, 0, 0, 0, read_ram, nullptr);
    ParityRecord r{};
    std::vector<ParityRecord> all(PARITY_RING_RECORDS);
    const unsigned n = parity_trace_get(all.data(), unsigned(all.size()));
    if (n) r = all[n - 1];
    std::ofstream out("findings.txt");
    out << r.w[0] << " " << r.wwpc[0] << " " << r.wwcy[0] << " " << r.wwf[0] << " " << parity_host_cycle() << " "
        << parity_host_frame() << " " << n << "\n";
    FILE *block = std::fopen("block.json", "w");
    if (!block) return false;
    debug_server_freeze_dump_dirty_block_json(block, 262144);
    return std::fclose(block) == 0 && bool(out);
}

// The text segment of the executable: its address and size in the header.
std::pair<uint32_t, uint32_t> text_of(const std::string &exe) {
    std::ifstream in(exe, std::ios::binary);
    uint8_t h[0x20] = {};
    in.read(reinterpret_cast<char *>(h), sizeof h);
    auto word = [&](int at) { return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16 |
                                     uint32_t(h[at + 3]) << 24; };
    return {word(0x18), word(0x1C)};
}

class HelloParity : public ::testing::TestWithParam<bool> {};

TEST_P(HelloParity, TheResultWordsWriterIsTheProgramsStore) {
    const bool interp = GetParam();
    ScratchDir dir(interp ? "debug_frames_hello_interp" : "debug_frames_hello");
    ASSERT_TRUE(dir.ok());
    const uint32_t watch[1] = {kResultWord};
    parity_trace_config(0, 0, 0x88, 0, watch, 1);
    parity_trace_arm(1);
    ASSERT_NE(g_psx_store_quick.observers & PSX_STORE_OBSERVED_DEBUG, 0u);
    guest_child::Run run;
    run.program = "hello";
    run.interp = interp;
    run.after = write_findings;
    const bool ran = guest_child::run_in_child(run, dir);
    parity_trace_arm(0);
    parity_trace_reset();
    EXPECT_EQ(g_psx_store_quick.observers & PSX_STORE_OBSERVED_DEBUG, 0u);
    ASSERT_TRUE(ran);
    ASSERT_NE(dir.read("tty.txt").find("hello, world"), std::string::npos) << dir.read("tty.txt");

    std::istringstream in(dir.read("findings.txt"));
    uint64_t value = 0, pc = 0, cycle = 0, frame = 0, end_cycle = 0, end_frame = 0, records = 0;
    in >> value >> pc >> cycle >> frame >> end_cycle >> end_frame >> records;
    ASSERT_TRUE(bool(in)) << dir.read("findings.txt");
    EXPECT_EQ(value, 500500u);
    const auto [text, size] = text_of(std::string(PSX_GUEST_DIR) + "/hello.exe");
    EXPECT_GE(pc, text);
    EXPECT_LT(pc, uint64_t(text) + size) << std::hex << pc;
    EXPECT_GT(cycle, 0u);
    EXPECT_LE(cycle, end_cycle);
    EXPECT_LE(frame, end_frame);
    EXPECT_GE(records, 1u);

    const JsonValue block = guest_child::parse(dir.read("block.json"));
    ASSERT_EQ(block.kind, JsonValue::kArray);
    if (interp) {
        ASSERT_EQ(block.items.size(), 1u) << dir.read("block.json");
        EXPECT_FALSE(block.items[0]["target"].text.empty());
        EXPECT_LE(block.items[0]["frame"].number, double(end_frame));
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, HelloParity, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Interpreted" : "Translated"; });

}  // namespace
