// The shader presets: the walk of the shader root (directory links not
// followed, links to files followed, error codes throughout), the display
// names, the byte-order sort, the identity test against a stored path and
// the text stored for a chosen preset.
#include "launcher/launcher_shader_presets.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "launcher/launcher_shell.h"
#include "launcher/launcher_ui_probe.h"

namespace fs = std::filesystem;

// A refresh empties the list and fills it from a fresh walk that filters each entry by file type,
// then extension, then path components, and sorts what is left by display name. Choosing a preset
// turns its full path into a shorter stored text, and the match test goes the other way by
// resolving that text against the working directory and then the executable's folder. The root
// path and the walk count live for the whole process.
std::vector<ShaderPresetEntry> g_shader_presets;

namespace {

fs::path s_root;
// Guards s_root, which is not to be read before this is true.
bool s_root_built = false;
int s_walks = 0;

// ASCII only and independent of the locale, so the bytes of UTF-8 names pass through unchanged.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A regular file: the entry's own type when the walk knows it and it is
// not a link, else the status of the path (following links).
bool regular_file(const fs::directory_entry &entry) {
    std::error_code ec;
    // Describes the link itself, not its target, so links can be told apart and sent to the second
    // query.
    const fs::file_status own = entry.symlink_status(ec);
    if (!ec && own.type() != fs::file_type::none && own.type() != fs::file_type::unknown &&
        own.type() != fs::file_type::symlink)
        return own.type() == fs::file_type::regular;
    const fs::file_status followed = fs::status(entry.path(), ec);
    return !ec && followed.type() == fs::file_type::regular;
}

// Only the last extension counts: "a.GLSLP" passes, "a.glsl.bak" does not.
bool preset_extension(const fs::path &file) {
    std::string ext = file.extension().string();
    for (char &c : ext) c = ascii_lower(c);
    return ext == ".glsl" || ext == ".glslp";
}

}  // namespace

const fs::path &shader_presets_root(void) {
    if (!s_root_built) {
        s_root = fs::path(asset("assets/shaders"));
        s_root_built = true;
    }
    return s_root;
}

int shader_presets_walk_count(void) { return s_walks; }

// Every component is tested, so a file in a folder named "_inc" is left out too. For example
// "crt/my-geom.glslp" becomes "Crt My Geom".
bool shader_preset_name(const fs::path &relative, std::string *name) {
    if (relative.empty()) return false;
    for (const fs::path &part : relative) {
        const std::string text = part.string();
        if (!text.empty() && (text[0] == '_' || text[0] == '.')) return false;
    }
    // Works on a copy, because replace_extension changes the path it is called on.
    std::string out = fs::path(relative).replace_extension().generic_string();
    for (char &c : out)
        if (c == '-' || c == '/' || c == '_') c = ' ';
    for (size_t i = 0; i < out.size(); ++i)
        if (i == 0 || is_blank(out[i - 1])) out[i] = ascii_upper(out[i]);
    // A null name is allowed and leaves only the yes or no answer.
    if (name) *name = out;
    return true;
}

void shader_presets_collect(const fs::path &root, std::vector<ShaderPresetEntry> &out) {
    std::error_code ec;
    const fs::file_status root_status = fs::status(root, ec);
    if (ec || !fs::exists(root_status)) return;
    // Marks where the new entries begin, so the sort leaves entries already in out where they
    // were.
    const size_t first = out.size();
    fs::recursive_directory_iterator it(root, ec);
    const fs::recursive_directory_iterator end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry &entry = *it;
        if (!regular_file(entry) || !preset_extension(entry.path())) continue;
        // A separate error code: a failure here skips one file, while an error in ec ends the
        // walk.
        std::error_code rel_ec;
        const fs::path relative = fs::relative(entry.path(), root, rel_ec);
        if (rel_ec) continue;
        ShaderPresetEntry preset;
        if (!shader_preset_name(relative, &preset.name)) continue;
        preset.path = (root / relative).generic_string();
        out.push_back(std::move(preset));
    }
    std::sort(out.begin() + std::ptrdiff_t(first), out.end(),
              [](const ShaderPresetEntry &a, const ShaderPresetEntry &b) { return a.name < b.name; });
}

void refresh_shader_presets(void) {
    // Needed because shader_presets_collect appends; without it each refresh would list every
    // preset again.
    g_shader_presets.clear();
    const fs::path &root = shader_presets_root();
    ++s_walks;
    if (ui_probe_armed()) ui_probe_note("shader_walks:" + std::to_string(s_walks));
    shader_presets_collect(root, g_shader_presets);
}

bool shader_path_matches(const std::string &preset_path, const char *stored) {
    if (!stored || !stored[0]) return false;
    std::error_code ec;
    // A stored path that does not exist from the working directory sets ec or gives false, and the
    // second base is then tried.
    if (fs::equivalent(fs::path(preset_path), fs::path(stored), ec) && !ec) return true;
    std::error_code ec2;
    const bool same = fs::equivalent(fs::path(preset_path), fs::path(asset(stored)), ec2);
    return same && !ec2;
}

std::string shader_preset_stored_text(const std::string &preset_path, const char *platform_name) {
    // An exact, case-sensitive comparison; other spellings and null use the working directory.
    const bool under_root = platform_name && std::strcmp(platform_name, "SUPER NINTENDO") == 0;
    std::error_code ec;
    const fs::path base = under_root ? shader_presets_root() : fs::current_path(ec);
    // Only the current_path branch can have set ec by this point.
    if (ec || base.empty()) return preset_path;
    const fs::path relative = fs::relative(fs::path(preset_path), base, ec);
    // No relative path between them: the empty answer, as an error.
    if (ec || relative.empty()) return preset_path;
    // A file crt/a.glsl under the root is stored as "assets/shaders/crt/a.glsl", which
    // shader_path_matches finds through asset() whatever the working directory is.
    if (under_root) return (fs::path("assets/shaders") / relative).generic_string();
    return relative.generic_string();
}
