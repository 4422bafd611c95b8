// The PS-X EXE reader (see ps1_exe_parser.h).
#include "config/ps1_exe_parser.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <string_view>

#include <fmt/format.h>

// Reads a PS-X EXE image from memory or disk and accepts it only if its header, size and contents
// agree. Both readers copy the header, run the header and total-size checks, then take the payload
// and pass the image to finish, which decodes the guard count and runs the payload checks. A false
// or empty result signals failure with the reason in error_text, which success does not clear. A
// parsed image can afterwards be shortened by apply_static_analysis_bound.
static_assert(std::endian::native == std::endian::little,
              "PS1ExeHeader maps the little-endian file layout directly");

namespace Tolvane {

namespace {

// The top three address bits pick the segment and the other 29 give the physical address:
// 0x80010000 splits into KSEG0 and 0x00010000.
constexpr uint32_t kSegmentMask = 0xE0000000u;
constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;
constexpr uint32_t kRamWindow = 0x800000u;  // the 8 MiB main-RAM window
constexpr uint32_t kKuseg = 0x00000000u;
constexpr uint32_t kKseg0 = 0x80000000u;
constexpr uint32_t kKseg1 = 0xA0000000u;
constexpr uint32_t kGuardMaxBytes = 4096;

uint32_t segment_of(uint32_t address) { return address & kSegmentMask; }
uint32_t physical_of(uint32_t address) { return address & kPhysicalMask; }

// Bits 23 to 28 must be zero, which keeps the offset below 0x800000. 0x807FFFFF passes; 0x80800000
// has bit 23 set and fails, and 0xC0000000 fails by its segment.
bool in_main_ram(uint32_t address) {
    uint32_t segment = segment_of(address);
    bool allowed = segment == kKuseg || segment == kKseg0 || segment == kKseg1;
    return allowed && (address & 0x1F800000u) == 0;
}

// Only called for addresses that passed in_main_ram.
const char *segment_name(uint32_t address) {
    switch (segment_of(address)) {
    case kKseg0: return "KSEG0";
    case kKseg1: return "KSEG1";
    default: return "KUSEG";
    }
}

// The magic as text: at most eight characters, ending at a NUL.
std::string_view magic_text(const PS1ExeHeader &header) {
    // The field need not hold a terminator, so the search is limited to its eight bytes. The
    // returned view points into header and must not outlive it.
    const char *end = static_cast<const char *>(std::memchr(header.magic, 0, sizeof header.magic));
    size_t length = end ? size_t(end - header.magic) : sizeof header.magic;
    return std::string_view(header.magic, length);
}

} // namespace

bool PS1ExeParser::validate_header(const PS1ExeHeader &header, std::string &error_text) {
    if (std::memcmp(header.magic, "PS-X EXE", 8) != 0) {
        error_text = fmt::format("Invalid magic identifier. Expected 'PS-X EXE', got '{:.8s}'",
                                 magic_text(header));
        return false;
    }
    if (!in_main_ram(header.t_addr)) {
        error_text = fmt::format(
            "Invalid load address 0x{:08X}. Must be in main RAM: KUSEG 0x00000000-0x007FFFFF, "
            "KSEG0 0x80000000-0x807FFFFF or KSEG1 0xA0000000-0xA07FFFFF",
            header.t_addr);
        return false;
    }
    if (header.t_size == 0) {
        error_text = "Invalid file size: 0 bytes";
        return false;
    }
    if (header.t_size > kRamWindow) {
        error_text = fmt::format("Suspicious file size: {} bytes (> 8 MiB main-RAM window)",
                                 header.t_size);
        return false;
    }
    // The sum may equal the window but not exceed it: 0x80010000 with 0x7F0000 bytes ends exactly
    // at 0x800000 and passes, while four bytes more fail.
    if (uint64_t(physical_of(header.t_addr)) + header.t_size > kRamWindow) {
        error_text = fmt::format("Load region overflows RAM: 0x{:08X}-0x{:08X} (beyond 0x{:08X})",
                                 header.t_addr, uint64_t(header.t_addr) + header.t_size,
                                 uint64_t(segment_of(header.t_addr)) + kRamWindow);
        return false;
    }
    if (!in_main_ram(header.pc0)) {
        error_text = fmt::format(
            "Invalid entry point 0x{:08X}. Must be in main RAM (KUSEG, KSEG0 or KSEG1)", header.pc0);
        return false;
    }
    // Both addresses need the same prefix because the range test below compares them unmasked:
    // 0x00010000 and 0x80010000 name the same RAM but would look far apart.
    if (segment_of(header.pc0) != segment_of(header.t_addr)) {
        error_text = fmt::format("Entry point 0x{:08X} ({}) and load address 0x{:08X} ({}) are in "
                                 "different segments; an image has one link segment",
                                 header.pc0, segment_name(header.pc0), header.t_addr,
                                 segment_name(header.t_addr));
        return false;
    }
    // The checks above keep t_addr + t_size inside one segment, so no wrap.
    uint32_t end = header.t_addr + header.t_size;
    // An entry point outside the payload only leaves a warning text, and the result is still true.
    // Callers must judge by the result, not by whether error_text is empty.
    if (header.pc0 < header.t_addr || header.pc0 >= end) {
        error_text = fmt::format("Warning: Entry point 0x{:08X} is outside loaded range [0x{:08X}, "
                                 "0x{:08X}). This may indicate overlay-based loading.",
                                 header.pc0, header.t_addr, end);
    }
    return true;
}

bool PS1Executable::validate(std::string &error_text) const {
    if (!PS1ExeParser::validate_header(header, error_text)) return false;
    if (payload.size() != header.t_size) {
        error_text = fmt::format("Code data size mismatch: header specifies {} bytes, got {}",
                                 header.t_size, payload.size());
        return false;
    }
    if (header.b_size == 0) return true;

    // Physical addresses are compared, so a BSS written with another segment prefix is still
    // tested against the code it shares RAM with.
    uint32_t bss_start = physical_of(header.b_addr);
    uint32_t code_start = physical_of(header.t_addr);
    uint32_t code_end = physical_of(header.t_addr + header.t_size);
    if (bss_start >= code_end) return true;

    uint64_t bss_end_text = uint64_t(header.b_addr) + header.b_size;
    uint64_t code_end_text = uint64_t(header.t_addr) + header.t_size;
    // Starting below the code is refused even when the BSS would end before the code begins.
    if (bss_start < code_start) {
        error_text = fmt::format("BSS section [0x{:08X}, 0x{:08X}) begins before code [0x{:08X}, "
                                 "0x{:08X})",
                                 header.b_addr, bss_end_text, header.t_addr, code_end_text);
        return false;
    }
    // A BSS that starts inside the payload must find zeros there up to the
    // payload's end, whatever its own size.
    auto first = payload.begin() + (bss_start - code_start);
    // The two tests above leave bss_start between code_start and code_end, so the offset stays
    // inside the payload. With code at 0x10000 and BSS at 0x11000 the scan starts at payload byte
    // 0x1000.
    if (std::any_of(first, payload.end(), [](uint8_t b) { return b != 0; })) {
        error_text = fmt::format("BSS section [0x{:08X}, 0x{:08X}) overlaps non-zero code/data "
                                 "[0x{:08X}, 0x{:08X})",
                                 header.b_addr, bss_end_text, header.t_addr, code_end_text);
        return false;
    }
    return true;
}

// A record that does not hold up counts as no guard, not as an error. The count must be a nonzero
// multiple of 4 up to 4096, and a count of 8 also needs a payload of at least 12 bytes.
uint32_t decode_analysis_guard_bytes(const PS1ExeHeader &header, uint32_t t_size) {
    if (std::memcmp(header.guard_magic, "TOLVGRD1", 8) != 0) return 0;
    uint32_t count = header.guard_count;
    if (count == 0 || count > kGuardMaxBytes || count % 4 != 0) return 0;
    // One instruction word must remain outside the guard.
    if (uint64_t(t_size) < uint64_t(count) + 4) return 0;
    return count;
}

namespace {

// The checks that need only the header and the file's total size, shared by
// the buffer and file readers so a file's payload is read only once they pass.
bool check_header_and_size(const PS1ExeHeader &header, uint64_t total_size, std::string &error_text) {
    if (!PS1ExeParser::validate_header(header, error_text)) return false;
    uint64_t total = kPS1ExeHeaderSize + uint64_t(header.t_size);
    // The match is exact, so trailing bytes are refused as well as missing ones: a t_size of 0x800
    // demands a file of 4096 bytes.
    if (total != total_size) {
        error_text = fmt::format(
            "File size mismatch: header specifies {} bytes total (2048 + {}), got {}", total,
            header.t_size, total_size);
        return false;
    }
    return true;
}

// The guard record and the payload checks of an image whose header and
// payload are in place.
std::optional<PS1Executable> finish(PS1Executable &exe, std::string &error_text) {
    exe.analysis_guard_bytes = decode_analysis_guard_bytes(exe.header, exe.header.t_size);
    if (!exe.validate(error_text)) return std::nullopt;
    // Since exe is a reference, returning it without std::move would copy the whole payload. The
    // caller's object is left moved-from.
    return std::move(exe);
}

} // namespace

std::optional<PS1Executable> PS1ExeParser::parse_buffer(const std::vector<uint8_t> &bytes,
                                                        std::string &error_text) {
    if (bytes.size() < kPS1ExeMinimumSize) {
        error_text = fmt::format("Buffer too small: {} bytes (minimum 2052 bytes)", bytes.size());
        return std::nullopt;
    }
    PS1Executable exe;
    std::memcpy(&exe.header, bytes.data(), kPS1ExeHeaderSize);
    if (!check_header_and_size(exe.header, bytes.size(), error_text)) return std::nullopt;
    exe.payload.assign(bytes.begin() + kPS1ExeHeaderSize, bytes.end());
    return finish(exe, error_text);
}

std::optional<PS1Executable> PS1ExeParser::parse_file(const std::filesystem::path &path,
                                                      std::string &error_text) {
    // A folder opens as a stream on this platform but is no file.
    std::error_code ec;
    std::ifstream file;
    // Passing ec makes a failed query return false instead of throwing, and the open then decides.
    // Opening at the end lets tellg give the file size.
    if (!std::filesystem::is_directory(path, ec)) file.open(path, std::ios::binary | std::ios::ate);
    if (!file.is_open()) {
        error_text = fmt::format("Failed to open file: {}", path.native());
        return std::nullopt;
    }
    std::streamoff size = file.tellg();
    file.seekg(0, std::ios::beg);
    // tellg reports failure as -1, which must be caught before size is cast to an unsigned type
    // below.
    if (size < 0 || !file) {
        error_text = "Failed to read file";
        return std::nullopt;
    }
    if (size < std::streamoff(kPS1ExeMinimumSize)) {
        error_text = fmt::format("File too small: {} bytes (minimum 2052 bytes)", size);
        return std::nullopt;
    }
    // The header first: a file whose header or size is wrong (a disc image
    // named by mistake, say) is refused without reading the rest of it. The
    // checks bound the payload to the 8 MiB RAM window.
    PS1Executable exe;
    if (!file.read(reinterpret_cast<char *>(&exe.header), kPS1ExeHeaderSize)) {
        error_text = "Failed to read file";
        return std::nullopt;
    }
    if (!check_header_and_size(exe.header, uint64_t(size), error_text)) return std::nullopt;
    exe.payload.resize(exe.header.t_size);
    if (!file.read(reinterpret_cast<char *>(exe.payload.data()), std::streamsize(exe.payload.size()))) {
        error_text = "Failed to read file";
        return std::nullopt;
    }
    return finish(exe, error_text);
}

// The image changes only in the last steps, so a failure leaves it as it was. An equal or
// page-rounded text_size succeeds without changing anything; only a smaller one cuts the payload.
bool apply_static_analysis_bound(PS1Executable &executable, uint32_t text_size,
                                 std::string &error_text) {
    PS1ExeHeader &header = executable.header;
    if (text_size == 0) {
        error_text = "game.text_size must be nonzero";
        return false;
    }
    if (text_size % 4 != 0) {
        error_text = fmt::format("game.text_size 0x{:X} is not instruction-aligned", text_size);
        return false;
    }
    if (uint64_t(physical_of(header.t_addr)) + text_size > kRamWindow) {
        error_text = fmt::format("game.text_size 0x{:X} extends past PS1 RAM", text_size);
        return false;
    }
    // No payload bytes exist past t_size, so a larger text_size cannot bring an outside entry
    // point into range. What validate_header only warns about is a failure here.
    uint64_t analysed_end = uint64_t(header.t_addr) + std::min(text_size, header.t_size);
    if (header.pc0 < header.t_addr || header.pc0 >= analysed_end) {
        error_text = fmt::format("game.text_size 0x{:X} excludes entry_pc 0x{:08X}", text_size,
                                 header.pc0);
        return false;
    }
    if (text_size > header.t_size) {
        // Only the page-rounded reservation of the whole image is accepted.
        uint64_t page_rounded = (uint64_t(header.t_size) + 0xFFF) & ~uint64_t(0xFFF);
        // A t_size of 0x1800 rounds to 0x2000, so 0x2000 is accepted and 0x3000 refused.
        // Acceptance does not enlarge the header's size or the payload.
        if (text_size == page_rounded) return true;
        error_text = fmt::format("game.text_size 0x{:X} exceeds PS-X EXE size 0x{:X} and is not "
                                 "its canonical page-rounded reservation",
                                 text_size, header.t_size);
        return false;
    }
    if (text_size == header.t_size) return true;
    if (text_size % 0x1000 != 0) {
        error_text = fmt::format("truncated game.text_size 0x{:X} must be 4 KiB page-aligned",
                                 text_size);
        return false;
    }
    // The resize below must shorten a complete payload; on one that is too short it could append
    // zeros as if they were image bytes.
    if (executable.payload.size() != header.t_size) {
        error_text = fmt::format("cannot apply analysis bound: EXE payload is {} bytes, header is {}",
                                 executable.payload.size(), header.t_size);
        return false;
    }
    // Header size and payload change together because PS1Executable::validate demands that they
    // match. The guard count was worked out for the longer payload, so it is reset.
    header.t_size = text_size;
    executable.payload.resize(text_size);
    executable.analysis_guard_bytes = 0;
    return true;
}

} // namespace Tolvane
