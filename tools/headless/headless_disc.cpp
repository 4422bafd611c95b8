// The boot executable of a disc, as our BIOS finds it (guest/bios/disc_boot.c
// reads the same files through the drive).
#include "tools/headless/headless_disc.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "cdrom/iso_reader.h"

namespace {

constexpr size_t kCnfBytes = 2048;  // our BIOS reads SYSTEM.CNF's first sector

inline char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
inline bool blank(uint8_t c) { return c == ' ' || c == '\t'; }

}  // namespace

// Takes the first line that yields a non-empty path; a line that fails any step is skipped and the
// scan resumes after its newline. The text needs no terminator, since each read is checked against
// size.
std::string headless_boot_path(const uint8_t *text, size_t size) {
    static const char kDevice[] = "CDROM:";
    for (size_t line = 0; line < size;) {
        size_t p = line;
        while (p < size && blank(text[p])) ++p;
        bool ok = p + 4 <= size;
        for (size_t i = 0; ok && i < 4; ++i) ok = upper(char(text[p + i])) == "BOOT"[i];
        if (ok) {
            p += 4;
            while (p < size && blank(text[p])) ++p;
            // "BOOT" must be followed by "=", blanks aside, so a line such as "BOOT2 = ..." is
            // refused here.
            ok = p < size && text[p] == '=';
            ++p;
            while (ok && p < size && blank(text[p])) ++p;
            for (size_t i = 0; ok && kDevice[i]; ++i, ++p) ok = p < size && upper(char(text[p])) == kDevice[i];
        }
        if (ok) {
            while (p < size && (text[p] == '\\' || text[p] == '/')) ++p;
            std::string path;
            // Stops at the version, a blank, a line end or a zero byte, so "cdrom:\MAIN.EXE;1"
            // gives "MAIN.EXE". A path over 63 characters is cut there, not refused.
            while (p < size && path.size() < 63 && text[p] != ';' && !blank(text[p]) && text[p] != '\r' &&
                   text[p] != '\n' && text[p] != 0)
                path += char(text[p++]);
            if (!path.empty()) return path;
        }
        while (line < size && text[line] != '\n') ++line;
        ++line;
    }
    return std::string();
}

// Each early return leaves exe empty and sets reason; on success reason stays empty.
HeadlessDiscBoot headless_read_disc_boot(const std::string &disc, uint32_t ram_bytes) {
    HeadlessDiscBoot out;
    PS1::ISOReader reader;
    if (!reader.Open(disc)) {
        out.reason = reader.LastOpenError();
        return out;
    }
    PS1::ISOFileEntry cnf;
    if (!reader.FindFile("SYSTEM.CNF", cnf) || cnf.is_directory) {
        out.reason = "no SYSTEM.CNF on the disc";
        return out;
    }
    std::vector<uint8_t> text(std::min<size_t>(cnf.size, kCnfBytes));
    // Shrinks the buffer to the count read, so that a short read leaves no zero padding to be
    // parsed as text.
    text.resize(reader.ReadFile("SYSTEM.CNF", text.data(), text.size()));
    const std::string path = headless_boot_path(text.data(), text.size());
    if (path.empty()) {
        out.reason = "SYSTEM.CNF has no BOOT line";
        return out;
    }
    PS1::ISOFileEntry entry;
    if (!reader.FindFile(path, entry)) {
        out.reason = "boot file " + path + " not found";
        return out;
    }
    std::vector<uint8_t> bytes(entry.size);
    bytes.resize(reader.ReadFile(path, bytes.data(), bytes.size()));
    Tolvane::PS1ExeHeader header;
    // The size test comes first: it keeps both the compare and the header copy below inside the
    // buffer.
    if (bytes.size() < sizeof header || std::memcmp(bytes.data(), "PS-X EXE", 8) != 0) {
        out.reason = path + " is not a PS-X EXE";
        return out;
    }
    std::memcpy(&header, bytes.data(), sizeof header);
    // Drops the top three address bits, turning 0x80010000 into RAM offset 0x10000.
    const uint32_t load = header.t_addr & 0x1FFFFFFFu;
    // Testing load first keeps the subtraction from wrapping, and no sum can overflow. With
    // 0x200000 bytes of RAM and load 0x10000, t_size may reach 0x1F0000.
    if (load >= ram_bytes || header.t_size > ram_bytes - load) {
        out.reason = path + " does not fit in RAM";
        return out;
    }
    // Our BIOS loads the header's t_size bytes after the header and no more.
    if (bytes.size() > sizeof header + header.t_size) bytes.resize(sizeof header + header.t_size);
    std::string why;
    out.exe = Tolvane::PS1ExeParser::parse_buffer(bytes, why);
    if (!out.exe) out.reason = path + " is not a PS-X EXE (" + why + ")";
    return out;
}
