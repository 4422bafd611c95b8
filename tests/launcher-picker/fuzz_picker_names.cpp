// What the built-in browser reads from outside: the names in a folder
// (files, folders and links, made in a scratch folder from the input),
// the patterns and the text typed into its fields. Input: line 1 the
// patterns (comma separated), line 2 the typed text, line 3 the mode
// digit, then one name a line ("name/" a folder, "@link>target" a link).
// Every text stays terminated within its field, the rows are folders
// first in folded name order and exist, and the checks only finish with
// a path when it passes them.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/launcher_pick_browser.h"

#include "tests/support/text_split.h"

namespace {

namespace fs = std::filesystem;

// A name usable in one folder: no separator, no NUL, not "." or "..".
std::string clean(std::string name) {
    for (char &c : name)
        if (c == '/' || c == 0) c = '_';
    if (name.size() > 200) name.resize(200);
    if (name.empty() || name == "." || name == "..") return "";
    return name;
}

bool terminated(const char *field, size_t size) { return std::memchr(field, 0, size) != nullptr; }

std::string folded_name(const std::string &path) {
    std::string name = fs::path(path).filename().string();
    for (char &c : name)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return name;
}

// The scratch folder of the run, removed at exit.
struct Scratch {
    std::string root;
    Scratch() {
        char tmpl[] = "/tmp/fuzz_picker_names_XXXXXX";
        if (mkdtemp(tmpl)) root = tmpl;
    }
    ~Scratch() {
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Scratch scratch;
    const std::string &root = scratch.root;
    if (root.empty()) return 0;
    const std::string dir = root + "/d";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);

    const std::vector<std::string> lines = text_split(std::string(reinterpret_cast<const char *>(data), size), '\n');
    std::vector<std::string> patterns;
    if (!lines.empty() && !lines[0].empty()) patterns = text_split(lines[0], ',');
    const std::string typed = lines.size() > 1 ? lines[1] : "";
    const int mode = lines.size() > 2 && !lines[2].empty() ? (lines[2][0] - '0') % 3 : 0;
    for (size_t i = 3; i < lines.size() && i < 40; ++i) {
        const std::string &line = lines[i];
        if (line.size() > 1 && line[0] == '@') {
            const size_t arrow = line.find('>');
            const std::string name = clean(line.substr(1, arrow == std::string::npos ? std::string::npos : arrow - 1));
            const std::string target = arrow == std::string::npos ? "" : line.substr(arrow + 1);
            if (!name.empty() && !target.empty() && target.find('\0') == std::string::npos)
                fs::create_symlink(target, dir + "/" + name, ec);
        } else if (!line.empty() && line.back() == '/') {
            const std::string name = clean(line.substr(0, line.size() - 1));
            if (!name.empty()) fs::create_directory(dir + "/" + name, ec);
        } else {
            const std::string name = clean(line);
            if (!name.empty()) std::ofstream(dir + "/" + name) << "x";
        }
    }

    PickRequest r;
    r.mode = mode;
    r.title = typed;
    r.patterns = patterns;
    r.filter_label = typed;
    r.start_path = typed.empty() ? dir : typed;
    open_builtin_picker(nullptr, std::move(r));
    if (!terminated(g_picker.title, sizeof g_picker.title) || !terminated(g_picker.folder, sizeof g_picker.folder) ||
        !terminated(g_picker.selected, sizeof g_picker.selected))
        std::abort();
    std::snprintf(g_picker.folder, sizeof g_picker.folder, "%s", dir.c_str());
    std::snprintf(g_picker.selected, sizeof g_picker.selected, "%s", typed.c_str());

    const std::vector<PickerEntry> rows = builtin_picker_list();
    for (size_t i = 0; i < rows.size(); ++i) {
        struct stat st;
        if (stat(rows[i].path.c_str(), &st) != 0) std::abort();  // broken links are left out
        if (rows[i].is_dir != S_ISDIR(st.st_mode)) std::abort();
        if (mode == PickFolder && !rows[i].is_dir) std::abort();
        if (!rows[i].is_dir && !builtin_picker_matches(rows[i].path.c_str())) std::abort();
        if (i > 0 && rows[i].is_dir && !rows[i - 1].is_dir) std::abort();
        if (i > 0 && rows[i].is_dir == rows[i - 1].is_dir && folded_name(rows[i].path) < folded_name(rows[i - 1].path))
            std::abort();
    }
    for (int press = 0; press < 2; ++press) {
        std::string chosen;
        const bool done = builtin_picker_check(&chosen);
        if (!terminated(g_picker.message, sizeof g_picker.message)) std::abort();
        if (done) {
            if (mode == PickFolder && !builtin_picker_is_dir(chosen.c_str())) std::abort();
            if (mode == PickOpen && (!builtin_picker_is_file(chosen.c_str()) || !builtin_picker_matches(chosen.c_str())))
                std::abort();
            break;
        }
        if (!g_picker.message[0]) std::abort();
    }
    builtin_picker_finish(nullptr);
    if (g_picker.open) std::abort();
    return 0;
}
