// The flat disc interface of the drive (see iso_reader_c.h).
#include "cdrom/iso_reader_c.h"

#include <new>

#include "cdrom/cdrom_neighbours.h"
#include "cdrom/iso_reader.h"

namespace {

// Carries the drive's C calls to the ISOReader behind each handle: iso_open creates the reader,
// the other calls cast the handle back to it, and iso_close deletes it. A sector read that
// succeeds is patched in the caller's buffer before it returns, with the kind telling the patch
// whether it holds user data or a raw sector.
enum PatchKind { kPatchUserData = 0, kPatchRawSector = 1 };

PS1::ISOReader *reader_of(IsoHandle *handle) { return reinterpret_cast<PS1::ISOReader *>(handle); }

} // namespace

extern "C" {

IsoHandle *iso_open(const char *path) {
    if (!path) return nullptr;
    auto *reader = new (std::nothrow) PS1::ISOReader;
    if (!reader) return nullptr;
    // The reader's LastOpenError goes with it, so the caller learns only that the open failed.
    if (!reader->Open(path)) {
        delete reader;
        return nullptr;
    }
    return reinterpret_cast<IsoHandle *>(reader);
}

void iso_close(IsoHandle *handle) {
    if (!handle) return;
    PS1::ISOReader *reader = reader_of(handle);
    reader->Close();
    delete reader;
}

int iso_read_sector(IsoHandle *handle, uint32_t lba, uint8_t *buf, size_t size) {
    // The reader is not told the buffer's size and writes a full sector, so a short buffer must be
    // turned away here.
    if (!handle || size < PS1::kCdUserDataSize) return 0;
    if (!reader_of(handle)->ReadSector(lba, buf)) return 0;
    mod_runtime_patch_disc_sector(lba, kPatchUserData, buf, PS1::kCdUserDataSize);
    return 1;
}

int iso_read_raw_sector(IsoHandle *handle, uint32_t lba, uint8_t *buf, size_t size) {
    if (!handle || size < PS1::kCdRawSize) return 0;
    if (!reader_of(handle)->ReadRawSector(lba, buf)) return 0;
    mod_runtime_patch_disc_sector(lba, kPatchRawSector, buf, PS1::kCdRawSize);
    return 1;
}

uint32_t iso_sector_count(IsoHandle *handle) { return handle ? reader_of(handle)->GetSectorCount() : 0; }

int iso_track_count(IsoHandle *handle) { return handle ? int(reader_of(handle)->TrackCount()) : 1; }

uint32_t iso_track_start_lba(IsoHandle *handle, int track) {
    return handle ? reader_of(handle)->TrackStartLBA(track) : 0;
}

uint32_t iso_track_pregap_lba(IsoHandle *handle, int track) {
    return handle ? reader_of(handle)->TrackPregapLBA(track) : 0;
}

int iso_track_is_audio(IsoHandle *handle, int track) {
    return handle && reader_of(handle)->TrackIsAudio(track) ? 1 : 0;
}

}
