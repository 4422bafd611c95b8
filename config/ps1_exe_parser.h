// The PS-X EXE reader: loads a PlayStation executable into its 2,048-byte
// header and its payload, and checks that the image fits whole in the main-RAM
// window and can start there. Nothing here throws: every operation returns its
// success and, on failure, replaces the caller's text with the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Tolvane {

// The first 2,048 bytes of the file, byte for byte. Fields are little-endian
// in the file; the host is little-endian, so they read by name directly.
struct PS1ExeHeader {
    char magic[8];            // 0x000 "PS-X EXE", no terminator
    uint8_t reserved0[8];     // 0x008
    uint32_t pc0;             // 0x010 entry point
    uint32_t gp0;             // 0x014 initial global pointer
    uint32_t t_addr;          // 0x018 load address of the payload
    uint32_t t_size;          // 0x01C payload size in bytes
    uint32_t d_addr;          // 0x020
    uint32_t d_size;          // 0x024
    uint32_t b_addr;          // 0x028 BSS start
    uint32_t b_size;          // 0x02C BSS size (0 = none)
    uint32_t s_addr;          // 0x030 initial stack base (0 = the loader's default)
    uint32_t s_size;          // 0x034
    uint8_t reserved1[1960];  // 0x038 register save area and the region marker text
    char guard_magic[8];      // 0x7E0 "TOLVGRD1" when an analysis guard is present
    uint32_t guard_count;     // 0x7E8 analysis-guard byte count
    uint8_t reserved2[20];    // 0x7EC
};
static_assert(sizeof(PS1ExeHeader) == 2048, "the PS-X EXE header is 2,048 bytes");
static_assert(offsetof(PS1ExeHeader, s_addr) == 0x30);
static_assert(offsetof(PS1ExeHeader, guard_magic) == 0x7E0);

constexpr size_t kPS1ExeHeaderSize = 2048;
// A header and at least one instruction word.
constexpr size_t kPS1ExeMinimumSize = kPS1ExeHeaderSize + 4;

struct PS1Executable {
    PS1ExeHeader header{};
    std::vector<uint8_t> payload;       // exactly header.t_size bytes
    uint32_t analysis_guard_bytes = 0;  // 0 when the file has no valid guard record

    // The header checks again, then the payload checks.
    bool validate(std::string &error_text) const;
};

class PS1ExeParser {
public:
    static std::optional<PS1Executable> parse_file(const std::filesystem::path &path,
                                                   std::string &error_text);
    static std::optional<PS1Executable> parse_buffer(const std::vector<uint8_t> &bytes,
                                                     std::string &error_text);
    // The header checks alone. A true result may leave the entry-point warning
    // in error_text.
    static bool validate_header(const PS1ExeHeader &header, std::string &error_text);
};

// The analysis-guard byte count that the header's guard record announces for
// a payload of t_size bytes, or 0.
uint32_t decode_analysis_guard_bytes(const PS1ExeHeader &header, uint32_t t_size);

// Narrows a parsed executable to a configured text size.
bool apply_static_analysis_bound(PS1Executable &executable, uint32_t text_size,
                                 std::string &error_text);

} // namespace Tolvane
