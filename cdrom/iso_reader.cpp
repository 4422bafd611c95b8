// The disc image reader: mounting, the LBA layout and sector reads (see
// iso_reader.h; the ISO9660 lookup is in iso_reader_files.cpp).
#include "cdrom/iso_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cdrom/chd_image.h"

namespace fs = std::filesystem;

namespace PS1 {

namespace {

// Turns an image path into a layout of sectors and reads them by LBA. Open runs Mount, which
// either hands a CHD to its own code or opens the track files and lets LayOut build the spans and
// the track table. Only then is is_open set and the volume descriptor read, since ReadSector
// refuses a closed reader. For images other than CHD, a read finds the span of its LBA, then the
// file sector behind it, or zeros for a gap. A refused mount goes through Fail, which drops
// whatever was mounted so far and keeps the reason.
constexpr uint64_t kMaxLba = 0xFFFFFFFFu;
constexpr uint32_t kDescriptorLba = 16;  // the primary volume descriptor
// The sync pattern that begins every raw data sector.
constexpr uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
// A volume descriptor begins with its type (1 primary) and "CD001".
constexpr uint8_t kPrimaryDescriptor[6] = {0x01, 'C', 'D', '0', '0', '1'};

// n must not exceed the 16 bytes of got; the two patterns compared here are 12 and 6 bytes long. A
// range past the end of the file counts as no match.
bool bytes_at(const ImageFile &file, uint64_t size, uint64_t offset, const uint8_t *want, size_t n) {
    if (offset + n > size) return false;
    uint8_t got[16];
    return file.read_at(offset, got, n) && std::memcmp(got, want, n) == 0;
}

// The mend of the size rule: a 2,048-byte image whose size happens to be a
// multiple of 2,352 too (every 147 sectors) still shows its descriptor at
// the cooked place; a raw track cut short still begins with the sync.
bool holds_raw_sectors(const ImageFile &file, uint64_t size, bool has_audio_track) {
    // Audio sectors carry no sync pattern, so a cut audio file would pass neither test below; the
    // sheet's word settles it first.
    if (has_audio_track) return true;
    if (bytes_at(file, size, 0, kSync, sizeof kSync)) return true;
    if (size % kCdRawSize != 0) return false;
    // A file of 301,056 bytes is 147 cooked sectors or 128 raw ones. It is taken as cooked only
    // with a descriptor at byte 32,768 (16 * 2,048) and none at 37,656 (16 * 2,352 + 24); with
    // both or neither it stays raw.
    if (size % kCdUserDataSize == 0 &&
        bytes_at(file, size, uint64_t(kDescriptorLba) * kCdUserDataSize, kPrimaryDescriptor,
                 sizeof kPrimaryDescriptor) &&
        !bytes_at(file, size, uint64_t(kDescriptorLba) * kCdRawSize + kCdRawUserDataOffset,
                  kPrimaryDescriptor, sizeof kPrimaryDescriptor))
        return false;
    return true;
}

std::string quoted(const std::string &name) { return "\"" + name + "\""; }

} // namespace

// ---- image files ----

ImageFile::~ImageFile() {
    if (fd_ >= 0) ::close(fd_);
}

ImageFile &ImageFile::operator=(ImageFile &&other) noexcept {
    // Without this test a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        // The source is left at -1, so its destructor does not close the descriptor that now
        // belongs here.
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool ImageFile::read_at(uint64_t offset, void *buf, size_t length) const {
    if (fd_ < 0) return false;
    auto *out = static_cast<uint8_t *>(buf);
    while (length > 0) {
        // off_t is signed: a larger offset would turn negative in the cast.
        if (offset > uint64_t(INT64_MAX)) return false;
        ssize_t got = ::pread(fd_, out, length, off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        // Zero is the end of the file. Bytes already read stay in buf although the call fails.
        if (got <= 0) return false;
        out += got;
        offset += uint64_t(got);
        length -= size_t(got);
    }
    return true;
}

// ---- open and close ----

ISOReader::ISOReader() = default;
// Defined here, where CHDState is a complete type, because destroying the unique_ptr needs its
// definition.
ISOReader::~ISOReader() { Close(); }

// Clearing the segments closes their files through ~ImageFile. last_open_error is left alone, so
// Fail can close first and the reason outlives the mount; Open clears it itself. Closing twice
// does no harm.
void ISOReader::Close() {
    chd.reset();
    segments.clear();
    spans.clear();
    total_sectors = 0;
    tracks.clear();
    bin_path.clear();
    volume_id.clear();
    root_lba = 0;
    root_size = 0;
    is_open = false;
}

bool ISOReader::Fail(std::string reason) {
    Close();
    last_open_error = std::move(reason);
    return false;
}

bool ISOReader::Open(const std::string &path) {
    Close();
    last_open_error.clear();
    if (!Mount(path)) return false;
    // Must come before ParseVolumeDescriptor, whose ReadSector fails while is_open is false.
    is_open = true;
    // Audio discs and images without ISO9660 open all the same.
    if (!ParseVolumeDescriptor()) {
        volume_id.clear();
        root_lba = 0;
        root_size = 0;
    }
    return true;
}

bool ISOReader::Mount(const std::string &path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    // Tested before ec, which may be set for a missing path too and would give the vaguer message.
    if (st.type() == fs::file_type::not_found) return Fail(path + ": no such file");
    if (ec) return Fail(path + ": cannot be opened (" + ec.message() + ")");
    if (st.type() == fs::file_type::directory) return Fail(path + ": is a folder, not a disc image");
    if (TolvaneV4::path_has_extension_ci(path, ".chd")) {
        std::string error;
        // The track table comes straight from the CHD code; segments and spans stay empty, which
        // is why the reads test chd before they look for a span.
        std::unique_ptr<CHDState> state = chd_open_image(path, tracks, error);
        if (!state) return Fail(std::move(error));
        chd = std::move(state);
        bin_path = path;
        return true;
    }

    // The image files in order, with what to call each in a refusal.
    struct ImageFileRef {
        std::string path;
        std::string what;  // the refusal's opening: "<path>:" or "<cue>: FILE \"<name>\""
        bool in_sheet;
        bool has_audio_track;
    };
    std::vector<ImageFileRef> files;
    std::vector<TolvaneV4::CueTrackRef> cue_tracks;

    if (TolvaneV4::path_has_extension_ci(path, ".cue")) {
        const TolvaneV4::CueSheet sheet = TolvaneV4::parse_cue_sheet(path);
        if (!sheet.parsed) return Fail(path + ": the cue sheet cannot be read");
        if (sheet.files.empty()) return Fail(path + ": the cue sheet names no FILE");
        for (const TolvaneV4::CueFileRef &f : sheet.files) {
            // The whole sheet is checked for types before any file is looked for, so an
            // unsupported type is reported ahead of a missing file.
            if (f.is_binary) continue;
            if (f.type.empty()) return Fail(path + ": FILE " + quoted(f.name) + " has no type");
            return Fail(path + ": FILE " + quoted(f.name) + " has type " + f.type + ", not BINARY");
        }
        for (size_t i = 0; i < sheet.files.size(); i++) {
            const TolvaneV4::CueFileRef &f = sheet.files[i];
            const std::string what = path + ": FILE " + quoted(f.name);
            std::error_code dir_ec;
            // A folder is let through here so that the open loop below refuses it as a directory
            // rather than as not found.
            if (!f.exists && !fs::is_directory(f.path, dir_ec)) return Fail(what + " not found beside the sheet");
            // One audio track is enough to make the whole file raw, data tracks in it included.
            bool audio = std::any_of(sheet.tracks.begin(), sheet.tracks.end(),
                                     [&](const TolvaneV4::CueTrackRef &t) { return t.file_index == i && t.is_audio; });
            files.push_back({f.path.string(), what, true, audio});
        }
        cue_tracks = sheet.tracks;
    } else {
        files.push_back({path, path + ":", false, false});
    }

    for (const ImageFileRef &f : files) {
        // Neither blocking on a FIFO nor taking a terminal; for regular
        // files these flags change nothing.
        int fd = ::open(f.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        struct stat info {};
        if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
            ::close(fd);
            fd = -1;
            // Set after close, which could change errno; the refusal below prints it.
            errno = EISDIR;
        }
        if (fd < 0) return Fail(f.what + " cannot be opened (" + std::strerror(errno) + ")");
        BinSegment seg;
        seg.path = f.path;
        // From here the segment owns fd, so the refusals below close it by returning.
        seg.stream = ImageFile(fd);
        // A FIFO or a device counts as size 0 and is refused as empty.
        const uint64_t size = S_ISREG(info.st_mode) ? uint64_t(info.st_size) : 0;
        if (size < 1) return Fail(f.what + (f.in_sheet ? " is empty" : " empty file"));
        seg.raw = holds_raw_sectors(seg.stream, size, f.has_audio_track);
        // The division drops a partial last sector: 5,000 raw bytes make 2 sectors.
        const uint64_t sectors = size / (seg.raw ? kCdRawSize : kCdUserDataSize);
        // Checked before the count is narrowed to 32 bits; LayOut checks the sum over all files.
        if (sectors > kMaxLba) return Fail(path + ": the tracks lay out more than 4,294,967,295 sectors");
        seg.sector_count = uint32_t(sectors);
        segments.push_back(std::move(seg));
    }
    return LayOut(path, cue_tracks);
}

// Each file's turn in sheet order: the frames between INDEX 00 and INDEX 01
// are read from the file and move the track's start; PREGAP and POSTGAP
// insert silent sectors that no file holds. A single file is one span.
bool ISOReader::LayOut(const std::string &path, const std::vector<TolvaneV4::CueTrackRef> &cue_tracks) {
    struct Span64 {
        uint64_t start, count;
        int32_t segment;
        uint64_t file_sector;
    };
    std::vector<Span64> laid;
    std::vector<CDTrack> rows;
    std::vector<uint64_t> starts, pregaps;
    uint64_t n = 0;
    // Lays the file's sectors from c up to end at the next free LBA n, and moves both on. An end
    // at or before c lays nothing, so no file sector is laid twice and no span is empty.
    auto data = [&](int32_t seg, uint64_t &c, uint64_t end) {
        if (c < end) {
            laid.push_back({n, end - c, seg, c});
            n += end - c;
            c = end;
        }
    };
    auto gap = [&](uint64_t count) {
        laid.push_back({n, count, -1, 0});
        n += count;
    };
    auto first_frame = [](const TolvaneV4::CueTrackRef &t) -> uint64_t {
        return uint64_t(t.has_index00 ? t.index00 : t.index01);
    };

    for (size_t si = 0; si < segments.size(); si++) {
        const int32_t seg = int32_t(si);
        segments[si].start_lba = uint32_t(std::min<uint64_t>(n, kMaxLba));
        const uint64_t s_count = segments[si].sector_count;
        uint64_t c = 0;
        for (size_t ti = 0; ti < cue_tracks.size(); ti++) {
            const TolvaneV4::CueTrackRef &t = cue_tracks[ti];
            if (t.file_index != si) continue;
            // Takes the file up to this track's first frame, so a PREGAP falls between the two
            // tracks. With INDEX 01 at 300, no INDEX 00 and a PREGAP of 150, sectors 0-299 are
            // laid, the pregap begins at LBA 300 and the track starts at 450, which reads file
            // sector 300.
            data(seg, c, std::min(first_frame(t), s_count));
            const uint64_t pregap_lba = n;
            if (t.pregap > 0) gap(uint64_t(t.pregap));
            const uint64_t index01 = uint64_t(t.index01);
            // Frames from INDEX 00 are not laid yet, so their number is added: with INDEX 00 at
            // 300 and INDEX 01 at 450 in a file laid from LBA 0, n is 300 and the start 450.
            const uint64_t start_lba = index01 > c ? n + (index01 - c) : n;
            rows.push_back({t.number, t.is_audio, 0, 0});
            starts.push_back(start_lba);
            pregaps.push_back(pregap_lba);
            if (t.postgap > 0) {
                // The silence must follow the track's own last sector, so the file is laid up to
                // the first frame of the next track in it, or to its end for the last one. The max
                // keeps the end from falling behind c.
                uint64_t end = s_count;
                for (size_t next = ti + 1; next < cue_tracks.size(); next++) {
                    if (cue_tracks[next].file_index != si) continue;
                    end = std::max(c, std::min(first_frame(cue_tracks[next]), s_count));
                    break;
                }
                data(seg, c, end);
                gap(uint64_t(t.postgap));
            }
        }
        data(seg, c, s_count);
        // Stops while n is still far from overflowing 64 bits; the test below refuses the image.
        if (n > kMaxLba) break;
    }

    // An INDEX 01 past the end of its file puts a start beyond n, so the starts are checked on
    // their own before they are narrowed.
    const uint64_t highest_start = starts.empty() ? 0 : *std::max_element(starts.begin(), starts.end());
    if (n > kMaxLba || highest_start > kMaxLba)
        return Fail(path + ": the tracks lay out more than 4,294,967,295 sectors");

    for (size_t i = 0; i < rows.size(); i++) {
        rows[i].start_lba = uint32_t(starts[i]);
        rows[i].pregap_lba = uint32_t(pregaps[i]);
    }
    for (const Span64 &s : laid)
        spans.push_back({uint32_t(s.start), uint32_t(s.count), s.segment, uint32_t(s.file_sector)});
    tracks = std::move(rows);
    // A bare image has no sheet, so it becomes one data track, number 1, at LBA 0.
    if (tracks.empty()) tracks.push_back({1, false, 0, 0});
    total_sectors = uint32_t(n);
    // Mount leaves at least one segment, since a sheet without files is refused. For a sheet this
    // is its first track file, not the sheet.
    bin_path = segments.front().path;
    return true;
}

// ---- track table ----

uint32_t ISOReader::GetSectorCount() const {
    if (!is_open) return 0;
    return chd ? chd->total_frames : total_sectors;
}

uint32_t ISOReader::TrackStartLBA(int number) const {
    // If a sheet repeats a number, the first row answers.
    for (const CDTrack &t : tracks)
        if (t.number == number) return t.start_lba;
    return 0;
}

uint32_t ISOReader::TrackPregapLBA(int number) const {
    for (const CDTrack &t : tracks)
        if (t.number == number) return t.pregap_lba;
    return 0;
}

bool ISOReader::TrackIsAudio(int number) const {
    for (const CDTrack &t : tracks)
        if (t.number == number) return t.is_audio;
    return false;
}

const BinSpan *ISOReader::SpanForLBA(uint32_t lba) const {
    // Subtracting first avoids start_lba + count, which could wrap in 32 bits. The pointer is good
    // until the reader closes or opens again.
    for (const BinSpan &s : spans)
        if (lba >= s.start_lba && lba - s.start_lba < s.count) return &s;
    return nullptr;
}

// ---- sector reads ----

bool ISOReader::ReadSector(uint32_t lba, uint8_t *buf) {
    if (!is_open || !buf) return false;
    if (chd) {
        uint8_t frame[kCdRawSize];
        CHDTrackMode mode;
        if (!read_chd_raw(*chd, lba, frame, &mode)) return false;
        std::memcpy(buf, frame + chd_user_data_offset(mode), kCdUserDataSize);
        return true;
    }
    const BinSpan *span = SpanForLBA(lba);
    if (!span) return false;
    // Tested before segment is used as an index, since a gap holds -1.
    if (span->segment < 0) {
        std::memset(buf, 0, kCdUserDataSize);
        return true;
    }
    const BinSegment &seg = segments[size_t(span->segment)];
    // For a span at LBA 450 that begins at file sector 300, LBA 460 reads file sector 310.
    const uint64_t sector = uint64_t(lba - span->start_lba) + span->file_sector;
    const uint64_t offset = seg.raw ? sector * kCdRawSize + kCdRawUserDataOffset : sector * kCdUserDataSize;
    return seg.stream.read_at(offset, buf, kCdUserDataSize);
}

bool ISOReader::ReadRawSector(uint32_t lba, uint8_t *buf) {
    if (!is_open || !buf) return false;
    if (chd) return read_chd_raw(*chd, lba, buf);
    const BinSpan *span = SpanForLBA(lba);
    if (!span) return false;
    // This precedes the raw test, so a gap gives zeros even between 2,048-byte files.
    if (span->segment < 0) {
        std::memset(buf, 0, kCdRawSize);
        return true;
    }
    const BinSegment &seg = segments[size_t(span->segment)];
    // Nothing is made up for 2,048-byte images.
    if (!seg.raw) return false;
    const uint64_t sector = uint64_t(lba - span->start_lba) + span->file_sector;
    return seg.stream.read_at(sector * kCdRawSize, buf, kCdRawSize);
}

// ---- the primary volume descriptor ----

uint32_t ISOReader::Read733(const uint8_t *p) {
    // Each byte is widened before its shift, as a high byte shifted by 24 would not fit a signed
    // int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool ISOReader::ParseVolumeDescriptor() {
    uint8_t pvd[kCdUserDataSize];
    if (!ReadSector(kDescriptorLba, pvd)) return false;
    if (std::memcmp(pvd, kPrimaryDescriptor, sizeof kPrimaryDescriptor) != 0) return false;
    // Bytes 40-71: the volume identifier, padded with spaces.
    volume_id.clear();
    // Spaces inside the name go too: "MY DISC" becomes "MYDISC".
    for (size_t i = 40; i < 72; i++)
        if (pvd[i] != 0x00 && pvd[i] != 0x20) volume_id += char(pvd[i]);
    // The root directory record at byte 156: extent at +2, length at +10.
    root_lba = Read733(pvd + 158);
    root_size = Read733(pvd + 166);
    return true;
}

} // namespace PS1
