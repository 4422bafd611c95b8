// The PS-X EXE reader: every refusal with its message, the accepted edge
// cases, the guard record rule, the file entry point and the analysis bound.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "config/ps1_exe_parser.h"
#include "exe_builder.h"

using Tolvane::PS1ExeParser;
using Tolvane::PS1Executable;
using guestkit::ExeFields;
using guestkit::make_exe;

namespace {

// One spoiled header with the exact message it must give; the description also becomes the test's
// name.
struct RefusedCase {
    const char *what;
    ExeFields fields;
    const char *message;
};

// Starts from the accepted defaults and lets a captureless lambda change them, so a table row
// shows only what makes its image bad.
ExeFields with(void (*edit)(ExeFields &)) {
    ExeFields f;
    edit(f);
    return f;
}

// Rows with an empty or huge t_size carry just 4 payload bytes. That reaches the 2052-byte
// minimum, so the header rule is what refuses them, and no megabytes are built. The limits are
// probed closely: 0x80010000 + 0x7F0001 is 0x80800001, one byte past the window. For the padded
// file the header promises 2048 + 256 = 2304 bytes while 4096 are there.
const RefusedCase kRefused[] = {
    {"short magic", with([](ExeFields &f) { f.magic = "PS-X"; }),
     "Invalid magic identifier. Expected 'PS-X EXE', got 'PS-X'"},
    {"wrong magic", with([](ExeFields &f) { f.magic = "PS-X EXF"; }),
     "Invalid magic identifier. Expected 'PS-X EXE', got 'PS-X EXF'"},
    {"load address past the RAM window", with([](ExeFields &f) { f.t_addr = 0x80800000; }),
     "Invalid load address 0x80800000. Must be in main RAM: KUSEG 0x00000000-0x007FFFFF, KSEG0 "
     "0x80000000-0x807FFFFF or KSEG1 0xA0000000-0xA07FFFFF"},
    {"load address in KSEG2", with([](ExeFields &f) { f.t_addr = 0xC0010000; }),
     "Invalid load address 0xC0010000. Must be in main RAM: KUSEG 0x00000000-0x007FFFFF, KSEG0 "
     "0x80000000-0x807FFFFF or KSEG1 0xA0000000-0xA07FFFFF"},
    {"load address in the I/O area", with([](ExeFields &f) { f.t_addr = 0x1F801000; }),
     "Invalid load address 0x1F801000. Must be in main RAM: KUSEG 0x00000000-0x007FFFFF, KSEG0 "
     "0x80000000-0x807FFFFF or KSEG1 0xA0000000-0xA07FFFFF"},
    {"empty payload", with([](ExeFields &f) { f.t_size = 0; f.payload_bytes = 4; }),
     "Invalid file size: 0 bytes"},
    {"payload above 8 MiB", with([](ExeFields &f) { f.t_size = 0x800004; f.payload_bytes = 4; }),
     "Suspicious file size: 8388612 bytes (> 8 MiB main-RAM window)"},
    {"load region one byte past RAM",
     with([](ExeFields &f) { f.t_size = 0x7F0001; f.payload_bytes = 4; }),
     "Load region overflows RAM: 0x80010000-0x80800001 (beyond 0x80800000)"},
    {"KSEG1 load region past RAM",
     with([](ExeFields &f) { f.t_addr = f.pc0 = 0xA0700000; f.t_size = 0x100004; f.payload_bytes = 4; }),
     "Load region overflows RAM: 0xA0700000-0xA0800004 (beyond 0xA0800000)"},
    {"entry point outside RAM", with([](ExeFields &f) { f.pc0 = 0xBFC00000; }),
     "Invalid entry point 0xBFC00000. Must be in main RAM (KUSEG, KSEG0 or KSEG1)"},
    {"entry in KSEG0, load address in KUSEG",
     with([](ExeFields &f) { f.t_addr = 0x00010000; f.pc0 = 0x80010000; }),
     "Entry point 0x80010000 (KSEG0) and load address 0x00010000 (KUSEG) are in different "
     "segments; an image has one link segment"},
    {"entry in KSEG1, load address in KSEG0", with([](ExeFields &f) { f.pc0 = 0xA0010000; }),
     "Entry point 0xA0010000 (KSEG1) and load address 0x80010000 (KSEG0) are in different "
     "segments; an image has one link segment"},
    {"file padded past the payload", with([](ExeFields &f) { f.t_size = 0x100; f.payload_bytes = 2048; }),
     "File size mismatch: header specifies 2304 bytes total (2048 + 256), got 4096"},
    {"file shorter than the payload", with([](ExeFields &f) { f.t_size = 4096; f.payload_bytes = 2048; }),
     "File size mismatch: header specifies 6144 bytes total (2048 + 4096), got 4096"},
    {"BSS before the code", with([](ExeFields &f) { f.b_addr = 0x8000F000; f.b_size = 16; }),
     "BSS section [0x8000F000, 0x8000F010) begins before code [0x80010000, 0x80010800)"},
    // The scan runs to the payload's end, past the BSS's own end.
    {"BSS over non-zero payload bytes", with([](ExeFields &f) { f.b_addr = 0x80010400; f.b_size = 16; }),
     "BSS section [0x80010400, 0x80010410) overlaps non-zero code/data [0x80010000, 0x80010800)"},
};

class Refused : public testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, GivesItsMessageAndNoExecutable) {
    const RefusedCase &c = GetParam();
    // Old text in the string shows that a refusal replaces it and does not append to it.
    std::string text = "left over";
    auto exe = PS1ExeParser::parse_buffer(make_exe(c.fields), text);
    EXPECT_FALSE(exe.has_value()) << c.what;
    EXPECT_EQ(text, c.message) << c.what;
}

// A test name from the case's description.
std::string case_name(const char *what) {
    std::string name;
    // GoogleTest accepts only letters, digits and underscores here, so "short magic" becomes
    // short_magic. Descriptions must still differ after this, because duplicate test names are
    // rejected. The cast keeps the argument of isalnum in the range it is defined for.
    for (const char *p = what; *p; p++) name += std::isalnum(uint8_t(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(ExeReader, Refused, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<RefusedCase> &info) {
                             return case_name(info.param.what);
                         });

// The offset counts from the start of the payload, behind the 2048-byte header, and must lie
// inside the payload.
std::vector<uint8_t> with_payload(ExeFields f, size_t offset, uint8_t value) {
    std::vector<uint8_t> b = make_exe(f);
    b[2048 + offset] = value;
    return b;
}

TEST(ExeReader, BufferOfOneByteLessThanTheMinimumIsRefused) {
    std::string text;
    // The minimum is the 2048-byte header and four payload bytes. These zero bytes have no valid
    // magic either, so the size must be judged first.
    std::vector<uint8_t> b(2051, 0);
    EXPECT_FALSE(PS1ExeParser::parse_buffer(b, text));
    EXPECT_EQ(text, "Buffer too small: 2051 bytes (minimum 2052 bytes)");
}

TEST(ExeReader, SmallestImageParsesWithItsFields) {
    ExeFields f;
    // The smallest accepted payload, making a buffer of exactly 2052 bytes.
    f.t_size = 4;
    f.gp0 = 0x80018000;
    f.s_addr = 0x801FFF00;
    std::vector<uint8_t> b = make_exe(f);
    b[2048] = 0x08;  // payload bytes kept as they are
    // The first and last payload bytes differ from the fill, so a copy that starts or ends one
    // byte off would not match.
    b[2051] = 0x42;
    std::string text = "untouched";
    auto exe = PS1ExeParser::parse_buffer(b, text);
    ASSERT_TRUE(exe.has_value());
    EXPECT_EQ(text, "untouched");  // success leaves the text alone
    EXPECT_EQ(exe->header.pc0, 0x80010000u);
    EXPECT_EQ(exe->header.gp0, 0x80018000u);
    EXPECT_EQ(exe->header.t_addr, 0x80010000u);
    EXPECT_EQ(exe->header.t_size, 4u);
    EXPECT_EQ(exe->header.s_addr, 0x801FFF00u);
    EXPECT_EQ(exe->payload, (std::vector<uint8_t>{0x08, 0x11, 0x11, 0x42}));
    EXPECT_EQ(exe->analysis_guard_bytes, 0u);
    EXPECT_EQ(std::memcmp(&exe->header, b.data(), 2048), 0);  // byte for byte
}

TEST(ExeReader, ImageFillingTheWindowUpToTheEndOfRamParses) {
    ExeFields f;
    // 0x80010000 + 0x7F0000 is exactly 0x80800000. The end of a region is exclusive, so this fits,
    // while one byte more is refused in the table above.
    f.t_size = 0x7F0000;
    std::string text;
    EXPECT_TRUE(PS1ExeParser::parse_buffer(make_exe(f), text)) << text;
}

TEST(ExeReader, KusegAndKseg1ImagesAreValid) {
    for (uint32_t base : {0x00010000u, 0xA0010000u}) {
        ExeFields f;
        // Both addresses move together because the entry point and the load address must lie in
        // the same segment.
        f.t_addr = f.pc0 = base;
        std::string text;
        EXPECT_TRUE(PS1ExeParser::parse_buffer(make_exe(f), text)) << std::hex << base << text;
    }
}

TEST(ExeReader, EntryOutsideTheLoadedRangeParsesWithAWarning) {
    ExeFields f;
    f.pc0 = 0x80010800;  // one past the end
    std::string text;
    auto exe = PS1ExeParser::parse_buffer(make_exe(f), text);
    // The image is accepted although the text is not empty, so a caller must take success from the
    // returned value and not from the text.
    ASSERT_TRUE(exe.has_value());
    EXPECT_EQ(text, "Warning: Entry point 0x80010800 is outside loaded range [0x80010000, "
                    "0x80010800). This may indicate overlay-based loading.");

    // The string still holds the first warning, so this also checks that a new warning replaces
    // the old one.
    f.pc0 = 0x8000FFFC;  // just before the start
    EXPECT_TRUE(PS1ExeParser::parse_buffer(make_exe(f), text));
    EXPECT_EQ(text, "Warning: Entry point 0x8000FFFC is outside loaded range [0x80010000, "
                    "0x80010800). This may indicate overlay-based loading.");
}

TEST(ExeReader, HeaderChecksStopAtTheFirstFailure) {
    ExeFields f;
    // Magic, load address and size are all bad at once. Only the magic is reported, which fixes it
    // as the first of these checks.
    f.magic = "XXXXXXXX";
    f.t_addr = 0xC0000000;
    f.t_size = 0;
    f.payload_bytes = 4;
    std::string text;
    EXPECT_FALSE(PS1ExeParser::parse_buffer(make_exe(f), text));
    EXPECT_EQ(text, "Invalid magic identifier. Expected 'PS-X EXE', got 'XXXXXXXX'");
}

TEST(ExeReader, BssRules) {
    std::string text;
    // No BSS: a b_addr inside non-zero code is not looked at.
    ExeFields none;
    // The size stays at its default of 0, and that alone means there is no BSS.
    none.b_addr = 0x80010100;
    EXPECT_TRUE(PS1ExeParser::parse_buffer(make_exe(none), text)) << text;

    // A BSS at the code's end, or a KSEG1 alias of it, passes over non-zero code.
    for (uint32_t at : {0x80010800u, 0xA0010800u, 0x80100000u}) {
        ExeFields f;
        // The code ends at 0x80010800, which is exclusive, so a BSS starting there touches no
        // payload byte. 0xA0010800 is the same physical place seen through KSEG1, and 0x80100000
        // lies well beyond it.
        f.b_addr = at;
        f.b_size = 0x1000;
        EXPECT_TRUE(PS1ExeParser::parse_buffer(make_exe(f), text)) << std::hex << at << text;
    }

    // A BSS inside the payload passes when the payload is zero from its start.
    ExeFields zero_tail;
    zero_tail.fill = 0;
    // This is payload offset 0x400, halfway into the 0x800 bytes.
    zero_tail.b_addr = 0x80010400;
    zero_tail.b_size = 0x2000;  // reaching past the payload is fine
    // A non-zero byte at 0x3FF is the last one before the BSS and is allowed. The next two calls
    // put it at 0x400, the first BSS byte, and at 0x7FF, the last payload byte, and both must be
    // refused.
    EXPECT_TRUE(PS1ExeParser::parse_buffer(with_payload(zero_tail, 0x3FF, 0xAA), text)) << text;
    EXPECT_FALSE(PS1ExeParser::parse_buffer(with_payload(zero_tail, 0x400, 0xAA), text));
    EXPECT_FALSE(PS1ExeParser::parse_buffer(with_payload(zero_tail, 0x7FF, 0xAA), text));
    EXPECT_EQ(text, "BSS section [0x80010400, 0x80012400) overlaps non-zero code/data "
                    "[0x80010000, 0x80010800)");
}

TEST(ExeReader, ValidateChecksThePayloadSize) {
    std::string text;
    auto exe = PS1ExeParser::parse_buffer(make_exe(ExeFields{}), text);
    ASSERT_TRUE(exe.has_value());
    EXPECT_TRUE(exe->validate(text));
    // Shortening the payload after a good parse breaks the agreement with t_size, so validate has
    // to compare the two itself and cannot rely on the parser having done so.
    exe->payload.resize(2044);
    EXPECT_FALSE(exe->validate(text));
    EXPECT_EQ(text, "Code data size mismatch: header specifies 2048 bytes, got 2044");
}

TEST(ExeReader, ValidateHeaderAlone) {
    Tolvane::PS1ExeHeader h{};
    std::vector<uint8_t> b = make_exe(ExeFields{});
    // The header struct mirrors the file's first bytes, so it can be filled by a plain copy. No
    // payload is passed on, so this check rests on the header fields alone.
    std::memcpy(&h, b.data(), sizeof h);
    std::string text = "kept";
    EXPECT_TRUE(PS1ExeParser::validate_header(h, text));
    EXPECT_EQ(text, "kept");
    h.t_size = 0;
    EXPECT_FALSE(PS1ExeParser::validate_header(h, text));
    EXPECT_EQ(text, "Invalid file size: 0 bytes");
}

TEST(ExeReader, DamagedFilesAreRefusedOrHoldTogether) {
    // Random damage to the header fields and the file length: every result is
    // either a refusal with a reason or an image that satisfies the rules.
    std::mt19937 rng(1234);
    ExeFields base;
    base.t_size = 4096;
    // The BSS begins at 0x80010000 + 4096, directly behind the payload, so the undamaged image is
    // accepted.
    base.b_addr = 0x80011000;
    base.b_size = 0x100;
    const std::vector<uint8_t> good = make_exe(base);
    const uint32_t interesting[] = {0, 4, 0x800, 0x7F0000, 0x800000, 0x80010000, 0x80800000,
                                    0xA0010000, 0xFFFFFFFF, 0x1F800000, 0x00010000};
    int accepted = 0;
    // The generator has a fixed seed and mt19937 gives the same sequence everywhere, so a failing
    // round comes back on the next run.
    for (int round = 0; round < 20000; round++) {
        std::vector<uint8_t> b = good;
        int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits; e++) {
            size_t field = 0x10 + 4 * (rng() % 12);  // pc0 .. s_size
            // Half of the values come from the list of boundaries. Purely random words would
            // seldom be plausible addresses or sizes, and hardly any image would get past the
            // first checks.
            uint32_t v = (rng() & 1) ? interesting[rng() % std::size(interesting)] : uint32_t(rng());
            guestkit::put32(b, field, v);
        }
        if (rng() % 8 == 0) b.resize(rng() % (b.size() + 4096));
        if (rng() % 16 == 0) b[rng() % 8] ^= 0x20;
        std::string text;
        auto exe = PS1ExeParser::parse_buffer(b, text);
        if (!exe) {
            EXPECT_FALSE(text.empty());
            continue;
        }
        accepted++;
        const auto &h = exe->header;
        ASSERT_EQ(b.size(), 2048u + h.t_size);
        ASSERT_EQ(exe->payload.size(), h.t_size);
        // The mask removes the segment bits and leaves the physical address. Adding in 64 bits
        // keeps a huge t_size from wrapping round to a small sum that would pass.
        ASSERT_LE((h.t_addr & 0x1FFFFFFFu) + uint64_t(h.t_size), 0x800000u);
        // The top three bits tell the segment: 0 for KUSEG, 4 for KSEG0 and 5 for KSEG1.
        ASSERT_EQ(h.pc0 & 0xE0000000u, h.t_addr & 0xE0000000u);
    }
    // Without a minimum the test would also pass if every image were refused, and the rules above
    // would never have been tried.
    EXPECT_GT(accepted, 100);
}

// ---- Guard record ----

struct GuardCase {
    const char *magic;
    uint32_t count;
    uint32_t t_size;
    // The count itself when the record is valid, otherwise 0.
    uint32_t expected;
};

class Guard : public testing::TestWithParam<GuardCase> {};

TEST_P(Guard, CountIsTakenOnlyWhenValid) {
    const GuardCase &c = GetParam();
    ExeFields f;
    f.t_size = c.t_size;
    std::vector<uint8_t> b = make_exe(f);
    // The record sits in the last 32 bytes of the header: an 8-byte tag without terminator at
    // 0x7E0 and then the count at 0x7E8.
    std::memcpy(&b[0x7E0], c.magic, 8);
    guestkit::put32(b, 0x7E8, c.count);
    Tolvane::PS1ExeHeader h{};
    std::memcpy(&h, b.data(), sizeof h);
    // The decoder is tried on its own first and then through the parser, which must hand on the
    // same number.
    EXPECT_EQ(Tolvane::decode_analysis_guard_bytes(h, c.t_size), c.expected);
    std::string text;
    auto exe = PS1ExeParser::parse_buffer(b, text);
    // A bad record is no reason to refuse the image; it merely counts as 0.
    ASSERT_TRUE(exe.has_value()) << text;
    EXPECT_EQ(exe->analysis_guard_bytes, c.expected);
}

// A count of 4096 is taken when the payload has 4100 bytes, but not when it has just 4096, since
// the guard may not be the whole payload. 4100 is above the limit, 6 is not a multiple of four,
// and TOLVGRD0 is the wrong tag. A count of 0 gives 0 either way.
INSTANTIATE_TEST_SUITE_P(ExeReader, Guard,
                         testing::Values(GuardCase{"TOLVGRD1", 4096, 4100, 4096},
                                         GuardCase{"TOLVGRD1", 4, 8, 4},
                                         GuardCase{"TOLVGRD1", 0, 8192, 0},
                                         GuardCase{"TOLVGRD1", 4100, 8192, 0},
                                         GuardCase{"TOLVGRD1", 6, 8192, 0},
                                         GuardCase{"TOLVGRD1", 4096, 4096, 0},
                                         GuardCase{"TOLVGRD0", 16, 8192, 0}),
                         [](const testing::TestParamInfo<GuardCase> &info) {
                             // Tag, count and size are all needed in the name: two rows share the
                             // first two and differ only in size.
                             return std::string(info.param.magic) + "_count_" +
                                    std::to_string(info.param.count) + "_size_" +
                                    std::to_string(info.param.t_size);
                         });

// ---- Reading files ----

class ExeFile : public testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        // Process number and test name together keep tests apart when they run at the same time in
        // several processes.
        dir = std::filesystem::temp_directory_path() /
              ("guestkit_exe_" + std::to_string(::getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    // GoogleTest calls this after a failed assertion too, so the folder does not outlive its test.
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path write(const std::string &name, const std::vector<uint8_t> &bytes) {
        std::filesystem::path p = dir / name;
        // The stream is a temporary that is destroyed at the end of this statement, so the file is
        // flushed and closed before its path is returned.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                 std::streamsize(bytes.size()));
        return p;
    }
};

TEST_F(ExeFile, MissingFileNamesThePath) {
    std::string text;
    std::filesystem::path p = dir / "absent.exe";
    EXPECT_FALSE(PS1ExeParser::parse_file(p, text));
    EXPECT_EQ(text, "Failed to open file: " + p.string());
}

TEST_F(ExeFile, TooSmallFileGivesItsSize) {
    std::string text;
    EXPECT_FALSE(PS1ExeParser::parse_file(write("small.exe", std::vector<uint8_t>(2051, 0)), text));
    // The wording says "File" where parse_buffer says "Buffer", so the file entry point makes this
    // check itself before handing the bytes on.
    EXPECT_EQ(text, "File too small: 2051 bytes (minimum 2052 bytes)");
}

TEST_F(ExeFile, FolderIsRefusedAsNoFile) {
    // A folder opens as a stream with an absurd size; it must neither throw
    // nor try to read that much.
    std::string text;
    EXPECT_FALSE(PS1ExeParser::parse_file(dir, text));
    EXPECT_EQ(text, "Failed to open file: " + dir.string());
}

TEST_F(ExeFile, GoodFileParsesAndBadContentKeepsTheBufferMessage) {
    std::string text;
    auto exe = PS1ExeParser::parse_file(write("good.exe", make_exe(ExeFields{})), text);
    ASSERT_TRUE(exe.has_value()) << text;
    EXPECT_EQ(exe->payload.size(), 2048u);

    ExeFields padded;
    padded.t_size = 4;
    padded.payload_bytes = 2048;
    EXPECT_FALSE(PS1ExeParser::parse_file(write("padded.exe", make_exe(padded)), text));
    // The text is the one parse_buffer gives, without the path. The header promises 2048 + 4 =
    // 2052 bytes and the file has 4096.
    EXPECT_EQ(text, "File size mismatch: header specifies 2052 bytes total (2048 + 4), got 4096");
}

// ---- Analysis bound ----

PS1Executable parsed(uint32_t t_size, uint32_t pc0 = 0x80010000) {
    ExeFields f;
    // Callers must choose values the parser accepts, because the result is dereferenced at the
    // end.
    f.t_size = t_size;
    f.pc0 = pc0;
    std::string text;
    auto exe = PS1ExeParser::parse_buffer(make_exe(f), text);
    EXPECT_TRUE(exe.has_value()) << text;
    return *exe;
}

// One call of the bound with its outcome. The size afterwards is read only for accepted rows, so
// refused rows leave it at 0.
struct BoundCase {
    uint32_t t_size;
    uint32_t pc0;
    uint32_t text_size;
    const char *message;  // null: accepted
    uint32_t t_size_after;
};

class Bound : public testing::TestWithParam<BoundCase> {};

TEST_P(Bound, ChecksAndNarrows) {
    const BoundCase &c = GetParam();
    // The bound changes the image in place, so every case builds its own.
    PS1Executable exe = parsed(c.t_size, c.pc0);
    std::string text = "untouched";
    bool ok = Tolvane::apply_static_analysis_bound(exe, c.text_size, text);
    if (c.message) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(text, c.message);
        // A refusal must leave the image's size as it was.
        EXPECT_EQ(exe.header.t_size, c.t_size);
    } else {
        EXPECT_TRUE(ok) << text;
        EXPECT_EQ(text, "untouched");
        EXPECT_EQ(exe.header.t_size, c.t_size_after);
        // Header and payload have to shrink together, since validate refuses an image in which
        // they disagree.
        EXPECT_EQ(exe.payload.size(), c.t_size_after);
    }
}

// The bound counts from the load address 0x80010000. With 0x2000 the range ends at 0x80012000, so
// an entry there is excluded while 0x80011FFC, the last word inside, is accepted. A bound above
// the file's size passes only if it is that size rounded up to 4 KiB: 0x2800 rounds to 0x3000 and
// stays unchanged, but 0x5000 is no rounding of 0x3000. A smaller bound really cuts and must be
// page-aligned, which 0x2004 is not.
INSTANTIATE_TEST_SUITE_P(
    ExeReader, Bound,
    testing::Values(
        BoundCase{0x3000, 0x80010000, 0, "game.text_size must be nonzero", 0},
        BoundCase{0x3000, 0x80010000, 0x1002, "game.text_size 0x1002 is not instruction-aligned", 0},
        BoundCase{0x3000, 0x80010000, 0x7F0004, "game.text_size 0x7F0004 extends past PS1 RAM", 0},
        BoundCase{0x3000, 0x80012000, 0x2000,
                  "game.text_size 0x2000 excludes entry_pc 0x80012000", 0},
        BoundCase{0x3000, 0x80010000, 0x5000,
                  "game.text_size 0x5000 exceeds PS-X EXE size 0x3000 and is not its canonical "
                  "page-rounded reservation",
                  0},
        BoundCase{0x3000, 0x80010000, 0x2004,
                  "truncated game.text_size 0x2004 must be 4 KiB page-aligned", 0},
        BoundCase{0x2800, 0x80010000, 0x3000, nullptr, 0x2800},  // page-rounded: unchanged
        BoundCase{0x3000, 0x80010000, 0x3000, nullptr, 0x3000},
        BoundCase{0x3000, 0x80011FFC, 0x2000, nullptr, 0x2000}),
    [](const testing::TestParamInfo<BoundCase> &info) {
        // The messages are too long for names, so the outcome and the row's index identify a case;
        // inserting a row renumbers those after it.
        return (info.param.message ? "refused_" : "accepted_") + std::to_string(info.index);
    });

TEST(ExeReader, BoundTruncationDropsTheGuardAndKeepsTheFront) {
    PS1Executable exe = parsed(0x3000);
    // Offset 0x1FFF is the last byte that survives a cut to 0x2000, so finding it again shows that
    // the cut removes the end and not the front.
    exe.payload[0x1FFF] = 0x77;
    // Set by hand because the built header has no guard record; a count of 0 afterwards can then
    // only come from the cut.
    exe.analysis_guard_bytes = 16;
    std::string text;
    ASSERT_TRUE(Tolvane::apply_static_analysis_bound(exe, 0x2000, text)) << text;
    EXPECT_EQ(exe.analysis_guard_bytes, 0u);
    EXPECT_EQ(exe.payload.size(), 0x2000u);
    EXPECT_EQ(exe.payload[0x1FFF], 0x77);
}

TEST(ExeReader, BoundRefusesAPayloadOfTheWrongSize) {
    PS1Executable exe = parsed(0x3000);
    // 0x2FFC is 12284, four bytes less than the 0x3000 in the header. The bound of 0x1000 would
    // itself be fine, being page-aligned and covering the entry point, so the mismatch alone
    // causes the refusal.
    exe.payload.resize(0x2FFC);
    std::string text;
    EXPECT_FALSE(Tolvane::apply_static_analysis_bound(exe, 0x1000, text));
    EXPECT_EQ(text, "cannot apply analysis bound: EXE payload is 12284 bytes, header is 12288");
}

} // namespace
