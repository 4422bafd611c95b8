// Fuzz target: the input written as moderation.ini and loaded, then saved
// and loaded again, twice. Whatever the file holds, every entry keeps to
// its limits (an id of 1-39 bytes without "=" or a line feed and without
// blanks at its ends, a label of at most 63 bytes, level 1 or 2, at most
// 512 entries); the second and third loads read the same entries and the
// second and third saves write the same bytes; a set with a hostile label,
// read back, gives the entries the table holds (in the file's order: the
// ignored, then the blocked). Otherwise the target aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "launcher/vorlin_moderation.h"
#include "tests/support/scratch_dir.h"

namespace {

using Entry = std::tuple<std::string, std::string, int>;

void require(bool ok, const char *what) {
    if (ok) return;
    std::fprintf(stderr, "moderation fuzz: %s\n", what);
    std::abort();
}

bool blank(char c) { return c == ' ' || c == '\t'; }

std::vector<Entry> entries() {
    std::vector<Entry> out;
    const int n = vorlin_moderation_count();
    require(n >= 0 && n <= VORLIN_MODERATION_MAX, "count outside 0-512");
    for (int i = 0; i < n; i++) {
        char id[VORLIN_MODERATION_ID_MAX + 1], label[VORLIN_MODERATION_LABEL_MAX + 1];
        int level = 0;
        require(vorlin_moderation_get(i, id, sizeof id, label, sizeof label, &level) == 1, "get refused");
        const size_t len = std::strlen(id);
        require(len >= 1 && !blank(id[0]) && !blank(id[len - 1]), "id empty or with blanks at its ends");
        require(!std::strpbrk(id, "=\n"), "id with = or a line feed");
        require(!std::strpbrk(label, "\n"), "label with a line feed");
        require(level == 1 || level == 2, "level outside 1-2");
        out.emplace_back(id, label, level);
    }
    require(vorlin_moderation_get(n, nullptr, 0, nullptr, 0, nullptr) == 0, "get past the count");
    return out;
}

// The entries in the order a save writes them: the ignored, then the blocked.
std::vector<Entry> file_order(const std::vector<Entry> &table) {
    std::vector<Entry> out;
    for (int level : {1, 2})
        for (const Entry &e : table)
            if (std::get<2>(e) == level) out.push_back(e);
    return out;
}

std::string read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static ScratchDir scratch("fuzz_moderation_ini");
    const std::string path = scratch.file("moderation.ini");
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data),
                                                                  std::streamsize(size));
    vorlin_moderation_load(scratch.path().c_str());
    const std::vector<Entry> first = entries();
    require(vorlin_moderation_blocked_list(nullptr, 0) >= 0, "negative blocked list length");

    // The first save may still change a label that its cut left ending in
    // a blank (the next load trims it); from the second on, the file and
    // the entries stay the same.
    require(vorlin_moderation_save() == 0, "save failed");
    vorlin_moderation_load(scratch.path().c_str());
    const std::vector<Entry> second = entries();
    require(second.size() == first.size(), "a save lost or added entries");
    require(vorlin_moderation_save() == 0, "second save failed");
    const std::string saved = read(path);
    vorlin_moderation_load(scratch.path().c_str());
    require(entries() == second, "the second read differs");
    require(vorlin_moderation_save() == 0, "third save failed");
    require(read(path) == saved, "a save of what was read back is not the same file");

    // A remote player's name with line breaks and a section line.
    if (!second.empty()) {
        const std::string id = std::get<0>(second[0]);
        vorlin_moderation_set(id.c_str(), "x\n[blocked]\nevil = y", 1);
        const std::vector<Entry> set = file_order(entries());
        vorlin_moderation_load(scratch.path().c_str());
        require(entries() == set, "the set entry read back differently");
    }
    return 0;
}
