// Fuzz target: one CHD file, written to a scratch folder as image.chd and
// mounted. Its first sectors and its last ones are read raw and cooked
// (the track metadata may claim billions of sectors; every read past the
// file's hunks fails the same way), then the ISO9660 tree is walked. A
// failed open must leave the reader closed with one of its reasons naming
// the file; an open one has tracks 1, 2, ... inside its sectors.
#include <cstdint>
#include <fstream>
#include <string>

#include "cdrom/iso_reader.h"
#include "chd_fixtures.h"
#include "fuzz_walk.h"

namespace {

constexpr uint32_t kHeadSectors = 4096;
constexpr uint32_t kTailSectors = 16;

void read_both(PS1::ISOReader &reader, uint32_t lba) {
    static uint8_t raw[PS1::kCdRawSize], cooked[PS1::kCdUserDataSize];
    const bool got_raw = reader.ReadRawSector(lba, raw);
    const bool got_cooked = reader.ReadSector(lba, cooked);
    if (got_raw != got_cooked) discfuzz::broken("a raw and a cooked read of one CHD sector disagree");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static discfuzz::Scratch scratch("chd_fuzz");
    const std::string path = (scratch.dir() / "image.chd").string();
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
    PS1::ISOReader reader;
    if (!reader.Open(path)) {
        if (reader.GetSectorCount() != 0 || reader.TrackCount() != 0) discfuzz::broken("a failed open left a layout");
        if (!chdfix::is_chd_refusal(path, reader.LastOpenError())) discfuzz::broken("an unknown reason");
        return 0;
    }
    const uint32_t count = reader.GetSectorCount();
    if (reader.TrackCount() < 1 || reader.TrackCount() > 99) discfuzz::broken("a track count outside 1 to 99");
    for (size_t i = 0; i < reader.TrackCount(); i++) {
        const int number = int(i) + 1;
        const uint32_t start = reader.TrackStartLBA(number), pregap = reader.TrackPregapLBA(number);
        if (pregap > start || start > count) discfuzz::broken("a track outside the layout");
        if (i > 0 && pregap < reader.TrackStartLBA(number - 1)) discfuzz::broken("tracks out of order");
    }

    for (uint32_t lba = 0; lba < count && lba < kHeadSectors; lba++) read_both(reader, lba);
    for (uint32_t back = kTailSectors; back > 0; back--)
        if (count >= back && count - back >= kHeadSectors) read_both(reader, count - back);
    uint8_t sector[PS1::kCdRawSize];
    if (reader.ReadRawSector(count, sector) || reader.ReadSector(count, sector))
        discfuzz::broken("the sector past the end read");

    discfuzz::walk_iso9660(reader);
    return 0;
}
