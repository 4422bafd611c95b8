/* The GLSL shader presets the DISPLAY panel's Shader row offers: the
 * files ending in .glsl or .glslp (any case) under the program's
 * assets/shaders folder and its sub-folders, listed by a display name
 * made from their path, rebuilt from the folder each time the row is
 * drawn; the test whether a preset is the file a stored shader path
 * names; and the text stored when a preset is chosen. UI thread. */
#ifndef PSX_LAUNCHER_LAUNCHER_SHADER_PRESETS_H
#define PSX_LAUNCHER_LAUNCHER_SHADER_PRESETS_H

#include <filesystem>
#include <string>
#include <vector>

/* One preset: its display name and the file's full path in generic form
 * ("/" between directories). */
struct ShaderPresetEntry {
    std::string name;
    std::string path;
};

/* The launcher's preset list: empty at start, refilled by
 * refresh_shader_presets. */
extern std::vector<ShaderPresetEntry> g_shader_presets;

/* The list rebuilt from the shader root (asset("assets/shaders"), built
 * at the first call and kept); a missing root leaves it empty. Each call
 * is one walk, counted and noted to the UI probe ("shader_walks:N"). */
void refresh_shader_presets(void);
/* Walks since the process started. */
int shader_presets_walk_count(void);
/* The shader root (built on first use, as the first refresh builds it). */
const std::filesystem::path &shader_presets_root(void);

/* The presets under root appended to out, sorted by name (byte order,
 * equal names in no defined order). File-system errors end the walk with
 * what was found; never throws. */
void shader_presets_collect(const std::filesystem::path &root, std::vector<ShaderPresetEntry> &out);
/* A preset's relative path as listed: false when a component starts with
 * "_" or "."; else true with the display name (extension removed, "-",
 * "/" and "_" as spaces, each word's first character upper-cased). */
bool shader_preset_name(const std::filesystem::path &relative, std::string *name);

/* Whether the preset file is the one the stored path names: by file
 * identity, the stored path as it is (against the working directory),
 * then as asset(stored) (against the executable's folder). An empty or
 * null stored path matches nothing. */
bool shader_path_matches(const std::string &preset_path, const char *stored);

/* The text stored for a chosen preset: its path relative to the working
 * directory, or for the "SUPER NINTENDO" platform "assets/shaders" joined
 * with its path relative to the shader root; the full path when no
 * relative path can be computed. */
std::string shader_preset_stored_text(const std::string &preset_path, const char *platform_name);

#endif
