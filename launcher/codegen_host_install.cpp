// Installing a toolchain pack archive into the preferred cache: extracted
// into ".staging-host" after every member was checked, moved under its
// version tag, "latest" and the project's toolchain link pointed at it,
// activated, and the host's older installs removed.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/codegen_host_archive.h"
#include "launcher/codegen_host_env.h"
#include "launcher/codegen_host_install.h"
#include "launcher/codegen_host_service.h"
#include "launcher/codegen_host_state.h"

namespace {

namespace fs = std::filesystem;

// Turns a toolchain archive into an active pack in the shared cache. The archive is unpacked into
// a staging folder, its pack root is found, a tag is made from the version in its json file, and
// the root is moved to a folder of that name in the cache. Then the "latest" entry and the
// project's link are updated, the pack is activated, and older packs are cleared last. Failures
// before the move remove the staging folder again, and each failure returns 0 with a line in the
// caller's buffer.
void report(CodegenProgressFn progress, void *user, const char *text, float fraction) {
    if (progress) progress(user, text, fraction);
}

// Returns 0 so that a caller can report and leave in one statement; a null or zero-sized buffer is
// skipped.
int fail(char *err, size_t size, const char *text) {
    if (err && size) std::snprintf(err, size, "%s", text);
    return 0;
}

bool is_tag_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
}

// The json file is what tells a pack from some other folder, and both removals that rely on it
// leave unmarked folders alone. The check follows links, so a link to a pack counts as marked.
bool has_marker(const char *dir) {
    char json[CODEGEN_BIN_BYTES];
    return join_path(json, sizeof json, dir, "quensel-toolchain.json") && codegen_is_file(json);
}

// A link goes as a link; a folder with its tree, links inside it removed
// as links.
void remove_tree(const char *path) {
    if (codegen_is_link(path)) {
        unlink(path);
        return;
    }
    // Errors are dropped and a missing path is no error; callers notice leftovers when their next
    // mkdir or move fails.
    std::error_code ec;
    fs::remove_all(path, ec);
}

// Renamed, else copied with links and modes kept and the source removed.
bool move_tree(const char *from, const char *to) {
    // rename cannot cross file systems, nor replace a folder that has content, hence the copy
    // below.
    if (std::rename(from, to) == 0) return true;
    std::error_code ec;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        // A half-made copy is removed so that it cannot be taken for an installed pack.
        fs::remove_all(to, ec);
        return false;
    }
    fs::remove_all(from, ec);
    return true;
}

// Device and inode together identify a file, so two different spellings or a link and its target
// compare equal.
bool same_file(const char *a, const char *b) {
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool same_real_path(const char *a, const char *b) {
    char ra[PATH_MAX], rb[PATH_MAX];
    return realpath(a, ra) && realpath(b, rb) && std::strcmp(ra, rb) == 0;
}

void point_latest(const char *cache_root, const char *pack) {
    char latest[CODEGEN_BIN_BYTES], cmake[CODEGEN_BIN_BYTES];
    if (!join_path(latest, sizeof latest, cache_root, "latest")) return;
    if (std::strcmp(latest, pack) == 0) return;
    // Nothing to do when "latest" already resolves to this pack and holds a cmake.
    if (join_path(cmake, sizeof cmake, latest, "bin/cmake") && codegen_is_file(cmake) &&
        same_real_path(latest, pack))
        return;
    // A link is dropped whatever it points to, a real folder only when it carries the pack's json
    // file.
    if (codegen_is_link(latest)) unlink(latest);
    else if (codegen_is_dir(latest) && has_marker(latest)) remove_tree(latest);
    if (symlink(pack, latest) == 0) return;
    // Where no link can be made, "latest" becomes a copy. The result is not checked, because the
    // installer activates the pack by its own path first and needs "latest" only as a second try.
    std::error_code ec;
    fs::copy(pack, latest, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
}

void link_project_toolchain(const char *pack) {
    if (!g_project_root[0]) return;
    char entry[CODEGEN_PATH_BYTES], root[CODEGEN_BIN_BYTES];
    if (!join_path(entry, sizeof entry, g_project_root, "toolchain")) return;
    // A usable pack or an existing folder at this place is the project's own choice and is kept,
    // even if it is older than the new pack.
    if (unwrap_toolchain_pack_root(entry, root, sizeof root) || codegen_is_dir(entry)) return;
    if (codegen_is_link(entry)) unlink(entry);  // a dangling link
    if (!codegen_exists_here(entry)) symlink(pack, entry);
}

}  // namespace

// Makes a version usable as a folder name: other characters become '_', so "1.0 beta/2" gives
// "1.0_beta_2" and no slash can reach the path. An absent or unfinished value, "latest", or a
// leading dot gives "offline"; this also rules out ".." and a clash with the staging folder.
void toolchain_tag_from_json(const char *text, char *out, size_t size) {
    char value[64] = "";
    if (const char *key = std::strstr(text, "\"version\""))
        if (const char *open = std::strchr(key + 9, '"'))
            if (const char *close = std::strchr(open + 1, '"')) {
                size_t len = size_t(close - open - 1);
                if (len > 63) len = 63;
                std::memcpy(value, open + 1, len);
                value[len] = '\0';
            }
    char tag[80];
    size_t n = 0;
    for (const char *p = value; *p && n < 79; ++p) tag[n++] = is_tag_char(*p) ? *p : '_';
    tag[n] = '\0';
    if (!tag[0] || std::strcmp(tag, "latest") == 0 || tag[0] == '.') std::strcpy(tag, "offline");
    codegen_copy(out, size, tag);
}

void toolchain_pack_tag(const char *pack_root, char *out, size_t size) {
    char path[CODEGEN_BIN_BYTES], text[2048] = "";
    // If the json file cannot be read, text stays empty and the tag becomes "offline".
    if (join_path(path, sizeof path, pack_root, "quensel-toolchain.json"))
        if (FILE *f = std::fopen(path, "rb")) {
            size_t got = std::fread(text, 1, sizeof text - 1, f);
            text[got] = '\0';
            std::fclose(f);
        }
    toolchain_tag_from_json(text, out, size);
}

void toolchain_cleanup_older_installs(const char *cache_root, const char *new_root) {
    // Nothing is deleted unless the new pack really lies in this cache or is the cache folder
    // itself, with links resolved.
    if (!codegen_real_path_within(new_root, cache_root, 0) && !same_file(new_root, cache_root)) return;
    std::error_code ec;
    for (fs::directory_iterator it(cache_root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string path = it->path().string();
        // Names with a leading dot, such as the staging folder, and "latest" are not version
        // folders.
        if (name.empty() || name[0] == '.' || name == "latest") continue;
        bool tag_like = true;
        for (char c : name) tag_like = tag_like && is_tag_char(c);
        if (!tag_like) continue;  // ".broken" names are tag characters too
        if (!codegen_is_link(path.c_str()) && !codegen_is_dir(path.c_str())) continue;
        if (!has_marker(path.c_str())) continue;  // through a link: a link to a pack
        // Keeps an entry that contains the new pack, is the same folder, or lies inside it. After
        // installing 1.0.14, a marked 1.0.13 folder is removed, while a link to 1.0.14 resolves to
        // the same folder and stays.
        if (codegen_real_path_within(new_root, path.c_str(), 1) || same_file(path.c_str(), new_root) ||
            codegen_real_path_within(path.c_str(), new_root, 1))
            continue;
        remove_tree(path.c_str());
    }
}

extern "C" int host_install_toolchain_from_zip(const char *zip, CodegenProgressFn progress, void *user, char *err,
                                               size_t err_size) {
    if (err && err_size) err[0] = '\0';
    char cache[CODEGEN_BIN_BYTES], staging[CODEGEN_BIN_BYTES], parent[CODEGEN_BIN_BYTES];
    if (!preferred_toolchain_cache_root(cache, sizeof cache))
        return fail(err, err_size, "Cannot resolve shared toolchain directory.");
    codegen_make_dirs(cache);
    if (!join_path(staging, sizeof staging, cache, ".staging-host") || std::strlen(staging) > 1399)
        return fail(err, err_size, "Staging path too long.");
    report(progress, user, "Extracting portable cmake/clang\xE2\x80\xA6", 0.45f);
    if (!zip || !codegen_is_file(zip)) {
        if (err && err_size) std::snprintf(err, err_size, "Toolchain zip not found: %s", zip ? zip : "");
        return 0;
    }
    if (!dirname_copy(parent, sizeof parent, staging)) return fail(err, err_size, "Bad extract destination.");
    codegen_make_dirs(parent);
    // Leftovers of an interrupted install must go first, since the mkdir below fails on an
    // existing folder and old files would mix with the new ones.
    remove_tree(staging);
    if (mkdir(staging, 0755) != 0) return fail(err, err_size, "Bad extract destination.");

    std::string unsafe;
    int extracted = toolchain_archive_extract(zip, staging, &unsafe);
    if (extracted == TOOLCHAIN_EXTRACT_UNSAFE) {
        remove_tree(staging);
        if (err && err_size) std::snprintf(err, err_size, "Toolchain archive holds an unsafe entry: %s", unsafe.c_str());
        return 0;
    }
    if (extracted != TOOLCHAIN_EXTRACT_DONE) {
        remove_tree(staging);
        return fail(err, err_size, "Failed to extract toolchain zip.");
    }

    char root[CODEGEN_BIN_BYTES];
    if (!unwrap_toolchain_pack_root(staging, root, sizeof root)) {
        // The install has already failed here; looking one level down merely picks the message,
        // telling a pack folder found inside the archive from an archive without one.
        bool deeper = false;
        std::error_code ec;
        for (fs::directory_iterator it(staging, ec), end; !ec && it != end && !deeper; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            char found[CODEGEN_BIN_BYTES];
            if (name[0] != '.' && it->is_directory(ec) &&
                unwrap_toolchain_pack_root(it->path().c_str(), found, sizeof found))
                deeper = true;
        }
        remove_tree(staging);
        return fail(err, err_size, deeper ? "Extracted toolchain but cmake was not found." : "Toolchain zip missing bin/cmake.");
    }

    char tag[80], dest[CODEGEN_BIN_BYTES];
    toolchain_pack_tag(root, tag, sizeof tag);
    if (!join_path(dest, sizeof dest, cache, tag) || std::strlen(dest) > 1399) {
        remove_tree(staging);
        return fail(err, err_size, "Install path too long.");
    }
    report(progress, user, "Installing into shared toolchain cache\xE2\x80\xA6", 0.70f);
    // An install with the same tag is replaced; rename would refuse a destination folder that
    // still has content.
    remove_tree(dest);
    codegen_make_dirs(cache);
    // A root below the staging folder leaves that folder behind after the move and it must be
    // removed; a root equal to it has moved away whole.
    const bool nested = std::strcmp(root, staging) != 0;
    if (!move_tree(root, dest)) {
        remove_tree(staging);
        return fail(err, err_size, "Installed toolchain missing bin/cmake.");
    }
    if (nested) remove_tree(staging);
    char check[CODEGEN_BIN_BYTES];
    if (!unwrap_toolchain_pack_root(dest, check, sizeof check))
        return fail(err, err_size, "Installed toolchain missing bin/cmake.");

    point_latest(cache, dest);
    report(progress, user, "Activating toolchain\xE2\x80\xA6", 0.85f);
    link_project_toolchain(dest);
    char bin[CODEGEN_BIN_BYTES], latest[CODEGEN_BIN_BYTES];
    if (join_path(bin, sizeof bin, dest, "bin")) write_project_toolchain_stamp(bin);
    // The versioned path is tried first, then the same pack through "latest".
    if (!activate_installed_pack_root(dest) &&
        !(join_path(latest, sizeof latest, cache, "latest") && activate_installed_pack_root(latest)))
        return fail(err, err_size,
                    "Extracted toolchain but bin/cmake is missing or will not run (bin/cmake --version failed).");
    report(progress, user, "Removing older toolchain installs\xE2\x80\xA6", 0.92f);
    // Comes after activation, so a pack that will not run leaves the other versions in the cache.
    toolchain_cleanup_older_installs(cache, dest);
    return 1;
}
