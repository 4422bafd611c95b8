// psx-exe-pack: packs a guest ELF (32-bit little-endian MIPS, PT_LOAD
// segments) into a PS-X EXE that the runtime's reader accepts.
//
//   psx-exe-pack [--s-addr ADDR] [--s-size N] [--region na|eu|jp]
//                [--marker TEXT] IN.elf OUT.exe
//
// The payload is every loaded byte from the lowest segment address to the end
// of the highest segment's file data, gaps zero-filled, padded with zeros to
// a multiple of 2,048 bytes (a CD sector). pc0 is the ELF entry, gp0 the value
// of the symbol _gp (0 when absent), b_addr/b_size the zero-initialised tail
// of the highest segment. The output is checked with the reader before it is
// written, and written under a temporary name that is then renamed.
#include "config/ps1_exe_parser.h"
#include "core/file_write.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Turns a parsed ELF into one memory buffer, a 2,048-byte header followed by the payload, and
// writes it out in a single call. Command-line values are collected first, then load_elf checks
// the input's tables and returns its bytes with the loadable segments sorted by address. main
// relies on that order to size the payload, copy the segments and find the zero-initialised tail.
// The finished buffer goes through the runtime's parser before it reaches the disk, so a rejected
// image leaves no output. Errors end the process on the spot: status 2 for the command line, 1 for
// the files.
constexpr uint32_t kSectorSize = 2048;
constexpr uint32_t kMarkerOffset = 0x4C;
// 0x7E0 - 0x4C = 1,940 bytes. main refuses a marker of that length or more, so at least one zero
// byte follows the text before offset 0x7E0.
constexpr uint32_t kMarkerMax = 0x7E0 - kMarkerOffset;

constexpr uint16_t kElfMachineMips = 8;
constexpr uint32_t kElfPtLoad = 1;
constexpr uint32_t kElfShtSymtab = 2;

// One loadable program header. offset indexes Elf::bytes, and load_elf guarantees that offset +
// filesz stays inside it and that memsz is at least filesz; the difference is memory to be zeroed.
struct Segment {
    uint32_t vaddr, offset, filesz, memsz;
};

// Keeps the whole input file, because the segments hold offsets into bytes and not copies of their
// data.
struct Elf {
    std::vector<uint8_t> bytes;
    uint32_t entry = 0;
    std::vector<Segment> loads;
    bool has_gp = false;
    uint32_t gp = 0;
};

const char *s_prog = "psx-exe-pack";

[[noreturn]] void fail(const std::string &file, const std::string &what) {
    std::fprintf(stderr, "%s: %s: %s\n", s_prog, file.c_str(), what.c_str());
    std::exit(1);
}

[[noreturn]] void usage(const char *what) {
    std::fprintf(stderr,
                 "%s: %s\nusage: %s [--s-addr ADDR] [--s-size N] [--region na|eu|jp] "
                 "[--marker TEXT] IN.elf OUT.exe\n",
                 s_prog, what, s_prog);
    std::exit(2);
}

// No bounds check here: callers must first prove that the bytes exist, with the file size test or
// fits.
uint16_t get16(const std::vector<uint8_t> &b, size_t o) { return uint16_t(b[o] | b[o + 1] << 8); }
uint32_t get32(const std::vector<uint8_t> &b, size_t o) {
    return uint32_t(get16(b, o)) | uint32_t(get16(b, o + 2)) << 16;
}
// Least significant byte first, whatever the host's byte order: 0x80010000 is stored as 00 00 01
// 80.
void put32(std::vector<uint8_t> &b, size_t o, uint32_t v) {
    for (int i = 0; i < 4; i++) b[o + i] = uint8_t(v >> (8 * i));
}

// True when [offset, offset + length) lies inside a buffer of `size` bytes.
bool fits(uint64_t offset, uint64_t length, size_t size) {
    // Comparing with size - offset avoids a sum that could wrap, and the first test keeps that
    // subtraction from going below zero. With size 100, offset 90 and length 20 fail, since 20 >
    // 10.
    return offset <= size && length <= size - offset;
}

bool read_file(const std::string &path, std::vector<uint8_t> &out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), {});
    return !f.bad();
}

// Each table is checked against the file size before its entries are read, since offsets and
// counts come from the input. The returned segments are non-empty in memory, sorted by address and
// free of overlap.
Elf load_elf(const std::string &path) {
    Elf elf;
    if (!read_file(path, elf.bytes)) fail(path, std::string("cannot read: ") + std::strerror(errno));
    const auto &b = elf.bytes;
    // 52 bytes is the size of a 32-bit ELF header, which covers the fixed-offset reads below.
    if (b.size() < 52 || std::memcmp(b.data(), "\x7f" "ELF", 4) != 0) fail(path, "not an ELF file");
    if (b[4] != 1) fail(path, "not a 32-bit ELF file");
    if (b[5] != 1) fail(path, "not a little-endian ELF file");
    if (get16(b, 18) != kElfMachineMips) fail(path, "not a MIPS ELF file");
    elf.entry = get32(b, 24);

    uint32_t phoff = get32(b, 28), shoff = get32(b, 32);
    uint16_t phentsize = get16(b, 42), phnum = get16(b, 44);
    uint16_t shentsize = get16(b, 46), shnum = get16(b, 48);
    if (phnum == 0) fail(path, "no program headers");
    // The entry size is taken from the file and used as the stride, so larger entries work; below
    // 32 the fields read in the loop could run past an entry.
    if (phentsize < 32 || !fits(phoff, uint64_t(phentsize) * phnum, b.size()))
        fail(path, "program headers lie outside the file");
    for (uint16_t i = 0; i < phnum; i++) {
        size_t p = phoff + size_t(i) * phentsize;
        if (get32(b, p) != kElfPtLoad) continue;
        Segment s{get32(b, p + 8), get32(b, p + 4), get32(b, p + 16), get32(b, p + 20)};
        if (!fits(s.offset, s.filesz, b.size()))
            fail(path, "a loadable segment lies outside the file");
        if (s.memsz < s.filesz) fail(path, "a loadable segment is smaller in memory than in the file");
        // Summed in 64 bits, so a segment may end exactly at 4 GiB but not beyond.
        if (uint64_t(s.vaddr) + s.memsz > 0x100000000ull) fail(path, "a loadable segment wraps the address space");
        if (s.memsz > 0) elf.loads.push_back(s);
    }
    if (elf.loads.empty()) fail(path, "no loadable segment");
    std::sort(elf.loads.begin(), elf.loads.end(),
              [](const Segment &x, const Segment &y) { return x.vaddr < y.vaddr; });
    for (size_t i = 1; i < elf.loads.size(); i++) {
        const Segment &prev = elf.loads[i - 1];
        // Segments that touch are accepted: one ending at 0x80012000 may be followed by one
        // starting there. Comparing neighbours is enough because the list is sorted.
        if (uint64_t(prev.vaddr) + prev.memsz > elf.loads[i].vaddr)
            fail(path, "loadable segments overlap");
    }

    // The symbol table is optional; only _gp is looked up.
    if (shoff != 0 && shnum != 0) {
        if (shentsize < 40 || !fits(shoff, uint64_t(shentsize) * shnum, b.size()))
            fail(path, "section headers lie outside the file");
        for (uint16_t i = 0; i < shnum; i++) {
            size_t sh = shoff + size_t(i) * shentsize;
            if (get32(b, sh + 4) != kElfShtSymtab) continue;
            uint32_t off = get32(b, sh + 16), size = get32(b, sh + 20), link = get32(b, sh + 24);
            uint32_t entsize = get32(b, sh + 36);
            // link is the index of the section holding the symbol names, so it must be below shnum
            // before it is used to locate that header.
            if (link >= shnum || entsize < 16 || !fits(off, size, b.size()))
                fail(path, "a malformed symbol table");
            size_t strsh = shoff + size_t(link) * shentsize;
            uint32_t stroff = get32(b, strsh + 16), strsize = get32(b, strsh + 20);
            if (!fits(stroff, strsize, b.size())) fail(path, "a malformed string table");
            for (uint32_t s = 0; s + entsize <= size; s += entsize) {
                uint32_t name = get32(b, off + s);
                if (name >= strsize) continue;
                const char *text = reinterpret_cast<const char *>(&b[stroff + name]);
                size_t room = strsize - name;
                // strnlen stops at the end of the string table, so an unterminated last name is
                // not read past it. Requiring length 3 keeps longer names such as _gp_disp from
                // matching.
                if (strnlen(text, room) == 3 && std::memcmp(text, "_gp", 3) == 0) {
                    elf.has_gp = true;
                    elf.gp = get32(b, off + s + 4);
                }
            }
        }
    }
    return elf;
}

uint32_t parse_number(const char *text, const char *option) {
    // strtoul reports overflow through errno, so it is cleared first. Base 0 accepts decimal, 0x
    // hexadecimal and leading-zero octal: "010" is 8.
    char *end = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(text, &end, 0);
    if (errno != 0 || end == text || *end != 0 || v > 0xFFFFFFFFul)
        usage((std::string("bad number for ") + option + ": " + text).c_str());
    return uint32_t(v);
}

} // namespace

int main(int argc, char **argv) {
    uint32_t s_addr = 0, s_size = 0;
    std::string marker = "Sony Computer Entertainment Inc. for North America area";
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // Advances i past the value, so the loop does not read it again as an option or a file
        // name.
        auto value = [&]() -> const char * {
            if (i + 1 >= argc) usage((a + " needs a value").c_str());
            return argv[++i];
        };
        if (a == "--s-addr") s_addr = parse_number(value(), "--s-addr");
        else if (a == "--s-size") s_size = parse_number(value(), "--s-size");
        else if (a == "--region") {
            // Shares marker with --marker, so whichever comes last on the command line wins.
            std::string r = value();
            if (r == "na") marker = "Sony Computer Entertainment Inc. for North America area";
            else if (r == "eu") marker = "Sony Computer Entertainment Inc. for Europe area";
            else if (r == "jp") marker = "Sony Computer Entertainment Inc. for Japan area";
            else usage(("unknown region " + r + " (na, eu or jp)").c_str());
        } else if (a == "--marker") marker = value();
        else if (a.size() > 1 && a[0] == '-') usage(("unknown option " + a).c_str());
        else files.push_back(a);
    }
    if (files.size() != 2) usage("needs an input ELF and an output file");
    if (marker.size() >= kMarkerMax) usage("the marker text is too long");
    const std::string &in = files[0], &out = files[1];

    Elf elf = load_elf(in);
    // The payload runs from the first to the last byte that a segment loads
    // from the file; segments are sorted by address.
    uint64_t data_start = 0, data_end = 0;
    bool any = false;
    for (const Segment &s : elf.loads) {
        // Segments without file data do not stretch the payload; a memory-only one at the top is
        // described by b_addr and b_size instead.
        if (s.filesz == 0) continue;
        if (!any) data_start = s.vaddr;
        data_end = uint64_t(s.vaddr) + s.filesz;
        any = true;
    }
    if (!any) fail(in, "no loadable bytes");
    uint32_t t_addr = uint32_t(data_start);
    uint64_t image_size = data_end - data_start;
    // Tested before the size is narrowed to 32 bits and the buffer is allocated, so widely spaced
    // segments cannot demand a huge image.
    if (image_size > 0x800000) fail(in, "the loaded image is larger than the 8 MiB RAM window");
    // Rounds up to whole sectors: 5,000 bytes give (5,000 + 2,047) / 2,048 = 3 sectors, so 6,144.
    uint32_t t_size = uint32_t((image_size + kSectorSize - 1) / kSectorSize * kSectorSize);

    // Zero-filled at the start, which supplies the unused header fields, the gaps between segments
    // and the final padding.
    std::vector<uint8_t> file(kSectorSize + size_t(t_size), 0);
    for (const Segment &s : elf.loads)
        if (s.filesz > 0)
            std::memcpy(&file[kSectorSize + (s.vaddr - t_addr)], &elf.bytes[s.offset], s.filesz);

    // The zero-initialised tail of the highest segment is the BSS.
    const Segment &top = elf.loads.back();
    uint32_t b_addr = 0, b_size = 0;
    if (top.memsz > top.filesz) {
        b_addr = top.vaddr + top.filesz;
        b_size = top.memsz - top.filesz;
    }

    std::memcpy(file.data(), "PS-X EXE", 8);
    put32(file, 0x10, elf.entry);
    put32(file, 0x14, elf.has_gp ? elf.gp : 0);
    put32(file, 0x18, t_addr);
    put32(file, 0x1C, t_size);
    put32(file, 0x28, b_addr);
    put32(file, 0x2C, b_size);
    put32(file, 0x30, s_addr);
    put32(file, 0x34, s_size);
    std::memcpy(&file[kMarkerOffset], marker.data(), marker.size());

    std::string reason;
    // Must run after the header and payload are filled in, as it judges the finished bytes. A
    // reason given along with acceptance is printed as a notice, and the file is still written.
    if (!Tolvane::PS1ExeParser::parse_buffer(file, reason)) fail(in, "cannot be packed: " + reason);
    if (!reason.empty()) std::fprintf(stderr, "%s: %s: %s\n", s_prog, in.c_str(), reason.c_str());

    char error[256];
    if (!file_write_all(out.c_str(), file.data(), file.size(), 0, error, sizeof error))
        fail(out, std::string("cannot write: ") + error);
    return 0;
}
