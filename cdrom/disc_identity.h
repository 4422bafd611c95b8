// Disc identity: for a disc image the player chose, whether it opens,
// whether it carries an ISO9660 file system, the boot serial and region it
// declares, whether it holds the game ID this build expects, its CRC-32,
// its table of contents (TOC) with the TOC's SHA-256 fingerprint, and
// whether netplay would take it.
//
// Identification only reads: it never changes the image, logs nothing and
// shows nothing. Every problem ends in a filled record whose `error` is
// worded for the player (the last problem found wins). It opens readers of
// its own, so it sees the image as stored, without the drive's mod patches.
//
// The TOC text, version 1: lines ended by a line feed, plain decimal
// numbers.
//   tolvane-toc-v1
//   tracks=<track count>
//   leadout=<sector count>
//   t=<n>,a=<1 audio, 0 data>,start=<INDEX 01 LBA>,pregap=<pregap LBA>   per track
// The fingerprint is its SHA-256 in 64 lower-case hexadecimal digits.
#ifndef PSX_CDROM_DISC_IDENTITY_H
#define PSX_CDROM_DISC_IDENTITY_H

#include <cstdint>
#include <filesystem>
#include <string>

#include "config/config_loader.h"

namespace TolvaneV4 {

struct DiscIdentity {
    bool readable = false;         // the data-track file (for a CHD, the CHD) opened
    bool iso9660 = false;          // a primary volume descriptor was found
    std::string volume_id;         // its identifier without trailing spaces and tabs
    std::string boot_serial;       // "SLUS-90713" form, or empty
    std::string region;            // "NTSC-U", "PAL", "NTSC-J" or empty
    bool serial_expected = false;  // an expected serial was given
    bool serial_match = false;     // and the disc holds it
    bool crc_computed = false;     // crc32 covers the whole image
    uint32_t crc32 = 0;
    bool crc_check = false;        // the caller's request to compare
    bool crc_match = false;        // crc32 is the expected one
    bool mount_is_cue = false;     // copies of the path resolution's flags
    bool fell_back_to_image = false;
    bool redirected_to_cue = false;
    bool toc_readable = false;     // the resolved image mounted
    int track_count = 0;           // at least 1 once mounted
    uint32_t leadout_lba = 0;      // the mounted image's sector count
    std::string toc_fingerprint;   // SHA-256 of the TOC text, lower-case hex
    bool netplay_ok = true;
    std::string netplay_error;
    std::string error;
};

// Identifies the disc at `path` (a cue sheet, a raw image or a CHD, as the
// player chose it; resolved first, disc_path.h). `expected_serial` is the
// game ID the disc should carry, or empty; the whole-image CRC-32 is read
// only when `compute_crc` (it reads the entire image) and compared with
// `expected_crc` only when `check_crc`. With `expect` the netplay
// requirements are applied, except to a CHD image.
DiscIdentity identify_disc(const std::filesystem::path &path, const std::string &expected_serial,
                           uint32_t expected_crc, bool check_crc, bool compute_crc,
                           const NetplayDiscExpect *expect);

// Sets netplay_ok and netplay_error of an identity whose TOC fields are
// filled: the first of the requirements the disc fails (a readable TOC, a
// complete cue sheet, the track count, the lead-out, the fingerprint).
void apply_netplay_disc_expect(DiscIdentity &identity, const NetplayDiscExpect &expect);

} // namespace TolvaneV4

#endif
