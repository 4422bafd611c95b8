// Finding BIOS images and deciding whether this build accepts one.
//
// The translated BIOS code only runs against the exact image it was made
// from, so a BIOS file is never taken on trust: its size and CRC-32 are
// compared with the registered BIOS backends (core/psx_bios_backend.h),
// and a known retail image that is not compiled in is recognised when a
// backend module can be built for it (core/psx_bios_module.h). The rest
// turns what the player typed (a relative path, the wrong case or
// extension) into an existing file, finds a retail dump near the program on
// a first run, and words the list of accepted images for dialogs.
//
// Nothing here reports to the player: lookups answer an empty path (file
// system errors count as not found) and the callers word the dialogs.
// Candidate files are read in pieces, and never when larger than
// kBiosReadLimit: every image this build accepts is 512 KiB. Main thread.
#ifndef PSX_CDROM_BIOS_FIND_H
#define PSX_CDROM_BIOS_FIND_H

#include <cstdint>
#include <filesystem>
#include <string>

#include "cdrom/bios_rom_path.h"
#include "core/psx_tables.h"

// A retail BIOS image this build knows by its CRC-32.
struct PsxKnownBiosImage {
    const char *id;     // the file-name stem: "SCPH1001"
    const char *label;  // the name shown to the player: "SCPH-1001"
    uint32_t crc32;     // of the whole image
    uint32_t size;      // exact size in bytes
};

// SCPH-1001 (0x37157331), then SCPH-5552 (0xD786F0B9), both 524,288 bytes.
extern const PsxKnownBiosImage psx_known_bios_images[];
extern const unsigned psx_known_bios_image_count;

constexpr uint32_t kBiosImageBytes = 524288;
// Larger files are never read: they count as files that cannot be read whole.
constexpr uint64_t kBiosReadLimit = 64ull << 20;

// "SCPH1001.BIN": the first known image's stem and ".BIN".
const char *psx_expected_bios_label();

// What reading a candidate file found.
struct BiosFileRead {
    bool opened = false;  // a regular file (links followed) that could be opened
    uint64_t size = 0;    // its size, when opened
    bool whole = false;   // all `size` bytes were read (never past kBiosReadLimit)
    uint32_t crc32 = 0;   // CRC-32 of those bytes, when whole
};
BiosFileRead bios_file_read(const std::filesystem::path &path);

// The file a BIOS setting names: as given when it exists (made absolute),
// by model token beside it, a rooted path as given; a relative one in the
// nearest folder from the executable's up that holds it, by model token in
// any such folder, or below a "tolvane-v4" folder above the executable;
// else unchanged. Empty for an empty setting. May name nothing; callers
// test it.
std::filesystem::path resolve_bios_path(const std::string &bios, const char *argv0);

// The canonical path of a retail dump this build can use, found beside the
// executable or in a folder above it (SCPH1001.BIN, scph1001.bin,
// SCPH-1001.BIN, scph-1001.bin, each in the folder itself and in "bios",
// "system", "firmware", "tolvane/bios", "tolvane-v4/bios"); empty for none.
// With backends registered a dump is taken when a backend that is not the
// shipped image's was made from it, or when it is a known retail image a
// module can be built for; with none (a setup build) only the retail
// SCPH-1001 image.
std::filesystem::path discover_retail_bios_near(const char *argv0);

// The registered backend made from exactly this file (size and CRC-32), or
// null. size_out gets the size whenever the file opened, crc_out the
// CRC-32 only when the whole file was read; either may be null.
const PsxBiosBackend *bios_backend_for_file(const std::filesystem::path &path, uint32_t *crc_out,
                                            uint64_t *size_out);

// The images this build accepts, for dialogs: "SCPH-1001 (512 KB)", with
// ", SCPH-5552 (512 KB, built on first use)" when modules can be built, or
// "(this build ships its own BIOS)".
std::string bios_accepted_images();

#endif
