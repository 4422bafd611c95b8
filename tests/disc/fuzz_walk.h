// The ISO9660 walk of the disc fuzz targets: every file of the root and of
// its directories found by path and read, then every directory reachable
// from the root once (the walk keeps the extents it has seen, so a loop
// ends it).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "cdrom/iso_reader.h"
#include "fuzz_scratch.h"

namespace discfuzz {

inline void read_files(PS1::ISOReader &reader, const std::string &prefix,
                       const std::vector<PS1::ISOFileEntry> &entries) {
    static uint8_t file[64 * 1024];
    for (const PS1::ISOFileEntry &e : entries) {
        const std::string path = prefix + e.name;
        // A root name without a separator is always found (maybe as an
        // earlier entry of the same name).
        PS1::ISOFileEntry found;
        if (!reader.FindFile(path, found) && prefix.empty() && e.name.find_first_of("/\\") == std::string::npos)
            broken("a listed root name was not found");
        const size_t got = reader.ReadFile(path, file, sizeof file);
        if (got > sizeof file) broken("ReadFile copied past its length");
        (void)reader.GetFileSize(path);
    }
}

inline void walk_iso9660(PS1::ISOReader &reader) {
    constexpr size_t kMaxDirectories = 256;
    const uint32_t root_lba = reader.GetRootDirectory().first;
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
}

} // namespace discfuzz
