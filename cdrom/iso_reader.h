// The disc image reader: a player's disc image as a run of CD sectors
// addressed by LBA (LBA 0 is the image's first sector, no lead-in offset),
// with a track table and a small ISO9660 directory reader.
//
// Open chooses by the path's extension: ".chd" is a CHD image (chd_image.h),
// ".cue" a cue sheet with its track files (cue_sheet.h), anything else one
// image file. A track file holds raw 2,352-byte sectors when its size is a
// whole number of them (unless it is also a whole number of 2,048-byte
// sectors with a volume descriptor at the cooked position of LBA 16 and none
// at the raw one), when it begins with the CD sync pattern, or when the
// sheet places an audio track in it; otherwise it holds 2,048-byte user
// data. Bytes of a partial last sector are never addressed.
//
// The image files stay open for the reader's life, so a read is one pread.
// The reader writes no log lines: a failed Open leaves its reason in
// LastOpenError() for the caller to report. Each user holds its own reader;
// one reader serves one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cdrom/cue_sheet.h"

namespace PS1 {

struct CHDState;

constexpr uint32_t kCdUserDataSize = 2048;
constexpr uint32_t kCdRawSize = 2352;
// The Mode 2 Form 1 user data of a raw sector: 12 sync bytes, 4 header
// bytes, 8 subheader bytes.
constexpr uint32_t kCdRawUserDataOffset = 24;

struct CDTrack {
    int32_t number = 0;       // as written in the sheet
    bool is_audio = false;
    uint32_t start_lba = 0;   // INDEX 01
    uint32_t pregap_lba = 0;  // where the pregap begins; start_lba without one
};

// An image file opened for reading, closed with its owner.
class ImageFile {
public:
    ImageFile() = default;
    explicit ImageFile(int fd) : fd_(fd) {}
    ~ImageFile();
    ImageFile(ImageFile &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    ImageFile &operator=(ImageFile &&other) noexcept;
    ImageFile(const ImageFile &) = delete;
    ImageFile &operator=(const ImageFile &) = delete;

    bool is_open() const { return fd_ >= 0; }
    // Exactly `length` bytes at `offset`; false for an error or a short read.
    bool read_at(uint64_t offset, void *buf, size_t length) const;

private:
    int fd_ = -1;
};

struct BinSegment {
    std::string path;
    ImageFile stream;
    uint32_t start_lba = 0;     // the layout LBA at which this file's turn began
    uint32_t sector_count = 0;  // whole sectors in the file
    bool raw = false;           // 2,352-byte sectors; otherwise 2,048
};

struct BinSpan {
    uint32_t start_lba = 0;
    uint32_t count = 0;
    int32_t segment = -1;      // index into the segments; -1 for a silent gap
    uint32_t file_sector = 0;  // the sector of that file that start_lba reads
};

struct ISOFileEntry {
    std::string name;  // up to the first ';' (no version); "." and ".." for the special records
    uint32_t lba = 0;
    uint32_t size = 0;
    bool is_directory = false;
};

class ISOReader {
public:
    ISOReader();
    ~ISOReader();
    ISOReader(const ISOReader &) = delete;
    ISOReader &operator=(const ISOReader &) = delete;

    // Closes, then mounts the image. On failure the reader is closed and
    // LastOpenError() says why, starting with the path as given.
    bool Open(const std::string &path);
    void Close();
    bool IsOpen() const { return is_open; }
    // Empty after a successful Open.
    const std::string &LastOpenError() const { return last_open_error; }

    // 2,048 user-data bytes (at byte 24 of a raw sector; its header is not
    // examined; in a CHD frame where its track's type keeps them, see
    // chd_user_data_offset). A gap sector reads as zeros.
    bool ReadSector(uint32_t lba, uint8_t *buf);
    // The whole 2,352-byte sector; false for a 2,048-byte image. CD audio
    // comes in little-endian sample order from every kind of image.
    bool ReadRawSector(uint32_t lba, uint8_t *buf);

    uint32_t GetSectorCount() const;
    size_t TrackCount() const { return tracks.size(); }
    // By track number, not row; 0 (false) for a number no row has.
    uint32_t TrackStartLBA(int number) const;
    uint32_t TrackPregapLBA(int number) const;
    bool TrackIsAudio(int number) const;

    // The first span holding the LBA; null when none does (always for a CHD).
    const BinSpan *SpanForLBA(uint32_t lba) const;
    std::string GetBinPath() const { return bin_path; }
    std::string GetVolumeID() const { return volume_id; }
    std::pair<uint32_t, uint32_t> GetRootDirectory() const { return {root_lba, root_size}; }

    // Reads LBA 16 as the primary volume descriptor: the volume identifier
    // without any space or NUL, the root directory's extent and length.
    bool ParseVolumeDescriptor();
    // The little-endian half of an ISO9660 both-endian 32-bit field.
    static uint32_t Read733(const uint8_t *p);

    // ---- ISO9660 lookup (one directory level below the root) ----

    // One directory record; false when it is shorter than 33 bytes, has no
    // identifier, or its identifier runs past its length.
    static bool ParseDirectoryRecord(const uint8_t *record, ISOFileEntry &entry);
    // The entries of one directory extent, in directory order, without "."
    // and ".."; empty when the extent does not lie inside the image.
    std::vector<ISOFileEntry> ListFilesByLBA(uint32_t lba, uint32_t size);
    // The root for an empty name, else a directory directly under the root.
    std::vector<ISOFileEntry> ListFiles(const std::string &dir);
    // "NAME", "/NAME", "DIR/NAME" or "DIR\NAME", without regard to case;
    // names carry no ";1" version suffix.
    bool FindFile(const std::string &path, ISOFileEntry &entry);
    // Up to `len` bytes of the file; the count copied, short when a sector
    // could not be read.
    size_t ReadFile(const std::string &path, uint8_t *buf, size_t len);
    uint32_t GetFileSize(const std::string &path);

private:
    bool Mount(const std::string &path);
    bool LayOut(const std::string &path, const std::vector<TolvaneV4::CueTrackRef> &cue_tracks);
    bool Fail(std::string reason);

    bool is_open = false;
    std::string volume_id;
    std::string bin_path;
    uint32_t root_lba = 0;
    uint32_t root_size = 0;
    std::vector<CDTrack> tracks;
    std::vector<BinSegment> segments;
    std::vector<BinSpan> spans;
    uint32_t total_sectors = 0;
    std::unique_ptr<CHDState> chd;  // the mounted CHD; null for other images
    std::string last_open_error;
};

} // namespace PS1
