// The card read summary and the card data-write watch filled by the
// running machine: guest/memcard_rw reads sector 100 of the card in port 1
// (erased in the image the test writes), writes its pattern there and
// reads it back, through the real serial port; interpreted, and translated
// with its units linked in, where the stores that take the read bytes only
// reach the watch because it sets the store observer while armed.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "debug/card_read_summary.h"
#include "guest_child.h"
#include "tests/memcard/card_world.h"

namespace {

using card_test::Bytes;

Bytes pattern(uint32_t generation) {
    Bytes p = {'M', 'C', 'R', 'W', uint8_t(generation)};
    for (uint32_t i = 5; i < 128; ++i) p.push_back(uint8_t(generation * 29 + i * 7));
    return p;
}

// In the child: the records as lines of numbers.
bool write_records() {
    std::ofstream out("records.txt");
    CardReadRecord *reads = nullptr;
    const int n = card_read_summary_get(&reads);
    for (int i = 0; i < n; ++i) {
        out << "read " << reads[i].seq << " " << reads[i].sector << " " << unsigned(reads[i].slot);
        for (uint8_t b : reads[i].data) out << " " << unsigned(b);
        out << "\n";
    }
    CardDataWriteRecord *writes = nullptr;
    uint64_t total = 0;
    const int m = card_data_writes_get(&writes, &total, nullptr);
    const uint64_t first = total - uint64_t(m);
    for (uint64_t s = first; s < total; ++s) {
        const CardDataWriteRecord &w = writes[s % CARD_DATA_WRITES_SIZE];
        out << "write " << w.seq << " " << w.addr << " " << w.value << " " << unsigned(w.size) << " " << w.store_pc
            << "\n";
    }
    return bool(out);
}

struct Read {
    uint64_t seq;
    unsigned sector, slot;
    Bytes data;
};
struct Write {
    uint64_t seq;
    uint32_t addr, value, size, store_pc;
};

class MemcardRecords : public ::testing::TestWithParam<bool> {};

TEST_P(MemcardRecords, ReadsAndTheStoresOfTheBytesRead) {
    ScratchDir dir("debug_rings_card");
    ASSERT_TRUE(dir.ok());
    const std::string cards = dir.file("cards");
    std::filesystem::create_directories(cards);
    Bytes image = card_test::formatted_reference();
    for (size_t i = 0; i < 128; ++i) image[12800 + i] = 0xFF;  // sector 100 erased
    write_bytes(cards + "/card1.mcd", image);
    write_bytes(cards + "/card2.mcd", card_test::formatted_reference());

    guest_child::Run run;
    run.program = "memcard_rw";
    run.interp = GetParam();
    run.memcard_dir = cards;
    run.after = write_records;
    ASSERT_TRUE(guest_child::run_in_child(run, dir));
    ASSERT_NE(dir.read("tty.txt").find("memcard: OK"), std::string::npos) << dir.read("tty.txt");

    std::vector<Read> reads;
    std::vector<Write> writes;
    std::istringstream in(dir.read("records.txt"));
    for (std::string line; std::getline(in, line);) {
        std::istringstream l(line);
        std::string what;
        l >> what;
        if (what == "read") {
            Read r{};
            l >> r.seq >> r.sector >> r.slot;
            for (unsigned b; l >> b;) r.data.push_back(uint8_t(b));
            reads.push_back(r);
        } else if (what == "write") {
            Write w{};
            l >> w.seq >> w.addr >> w.value >> w.size >> w.store_pc;
            writes.push_back(w);
        }
    }
    ASSERT_GE(reads.size(), 2u);
    EXPECT_EQ(reads[0].seq, 0u);
    EXPECT_EQ(reads[0].sector, 100u);
    EXPECT_EQ(reads[0].slot, 0u);
    EXPECT_EQ(reads[0].data, Bytes(image.begin() + 12800, image.begin() + 12816)) << "16 bytes 0xFF";
    EXPECT_EQ(reads[1].seq, 1u);
    EXPECT_EQ(reads[1].sector, 100u);
    const Bytes written = pattern(1);
    EXPECT_EQ(reads[1].data, Bytes(written.begin(), written.begin() + 16)) << "the pattern read back";

    // The read-back sector's 128 bytes, each stored at the next RAM
    // address, in order among the records.
    bool found = false;
    for (size_t start = 0; start < writes.size() && !found; ++start) {
        if (uint8_t(writes[start].value) != written[0]) continue;
        const uint32_t base = writes[start].addr;
        size_t k = 1;
        for (size_t i = start + 1; i < writes.size() && k < 128; ++i)
            if (writes[i].addr == base + k && uint8_t(writes[i].value) == written[k]) ++k;
        if (k == 128) found = true;
    }
    EXPECT_TRUE(found) << writes.size() << " data-write records";
    if (!GetParam()) {
        // translated: the stores came from the program's own code
        size_t in_text = 0;
        for (const Write &w : writes)
            if (w.store_pc >= 0x80010000u && w.store_pc < 0x80020000u) ++in_text;
        EXPECT_GE(in_text, 128u);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, MemcardRecords, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) {
                             return i.param ? "Interpreted" : "Translated";
                         });

}  // namespace
