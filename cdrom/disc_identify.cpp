// Disc identity: identify_disc and the netplay requirements (see
// disc_identity.h). A cue sheet or single image is examined through its
// data-track file as stored; a CHD through the image reader.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cdrom/cue_sheet.h"
#include "cdrom/disc_identity.h"
#include "cdrom/disc_identity_internal.h"
#include "cdrom/disc_path.h"
#include "cdrom/iso_reader.h"
#include "core/crc32.h"

namespace fs = std::filesystem;

namespace TolvaneV4 {

namespace {

// Sector 16 of an image of 2,352-byte raw sectors, past the 24 bytes of
// sync, header and subheader; and of an image of 2,048-byte sectors.
constexpr uint64_t kRawDescriptorOffset = 16 * 2352 + 24;  // 37,656
constexpr uint64_t kCookedDescriptorOffset = 16 * 2048;    // 32,768
constexpr uint32_t kDescriptorBytes = 2048;
constexpr size_t kVolumeIdOffset = 40;
constexpr size_t kVolumeIdBytes = 32;

constexpr uint64_t kSerialScanBytes = 16u << 20;  // the early disc metadata
constexpr uint32_t kChdScanSectors = 8192;        // the same 16 MiB of user data
constexpr size_t kCrcBlockBytes = 1u << 20;

constexpr const char *kOpenError = "Could not open the disc image or its CUE-referenced BIN file.";
constexpr const char *kNoHeaderError = "No ISO9660 CD001 header was found at the standard PS1 disc locations.";
constexpr const char *kScanError = "The ISO header is present, but the image could not be scanned.";
constexpr const char *kChdOpenError = "Could not open or decode the CHD disc image.";
constexpr const char *kChdNoHeaderError = "No ISO9660 CD001 header was found in the CHD data track.";
constexpr const char *kChdScanError = "The CHD header is present, but its data track could not be scanned.";
constexpr const char *kChdRawError = "The CHD opened, but a raw sector could not be decoded.";

// A data-track file opened for reading, closed with its owner.
class DataFile {
public:
    explicit DataFile(const fs::path &path) {
        // Neither blocking on a FIFO nor taking a terminal.
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        struct stat info {};
        if (fd_ >= 0 && (::fstat(fd_, &info) != 0 || S_ISDIR(info.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
        if (fd_ >= 0 && S_ISREG(info.st_mode)) size_ = uint64_t(info.st_size);
    }
    ~DataFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    DataFile(const DataFile &) = delete;
    DataFile &operator=(const DataFile &) = delete;

    bool is_open() const { return fd_ >= 0; }
    uint64_t size() const { return size_; }

    // Up to `length` bytes at `offset`: the count read, -1 for an error.
    int64_t read_at(uint64_t offset, void *buf, size_t length) const {
        size_t done = 0;
        while (done < length) {
            const ssize_t n = ::pread(fd_, static_cast<uint8_t *>(buf) + done, length - done, off_t(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return done > 0 ? int64_t(done) : -1;
            if (n == 0) break;
            done += size_t(n);
        }
        return int64_t(done);
    }

private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

// Whether the 2,048 bytes at `offset` are a primary volume descriptor;
// `block` keeps them.
bool descriptor_at(const DataFile &file, uint64_t offset, uint8_t *block) {
    return file.read_at(offset, block, kDescriptorBytes) == int64_t(kDescriptorBytes) &&
           is_primary_volume_descriptor(block);
}

std::string volume_id_of(const uint8_t *descriptor) {
    std::string id(reinterpret_cast<const char *>(descriptor + kVolumeIdOffset), kVolumeIdBytes);
    while (!id.empty() && (id.back() == ' ' || id.back() == '\t')) id.pop_back();
    return id;
}

std::string upper_ascii_copy(std::string text) {
    for (char &c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

bool buffer_holds(const std::vector<uint8_t> &buffer, const std::string &needle) {
    if (needle.empty()) return false;
    const std::string_view hay(reinterpret_cast<const char *>(buffer.data()), buffer.size());
    return hay.find(needle) != std::string_view::npos;
}

// The expected serial, upper-cased, or the name of its boot file
// (SLUS-90713 as SLUS_907.13) in the early disc metadata, or the same
// serial declared as the boot file.
bool serial_found(const std::vector<uint8_t> &buffer, const std::string &expected, const std::string &boot_serial) {
    const std::string u = upper_ascii_copy(expected);
    std::string a = u;
    if (u.size() == 10 && u[4] == '-') a = u.substr(0, 4) + "_" + u.substr(5, 3) + "." + u.substr(8, 2);
    return buffer_holds(buffer, u) || buffer_holds(buffer, a) || (!boot_serial.empty() && boot_serial == u);
}

// The serial steps over the early disc metadata: the boot serial when
// SYSTEM.CNF gave none, then whether the expected serial is there.
void scan_serials(DiscIdentity &id, const std::vector<uint8_t> &buffer, const std::string &expected_serial) {
    if (id.boot_serial.empty()) id.boot_serial = scan_boot_serial(buffer.data(), buffer.size());
    if (id.serial_expected) id.serial_match = serial_found(buffer, expected_serial, id.boot_serial);
}

void settle_region(DiscIdentity &id, const std::string &expected_serial) {
    id.region = region_from_serial(id.boot_serial.empty() ? expected_serial : id.boot_serial);
}

void finish_crc(DiscIdentity &id, uint32_t crc, uint32_t expected_crc) {
    id.crc32 = ~crc;
    id.crc_computed = true;
    if (id.crc_check) id.crc_match = id.crc32 == expected_crc;
}

void end_without_data(DiscIdentity &id, const DiscPathResolution &resolution, const NetplayDiscExpect *expect) {
    id.error = resolution.message.empty() ? kOpenError : resolution.message;
    if (expect)
        apply_netplay_disc_expect(id, *expect);
    else
        id.netplay_ok = id.toc_readable;
}

void identify_file(DiscIdentity &id, const DiscPathResolution &resolution, const std::string &expected_serial,
                   uint32_t expected_crc, bool compute_crc, const NetplayDiscExpect *expect) {
    // A cue sheet that resolved to no image leaves data_path on the sheet:
    // its text is no data track.
    if (path_has_extension_ci(resolution.mount_path, ".cue") && !resolution.mount_is_cue) {
        end_without_data(id, resolution, expect);
        return;
    }
    const DataFile file(resolution.data_path);
    if (!file.is_open()) {
        end_without_data(id, resolution, expect);
        return;
    }
    id.readable = true;
    const uint64_t size = file.size();

    uint8_t descriptor[kDescriptorBytes];
    bool found = size > kRawDescriptorOffset + kDescriptorBytes - 1 &&
                 descriptor_at(file, kRawDescriptorOffset, descriptor);
    if (!found && size > kCookedDescriptorOffset + kDescriptorBytes - 1)
        found = descriptor_at(file, kCookedDescriptorOffset, descriptor);
    if (!found) {
        id.error = kNoHeaderError;
        id.region = region_from_serial(expected_serial);
        if (expect) apply_netplay_disc_expect(id, *expect);
        return;
    }
    id.iso9660 = true;
    id.volume_id = volume_id_of(descriptor);

    {
        std::vector<uint8_t> early(size_t(std::min(size, kSerialScanBytes)));
        if (file.read_at(0, early.data(), early.size()) != int64_t(early.size()))
            id.error = kScanError;
        else
            scan_serials(id, early, expected_serial);
    }
    settle_region(id, expected_serial);

    if (compute_crc) {
        std::vector<uint8_t> block(kCrcBlockBytes);
        uint32_t crc = 0xFFFFFFFFu;
        uint64_t offset = 0;
        int64_t got = 0;
        while ((got = file.read_at(offset, block.data(), block.size())) > 0) {
            crc = crc32_update(crc, block.data(), size_t(got));
            offset += uint64_t(got);
        }
        // A read error is no end of the image: the CRC would cover part of it.
        if (got == 0) finish_crc(id, crc, expected_crc);
    }
    if (expect) apply_netplay_disc_expect(id, *expect);
}

void identify_chd(DiscIdentity &id, const DiscPathResolution &resolution, const std::string &expected_serial,
                  uint32_t expected_crc, bool compute_crc) {
    PS1::ISOReader reader;
    if (!reader.Open(resolution.mount_path.string())) {
        id.error = kChdOpenError;
        // A CHD that does not open is no disc for netplay either.
        id.netplay_ok = id.toc_readable;
        return;
    }
    id.readable = true;
    uint8_t descriptor[PS1::kCdUserDataSize];
    if (!reader.ReadSector(16, descriptor) || !is_primary_volume_descriptor(descriptor)) {
        id.error = kChdNoHeaderError;
        id.region = region_from_serial(expected_serial);
        return;
    }
    id.iso9660 = true;
    id.volume_id = volume_id_of(descriptor);

    const uint32_t sectors = reader.GetSectorCount();
    {
        const uint32_t scan = std::min(sectors, kChdScanSectors);
        std::vector<uint8_t> early(size_t(scan) * PS1::kCdUserDataSize);
        bool ok = true;
        for (uint32_t lba = 0; lba < scan && ok; lba++)
            ok = reader.ReadSector(lba, &early[size_t(lba) * PS1::kCdUserDataSize]);
        if (!ok)
            id.error = kChdScanError;
        else
            scan_serials(id, early, expected_serial);
    }
    settle_region(id, expected_serial);

    if (compute_crc) {
        uint8_t raw[PS1::kCdRawSize];
        uint32_t crc = 0xFFFFFFFFu;
        bool ok = true;
        for (uint32_t lba = 0; lba < sectors && ok; lba++) {
            ok = reader.ReadRawSector(lba, raw);
            if (ok) crc = crc32_update(crc, raw, sizeof raw);
        }
        if (ok) {
            finish_crc(id, crc, expected_crc);
        } else {
            id.crc_computed = false;
            id.error = kChdRawError;
        }
    }
    // Netplay takes a CHD as it is: its requirements are not applied.
}

} // namespace

void apply_netplay_disc_expect(DiscIdentity &id, const NetplayDiscExpect &expect) {
    id.netplay_ok = true;
    id.netplay_error.clear();
    auto refuse = [&](std::string why) {
        id.netplay_ok = false;
        id.netplay_error = std::move(why);
    };
    char text[160];
    if (!id.toc_readable) {
        refuse("Disc TOC could not be opened for netplay.");
    } else if (expect.require_cue && (!id.mount_is_cue || id.fell_back_to_image)) {
        refuse("Netplay requires the full .cue (with all track files), not a bare .bin / incomplete dump.");
    } else if (expect.required_tracks >= 1 && expect.required_tracks != id.track_count) {
        std::snprintf(text, sizeof text, "Disc has %d track(s); netplay requires %d (use the supported multi-track .cue dump).",
                      id.track_count, int(expect.required_tracks));
        refuse(text);
    } else if (expect.has_required_leadout_lba && uint32_t(expect.required_leadout_lba) != id.leadout_lba) {
        std::snprintf(text, sizeof text, "Disc lead-out LBA %u != required %u.", unsigned(id.leadout_lba),
                      unsigned(uint32_t(expect.required_leadout_lba)));
        refuse(text);
    } else if (!expect.required_disc_fp.empty() && expect.required_disc_fp != id.toc_fingerprint) {
        refuse("Disc TOC fingerprint does not match this build's required dump.");
    }
}

DiscIdentity identify_disc(const fs::path &path, const std::string &expected_serial, uint32_t expected_crc,
                           bool check_crc, bool compute_crc, const NetplayDiscExpect *expect) {
    DiscIdentity id;
    id.crc_check = check_crc;
    id.serial_expected = !expected_serial.empty();

    const DiscPathResolution resolution = resolve_disc_path(path);
    fill_toc_from_mount(id, resolution);

    const std::string ext = upper_ascii_copy(resolution.mount_path.extension().string());
    if (ext == ".CHD")
        identify_chd(id, resolution, expected_serial, expected_crc, compute_crc);
    else
        identify_file(id, resolution, expected_serial, expected_crc, compute_crc, expect);
    return id;
}

} // namespace TolvaneV4
