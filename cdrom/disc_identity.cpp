// Disc identity: the boot serial a disc declares and its region.
#include "cdrom/disc_identity_internal.h"

#include <vector>

namespace TolvaneV4 {

namespace {

// ASCII only: a disc's bytes are not text in the host's locale.
inline uint8_t ascii_lower(uint8_t c) { return (c >= 'A' && c <= 'Z') ? uint8_t(c + 32) : c; }
inline uint8_t ascii_upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - 32) : c; }
inline bool ascii_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool ascii_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// Ending at ';' leaves out a version suffix such as ";1", whose digit would otherwise be kept as
// part of the name.
inline bool ends_token(uint8_t c) {
    return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ';';
}

constexpr size_t kMaxToken = 32;     // a longer name is cut after one byte more
constexpr size_t kCnfBytes = 4096;   // SYSTEM.CNF is read up to this size

// The serial a boot file name stands for, or empty.
std::string serial_of_token(const std::string &token) {
    const size_t slash = token.find_last_of("\\/");
    const std::string name = slash == std::string::npos ? token : token.substr(slash + 1);
    std::string kept;
    for (char c : name) {
        const uint8_t b = uint8_t(c);
        // Only the letters and digits stay, so "SLUS_907.13" becomes "SLUS90713" and the checks
        // below can rely on fixed positions.
        if (ascii_letter(b) || ascii_digit(b)) kept += char(ascii_upper(b));
    }
    // The loops below index kept[0] to kept[8], so a shorter name has to leave here: "PSX.EXE"
    // keeps only six characters.
    if (kept.size() < 9) return std::string();
    for (int i = 0; i < 4; ++i)
        if (!ascii_letter(uint8_t(kept[i]))) return std::string();
    for (int i = 4; i < 9; ++i)
        if (!ascii_digit(uint8_t(kept[i]))) return std::string();
    // Whatever follows the ninth character is dropped.
    return kept.substr(0, 4) + "-" + kept.substr(4, 5);
}

} // namespace

std::string scan_boot_serial(const uint8_t *bytes, size_t size) {
    static const char kPrefix[] = "cdrom:";
    if (!bytes || size <= 6) return std::string();
    // The bound leaves room for the six prefix bytes and at least one after them, so bytes[p + i]
    // stays inside the buffer.
    for (size_t p = 0; p + 7 <= size; ++p) {
        size_t i = 0;
        while (i < 6 && ascii_lower(bytes[p + i]) == uint8_t(kPrefix[i])) ++i;
        if (i < 6) continue;
        size_t q = p + 6;
        while (q < size && (bytes[q] == '\\' || bytes[q] == '/')) ++q;
        std::string token;
        while (q < size && !ends_token(bytes[q]) && token.size() <= kMaxToken) token += char(bytes[q++]);
        std::string serial = serial_of_token(token);
        // A name that is no serial does not end the search: after "cdrom:\PSX.EXE;1" the scan goes
        // on from the next byte and can still find a later "cdrom:".
        if (!serial.empty()) return serial;
    }
    return std::string();
}

std::string region_from_serial(const std::string &serial) {
    if (serial.size() < 4) return std::string();
    std::string prefix = serial.substr(0, 4);
    for (char &c : prefix) c = char(ascii_upper(uint8_t(c)));
    static const struct {
        const char *prefix;
        const char *region;
    } kRegions[] = {
        {"SCUS", "NTSC-U"}, {"SLUS", "NTSC-U"}, {"LSP9", "NTSC-U"},
        {"SCES", "PAL"},    {"SLES", "PAL"},    {"SCED", "PAL"},    {"SLED", "PAL"},
        {"SCPS", "NTSC-J"}, {"SLPS", "NTSC-J"}, {"SLPM", "NTSC-J"}, {"SCPM", "NTSC-J"}, {"ESPM", "NTSC-J"},
    };
    // The prefix is a std::string, so == compares characters, not pointers.
    for (const auto &r : kRegions)
        if (prefix == r.prefix) return r.region;
    return std::string();
}

char licence_letter_of_disc(const char *path) {
    PS1::ISOReader reader;
    // A null path, an image that does not open and a disc without a known region all give the same
    // letter as NTSC-U.
    if (!path || !reader.Open(path)) return 'A';
    const std::string region = region_from_serial(system_cnf_boot_serial(reader));
    if (region == "PAL") return 'E';
    if (region == "NTSC-J") return 'I';
    return 'A';
}

std::string system_cnf_boot_serial(PS1::ISOReader &reader) {
    uint8_t block[PS1::kCdUserDataSize];
    // The block is examined only after a successful read, since it is uninitialised until then.
    if (!reader.ReadSector(16, block) || !is_primary_volume_descriptor(block)) return std::string();
    std::vector<uint8_t> cnf(kCnfBytes, 0);
    const size_t got = reader.ReadFile("SYSTEM.CNF", cnf.data(), cnf.size());
    // The scan is bounded by the count ReadFile returned, not by the buffer's size.
    return scan_boot_serial(cnf.data(), got);
}

} // namespace TolvaneV4
