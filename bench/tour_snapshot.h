// The machine tour's compressed snapshot of host frame 110 (CD-ROM, SPU and
// MDEC busy), made by psx-headless from the tour's disc in a scratch
// folder. The including benchmark defines PSX_HEADLESS, PSX_KIT_BIOS and
// PSX_TOUR_DISC.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<uint8_t> bench_read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Empty (with the reason on stderr, under the benchmark's name) when the
// run fails; the folder is kept then for its log.
inline std::vector<uint8_t> bench_tour_snapshot(const char *bench) {
    std::string dir = std::string("/tmp/") + bench + ".XXXXXX";
    if (!mkdtemp(dir.data())) return {};
    const std::string snap = dir + "/tour.bxsp";
    const std::string command = std::string("'") + PSX_HEADLESS + "' --bios '" + PSX_KIT_BIOS + "' --disc '" +
                                PSX_TOUR_DISC + "' --memcard-dir '" + dir + "/cards' --frames 130 --save-state 110:'" +
                                snap + "' > '" + dir + "/log.txt' 2>&1";
    const int status = std::system(command.c_str());
    std::vector<uint8_t> bytes = status == 0 ? bench_read_file(snap) : std::vector<uint8_t>{};
    if (bytes.empty())
        std::fprintf(stderr, "%s: the tour run made no snapshot (see %s/log.txt)\n", bench, dir.c_str());
    else
        std::system(("rm -rf '" + dir + "'").c_str());
    return bytes;
}
