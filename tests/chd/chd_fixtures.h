// Test material for CHD images, made on demand in scratch folders with
// chdman (PSX_CHDMAN) from cue/bin sets of the disc tests' fixtures: the
// xorriso tree as a data track and audio tracks of counting samples.
// Shared by the tests, the fuzz target and its seed maker; no test
// framework here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "disc_fixtures.h"

namespace chdfix {

namespace fs = std::filesystem;
using discfix::Bytes;

constexpr uint32_t kFrame = 2448;        // a CHD frame: 2,352 sector bytes, 96 subcode bytes
constexpr uint32_t kHunkFrames = 8;      // chdman's default CD hunk of 19,584 bytes
constexpr uint32_t kHeaderBytes = 124;   // a version 5 header
constexpr size_t kHeaderLogicalBytes = 32;  // big-endian u64 fields of the header
constexpr size_t kHeaderHunkBytes = 56;     // big-endian u32

// Stereo frame k of a counting track from `first` on: left = first + k,
// right = its complement, 16 bits little-endian (so byte order shows).
Bytes audio_counter(uint32_t sectors, uint32_t first);

// chdman with these arguments, its output into work/chdman.log; false with
// the reason when it fails.
bool run_chdman(const std::vector<std::string> &args, const fs::path &work, std::string &error);
// "chdman createcd" of a cue sheet or an .iso with the default codecs.
bool make_cd_chd(const fs::path &input, const fs::path &chd, const fs::path &work, std::string &error);

// The three-track disc: track 1 the xorriso tree (MODE2/2352), track 2 audio
// whose file holds a 2-second INDEX 00 before its INDEX 01, track 3 audio
// after a 2-second PREGAP that no file holds; each in its own file.
constexpr uint32_t kTrack2Sectors = 203;
constexpr uint32_t kTrack2Index01 = 150;
constexpr uint32_t kTrack2FirstSample = 0x1234;
constexpr uint32_t kTrack3Sectors = 101;
constexpr uint32_t kTrack3Pregap = 150;
constexpr uint32_t kTrack3FirstSample = 0x4000;

struct ThreeTrackDisc {
    fs::path cue, chd;
    fs::path data_bin, track2_bin, track3_bin;
    uint32_t data_sectors = 0;  // track 1's sectors
};

bool build_three_track_disc(const std::string &disc_build_tool, const fs::path &work, ThreeTrackDisc &out,
                            std::string &error);

// A one-track CHD of a raw Mode 2 image (the disc tests' small volume,
// padded to `sectors`).
bool build_small_chd(const fs::path &work, uint32_t sectors, fs::path &chd, std::string &error);

// A CHD image's header field, big-endian.
uint32_t header_u32(const Bytes &chd, size_t offset);
uint64_t header_u64(const Bytes &chd, size_t offset);
void set_header_u32(Bytes &chd, size_t offset, uint32_t value);
void set_header_u64(Bytes &chd, size_t offset, uint64_t value);

// The reader's reason for a CHD that did not open is "<path>: " and one of
// its known lines.
bool is_chd_refusal(const std::string &path, const std::string &reason);

} // namespace chdfix
