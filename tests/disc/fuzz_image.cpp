// Fuzz target: one image file, written to a scratch folder and mounted as a
// single-file image. Every sector is read cooked and raw, then the ISO9660
// tree is walked: every directory reachable from the root once (the walk
// keeps the extents it has seen, so a loop ends it), and every file of the
// root and of its directories found by path and read. A failed open must
// leave the reader closed with a reason naming the file.
#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "cdrom/iso_reader.h"
#include "fuzz_scratch.h"

namespace {

constexpr size_t kMaxDirectories = 256;

void read_files(PS1::ISOReader &reader, const std::string &prefix, const std::vector<PS1::ISOFileEntry> &entries) {
    static uint8_t file[64 * 1024];
    for (const PS1::ISOFileEntry &e : entries) {
        const std::string path = prefix + e.name;
        // A root name without a separator is always found (maybe as an
        // earlier entry of the same name).
        PS1::ISOFileEntry found;
        if (!reader.FindFile(path, found) && prefix.empty() && e.name.find_first_of("/\\") == std::string::npos)
            discfuzz::broken("a listed root name was not found");
        const size_t got = reader.ReadFile(path, file, sizeof file);
        if (got > sizeof file) discfuzz::broken("ReadFile copied past its length");
        (void)reader.GetFileSize(path);
    }
}

} // namespace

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

    const auto [root_lba, root_size] = reader.GetRootDirectory();
    const std::vector<PS1::ISOFileEntry> root = reader.ListFiles("");
    read_files(reader, "", root);
    for (const PS1::ISOFileEntry &e : root)
        if (e.is_directory) read_files(reader, e.name + "/", reader.ListFiles(e.name));

    std::set<uint32_t> seen = {root_lba};
    std::vector<PS1::ISOFileEntry> pending;
    for (const PS1::ISOFileEntry &e : root)
        if (e.is_directory) pending.push_back(e);
    while (!pending.empty() && seen.size() < kMaxDirectories) {
        const PS1::ISOFileEntry dir = pending.back();
        pending.pop_back();
        if (!seen.insert(dir.lba).second) continue;
        for (const PS1::ISOFileEntry &e : reader.ListFilesByLBA(dir.lba, dir.size ? dir.size : PS1::kCdUserDataSize))
            if (e.is_directory) pending.push_back(e);
    }
    (void)root_size;
    return 0;
}
