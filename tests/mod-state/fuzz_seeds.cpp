// Writes the seeds of fuzz_mod_state into the folder given: every refused
// and every accepted state file of state_cases.h, each under its row's
// name.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/mod-state/state_cases.h"

namespace fs = std::filesystem;

namespace {

bool write_seed(const fs::path &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
    return bool(out);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out / "mod_state");
    for (const mod_state_cases::Refusal &c : mod_state_cases::refusals())
        if (!write_seed(out / "mod_state" / (std::string("refused_") + c.name), c.text)) return 1;
    for (const mod_state_cases::Accepted &c : mod_state_cases::accepted())
        if (!write_seed(out / "mod_state" / (std::string("accepted_") + c.name), c.text)) return 1;
    std::ofstream(out / ".stamp").put('\n');
    return 0;
}
