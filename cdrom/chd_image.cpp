// CHD images through libchdr (see chd_image.h): the open step, which checks
// the hunk size and collects the track metadata, and frame reads through
// the one-hunk cache.
#include "cdrom/chd_image.h"

#include <cstring>
#include <utility>

#include <libchdr/chd.h>

namespace PS1 {

namespace {

// chdman writes at most 255 bytes of text per track entry.
constexpr uint32_t kMetadataRoom = 255;

} // namespace

CHDState::~CHDState() {
    if (file) chd_close(file);
}

std::unique_ptr<CHDState> chd_open_image(const std::string &path, std::vector<CDTrack> &tracks, std::string &error) {
    auto state = std::make_unique<CHDState>();
    chd_file *file = nullptr;
    const chd_error opened = chd_open(path.c_str(), CHD_OPEN_READ, nullptr, &file);
    if (opened != CHDERR_NONE) {
        if (file) chd_close(file);
        error = path + ": not a CHD image that can be opened (" + chd_error_string(opened) + ")";
        return nullptr;
    }
    state->file = file;  // closed with the state on every way out below

    const chd_header *header = chd_get_header(file);
    if (!header) {
        error = path + ": not a CHD image that can be opened (no header)";
        return nullptr;
    }
    const uint32_t hunk_bytes = header->hunkbytes;
    if (hunk_bytes == 0 || hunk_bytes % kChdFrameSize != 0) {
        error = path + ": CHD hunk size " + std::to_string(hunk_bytes) +
                " is not a whole number of 2,448-byte frames (not a CD image)";
        return nullptr;
    }
    // Checked before the buffer is sized from it: the header may claim 4 GiB.
    if (hunk_bytes > kChdMaxHunkBytes) {
        error = path + ": CHD hunk size " + std::to_string(hunk_bytes) + " is too large";
        return nullptr;
    }

    std::vector<CHDTrackMetadata> entries;
    for (uint32_t i = 0; i < kChdMaxTracks; i++) {
        char text[kMetadataRoom + 1] = {};
        uint32_t length = 0;
        if (chd_get_metadata(file, CDROM_TRACK_METADATA2_TAG, i, text, kMetadataRoom, &length, nullptr, nullptr) ==
            CHDERR_NONE) {
            entries.push_back({CHDMetadataTag::Track2, text});
            continue;
        }
        std::memset(text, 0, sizeof text);
        const chd_error old = chd_get_metadata(file, CDROM_TRACK_METADATA_TAG, i, text, kMetadataRoom, &length,
                                               nullptr, nullptr);
        if (old == CHDERR_METADATA_NOT_FOUND) break;
        if (old != CHDERR_NONE) {
            error = path + ": CHD track metadata " + std::to_string(i) + " cannot be read (" +
                    chd_error_string(old) + ")";
            return nullptr;
        }
        entries.push_back({CHDMetadataTag::Track, text});
    }

    CHDLayout layout;
    std::string problem;
    if (!chd_lay_out_tracks(entries, layout, problem)) {
        error = path + ": " + problem;
        return nullptr;
    }
    state->hunk_bytes = hunk_bytes;
    state->frames_per_hunk = hunk_bytes / kChdFrameSize;
    state->hunk.assign(hunk_bytes, 0);
    state->spans = std::move(layout.spans);
    state->total_frames = layout.total_frames;
    tracks = std::move(layout.tracks);
    return state;
}

bool read_chd_raw(CHDState &state, uint32_t lba, uint8_t *out, CHDTrackMode *mode) {
    const CHDSpan *span = chd_span_for_lba(state.spans, lba);
    if (!span) return false;
    if (mode) *mode = span->mode;
    if (!span->has_data) {
        std::memset(out, 0, kCdRawSize);
        return true;
    }
    uint32_t hunk = 0, offset = 0;
    if (!chd_frame_place(*span, lba, state.frames_per_hunk, hunk, offset)) return false;
    if (state.hunk.size() < size_t(offset) + kCdRawSize) return false;
    if (int64_t(hunk) != state.cached_hunk) {
        if (chd_read(state.file, hunk, state.hunk.data()) != CHDERR_NONE) {
            // What the failed read left in the buffer is no hunk.
            state.cached_hunk = -1;
            return false;
        }
        state.cached_hunk = hunk;
    }
    std::memcpy(out, &state.hunk[offset], kCdRawSize);
    if (span->mode == CHDTrackMode::Audio) {
        // CHD keeps CD audio samples big-endian; callers take them little-endian.
        for (size_t i = 0; i < kCdRawSize; i += 2) std::swap(out[i], out[i + 1]);
    }
    return true;
}

} // namespace PS1
