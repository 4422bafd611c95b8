// Capture files written from RAM and evidence set here, against the text
// this file builds from the capture format with its own small writer; the
// windows' bytes decoded by Python's base64.
#include "tests/overlay-capture/capture_world.h"

namespace {

// One record as the format lays it out, the lists given by the test.
struct Record {
    // start is an offset into RAM, and size includes the guard bytes: 0x2004 is two pages and one
    // guard word. executed and entries hold KSEG0 addresses, while the last three lists keep each
    // entry in the segment it was dispatched through.
    uint32_t start, size, guard;
    std::vector<uint32_t> executed, entries, kuseg, kseg0, kseg1;
};

std::string b64(const uint8_t *p, size_t n) {
    static const char *a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Three bytes become four characters, and a short last group is padded. The single byte 0x41
    // gives v = 0x410000, both of its indexes are 16, and the result is "QQ==". The window sizes
    // used below leave remainders of 0, 1 and 2 (0x2004, 0x1000 and 0x1004 bytes), so all three
    // endings occur.
    for (size_t i = 0; i < n; i += 3) {
        uint32_t v = uint32_t(p[i]) << 16;
        if (i + 1 < n) v |= uint32_t(p[i + 1]) << 8;
        if (i + 2 < n) v |= p[i + 2];
        out += a[v >> 18];
        out += a[(v >> 12) & 63];
        out += i + 1 < n ? a[(v >> 6) & 63] : '=';
        out += i + 2 < n ? a[v & 63] : '=';
    }
    return out;
}

std::string list(const std::vector<uint32_t> &values) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "\"0x%08X\"", values[i]);
        out += (i ? ", " : "") + std::string(text);
    }
    return out + "]";
}

// The bytes come from RAM at the time of the call, so a test must not change RAM between writing
// the capture and building this text. Without records the opening and closing parts join to
// "[\n\n]\n", the form the empty capture has to take.
std::string expected_file(const std::vector<Record> &records) {
    std::string out = "[\n";
    for (size_t i = 0; i < records.size(); ++i) {
        const Record &r = records[i];
        char head[160];
        std::snprintf(head, sizeof head,
                      "    \"load_addr\": \"0x%08X\",\n    \"size\": %u,\n    \"guard_bytes\": %u,\n",
                      r.start | 0x80000000u, r.size, r.guard);
        if (i) out += ",\n";
        out += "  {\n    \"schema\": \"tolvane overlay capture v3\",\n" + std::string(head) + "    \"bytes_b64\": \"" +
               b64(g_psx_ram + r.start, r.size) + "\",\n    \"executed_pcs\": " + list(r.executed) +
               ",\n    \"dispatch_entry_pcs\": " + list(r.entries) +
               ",\n    \"dispatch_entry_segments\": {\"kuseg\": " + list(r.kuseg) + ", \"kseg0\": " + list(r.kseg0) +
               ", \"kseg1\": " + list(r.kseg1) +
               "},\n    \"function_entry_pcs\": [],\n    \"seeds\": " + list(r.entries) + "\n  }";
    }
    return out + "\n]\n";
}

// The text is checked twice by separate means: expected_file() compares the whole layout character
// by character, and Python parses the JSON and decodes the bytes, so a mistake in b64() could not
// hide the same mistake in the writer.
class CaptureFile : public CaptureWorld {
protected:
    std::string write_final() {
        overlay_capture_write_json();
        return read_text(capture_path);
    }

    // Python decodes every window's bytes into <dir>/<load_addr>.bin and
    // checks that "seeds" equals "dispatch_entry_pcs".
    std::string decode_with_python(const std::string &dir) {
        const std::string script =
            "import base64, json, sys\n"
            "records = json.load(open(sys.argv[1]))\n"
            "for r in records:\n"
            "    assert r['seeds'] == r['dispatch_entry_pcs'] and r['function_entry_pcs'] == []\n"
            "    data = base64.b64decode(r['bytes_b64'], validate=True)\n"
            "    assert len(data) == r['size']\n"
            "    open(sys.argv[2] + '/' + r['load_addr'] + '.bin', 'wb').write(data)\n"
            "print(len(records))\n";
        write_text(scratch.file("decode.py"), script);
        return run_output(std::string(PSX_PYTHON3) + " " + scratch.file("decode.py") + " " + capture_path + " " + dir +
                          " 2>&1");
    }
};

TEST_F(CaptureFile, NoExecutedPageGivesTheEmptyArray) {
    activate();
    EXPECT_EQ(write_final(), "[\n\n]\n");
}

TEST_F(CaptureFile, WindowsSplitAtSixtyFourKilobytesAndTheFloorWithTheirGuardWords) {
    activate();
    // All of RAM is filled, so the guard words, which lie in pages that may not have been
    // executed, hold known bytes too.
    fill_ram(0, g_psx_ram_size, 7);
    // Pages 14-17 run across 64 KiB; 150-153 across the floor (page 152);
    // page 300 alone; the last page of RAM, its last word executed.
    for (uint32_t a : {0xE010u, 0xF000u, 0x10000u, 0x11FFCu, 0x96000u, 0x97FFCu, 0x98000u, 0x99000u, 0x12C000u,
                       0x12CFFCu, 0x1FFFFCu})
        mark_executed(a);
    dirty_ram_note_dispatch_bits(0x0000E010u);  // KUSEG
    dirty_ram_note_dispatch_bits(0x80010000u);  // KSEG0
    dirty_ram_note_dispatch_bits(0xA0011FFCu);  // KSEG1
    dirty_ram_note_dispatch_bits(0x80098000u);
    // Adjacent executed pages share a window until a break at 0x10000 or 0x98000. The guard word
    // is the first word after the window, and its evidence counts: 0x80010000 is listed in the
    // first window as guard and in the second as first word, and 0x80098000 likewise. Entries are
    // normalised to KSEG0, so 0xE010 appears as 0x8000E010 while the kuseg list keeps the
    // original. The last window has no guard word because RAM ends at 0x200000.
    const std::vector<Record> want = {
        {0xE000, 0x2004, 4, {0x8000E010, 0x8000F000, 0x80010000}, {0x8000E010, 0x80010000}, {0xE010}, {0x80010000}, {}},
        {0x10000, 0x2004, 4, {0x80010000, 0x80011FFC}, {0x80010000, 0x80011FFC}, {}, {0x80010000}, {0xA0011FFC}},
        {0x96000, 0x2004, 4, {0x80096000, 0x80097FFC, 0x80098000}, {0x80098000}, {}, {0x80098000}, {}},
        {0x98000, 0x2004, 4, {0x80098000, 0x80099000}, {0x80098000}, {}, {0x80098000}, {}},
        {0x12C000, 0x1004, 4, {0x8012C000, 0x8012CFFC}, {}, {}, {}, {}},
        {0x1FF000, 0x1000, 0, {0x801FFFFC}, {}, {}, {}, {}},
    };
    EXPECT_EQ(write_final(), expected_file(want));

    const std::string out = scratch.file("decoded");
    std::filesystem::create_directory(out);
    ASSERT_EQ(decode_with_python(out), "6\n");
    for (const Record &r : want) {
        char name[32];
        // The name must follow the load_addr text exactly, since the script uses that string as
        // the file name.
        std::snprintf(name, sizeof name, "/0x%08X.bin", r.start | 0x80000000u);
        const std::string bytes = read_text(out + name);
        ASSERT_EQ(bytes.size(), r.size) << name;
        EXPECT_EQ(std::memcmp(bytes.data(), g_psx_ram + r.start, r.size), 0) << name;
    }
}

TEST_F(CaptureFile, AtEightMegabytesTheLastWindowEndsAtTheEndOfRam) {
    // The larger RAM has to be in place first, because the fill and the addresses below reach past
    // 2 MiB.
    boot(PSX_RAM_8MB);
    activate();
    fill_ram(0x400000, g_psx_ram_size, 3);
    for (uint32_t a : {0x400000u, 0x7FE000u, 0x7FFFFCu}) mark_executed(a);
    dirty_ram_note_dispatch_bits(0x80400000u);
    // 0x7FE000 and 0x7FFFFC lie in neighbouring pages, so they share one window of 0x2000 bytes.
    // It stops at 0x800000, which leaves no room for a guard word.
    const std::vector<Record> want = {
        {0x400000, 0x1004, 4, {0x80400000}, {0x80400000}, {}, {0x80400000}, {}},
        {0x7FE000, 0x2000, 0, {0x807FE000, 0x807FFFFC}, {}, {}, {}, {}},
    };
    EXPECT_EQ(write_final(), expected_file(want));
    const std::string out = scratch.file("decoded8");
    std::filesystem::create_directory(out);
    ASSERT_EQ(decode_with_python(out), "2\n");
    const std::string last = read_text(out + "/0x807FE000.bin");
    ASSERT_EQ(last.size(), 0x2000u);
    EXPECT_EQ(std::memcmp(last.data(), g_psx_ram + 0x7FE000, 0x2000), 0);
}

// A page in the page bitmap with no executed or entry word in its window
// (guard word included) gives no record.
TEST_F(CaptureFile, AWindowWithoutEvidenceIsLeftOut) {
    fill_ram(0, g_psx_ram_size, 11);
    mark_executed(0x28010u);
    const uint32_t words = dirty_ram_get_bitmap_word_count();
    // 2 MiB holds 512 pages of 4 KiB, and at 32 pages a word that makes 16 words.
    ASSERT_EQ(words, 16u);
    std::vector<uint32_t> pages(words, 0);
    // The test hands over its own page bitmap, which is how a page without any executed word gets
    // in. Page 40 is bit 8 of word 1, since 40 = 32 + 8.
    pages[30 / 32] |= 1u << 30;  // page 30, nothing in it
    pages[40 / 32] |= 1u << 8;   // page 40
    ASSERT_EQ(capture_write_file(capture_path.c_str(), capture_live_view(pages.data(), words)), 1);
    EXPECT_EQ(read_text(capture_path), expected_file({{0x28000, 0x1004, 4, {0x80028010}, {}, {}, {}, {}}}));
}

TEST_F(CaptureFile, ExecutedPageSelectionWidensOnlyToPagesWithCode) {
    mark_executed(0x3000u);   // page 3
    mark_executed(0x5004u);   // page 5
    mark_executed(0x1FF000u); // the last page
    struct Case {
        uint32_t start, end;
        int widen;
        // Word 0 covers pages 0 to 31, so the executed last page does not show here, even in the
        // case that is clipped to RAM.
        uint32_t want;  // word 0 of the page bitmap
    } cases[] = {
        {0x4000, 0x5000, 0, 0},                       // page 4 alone: nothing ran there
        {0x4000, 0x5000, 1, (1u << 3) | (1u << 5)},   // its neighbours did
        {0x3000, 0x3001, 0, 1u << 3},
        {0x6000, 0x6000, 1, 0},                       // empty range
        {0x5000, 0x400000, 0, 1u << 5},               // clipped to RAM
    };
    // The end is exclusive, yet a range of one byte (0x3000 to 0x3001) still selects its whole
    // page.
    for (const Case &c : cases) {
        uint32_t pages[16] = {};
        capture_executed_pages(g_dirty_ram_exec_pc_bitmap, g_psx_ram_size, c.start, c.end, c.widen, pages, 16);
        EXPECT_EQ(pages[0], c.want) << std::hex << c.start << "-" << c.end << " widen " << c.widen;
    }
    uint32_t pages[16] = {};
    // The range is page 510, where nothing ran. Widening reaches page 511, the last one, which is
    // bit 31 of word 15 (15 * 32 + 31 = 511).
    capture_executed_pages(g_dirty_ram_exec_pc_bitmap, g_psx_ram_size, 0x1FE000, 0x1FF000, 1, pages, 16);
    EXPECT_EQ(pages[15], 1u << 31);
}

}  // namespace
