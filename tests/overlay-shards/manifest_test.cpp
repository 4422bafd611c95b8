// The provenance manifest reader: a table of small manifests written to a
// scratch folder and read back, each accepted one returning its records as
// written and each rejected one leaving the outputs at their start values
// with a message naming the file and the fault; the hex field, the
// structural check on records built by hand, and the record array's growth.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "overlays/overlay_manifest.h"
#include "tests/support/scratch_dir.h"

namespace {

// One R line: a start address and a length in bytes, not an end address.
struct Range {
    uint32_t start, len;
};
// A copy of one parsed record with a vector sized to its ranges, so it can be compared after the
// parser's array has been freed.
struct Func {
    uint32_t entry, crc;
    std::vector<Range> ranges;
};
// The defaults equal the outputs of a rejected manifest: no pair, provenance 0 and segment KSEG0.
struct Read {
    bool accepted = false;
    std::vector<Func> funcs;
    uint64_t pair = 0;
    int has_pair = 0, provenance = 0;
    uint32_t segment = 0x80000000;
};

// These pieces are joined to other text in the table, so each must keep its final line feed, or
// the next line would run on into it.
const std::string kHosted = "# tolvane overlay provenance hosted-v1\n";
const std::string kOne = "F 8010A000 12345678\nR 8010A000 00000100\n";
// The record that kOne must parse to; the two have to be changed together.
const Func kOneFunc = {0x8010A000, 0x12345678, {{0x8010A000, 0x100}}};

// Writes the text as a manifest and reads it; the outputs start as garbage.
Read read_text(const ScratchDir &dir, const std::string &text, std::string *error = nullptr) {
    // One file name serves every call and is truncated each time, so a row sees only its own text.
    const std::string path = dir.file("0010A000_1234ABCD.ranges");
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(text.data(), std::streamsize(text.size()));
    // None of these values is a valid result, so an output that parse_manifest forgets to set
    // fails the comparison in the caller, on rejection as well as on success.
    int count = -7, has_pair = -7, provenance = -7;
    uint64_t pair = 77;
    uint32_t segment = 77;
    PsxOverlayManifestFunc *funcs = parse_manifest(path.c_str(), &count, &pair, &has_pair, &provenance, &segment);
    Read r;
    r.accepted = funcs != nullptr;
    r.pair = pair;
    r.has_pair = has_pair;
    r.provenance = provenance;
    r.segment = segment;
    // The message belongs to the latest parse, so it is copied before another manifest is read.
    if (error) *error = overlay_manifest_last_error();
    if (!funcs) {
        EXPECT_EQ(count, 0);
        return r;
    }
    for (int i = 0; i < count; i++) {
        const PsxOverlayManifestFunc &f = funcs[i];
        EXPECT_EQ(f.present, 1);
        Func out{f.entry, f.crc, {}};
        // Only the first range_count entries of the two parallel arrays are read.
        for (int k = 0; k < f.range_count; k++) out.ranges.push_back({f.range_start[k], f.range_len[k]});
        r.funcs.push_back(out);
    }
    // The caller owns the returned array and releases it with one free. That is possible here
    // because every record has been copied into r.
    std::free(funcs);
    return r;
}

// The row name and indexes are added to each message, as one test runs the whole table.
void expect_funcs(const std::vector<Func> &got, const std::vector<Func> &want, const char *row) {
    // ASSERT returns from this helper at once, so the loop never indexes past the shorter vector.
    // The same holds for the range counts below.
    ASSERT_EQ(got.size(), want.size()) << row;
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i].entry, want[i].entry) << row << " record " << i;
        EXPECT_EQ(got[i].crc, want[i].crc) << row << " record " << i;
        ASSERT_EQ(got[i].ranges.size(), want[i].ranges.size()) << row << " record " << i;
        for (size_t k = 0; k < got[i].ranges.size(); k++) {
            EXPECT_EQ(got[i].ranges[k].start, want[i].ranges[k].start) << row << " record " << i << " range " << k;
            EXPECT_EQ(got[i].ranges[k].len, want[i].ranges[k].len) << row << " record " << i << " range " << k;
        }
    }
}

std::string ranges_under(uint32_t entry, int n) {
    char line[64];
    std::snprintf(line, sizeof line, "F %08X 0\n", entry);
    std::string text = line;
    for (int i = 0; i < n; i++) {
        std::snprintf(line, sizeof line, "R %08X 4\n", entry + 8 * uint32_t(i));
        text += line;
    }
    return text;
}

// The parsed form of ranges_under for the same arguments: the crc of 0, the step of 8 and the
// length of 4 must stay the same in both.
std::vector<Func> ranges_func(uint32_t entry, int n) {
    Func f{entry, 0, {}};
    for (int i = 0; i < n; i++) f.ranges.push_back({entry + 8 * uint32_t(i), 4});
    return {f};
}

// Rows are filled by position, so the field order matters. An accepted row that sets its
// provenance, segment or pair must first pass an empty why.
struct Row {
    const char *name;
    std::string text;
    // Accepted: the records, pair, provenance and segment read. Rejected:
    // a piece of the message.
    bool accepted;
    std::vector<Func> funcs;
    const char *why = "";
    int provenance = 0;
    uint32_t segment = 0x80000000;
    int has_pair = 0;
    uint64_t pair = 0;
};

// Edge values in the rows: the entry 8010A0FC is the last word of 8010A000 + 100, while 8010A100
// is already outside. 807FFF00 + 200 passes 8 MiB by 100 hex bytes. Two lines before the first F
// are ignored even when one is malformed, but after it a zero length or a seventeenth range
// rejects the file. An S line sets the segment of the entries only; the ranges stay in KSEG0.
const std::vector<Row> &rows() {
    // Two length limits are told apart. The 128-byte limit counts up to a carriage return, so
    // line_159, with 100 bytes before it and 58 after, passes. The 159-byte limit covers the whole
    // line without its line feed, so one more byte fails. In cr_after_128 there are 129 bytes
    // before the return, which is one too many.
    static const std::vector<Row> table = {
        {"header_only", kHosted, false, {}, "no F record"},
        {"empty_file", "", false, {}, "no F record"},
        {"f_and_r", kOne, true, {kOneFunc}},
        {"no_final_lf", "F 8010A000 12345678\nR 8010A000 00000100", true, {kOneFunc}},
        {"kuseg_range_start", "F 8010A000 12345678\nR 0010A000 00000100\n", false, {}, "not valid"},
        {"entry_last_word", "F 8010A0FC 1\nR 8010A000 100\n", true, {{0x8010A0FC, 1, {{0x8010A000, 0x100}}}}},
        {"entry_word_past", "F 8010A100 1\nR 8010A000 100\n", false, {}, "not valid"},
        {"overlapping_ranges", "F 8010A000 1\nR 8010A000 100\nR 8010A0FC 10\n", false, {}, "not valid"},
        {"adjacent_ranges", "F 8010A100 1\nR 8010A000 100\nR 8010A100 10\n", true,
         {{0x8010A100, 1, {{0x8010A000, 0x100}, {0x8010A100, 0x10}}}}},
        {"sixteen_ranges", ranges_under(0x80100000, 16), true, ranges_func(0x80100000, 16)},
        {"seventeen_ranges", ranges_under(0x80100000, 17), false, {}, "line 18: more than 16 ranges"},
        {"r_before_f", "R 8010B000 00000040\nR zz\n" + kOne, true, {kOneFunc}},
        {"range_length_0", "F 8010A000 1\nR 8010A000 0\n", false, {}, "line 2: range of length 0"},
        {"earlier_f_without_range", "F 80100000 1\n" + kOne, false, {}, "80100000 has no range"},
        {"two_functions", kOne + "F 80100004 9\nR 80100000 8\nR 80200000 4\n", true,
         {kOneFunc, {0x80100004, 9, {{0x80100000, 8}, {0x80200000, 4}}}}},
        {"s_after_f", kOne + "S 80000000\n", false, {}, "line 3: S after the first F"},
        {"second_s", "S 80000000\nS 80000000\n" + kOne, false, {}, "line 2: a second S"},
        {"s_80001000", "S 80001000\n" + kOne, false, {}, "segment 80001000"},
        {"s_kseg1_kseg0_entry", "S A0000000\n" + kOne, false, {}, "line 2: entry 8010A000 is outside segment A0000000"},
        {"s_kseg1", "S A0000000\nF A010A000 1\nR 8010A000 100\n", true, {{0xA010A000, 1, {{0x8010A000, 0x100}}}}, "",
         0, 0xA0000000},
        {"s_kuseg", "S 0\nF 0010A000 1\nR 8010A000 100\n", true, {{0x0010A000, 1, {{0x8010A000, 0x100}}}}, "", 0, 0},
        {"kuseg_entry_without_s", "F 0010A000 1\nR 8010A000 100\n", false, {}, "outside segment 80000000"},
        {"p_17_digits", "P 12345678123456781\n" + kOne, false, {}, "line 1: bad P field"},
        {"p_16_digits", "P FEDCBA9876543210\n" + kOne, true, {kOneFunc}, "", 0, 0x80000000, 1, 0xFEDCBA9876543210ull},
        {"p_1", "P 1\n" + kOne, true, {kOneFunc}, "", 0, 0x80000000, 1, 1},
        {"p_0", "P 0\n" + kOne, true, {kOneFunc}, "", 0, 0x80000000, 1, 0},
        {"second_p", "P 1\n" + kOne + "P 1\n", false, {}, "line 4: a second P"},
        {"f_9_digits", "F 08010A000 1\nR 8010A000 100\n", false, {}, "line 1: bad F fields"},
        {"trailing_word", "F 8010A000 12345678 extra\nR 8010A000 00000100\n", false, {}, "line 1: bad F fields"},
        {"field_glued_to_a_word", "F 8010A000 12345678x\nR 8010A000 00000100\n", false, {}, "line 1"},
        {"trailing_blanks", "F 8010A000 12345678 \t\v\f \nR 8010A000 00000100   \n", true, {kOneFunc}},
        {"leading_blanks", " \tF\t8010a000\t12345678\n\fR  8010A000  100\n", true, {kOneFunc}},
        {"crlf", "# tolvane overlay provenance orphan-v1\r\nF 8010A000 12345678\r\nR 8010A000 00000100\r\n", true,
         {kOneFunc}, "", 2},
        {"other_lines_ignored", "\n# note\nFx 1 2\nf 8010A000 0\nQ 1\nSS 5\n" + kOne + "   \n", true, {kOneFunc}},
        {"comment_128", "#" + std::string(127, 'c') + "\n" + kOne, true, {kOneFunc}},
        {"comment_129", "#" + std::string(128, 'c') + "\n" + kOne, false, {}, "line 1: more than 128 bytes"},
        {"comment_130", "#" + std::string(129, 'c') + "\n" + kOne, false, {}, "line 1: more than 128 bytes"},
        {"line_159", "#" + std::string(99, 'c') + "\r" + std::string(58, 'c') + "\n" + kOne, true, {kOneFunc}},
        {"line_160", "#" + std::string(99, 'c') + "\r" + std::string(59, 'c') + "\n" + kOne, false, {},
         "line 1: line longer than 159"},
        {"cr_after_128", kOne + "#" + std::string(128, 'c') + "\r\n", false, {}, "line 3: more than 128 bytes"},
        {"nul_byte", std::string("# a\0b\n", 6) + kOne, false, {}, "line 1: NUL byte"},
        {"byte_0x80", "# caf\x80\n" + kOne, false, {}, "line 1: NUL byte or byte above 127"},
        {"two_f_one_physical", kOne + "F 8010A000 2\nR 8010A000 00000100\n", false, {}, "second record"},
        {"range_past_8mib", "F 807FFF00 1\nR 807FFF00 00000200\n" + kOne, false, {}, "ends past 8 MiB"},
        {"provenance_hosted", kHosted + kOne, true, {kOneFunc}, "", 1},
        {"provenance_orphan", "# tolvane overlay provenance orphan-v1\n" + kOne, true, {kOneFunc}, "", 2},
        {"provenance_unknown_word", "# tolvane overlay provenance hosted-v2\n" + kOne, true, {kOneFunc}, "", -1},
        {"provenance_word_and_more", "# tolvane overlay provenance hosted-v1 x\n" + kOne, true, {kOneFunc}, "", -1},
        {"provenance_second_header", kHosted + kOne + kHosted, true, {kOneFunc}, "", -1},
        {"provenance_none_indented", " " + kHosted + kOne, true, {kOneFunc}, "", 0},
    };
    return table;
}

TEST(OverlayManifestTable, EveryRow) {
    ScratchDir dir("overlay_shards_manifest");
    ASSERT_TRUE(dir.ok());
    for (const Row &row : rows()) {
        std::string error;
        const Read r = read_text(dir, row.text, &error);
        // A wrong verdict is reported here with the parser's message. Both branches below need the
        // verdict to be right, so such a row does not add a string of follow-on failures.
        EXPECT_EQ(r.accepted, row.accepted) << row.name << ": " << error;
        if (row.accepted && r.accepted) {
            expect_funcs(r.funcs, row.funcs, row.name);
            EXPECT_EQ(r.provenance, row.provenance) << row.name;
            EXPECT_EQ(r.segment, row.segment) << row.name;
            EXPECT_EQ(r.has_pair, row.has_pair) << row.name;
            EXPECT_EQ(r.pair, row.pair) << row.name;
            // Success must clear the message: the first two rows are rejected, so a stale text
            // would still be there when f_and_r is read.
            EXPECT_EQ(error, "") << row.name;
        } else if (!row.accepted && !r.accepted) {
            EXPECT_EQ(r.provenance, 0) << row.name;
            EXPECT_EQ(r.segment, 0x80000000u) << row.name;
            EXPECT_EQ(r.has_pair, 0) << row.name;
            EXPECT_EQ(r.pair, 0u) << row.name;
            // The message has to carry the full path followed by a colon, not just the file name.
            EXPECT_NE(error.find(dir.file("0010A000_1234ABCD.ranges") + ": "), std::string::npos) << row.name << ": " << error;
            // An empty why would be found in any message, so a rejected row needs a real piece of
            // text to test anything.
            EXPECT_NE(error.find(row.why), std::string::npos) << row.name << ": " << error;
        }
    }
}

TEST(OverlayManifestTable, UnopenableFileGivesNullWithStartValues) {
    ScratchDir dir("overlay_shards_manifest");
    ASSERT_TRUE(dir.ok());
    // Five differs from every start value, so each output must have been reset although the file
    // was never opened.
    int count = 5, has_pair = 5, provenance = 5;
    uint64_t pair = 5;
    uint32_t segment = 5;
    EXPECT_EQ(parse_manifest(dir.file("missing.ranges").c_str(), &count, &pair, &has_pair, &provenance, &segment),
              nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(pair, 0u);
    EXPECT_EQ(has_pair, 0);
    EXPECT_EQ(provenance, 0);
    EXPECT_EQ(segment, 0x80000000u);
    EXPECT_NE(std::string(overlay_manifest_last_error()).find("missing.ranges: cannot open"), std::string::npos);
    // The outputs other than count may be null. A folder is refused like a file that cannot be
    // read.
    EXPECT_EQ(parse_manifest(dir.path().c_str(), &count, nullptr, nullptr, nullptr, nullptr), nullptr);  // a folder
    // A FIFO with a manifest's name is refused at once, not waited on.
    const std::string fifo = dir.file("0010A000_1234ABCD.ranges");
    // No writer ever opens this FIFO, so a reader that opened it in the ordinary blocking way
    // would never return.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(parse_manifest(fifo.c_str(), &count, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_NE(std::string(overlay_manifest_last_error()).find(fifo + ": not a regular file"), std::string::npos)
        << overlay_manifest_last_error();
    EXPECT_EQ(parse_manifest(nullptr, &count, nullptr, nullptr, nullptr, nullptr), nullptr);
}

// 1,100 records: past the first 1,024 the array doubles, and every record
// comes back in file order.
TEST(OverlayManifestTable, ArrayGrowsPastTheFirst1024Records) {
    ScratchDir dir("overlay_shards_manifest");
    ASSERT_TRUE(dir.ok());
    std::string text;
    std::vector<Func> want;
    for (uint32_t i = 0; i < 1100; i++) {
        // Entries lie 4 bytes apart, each with one 4-byte range that just fills the gap, so all
        // physical entries differ and the ranges only adjoin. The crc is the index, which shows a
        // lost or misplaced record: the last one reads F 8010112C 44B.
        const uint32_t entry = 0x80100000 + 4 * i;
        char line[64];
        std::snprintf(line, sizeof line, "F %08X %X\nR %08X 4\n", entry, i, entry);
        text += line;
        want.push_back({entry, i, {{entry, 4}}});
    }
    const Read r = read_text(dir, text);
    ASSERT_TRUE(r.accepted);
    expect_funcs(r.funcs, want, "1100 records");
}

// Blanks are skipped, then one to the given number of hex digits are read, and the next character
// must be a blank or the end. A carriage return counts as a blank but a line feed does not. Nine
// zeros fail at a limit of 8 because digits are counted, not the size of the value.
TEST(OverlayManifestHexField, DigitsThenBlankOrEnd) {
    const struct {
        const char *text;
        int digits;
        int ok;
        uint64_t value;
        size_t consumed;
    } rows[] = {
        {"1F", 8, 1, 0x1F, 2},
        {"  \t1f x", 8, 1, 0x1F, 5},
        {"\v\fAbCd\r", 4, 1, 0xABCD, 6},
        {"FFFFFFFF", 8, 1, 0xFFFFFFFF, 8},
        {"FFFFFFFFFFFFFFFF", 16, 1, 0xFFFFFFFFFFFFFFFFull, 16},
        {"000000000", 8, 0, 0, 0},
        {"", 8, 0, 0, 0},
        {"   ", 8, 0, 0, 0},
        {"12g", 8, 0, 0, 0},
        {"0x12", 8, 0, 0, 0},
        {"12\n", 8, 0, 0, 0},
        {"-1", 8, 0, 0, 0},
    };
    for (const auto &r : rows) {
        const char *cursor = r.text;
        // No row yields 99, so an unchanged value proves that a failed read wrote nothing.
        uint64_t value = 99;
        EXPECT_EQ(manifest_hex_field(&cursor, r.digits, &value), r.ok) << '"' << r.text << '"';
        EXPECT_EQ(value, r.ok ? r.value : 99u) << '"' << r.text << '"';
        // On success the cursor stops right after the last digit, before the blank: two spaces, a
        // tab and 1f make 5. On failure it stays at the start, even when blanks had been skipped.
        EXPECT_EQ(size_t(cursor - r.text), r.consumed) << '"' << r.text << '"';
    }
}

// Calls the check without the parser, so it can be given records whose fields are wrong in just
// one way.
TEST(OverlayManifestStructure, RecordsBuiltByHand) {
    struct Case {
        const char *name;
        uint32_t entry;
        std::vector<Range> ranges;
        int valid;
        // Present unless a row says otherwise; the last row sets 0 on a record that is valid in
        // all other respects.
        int present = 1;
    };
    // An entry may be in KUSEG, KSEG0 or KSEG1, but ranges must be in KSEG0. C010A000 fails
    // although its low 29 bits are those of a valid entry. A range may end exactly at 8 MiB, since
    // 7FFF00 + 100 = 800000, but not 4 bytes later. Overlap is found in either order of the
    // ranges, while ranges that only meet at 8010A100 pass.
    const Case cases[] = {
        {"kseg0_entry", 0x8010A000, {{0x8010A000, 0x100}}, 1},
        {"kuseg_entry", 0x0010A000, {{0x8010A000, 0x100}}, 1},
        {"kseg1_entry", 0xA010A000, {{0x8010A000, 0x100}}, 1},
        {"kseg2_entry", 0xC010A000, {{0x8010A000, 0x100}}, 0},
        {"bit_29_entry", 0x2010A000, {{0x8010A000, 0x100}}, 0},
        {"last_word", 0x8010A0FC, {{0x8010A000, 0x100}}, 1},
        {"word_past", 0x8010A100, {{0x8010A000, 0x100}}, 0},
        {"unaligned_entry", 0x8010A002, {{0x8010A000, 0x100}}, 0},
        {"entry_past_8mib", 0x80800000, {{0x807FFF00, 0x100}}, 0},
        {"kuseg_range", 0x8010A000, {{0x0010A000, 0x100}}, 0},
        {"kseg1_range", 0x8010A000, {{0xA010A000, 0x100}}, 0},
        {"range_at_8mib", 0x8010A000, {{0x8010A000, 0x100}, {0x80800000, 4}}, 0},
        {"range_to_8mib", 0x807FFFFC, {{0x807FFF00, 0x100}}, 1},
        {"range_past_8mib", 0x807FFF00, {{0x807FFF00, 0x104}}, 0},
        {"unaligned_start", 0x8010A004, {{0x8010A002, 0x100}}, 0},
        {"unaligned_length", 0x8010A000, {{0x8010A000, 0x102}}, 0},
        {"length_0", 0x8010A000, {{0x8010A000, 0x100}, {0x8010B000, 0}}, 0},
        {"overlap", 0x8010A000, {{0x8010A000, 0x100}, {0x8010A0FC, 0x10}}, 0},
        {"overlap_reversed", 0x8010A000, {{0x8010A0FC, 0x10}, {0x8010A000, 0x100}}, 0},
        {"contained", 0x8010A000, {{0x8010A000, 0x100}, {0x8010A010, 0x10}}, 0},
        {"adjacent", 0x8010A000, {{0x8010A000, 0x100}, {0x8010A100, 0x10}}, 1},
        {"entry_in_second", 0x80200000, {{0x8010A000, 0x100}, {0x80200000, 4}}, 1},
        {"no_range", 0x8010A000, {}, 0},
        {"not_present", 0x8010A000, {{0x8010A000, 0x100}}, 0, 0},
    };
    for (const Case &c : cases) {
        // Zeroing the record keeps range slots from an earlier case out of this one.
        PsxOverlayManifestFunc f = {};
        f.entry = c.entry;
        f.present = c.present;
        f.range_count = int32_t(c.ranges.size());
        for (size_t k = 0; k < c.ranges.size(); k++) {
            f.range_start[k] = c.ranges[k].start;
            f.range_len[k] = c.ranges[k].len;
        }
        EXPECT_EQ(man_structurally_valid(&f), c.valid) << c.name;
    }
    PsxOverlayManifestFunc full = {};
    full.present = 1;
    full.entry = 0x80100000;
    // Sixteen ranges of 4 bytes, 8 apart, fill the record to its limit without overlapping.
    for (int k = 0; k < 16; k++) full.range_start[k] = 0x80100000 + 8 * uint32_t(k), full.range_len[k] = 4;
    full.range_count = 16;
    EXPECT_EQ(man_structurally_valid(&full), 1);
    // Only the count changes, to one above the limit, so the first sixteen ranges are still the
    // valid ones.
    full.range_count = 17;
    EXPECT_EQ(man_structurally_valid(&full), 0);
    EXPECT_EQ(man_structurally_valid(nullptr), 0);
}

}  // namespace
