// Writes the scanner table's sheets as the fuzz target's seeds, one file
// per row, into <dir>/mod_cue_source, and a stamp.
#include <filesystem>
#include <fstream>

#include "cue_cases.h"

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "mod_cue_source";
    std::filesystem::create_directories(dir);
    for (const mod_cue_cases::CueCase &c : mod_cue_cases::cases())
        std::ofstream(dir / (std::string(c.name) + ".cue"), std::ios::binary) << c.sheet;
    std::ofstream(std::filesystem::path(argv[1]) / ".stamp") << "seeds\n";
    return 0;
}
