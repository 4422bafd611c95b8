// psx-exe-pack: packed guest programs round-trip through the reader, the
// payload is the ELF's loaded bytes, the header fields come from the ELF and
// the options, and bad ELF files are refused with a line naming them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "config/ps1_exe_parser.h"
#include "exe_builder.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;
using guestkit::get32;
using guestkit::put32;

namespace {

ToolRun run(const std::string &args) { return run_tool(PSX_EXE_PACK, args); }

// A minimal ELF32 executable written field by field.
struct ElfSegment {
    uint32_t vaddr;
    std::vector<uint8_t> data;
    uint32_t memsz;  // 0: the data's size
};

// The defaults describe a file the packer accepts once a segment is added, so a test changes just
// the field it is about.
struct ElfLayout {
    uint32_t entry = 0x80010000;
    std::vector<ElfSegment> segments;
    bool with_gp = false;
    uint32_t gp = 0;
    uint8_t elf_class = 1;   // 32-bit
    uint8_t data_order = 1;  // little-endian
    uint16_t machine = 8;    // MIPS
    uint32_t segment_type = 1;  // PT_LOAD
};

// Overwrites two bytes in little-endian order; the buffer must already reach past them.
void put16(std::vector<uint8_t> &b, size_t o, uint16_t v) {
    b[o] = uint8_t(v);
    b[o + 1] = uint8_t(v >> 8);
}

// Lays out the file header, the program headers, the segment data and, if asked for, a string
// table, a symbol table and section headers. Each block is appended first and its offset, known
// only then, is written back into the headers.
std::vector<uint8_t> make_elf(const ElfLayout &s) {
    // An ELF32 header is 52 bytes and each program header 32, so the program headers start right
    // behind the file header.
    const size_t phoff = 52, phnum = s.segments.size();
    std::vector<uint8_t> b(phoff + 32 * phnum, 0);
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    std::memcpy(b.data(), "\x7f" "ELF", 4);
    b[4] = s.elf_class;
    b[5] = s.data_order;
    b[6] = 1;
    put16(b, 16, 2);  // ET_EXEC
    put16(b, 18, s.machine);
    put32(b, 20, 1);
    put32(b, 24, s.entry);
    put32(b, 28, uint32_t(phoff));
    put16(b, 40, 52);
    put16(b, 42, 32);
    put16(b, 44, uint16_t(phnum));
    for (size_t i = 0; i < phnum; i++) {
        const ElfSegment &seg = s.segments[i];
        while (b.size() % 4) b.push_back(0);
        // The offset is taken after padding to four bytes. With two segments, the first being 16
        // bytes, the data starts at 52 + 64 = 116 and then at 132.
        size_t ph = phoff + 32 * i, offset = b.size();
        b.insert(b.end(), seg.data.begin(), seg.data.end());
        put32(b, ph + 0, s.segment_type);
        put32(b, ph + 4, uint32_t(offset));
        put32(b, ph + 8, seg.vaddr);
        put32(b, ph + 12, seg.vaddr);
        put32(b, ph + 16, uint32_t(seg.data.size()));
        // A memory size above the data size describes a zero-filled tail that has no bytes in the
        // file.
        put32(b, ph + 20, seg.memsz ? seg.memsz : uint32_t(seg.data.size()));
        put32(b, ph + 24, 5);
        put32(b, ph + 28, 4);
    }
    if (s.with_gp) {
        // .strtab "\0_gp\0", .symtab {null, _gp}, section headers null/symtab/strtab.
        while (b.size() % 4) b.push_back(0);
        size_t strtab = b.size();
        // The array holds five bytes, the leading zero, the three letters and the literal's own
        // terminator, so the name starts at index 1.
        const char names[] = "\0_gp";
        b.insert(b.end(), names, names + sizeof names);
        while (b.size() % 4) b.push_back(0);
        size_t symtab = b.size();
        // Two symbols of 16 bytes each; the first stays zero because ELF reserves entry 0 as the
        // null symbol.
        b.resize(symtab + 32, 0);
        put32(b, symtab + 16, 1);  // st_name "_gp"
        put32(b, symtab + 20, s.gp);
        put16(b, symtab + 30, 0xFFF1);  // SHN_ABS
        size_t shoff = b.size();
        b.resize(shoff + 3 * 40, 0);
        put32(b, shoff + 40 + 4, 2);  // SHT_SYMTAB
        put32(b, shoff + 40 + 16, uint32_t(symtab));
        put32(b, shoff + 40 + 20, 32);
        put32(b, shoff + 40 + 24, 2);  // sh_link: the string table
        put32(b, shoff + 40 + 36, 16);
        put32(b, shoff + 80 + 4, 3);  // SHT_STRTAB
        put32(b, shoff + 80 + 16, uint32_t(strtab));
        put32(b, shoff + 80 + 20, uint32_t(sizeof names));
        // Written only when there is a global pointer. Otherwise the offset stays zero, which in
        // ELF means that there is no section table.
        put32(b, 32, uint32_t(shoff));
        put16(b, 46, 40);
        put16(b, 48, 3);
    }
    return b;
}

// Consecutive values, wrapping after 255, make a shifted or misplaced byte visible when the result
// is compared.
std::vector<uint8_t> bytes(size_t n, uint8_t first) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++) v[i] = uint8_t(first + i);
    return v;
}

class ExePack : public testing::Test {
protected:
    ScratchDir scratch{"guestkit_pack"};
    fs::path dir = scratch.path();

    fs::path write(const std::string &name, const std::vector<uint8_t> &b) {
        write_bytes(dir / name, b);
        return dir / name;
    }

    // Packs and reads back with the runtime's reader.
    Tolvane::PS1Executable pack(const fs::path &elf, const std::string &options = "") {
        // Every call writes the same file, so a second pack in one test replaces the first and
        // tests may inspect out.exe afterwards.
        fs::path out = dir / "out.exe";
        ToolRun r = run(options + " " + shell_word(elf) + shell_word(out));
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, "");
        std::string text;
        auto exe = Tolvane::PS1ExeParser::parse_file(out, text);
        EXPECT_TRUE(exe.has_value()) << text;
        // The reader can succeed and still leave a warning in the text, so an empty text is a
        // separate demand.
        EXPECT_EQ(text, "");
        EXPECT_FALSE(fs::exists(dir / "out.exe.tmp"));
        // After a failed parse the caller gets an empty executable, and its checks fail in the
        // ordinary way instead of reading an empty optional.
        return exe.value_or(Tolvane::PS1Executable{});
    }

    // Packs a bad file, checks that it is refused without leaving an output, and returns the
    // message without the tool name, path and final newline, so that tests compare the reason
    // alone.
    std::string refusal(const std::vector<uint8_t> &elf) {
        fs::path in = write("bad.elf", elf);
        ToolRun r = run(shell_word(in) + shell_word(dir / "bad.exe"));
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_FALSE(fs::exists(dir / "bad.exe"));
        std::string prefix = "psx-exe-pack: " + in.string() + ": ";
        EXPECT_EQ(r.output.substr(0, prefix.size()), prefix);
        // substr throws when its start lies past the end, so the start is limited to the output's
        // length and a short output remains a plain test failure.
        std::string rest = r.output.substr(std::min(prefix.size(), r.output.size()));
        if (!rest.empty() && rest.back() == '\n') rest.pop_back();
        return rest;
    }
};

TEST_F(ExePack, GuestProgramRoundTripsWithItsLoadedBytes) {
    fs::path elf_path = fs::path(PSX_GUEST_DIR) / "sum1to1000.elf";
    std::vector<uint8_t> elf = read_bytes(elf_path);
    // objcopy's raw image is the loaded bytes from the lowest address.
    std::vector<uint8_t> image = read_bytes(fs::path(PSX_GUEST_DIR) / "sum1to1000.bin");
    // The entry point is read from byte 24 below, so the file must at least hold a full ELF
    // header.
    ASSERT_GE(elf.size(), 52u);
    ASSERT_FALSE(image.empty());

    Tolvane::PS1Executable exe = pack(elf_path);
    const auto &h = exe.header;
    EXPECT_EQ(std::string(h.magic, 8), "PS-X EXE");
    EXPECT_EQ(h.pc0, get32(elf, 24));
    EXPECT_EQ(h.t_addr, 0x80010000u);
    // The image is rounded up to whole 2048-byte sectors: 2049 bytes would give 4096.
    EXPECT_EQ(h.t_size, (image.size() + 2047) / 2048 * 2048);
    EXPECT_EQ(h.s_addr, 0u);
    EXPECT_EQ(h.s_size, 0u);
    EXPECT_NE(h.gp0, 0u);  // the linker script defines _gp
    ASSERT_EQ(exe.payload.size(), h.t_size);
    // The front of the payload must be the raw image and everything behind it zero padding.
    EXPECT_TRUE(std::equal(image.begin(), image.end(), exe.payload.begin()));
    EXPECT_TRUE(std::all_of(exe.payload.begin() + image.size(), exe.payload.end(),
                            [](uint8_t b) { return b == 0; }));
    EXPECT_STREQ(reinterpret_cast<const char *>(&h) + 0x4C,
                 "Sony Computer Entertainment Inc. for North America area");

    // The build's own EXE is the same file.
    std::vector<uint8_t> built = read_bytes(fs::path(PSX_GUEST_DIR) / "sum1to1000.exe");
    // Equality also ties the build to the tool's default options, since the pack above passed
    // none.
    EXPECT_EQ(built, read_bytes(dir / "out.exe"));
}

TEST_F(ExePack, SegmentsGapsBssAndGlobalPointer) {
    ElfLayout s;
    s.entry = 0x80010004;
    // The first segment ends at 0x80010010 and the second starts at 0x80010100, leaving a gap. The
    // second has 100 bytes of data but 0x300 bytes of memory.
    s.segments = {{0x80010000, bytes(16, 1), 0}, {0x80010100, bytes(100, 0x80), 0x300}};
    s.with_gp = true;
    s.gp = 0x80018000;
    Tolvane::PS1Executable exe = pack(write("two.elf", make_elf(s)));
    const auto &h = exe.header;
    EXPECT_EQ(h.pc0, 0x80010004u);
    EXPECT_EQ(h.gp0, 0x80018000u);
    EXPECT_EQ(h.t_addr, 0x80010000u);
    EXPECT_EQ(h.t_size, 2048u);
    // The BSS starts where the file data ends, 0x80010100 + 100 = 0x80010164, and takes the
    // remaining 768 - 100 = 668 bytes.
    EXPECT_EQ(h.b_addr, 0x80010164u);
    EXPECT_EQ(h.b_size, 0x300u - 100u);
    // Starting from zeros means that the gap and the tail are compared too, not just the two
    // segments.
    std::vector<uint8_t> expect(2048, 0);
    for (int i = 0; i < 16; i++) expect[i] = uint8_t(1 + i);
    for (int i = 0; i < 100; i++) expect[0x100 + i] = uint8_t(0x80 + i);
    EXPECT_EQ(exe.payload, expect);
}

TEST_F(ExePack, ImageOfExactlyOneSectorIsNotPadded) {
    ElfLayout s;
    // Rounding up must leave an exact multiple alone: 2048 header bytes and 2048 payload bytes
    // make the 4096-byte file checked below.
    s.segments = {{0x80010000, bytes(2048, 7), 0}};
    Tolvane::PS1Executable exe = pack(write("sector.elf", make_elf(s)));
    EXPECT_EQ(exe.header.t_size, 2048u);
    EXPECT_EQ(exe.header.gp0, 0u);  // no _gp symbol
    EXPECT_EQ(exe.header.b_size, 0u);
    EXPECT_EQ(fs::file_size(dir / "out.exe"), 4096u);
}

TEST_F(ExePack, StackAndRegionOptions) {
    ElfLayout s;
    s.segments = {{0x80010000, bytes(8, 0), 0}};
    fs::path elf = write("small.elf", make_elf(s));
    // One option is given in hex and the other in decimal, so both notations must be understood.
    Tolvane::PS1Executable exe = pack(elf, "--s-addr 0x801FFF00 --s-size 256 --region jp");
    EXPECT_EQ(exe.header.s_addr, 0x801FFF00u);
    EXPECT_EQ(exe.header.s_size, 256u);
    EXPECT_STREQ(reinterpret_cast<const char *>(&exe.header) + 0x4C,
                 "Sony Computer Entertainment Inc. for Japan area");
    exe = pack(elf, "--region eu");
    EXPECT_STREQ(reinterpret_cast<const char *>(&exe.header) + 0x4C,
                 "Sony Computer Entertainment Inc. for Europe area");
    exe = pack(elf, "--marker 'our own text'");
    EXPECT_STREQ(reinterpret_cast<const char *>(&exe.header) + 0x4C, "our own text");
}

TEST_F(ExePack, BadElfFilesAreRefusedByName) {
    // Each case below starts from this acceptable file and spoils one thing, so the message can
    // only come from that change.
    ElfLayout good;
    good.segments = {{0x80010000, bytes(8, 0), 0}};

    // The file is longer than an ELF header, so it has to be refused for its content and not for
    // its length.
    EXPECT_EQ(refusal(std::vector<uint8_t>(100, 'x')), "not an ELF file");
    ElfLayout s = good;
    s.elf_class = 2;
    EXPECT_EQ(refusal(make_elf(s)), "not a 32-bit ELF file");
    s = good;
    s.data_order = 2;
    EXPECT_EQ(refusal(make_elf(s)), "not a little-endian ELF file");
    s = good;
    s.machine = 3;
    EXPECT_EQ(refusal(make_elf(s)), "not a MIPS ELF file");
    s = good;
    s.segment_type = 4;  // PT_NOTE
    EXPECT_EQ(refusal(make_elf(s)), "no loadable segment");

    std::vector<uint8_t> cut = make_elf(good);
    put32(cut, 52 + 16, 4096);  // filesz past the end of the file
    EXPECT_EQ(refusal(cut), "a loadable segment lies outside the file");
    std::vector<uint8_t> no_headers = make_elf(good);
    // Byte 28 holds the offset of the program headers; the whole file is only 52 + 32 + 8 = 92
    // bytes.
    put32(no_headers, 28, 0x10000);
    EXPECT_EQ(refusal(no_headers), "program headers lie outside the file");

    s = good;
    // The first segment ends at 0x80010008 and the second starts at 0x80010004, so they share four
    // bytes.
    s.segments = {{0x80010000, bytes(8, 0), 0}, {0x80010004, bytes(8, 0), 0}};
    EXPECT_EQ(refusal(make_elf(s)), "loadable segments overlap");
    // The two small segments are 0x8F0000 bytes apart, and the image has to span that gap, which
    // is more than 0x800000.
    s.segments = {{0x80010000, bytes(8, 0), 0}, {0x80900000, bytes(8, 0), 0}};
    EXPECT_EQ(refusal(make_elf(s)), "the loaded image is larger than the 8 MiB RAM window");

    // Whatever the reader refuses is refused with its reason.
    s = good;
    // Entry and load address move together, so they still share a segment and the address rule is
    // what fails.
    s.entry = s.segments[0].vaddr = 0x80800000;
    EXPECT_EQ(refusal(make_elf(s)),
              "cannot be packed: Invalid load address 0x80800000. Must be in main RAM: KUSEG "
              "0x00000000-0x007FFFFF, KSEG0 0x80000000-0x807FFFFF or KSEG1 0xA0000000-0xA07FFFFF");
    s = good;
    // This is the same physical address as the load address, reached through another segment.
    s.entry = 0x00010000;
    EXPECT_EQ(refusal(make_elf(s)),
              "cannot be packed: Entry point 0x00010000 (KUSEG) and load address 0x80010000 "
              "(KSEG0) are in different segments; an image has one link segment");
}

TEST_F(ExePack, MissingInputAndBadUsage) {
    fs::path absent = dir / "absent.elf";
    ToolRun r = run(shell_word(absent) + shell_word(dir / "x.exe"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "psx-exe-pack: " + absent.string() + ": cannot read: No such file or directory\n");
    EXPECT_EQ(run("").status, 2);
    // These command lines name input and output but carry a bad option value, an unknown region
    // and then a number with a trailing letter, so they count as usage errors.
    EXPECT_EQ(run("--region xx a b").status, 2);
    EXPECT_EQ(run("--s-addr 12z a b").status, 2);
}

} // namespace
