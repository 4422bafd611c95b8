// Fuzz target: identification of one disc written to a scratch folder. The
// first byte chooses the kind: even, the rest is an image file; odd, a cue
// sheet beside the disc tests' track files. Identification runs with an
// expected serial, the whole-image CRC and a netplay expectation; its
// record must hold together whatever the bytes.
#include <cstdint>
#include <fstream>
#include <string>

#include "cdrom/disc_identity.h"
#include "disc_fixtures.h"
#include "fuzz_scratch.h"

namespace {

// The folders and track files are made on the first call and reused for every later input. Images
// and sheets are kept apart because identification can redirect a data file to a sheet beside it,
// and disc.bin would otherwise sit next to disc.cue.
const std::filesystem::path &folder(bool cue) {
    static discfuzz::Scratch scratch("disc_identity_fuzz");
    static const std::filesystem::path image_dir = [] {
        std::filesystem::create_directories(scratch.dir() / "image");
        return scratch.dir() / "image";
    }();
    static const std::filesystem::path cue_dir = [] {
        std::filesystem::create_directories(scratch.dir() / "cue");
        if (!discfix::write_cue_fuzz_tracks(scratch.dir() / "cue")) discfuzz::broken("cannot write the track files");
        return scratch.dir() / "cue";
    }();
    return cue ? cue_dir : image_dir;
}

// An empty string passes, so the caller tests the length of 64 first.
bool lower_hex(const std::string &s) {
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Accepts four capitals, a dash and five digits, as in "SLUS-90001". The length is tested first,
// which keeps the indexing in range.
bool serial_form(const std::string &s) {
    if (s.size() != 10 || s[4] != '-') return false;
    for (int i = 0; i < 4; i++)
        if (s[i] < 'A' || s[i] > 'Z') return false;
    for (int i = 5; i < 10; i++)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Empty input counts as an image, and data[0] is not read then. Inputs of no bytes or one byte
    // both leave an empty file.
    const bool cue = size > 0 && (data[0] & 1);
    const std::filesystem::path path = folder(cue) / (cue ? "disc.cue" : "disc.bin");
    {
        // Truncation stops a longer earlier input from leaving its tail behind, and the enclosing
        // block closes the stream so that all bytes are written before identification reads them.
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        if (size > 1) f.write(reinterpret_cast<const char *>(data + 1), std::streamsize(size - 1));
    }
    static const TolvaneV4::NetplayDiscExpect expect{true, 2, true, 150, "0123"};
    const TolvaneV4::DiscIdentity id = TolvaneV4::identify_disc(path, "slus-90001", 0x12345678u, true, true, &expect);

    // From here on only relations between fields are tested, since the right values for arbitrary
    // bytes are not known.
    if (id.iso9660 && !id.readable) discfuzz::broken("a file system in a file that did not open");
    if (!id.readable && id.error.empty()) discfuzz::broken("an unreadable disc without an error");
    if (id.toc_readable != (id.track_count >= 1)) discfuzz::broken("a track count that disagrees with the mount");
    if (!id.toc_readable && (id.leadout_lba != 0 || !id.toc_fingerprint.empty()))
        discfuzz::broken("a TOC without a mount");
    if (id.toc_readable && (id.toc_fingerprint.size() != 64 || !lower_hex(id.toc_fingerprint)))
        discfuzz::broken("a fingerprint that is not 64 lower-case hex digits");
    if (!id.boot_serial.empty() && !serial_form(id.boot_serial)) discfuzz::broken("a boot serial of another form");
    // A serial is passed on every call, so serial_expected must be set even for a disc that cannot
    // be read.
    if (!id.serial_expected || (id.serial_match && !id.iso9660)) discfuzz::broken("a serial match without a search");
    // Likewise, the CRC check is requested on every call, so its flag must be set whatever the
    // outcome.
    if (!id.crc_check || (id.crc_match && !id.crc_computed)) discfuzz::broken("a CRC match without a CRC");
    if (!id.crc_computed && id.crc32 != 0) discfuzz::broken("a CRC that was not computed");
    if (id.netplay_ok != id.netplay_error.empty()) discfuzz::broken("a netplay verdict that disagrees with its text");
    if (!id.toc_readable && id.netplay_ok) discfuzz::broken("netplay takes a disc without a TOC");
    if (id.fell_back_to_image && id.mount_is_cue) discfuzz::broken("a fallback that mounts a sheet");
    return 0;
}
