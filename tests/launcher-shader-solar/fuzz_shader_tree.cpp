// What the preset walk reads from outside: the names under the shader
// folder (files, folders and links, made in a scratch folder from the
// input, one a line: "a/b.glsl" a file, "a/" a folder, "a>target" a link)
// and a stored shader path (the first line). The walk ends; every preset
// is a regular file under the root with a .glsl or .glslp extension, its
// name is the one its relative path gives and holds no "-", "/" or "_";
// the list is in byte order of the names; the stored path's match and
// stored text never throw.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/launcher_shader_presets.h"

#include "tests/support/text_split.h"

namespace {

namespace fs = std::filesystem;

// A relative name inside the root: no NUL, no "..", not absolute, at
// most four components of at most 100 bytes.
bool usable(const std::string &name) {
    if (name.empty() || name.size() > 400 || name.find('\0') != std::string::npos || name[0] == '/') return false;
    int parts = 0;
    for (const std::string &part : text_split(name, '/')) {
        if (part == ".." || part.size() > 100) return false;
        ++parts;
    }
    return parts <= 4;
}

// A folder of the name's path is a link already made.
bool through_link(const fs::path &root, const std::string &name) {
    fs::path at = root;
    const std::vector<std::string> parts = text_split(name, '/');
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        at /= parts[i];
        std::error_code ec;
        if (fs::is_symlink(at, ec)) return true;
    }
    return false;
}

struct Scratch {
    std::string root;
    Scratch() {
        char tmpl[] = "/tmp/fuzz_shader_tree_XXXXXX";
        if (mkdtemp(tmpl)) root = tmpl;
    }
    ~Scratch() {
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }
};

std::string lower_ext(const fs::path &p) {
    std::string ext = p.extension().string();
    for (char &c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Scratch scratch;
    if (scratch.root.empty()) return 0;
    const fs::path root = fs::path(scratch.root) / "shaders";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(root, ec);

    const std::vector<std::string> lines = text_split(std::string(reinterpret_cast<const char *>(data), size), '\n');
    const std::string stored = lines[0].find('\0') == std::string::npos ? lines[0] : "";
    for (size_t i = 1; i < lines.size() && i < 40; ++i) {
        const std::string &line = lines[i];
        const size_t arrow = line.find('>');
        const std::string name = line.substr(0, arrow);
        if (!usable(name)) continue;
        const fs::path at = root / name;
        if (through_link(root, name)) continue;  // writes stay inside the root
        fs::create_directories(at.parent_path(), ec);
        if (arrow != std::string::npos) {
            const std::string target = line.substr(arrow + 1);
            if (!target.empty() && target.find('\0') == std::string::npos) fs::create_symlink(target, at, ec);
        } else if (name.back() == '/') {
            fs::create_directories(at, ec);
        } else {
            std::ofstream(at) << "x";
        }
    }

    std::vector<ShaderPresetEntry> list;
    shader_presets_collect(root, list);
    const std::string prefix = root.generic_string() + "/";
    for (size_t i = 0; i < list.size(); ++i) {
        const ShaderPresetEntry &p = list[i];
        if (p.path.rfind(prefix, 0) != 0 || !fs::is_regular_file(p.path, ec)) std::abort();
        const std::string ext = lower_ext(p.path);
        if (ext != ".glsl" && ext != ".glslp") std::abort();
        std::string again;
        if (!shader_preset_name(fs::path(p.path.substr(prefix.size())), &again) || again != p.name) std::abort();
        if (p.name.find_first_of("-/_") != std::string::npos) std::abort();
        if (i > 0 && p.name < list[i - 1].name) std::abort();
        (void)shader_path_matches(p.path, stored.c_str());
        if (!shader_path_matches(p.path, p.path.c_str())) std::abort();
    }
    // The display-name rule over the raw input as a path.
    std::string name;
    (void)shader_preset_name(fs::path(stored), &name);
    (void)shader_preset_stored_text(stored, "SUPER NINTENDO");
    (void)shader_preset_stored_text(stored, nullptr);
    return 0;
}
