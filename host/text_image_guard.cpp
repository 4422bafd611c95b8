// The text-image guard: the boot executable's text registered with the
// dirty-RAM tracker.
#include "host/text_image_guard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>

#include "cdrom/iso_reader.h"
#include "core/dirty_ram_interp.h"
#include "core/memory.h"
#include "host/startup_strings.h"

namespace {

// A PS-X EXE's header; the text follows it.
constexpr uint64_t kExeHeader = 2048;
constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;
// SYSTEM.CNF is read up to this many bytes, and a boot name up to this
// many characters past the marker.
constexpr size_t kCnfBytes = 2047;
constexpr size_t kBootNameChars = 64;

// The most of an executable worth reading: its header and as much text as
// guest RAM holds (the tracker clamps the reference to RAM).
uint64_t read_cap() { return kExeHeader + memory_get_ram_bytes(); }

// The buffer is kept for the rest of the process: the tracker compares
// against it on every check.
void register_text(uint32_t load_address, std::unique_ptr<uint8_t[]> text, uint32_t length, const char *source,
                   const char *name) {
    dirty_ram_register_text_image(load_address & kPhysicalMask, text.release(), length);
    std::printf("tolvane: text image guard armed (0x%08X..0x%08X, %s%s)\n", load_address,
                uint32_t(load_address + length), source, name);
}

bool arm_from_local(const std::string &exe_path, uint32_t load_address) {
    if (exe_path.empty()) return false;
    std::ifstream file(exe_path, std::ios::binary | std::ios::ate);
    if (!file) return false;
    const std::streamoff size = file.tellg();
    if (size <= std::streamoff(kExeHeader)) return false;
    const uint64_t length = std::min<uint64_t>(uint64_t(size), read_cap()) - kExeHeader;
    std::unique_ptr<uint8_t[]> text(new (std::nothrow) uint8_t[length]);
    if (!text) return false;
    file.seekg(std::streamoff(kExeHeader));
    if (!file.read(reinterpret_cast<char *>(text.get()), std::streamsize(length))) return false;
    register_text(load_address, std::move(text), uint32_t(length), "local EXE", "");
    return true;
}

// The boot file's name that SYSTEM.CNF gives after "cdrom:" (found without
// regard to case), without its folders; empty when there is none.
std::string boot_name_from_system_cnf(PS1::ISOReader &iso) {
    char raw[kCnfBytes];
    const size_t n = iso.ReadFile("SYSTEM.CNF", reinterpret_cast<uint8_t *>(raw), sizeof raw);
    const std::string text(raw, n);
    const size_t marker = lower_copy(text).find("cdrom:");
    if (marker == std::string::npos) return {};
    size_t i = marker + 6;
    while (i < n && (text[i] == '\\' || text[i] == '/')) i++;
    std::string collected;
    for (; i < n && collected.size() <= kBootNameChars; i++) {
        const char c = text[i];
        if (c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ';') break;
        collected += c;
    }
    const size_t folder_end = collected.find_last_of("\\/");
    return folder_end == std::string::npos ? collected : collected.substr(folder_end + 1);
}

bool arm_from_disc(const std::string &exe_path, uint32_t load_address, const std::string &disc_path) {
    PS1::ISOReader iso;
    if (disc_path.empty() || !iso.Open(disc_path)) return false;
    const size_t folder_end = exe_path.find_last_of("\\/");
    std::string name = folder_end == std::string::npos ? exe_path : exe_path.substr(folder_end + 1);
    PS1::ISOFileEntry entry;
    if (name.empty() || !iso.FindFile(name, entry)) {
        const std::string candidate = boot_name_from_system_cnf(iso);
        if (candidate.empty() || !iso.FindFile(candidate, entry)) return false;
        name = candidate;
    }
    if (entry.size <= kExeHeader) return false;
    const size_t wanted = size_t(std::min<uint64_t>(entry.size, read_cap()));
    std::unique_ptr<uint8_t[]> text(new (std::nothrow) uint8_t[wanted]);
    if (!text) return false;
    const size_t got = iso.ReadFile(name, text.get(), wanted);
    if (got <= kExeHeader) return false;
    const size_t length = got - kExeHeader;
    std::memmove(text.get(), text.get() + kExeHeader, length);  // the header is not kept
    register_text(load_address, std::move(text), uint32_t(length), "disc ", name.c_str());
    return true;
}

}  // namespace

void arm_text_image_guard(const std::string &exe_path, uint32_t load_address, const std::string &disc_path) {
    if (arm_from_local(exe_path, load_address)) return;
    if (arm_from_disc(exe_path, load_address, disc_path)) return;
    std::printf("tolvane: WARNING: text image guard NOT armed (no local EXE, no disc boot EXE) \xE2\x80\x94 "
                "native text dispatch will be conservative\n");
}
