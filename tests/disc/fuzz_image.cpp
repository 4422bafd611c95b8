// Fuzz target: one image file, written to a scratch folder and mounted as a
// single-file image. Every sector is read cooked and raw, then the ISO9660
// tree is walked: every directory reachable from the root once (the walk
// keeps the extents it has seen, so a loop ends it), and every file of the
// root and of its directories found by path and read. A failed open must
// leave the reader closed with a reason naming the file.
#include <fstream>
#include <string>

#include "cdrom/iso_reader.h"
#include "fuzz_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static discfuzz::Scratch scratch("disc_fuzz_image");
    const std::string path = (scratch.dir() / "image.bin").string();
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
    PS1::ISOReader reader;
    if (!reader.Open(path)) {
        if (reader.GetSectorCount() != 0 || reader.TrackCount() != 0) discfuzz::broken("a failed open left a layout");
        if (reader.LastOpenError().rfind(path + ": ", 0) != 0) discfuzz::broken("a reason without the file");
        return 0;
    }
    if (reader.TrackCount() != 1) discfuzz::broken("a single file with other than one track");
    static uint8_t sector[PS1::kCdRawSize];
    const uint32_t count = reader.GetSectorCount();
    for (uint32_t lba = 0; lba < count; lba++) {
        if (!reader.ReadSector(lba, sector)) discfuzz::broken("a sector inside the image did not read");
        reader.ReadRawSector(lba, sector);
    }
    if (reader.ReadSector(count, sector)) discfuzz::broken("the sector past the end read");

    discfuzz::walk_iso9660(reader);
    return 0;
}
