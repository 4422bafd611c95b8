// CHD disc images for the disc image reader (iso_reader.h): a CHD file of
// compressed hunks, opened through libchdr, its CD track metadata turned
// into an LBA layout and a track table, and 2,352-byte frames read through
// a cache of one decoded hunk.
//
// A hunk holds a whole number of 2,448-byte frames: 2,352 bytes of sector
// data and 96 bytes of subcode, which is never read. Every track's first
// frame lies on a multiple of 4 frames after the previous track's frames.
// A track's pregap is either stored at the head of its frames (PGTYPE
// beginning with V) or absent from the file, and then reads as zeros.
// CD audio samples are stored big-endian and come out little-endian.
//
// The layout step is a pure function of the metadata texts, so its rules
// hold without a file. The state serves one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cdrom/iso_reader.h"

struct _chd_file;  // libchdr's handle

namespace PS1 {

constexpr uint32_t kChdFrameSize = 2448;
// chdman's default CD hunk is 19,584 bytes (8 frames); anything beyond this
// is no CD image worth allocating for.
constexpr uint32_t kChdMaxHunkBytes = 16u << 20;
constexpr size_t kChdMaxTracks = 99;

// One value per TYPE string of the track metadata.
enum class CHDTrackMode : uint8_t {
    Mode1 = 0,         // "MODE1"
    Mode1Raw = 1,      // "MODE1_RAW"
    Mode2 = 2,         // "MODE2"
    Mode2Form1 = 3,    // "MODE2_FORM1"
    Mode2Form2 = 4,    // "MODE2_FORM2"
    Mode2FormMix = 5,  // "MODE2_FORM_MIX"
    Mode2Raw = 6,      // "MODE2_RAW"
    Audio = 7,         // "AUDIO"
};

struct CHDSpan {
    uint32_t start_lba = 0;
    uint32_t count = 0;
    uint64_t frame = 0;  // the CHD frame that start_lba reads
    CHDTrackMode mode = CHDTrackMode::Mode1;
    bool has_data = false;  // false: a gap the file does not hold, read as zeros
};

// One track metadata entry as the file holds it.
enum class CHDMetadataTag : uint8_t {
    Track2,  // "CHT2": with pregap, pregap type and postgap
    Track,   // "CHTR": the older form, without them
};

struct CHDTrackMetadata {
    CHDMetadataTag tag = CHDMetadataTag::Track2;
    std::string text;
};

struct CHDLayout {
    std::vector<CHDSpan> spans;   // in LBA order, end to end from LBA 0
    std::vector<CDTrack> tracks;  // in metadata order
    uint32_t total_frames = 0;    // LBAs of the whole layout, gaps included
};

// Lays out the tracks of the metadata entries 0, 1, ... in order. False
// with `problem` saying why (the text after "<path>: ") when an entry does
// not parse, numbers its track out of sequence, has no frames or a type
// outside the table, when there is no entry, or when the layout would need
// LBAs beyond 32 bits.
bool chd_lay_out_tracks(const std::vector<CHDTrackMetadata> &entries, CHDLayout &layout, std::string &problem);

// The first span holding the LBA; null when none does.
const CHDSpan *chd_span_for_lba(const std::vector<CHDSpan> &spans, uint32_t lba);
// Where the frame of `lba` inside a data span lies: its hunk and its byte
// offset in the hunk. False when the hunk number needs more than 32 bits.
bool chd_frame_place(const CHDSpan &span, uint32_t lba, uint32_t frames_per_hunk, uint32_t &hunk,
                     uint32_t &offset);
// Where a frame's 2,048 user-data bytes begin. A frame keeps its sector as
// the track's type stores it, from byte 0: the whole 2,352-byte sector for
// MODE1_RAW (after 12 sync and 4 header bytes: 16), MODE2_RAW and AUDIO
// (after the 8 subheader bytes too: 24); the 2,336 bytes from the
// subheader on for MODE2 and MODE2_FORM_MIX (8); the user data alone for
// MODE1, MODE2_FORM1 and MODE2_FORM2 (0).
uint32_t chd_user_data_offset(CHDTrackMode mode);

// A mounted CHD, owned by its reader.
struct CHDState {
    CHDState() = default;
    ~CHDState();
    CHDState(const CHDState &) = delete;
    CHDState &operator=(const CHDState &) = delete;

    _chd_file *file = nullptr;
    uint32_t hunk_bytes = 0;       // a multiple of 2,448
    uint32_t frames_per_hunk = 0;
    int64_t cached_hunk = -1;      // the hunk held in `hunk`; -1 for none
    uint32_t total_frames = 0;
    std::vector<uint8_t> hunk;
    std::vector<CHDSpan> spans;
};

// Opens the CHD at `path` and lays out its tracks; null with `error`
// ("<path>: ...") when it cannot be mounted.
std::unique_ptr<CHDState> chd_open_image(const std::string &path, std::vector<CDTrack> &tracks, std::string &error);

// The 2,352 bytes of one frame into `out`, audio in little-endian sample
// order; the span's mode into `mode` when given. A gap reads as zeros.
// False for an LBA outside the layout or a hunk that cannot be read; a
// failed hunk read leaves no hunk cached, so the next read tries again.
bool read_chd_raw(CHDState &state, uint32_t lba, uint8_t *out, CHDTrackMode *mode = nullptr);

} // namespace PS1
