// Test material for the disc image reader, made on demand in scratch
// folders: files with a byte pattern that shows offsets, audio tracks of
// counting 16-bit stereo samples, raw Mode 2 images wrapped with the guest
// kit's sector writer, crafted ISO9660 volumes for the bad cases, and an
// ISO9660 tree made by xorriso (through psx-disc-build). Shared by the
// tests, the fuzz targets and their seed maker; no test framework here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace discfix {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kCooked = 2048;
constexpr uint32_t kRaw = 2352;
constexpr uint32_t kAudioFramesPerSector = 588;  // 2,352 bytes of 16-bit stereo

bool write_file(const fs::path &path, const Bytes &bytes);
bool write_text(const fs::path &path, const std::string &text);
Bytes read_file(const fs::path &path);
// Runs a program (no shell; args[0] is its path), its standard output and
// error into `log`; its exit status, -1 when it did not start or exit.
int run_program(const std::vector<std::string> &args, const fs::path &log);

// ---- patterns ----

// The byte a pattern file holds at `offset`; neighbouring windows differ.
uint8_t pattern_byte(uint64_t offset);
Bytes pattern_bytes(uint64_t offset, size_t length);
// A file of `size` pattern bytes.
bool write_pattern_file(const fs::path &path, uint64_t size);
// A sparse file of `size` bytes, zero but for pattern bytes in the given
// sector range (sector_size bytes each).
bool write_sparse_pattern_file(const fs::path &path, uint64_t size, uint32_t sector_size,
                               uint32_t first_sector, uint32_t sector_count);

// Stereo frame k of an audio track: left = k, right = k + 0x8000 (16 bits,
// little-endian).
uint16_t audio_left(uint64_t frame);
uint16_t audio_right(uint64_t frame);
Bytes audio_track(uint32_t sectors, size_t extra_bytes = 0);

// ---- raw images ----

// Each 2,048-byte sector as a Mode 2 Form 1 sector at the same LBA (from
// first_lba on); the last one ends the record and the file.
Bytes wrap_raw(const Bytes &cooked, uint32_t first_lba = 0);
// Zero sectors appended up to `sectors` of `sector_size` bytes.
void pad_to_sectors(Bytes &image, uint32_t sectors, uint32_t sector_size);

// ---- crafted ISO9660 volumes ----

struct Record {
    std::string id;  // as stored, e.g. "SYSTEM.CNF;1"; "\x00" and "\x01" for "." and ".."
    uint32_t lba = 0;
    uint32_t size = 0;
    bool directory = false;
};

// One directory record at p; its length (even, 33 + identifier + pad).
size_t put_record(uint8_t *p, const Record &r);
size_t record_length(const std::string &id);

class Volume {
public:
    explicit Volume(uint32_t sectors) : bytes_(size_t(sectors) * kCooked, 0) {}
    uint8_t *sector(uint32_t lba) { return &bytes_[size_t(lba) * kCooked]; }
    uint32_t sectors() const { return uint32_t(bytes_.size() / kCooked); }
    const Bytes &bytes() const { return bytes_; }

    // The primary volume descriptor at LBA 16 (volume id padded with
    // spaces to 32 bytes) and the set terminator at LBA 17.
    void descriptor(const std::string &volume_id, uint32_t root_lba, uint32_t root_size);
    // "." and ".." then the records, packed from `lba` on; a record that
    // does not fit the rest of a sector starts the next one.
    void directory(uint32_t lba, uint32_t self_size, uint32_t parent_lba, const std::vector<Record> &records);
    void file(uint32_t lba, const Bytes &content);

private:
    Bytes bytes_;
};

// The small volume the fuzz targets and seeds start from (24 sectors): the
// root at 18 holds DIR (19), SYSTEM.CNF (20) and DATA.BIN (22, 3,000
// bytes); DIR holds INNER.TXT (21).
Volume small_volume();
extern const char *const kSmallCnf;    // SYSTEM.CNF of the small volume
extern const char *const kSmallInner;  // DIR/INNER.TXT

// The bad cases, each from the small volume: a root directory claiming
// 0xFFFFFFFF bytes; a root holding SYSTEM.CNF and kOverrunPads records
// PADnn.DAT, then DATA.BIN, whose length runs past the extent's end; a
// directory LOOP in the root whose extent is the root's own.
constexpr int kOverrunPads = 42;
Volume volume_with_huge_root();
Volume volume_with_overrunning_record();
Volume volume_with_loop();

// ---- the xorriso tree ----

// What the generated tree holds.
extern const char *const kSystemCnf;  // SYSTEM.CNF's text (CR LF lines)
constexpr const char *kExeName = "TLVN_901.23";
constexpr int kBigDirFiles = 60;      // enough records to spill into a second sector
Bytes tree_exe();                     // the executable's bytes (4 sectors)
std::string tree_data_txt();          // DATA.TXT (3 sectors, the last partial)
std::string big_dir_file_name(int i); // "F00.DAT" ...
std::string big_dir_file_text(int i);
extern const char *const kInnerText;  // SUBDIR/INNER.TXT
extern const char *const kDeepText;   // SUBDIR/DEEPER/DEEP.TXT

struct TreeDisc {
    fs::path iso, bin, cue;  // the cooked image, and the raw image with its sheet
};

// Writes the tree under work/tree and runs psx-disc-build; false with the
// reason in `error` when a step fails.
bool build_tree_disc(const std::string &disc_build_tool, const fs::path &work, TreeDisc &out,
                     std::string &error);

// ---- the fuzz targets' track files ----

// Written beside the cue sheets that the cue target reads: "track01.bin"
// (the small volume, raw), "Track 02 (Audio).bin" (audio), "game.iso" (the
// small volume, cooked), "data/track03.bin" (raw pattern sectors).
bool write_cue_fuzz_tracks(const fs::path &dir);
// Cue sheets over those files, for the seed set.
std::vector<std::string> cue_fuzz_seed_sheets();
// Images for the image target's seed set (names and bytes); a tree image
// when tree.iso is given.
std::vector<std::pair<std::string, Bytes>> image_fuzz_seed_images(const fs::path &tree_iso);

} // namespace discfix
