// Disc identity's inner steps, shared inside the CD-ROM subsystem (the
// drive's GetID takes its licence string from the region; the tests read
// the TOC text). Not for other modules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "cdrom/iso_reader.h"

namespace TolvaneV4 {

struct DiscIdentity;
struct DiscPathResolution;

// A primary volume descriptor (2,048 bytes): type 1, "CD001", version 1.
inline bool is_primary_volume_descriptor(const uint8_t *block) {
    return block[0] == 1 && std::memcmp(block + 1, "CD001", 5) == 0 && block[6] == 1;
}

// The boot serial of the first file named after "cdrom:" (any case) whose
// name, stripped of folders and of everything but letters and digits and
// upper-cased, begins with four letters and five digits: "SLUS-90713" for
// BOOT = cdrom:\SLUS_907.13;1. Empty when none does.
std::string scan_boot_serial(const uint8_t *bytes, size_t size);

// "NTSC-U", "PAL" or "NTSC-J" by the serial's first four characters (any
// case); empty for another prefix or a serial shorter than four.
std::string region_from_serial(const std::string &serial);

// The boot serial of SYSTEM.CNF in the root directory of a mounted disc
// (at most 4,096 bytes of it), when LBA 16 is a primary volume descriptor;
// empty otherwise.
std::string system_cnf_boot_serial(PS1::ISOReader &reader);

// The last letter of the licence string a console's drive reports for the
// disc at `path` ("SCEA" for NTSC-U and for a disc that declares no
// region, "SCEE" for PAL, "SCEI" for NTSC-J), from its SYSTEM.CNF read
// with a reader of its own, unpatched.
char licence_letter_of_disc(const char *path);

// The TOC text of a mounted disc with `track_count` track lines
// (disc_identity.h); a track number the reader does not know reads as a
// data track at LBA 0.
std::string disc_toc_text(const PS1::ISOReader &reader, int track_count);

// The TOC half of identification, through a reader of its own on the
// resolution's mount path: the resolution's flags, toc_readable, the boot
// serial of SYSTEM.CNF, track_count, leadout_lba and toc_fingerprint. An
// image that does not mount sets the mount error when no error is there.
void fill_toc_from_mount(DiscIdentity &identity, const DiscPathResolution &resolution);

} // namespace TolvaneV4
