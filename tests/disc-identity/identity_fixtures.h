// Test material for disc identification, made on demand in scratch
// folders: crafted ISO9660 volumes carrying a SYSTEM.CNF of our own, the
// two-track cue set whose TOC is worked out by hand, trees made into discs
// by psx-disc-build, and Python (hashlib, zlib) as the independent judge of
// SHA-256 and CRC-32. Serials are of our own making: a prefix of the
// region table and five digits. No test framework here (the fuzz target's
// seed maker uses it too).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "disc_fixtures.h"

namespace idfix {

namespace fs = std::filesystem;
using discfix::Bytes;

constexpr const char *kVolumeId = "IDENT_DISC";

// A cooked volume of `sectors` (at least 24): the descriptor at LBA 16,
// the root at 18 holding SYSTEM.CNF (LBA 20, the given text; no record
// when it is empty) and PAD.DAT (LBA 22, 3,000 pattern bytes).
Bytes cnf_volume(uint32_t sectors, const std::string &cnf);
std::string boot_line(const std::string &boot_file);  // "BOOT = cdrom:\<file>;1\r\n..."

// The two-track set: <stem>.bin, the data track (a raw cnf_volume of
// 4,000 sectors), and <stem>_02.bin, an audio track of 500 sectors whose
// first 150 are its pregap (INDEX 00 00:00:00, INDEX 01 00:02:00), with
// <stem>.cue. So the audio pregap is at 4,000, its INDEX 01 at 4,150 and
// the lead-out at 4,500.
constexpr uint32_t kTwoTrackData = 4000;
constexpr uint32_t kTwoTrackAudio = 500;
constexpr uint32_t kTwoTrackPregap = 150;
struct TwoTrackSet {
    fs::path cue, data_bin, audio_bin;
};
bool write_two_track_set(const fs::path &dir, const std::string &stem, const std::string &cnf, TwoTrackSet &out);

// psx-disc-build --tree `tree` --out `stem`; false with the reason.
bool build_disc(const std::string &disc_build_tool, const fs::path &tree, const fs::path &stem,
                discfix::TreeDisc &out, std::string &error);

// Python's hashlib.sha256(...).hexdigest() of a file; empty on failure.
std::string python_sha256(const std::string &python, const fs::path &file);
// Python's zlib.crc32 of a file; -1 on failure.
int64_t python_crc32(const std::string &python, const fs::path &file);

}  // namespace idfix
