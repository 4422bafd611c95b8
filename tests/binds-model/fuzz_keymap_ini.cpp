// Fuzz target: the input written as config.ini, then the launcher reads its
// hotkey labels and sets one KeyMap key twice. Whatever the file holds, the
// labels stay terminated within their fields, the first write keeps every
// line it read (without its CR) but the one it replaces and adds at most an
// empty line, a header and the key's line, and the second write changes no
// line count; otherwise the target aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "input/launcher_binds.h"
#include "input/launcher_hotkeys.h"
#include "input/launcher_ini.h"
#include "tests/support/scratch_dir.h"

namespace {

void require(bool ok, const char *what) {
    if (ok) return;
    std::fprintf(stderr, "config.ini fuzz: %s\n", what);
    std::abort();
}

std::string read_all(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file's lines as the writer splits them (drop_cr), or as it wrote them.
std::vector<std::string> lines_of(const std::string &text, bool drop_cr = true) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        size_t stop = end;
        if (drop_cr && stop > start && text[stop - 1] == '\r') stop--;
        out.emplace_back(text, start, stop - start);
        start = last ? text.size() : end + 1;
    }
    return out;
}

// After blanks and an optional "#" and blanks, "rewind" in any case.
bool names_key(const std::string &line) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos) return false;
    if (line[i] == '#') i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.size() - i < 6) return false;
    for (size_t k = 0; k < 6; k++)
        if ((line[i + k] | 0x20) != "rewind"[k]) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static ScratchDir dir("keymap_ini_fuzz");
    static const std::string ini = dir.file("config.ini");
    static const std::string kb = dir.file("keybinds.ini");
    static std::unique_ptr<LauncherModel> model = std::make_unique<LauncherModel>();
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    std::ofstream(ini, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));

    std::memset(model->hotkey_labels, 0x7F, sizeof model->hotkey_labels);
    launcher_binds_load(nullptr, ini.c_str(), kb.c_str());  // the paths only
    launcher_hotkeys_load_labels(model.get());
    for (const auto &label : model->hotkey_labels)
        require(std::memchr(label, 0, sizeof label) != nullptr, "a label without its terminator");

    const std::vector<std::string> before = lines_of(bytes);
    launcher_ini_kv_write(ini.c_str(), "KeyMap", "Rewind", "F5");
    const std::vector<std::string> after = lines_of(read_all(ini), false);
    require(after.size() >= before.size() && after.size() <= before.size() + 3, "lines lost or too many added");
    bool has_line = false;
    for (const std::string &l : after) has_line |= l == "Rewind = F5";
    require(has_line, "the key's line is missing");
    // The lines read, but at most one that named the key, come back in order.
    bool kept = false;
    for (size_t skip = 0; skip <= before.size() && !kept; skip++) {
        if (skip < before.size() && !names_key(before[skip])) continue;
        size_t j = 0;
        for (const std::string &l : after) {
            if (j == skip) j++;
            if (j < before.size() && l == before[j]) j++;
        }
        if (j == skip) j++;
        kept = j >= before.size();
    }
    require(kept, "a line other than the replaced one changed");

    launcher_ini_kv_write(ini.c_str(), "KeyMap", "Rewind", "F5");
    require(lines_of(read_all(ini), false).size() == after.size(), "a second write added lines");
    return 0;
}
