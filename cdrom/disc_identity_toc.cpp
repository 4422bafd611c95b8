// Disc identity: the table of contents of the mounted image, its text and
// its SHA-256 fingerprint (see disc_identity.h).
#include <algorithm>
#include <string>

#include "cdrom/disc_identity.h"
#include "cdrom/disc_identity_internal.h"
#include "cdrom/disc_path.h"
#include "core/psx_sha256.h"

namespace TolvaneV4 {

namespace {

// Each byte gives exactly two digits, high half first, so 0x0A becomes "0a" and the leading zero
// is kept.
std::string lower_hex(const uint8_t *bytes, size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    for (size_t i = 0; i < count; i++) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

} // namespace

// This text is what gets hashed, so changing a label, the field order or a line end changes the
// fingerprint of every disc.
std::string disc_toc_text(const PS1::ISOReader &reader, int track_count) {
    std::string text = "tolvane-toc-v1\n";
    text += "tracks=" + std::to_string(track_count) + "\n";
    text += "leadout=" + std::to_string(reader.GetSectorCount()) + "\n";
    // Track numbers start at 1 and include track_count itself.
    for (int i = 1; i <= track_count; i++) {
        text += "t=" + std::to_string(i) + ",a=" + (reader.TrackIsAudio(i) ? "1" : "0") +
                ",start=" + std::to_string(reader.TrackStartLBA(i)) +
                ",pregap=" + std::to_string(reader.TrackPregapLBA(i)) + "\n";
    }
    return text;
}

void fill_toc_from_mount(DiscIdentity &identity, const DiscPathResolution &resolution) {
    // The flags are copied before the mount is tried, so they are set even when it fails.
    identity.mount_is_cue = resolution.mount_is_cue;
    identity.fell_back_to_image = resolution.fell_back_to_image;
    identity.redirected_to_cue = resolution.redirected_to_cue;

    PS1::ISOReader reader;
    if (!reader.Open(resolution.mount_path.string())) {
        identity.toc_readable = false;
        // An error recorded earlier is kept. The track count, lead-out and fingerprint stay as the
        // caller left them.
        if (identity.error.empty())
            identity.error = "Could not mount the disc image for TOC inspection (missing track FILE or unreadable cue).";
        return;
    }
    identity.toc_readable = true;
    identity.boot_serial = system_cnf_boot_serial(reader);
    // A reader that reports no tracks counts as one, so the text always has a "t=1" line.
    identity.track_count = int(std::max<size_t>(reader.TrackCount(), 1));
    identity.leadout_lba = reader.GetSectorCount();

    const std::string text = disc_toc_text(reader, identity.track_count);
    uint8_t digest[PSX_SHA256_DIGEST_BYTES];
    psx_sha256_compute(text.data(), text.size(), digest);
    // digest is an array here, so sizeof gives its full byte count.
    identity.toc_fingerprint = lower_hex(digest, sizeof digest);
}

} // namespace TolvaneV4
