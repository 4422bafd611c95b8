// The ROM patch rows and the preparation before play (see
// launcher_ops_profiles.h): the verified source ROM, the patch applied in
// memory, the result checked against the release the host expects, and
// the cache file named by both SHA-1s written through the shared writer.
// Also the audio pack's one-time IPS patch beside the ROM.
#include "launcher/launcher_ops_profiles.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/file_write.h"
#include "launcher/ips_patch.h"
#include "launcher/launcher_files.h"
#include "launcher/vorlinui_digests.h"

namespace {

constexpr size_t kLongestExtension = 12;  // the dot included; longer ones become ".rom"

template <size_t N>
void put(char (&field)[N], const char *text) {
    launcher_files_copy_text(field, N, text);
}

const char *cache_folder(const LauncherModel *m) {
    const char *folder = static_cast<const char *>(m->rom_patch_pointers[0]);
    return folder ? folder : "";
}

bool separator(char c) { return c == '/' || c == '\\'; }

// The file name's extension with its dot, or "" without one.
const char *extension_of(const char *path) {
    const char *dot = std::strrchr(launcher_files_name_part(path), '.');
    return dot ? dot : "";
}

// Both files read whole; the caller frees them.
struct Loaded {
    unsigned char *rom = nullptr, *patch = nullptr;
    size_t rom_size = 0, patch_size = 0;
    ~Loaded() {
        std::free(rom);
        std::free(patch);
    }
    bool load(const char *rom_path, const char *patch_path) {
        return launcher_files_read_all(rom_path, &rom, &rom_size) &&
               launcher_files_read_all(patch_path, &patch, &patch_size);
    }
};

std::string sha1_text(const void *data, uint64_t size) {
    uint8_t digest[20];
    char text[41];
    vorlinui_sha1_compute(data, size, digest);
    vorlinui_sha1_hex(digest, text);
    return text;
}

int fail(LauncherModel *m, const char *status) {
    put(m->rom_status, status);
    return 0;
}

}  // namespace

extern "C" {

void launcher_model_set_rom_patch(LauncherModel *m, const char *path) {
    if (!m || !m->offers_rom_patch) return;
    put(m->settings.rom_patch_path, path);
    m->settings.rom_patch_enabled = m->settings.rom_patch_path[0] ? 1 : 0;
    m->patched_rom_path[0] = 0;
    m->patched_rom_sha1[0] = 0;
    m->rom_status[0] = 0;
}

void launcher_model_clear_rom_patch(LauncherModel *m) {
    if (!m) return;
    VorlinLauncherCSettings &s = m->settings;
    s.rom_patch_enabled = 0;
    s.rom_patch_path[0] = s.rom_patch_source[0] = s.rom_patch_sha1[0] = s.rom_patch_crc[0] = 0;
    m->patched_rom_path[0] = 0;
    m->patched_rom_sha1[0] = 0;
    m->rom_status[0] = 0;
}

void launcher_model_toggle_rom_patch(LauncherModel *m) {
    if (!m || !m->offers_rom_patch) return;
    if (!m->settings.rom_patch_path[0]) {
        m->settings.rom_patch_enabled = 0;
        put(m->rom_status, "Select a patch file first.");
        return;
    }
    m->settings.rom_patch_enabled = m->settings.rom_patch_enabled ? 0 : 1;
    m->patched_rom_path[0] = 0;
    m->patched_rom_sha1[0] = 0;
}

int launcher_model_prepare_rom_patch(LauncherModel *m) {
    if (!m) return 0;
    VorlinLauncherCSettings &s = m->settings;
    // 1. Nothing to patch: the selected ROM plays as it is.
    if (!m->offers_rom_patch || !s.rom_patch_enabled) {
        m->patched_rom_path[0] = 0;
        m->patched_rom_sha1[0] = 0;
        put(s.rom_patch_source, m->rom_selected ? m->rom_path : "");
        s.rom_patch_sha1[0] = 0;
        s.rom_patch_crc[0] = 0;
        return 1;
    }
    // 2. Only a ROM the host's digests recognised is patched.
    if (!launcher_model_rom_verified(m) || !m->rom_sha1[0])
        return fail(m, "The source ROM must verify before applying a patch.");
    // 3.
    const char *folder = cache_folder(m);
    if (!s.rom_patch_path[0] || !folder[0]) return fail(m, "Patch file or cache directory is unavailable.");
    // 4.
    Loaded in;
    if (!in.load(m->rom_path, s.rom_patch_path)) return fail(m, "Could not read the source ROM or patch file.");
    // 5.
    uint8_t *image = nullptr;
    uint64_t image_size = 0;
    if (!rom_patch_apply(in.rom, in.rom_size, in.patch, in.patch_size, &image, &image_size))
        return fail(m, "Patch rejected: wrong source, invalid data, or checksum failure.");
    struct Freed {
        uint8_t *p;
        ~Freed() { std::free(p); }
    } freed{image};
    // 6. The host names the release it was built for by the patched ROM's SHA-1.
    const std::string patch_sha1 = sha1_text(in.patch, in.patch_size);
    const std::string image_sha1 = sha1_text(image, image_size);
    if (m->rom_patch_release && m->rom_patch_release[0] && strcasecmp(m->rom_patch_release, image_sha1.c_str()) != 0)
        return fail(m, "This executable was built for a different patch release.");
    // 7. Kept with the rest of the record at the end, so a failure below
    // leaves an earlier preparation's texts matching each other.
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", unsigned(vorlinui_crc32_compute(image, image_size)));
    // 8. "<folder>[/]<ROM SHA-1>-<patch SHA-1><ext>"
    const char *ext = extension_of(m->rom_path);
    if (!ext[0] || std::strlen(ext) > kLongestExtension) ext = ".rom";
    const size_t folder_len = std::strlen(folder);
    const char *slash = separator(folder[folder_len - 1]) ? "" : "/";
    const std::string cache = std::string(folder) + slash + m->rom_sha1 + "-" + patch_sha1 + ext;
    if (cache.size() >= LAUNCHER_PATH_BYTES) return fail(m, "The patched-ROM cache path is too long.");
    // 9. Through "<cache>.tmp" renamed over any older file of the same name.
    FileWriteStep step = FILE_WRITE_STEP_NONE;
    if (!file_write_all_report(cache.c_str(), image, size_t(image_size), 0, nullptr, 0, &step))
        return fail(m, step == FILE_WRITE_STEP_RENAME ? "Could not publish the patched-ROM cache."
                                                      : "Could not write the patched-ROM cache.");
    // 10.
    put(m->patched_rom_path, cache.c_str());
    put(m->patched_rom_sha1, image_sha1.c_str());
    put(s.rom_patch_sha1, image_sha1.c_str());
    put(s.rom_patch_crc, crc);
    put(s.rom_patch_source, m->rom_path);
    put(m->rom_status, "Patch prepared and checksum-verified.");
    return 1;
}

void launcher_model_apply_msu1_patch(LauncherModel *m) {
    if (!m || !m->audio_pack_applies || !m->rom_selected || !m->audio_pack_source[0]) return;
    Loaded in;
    if (!in.load(m->rom_path, m->audio_pack_source)) return;
    uint8_t *image = nullptr;
    uint64_t image_size = 0;
    if (!ips_apply(in.rom, in.rom_size, in.patch, in.patch_size, &image, &image_size)) {
        std::fprintf(stderr, "launcher: IPS patch failed (%s)\n", m->audio_pack_source);
        return;
    }
    // "<folder><stem>.msu1<ext>" beside the ROM.
    const char *name = launcher_files_name_part(m->rom_path);
    const char *ext = extension_of(m->rom_path);
    const int folder_len = int(name - m->rom_path);
    const int stem_len = int(ext[0] ? ext - name : std::strlen(name));
    char out[2 * LAUNCHER_PATH_BYTES];
    std::snprintf(out, sizeof out, "%.*s%.*s.msu1%s", folder_len, m->rom_path, stem_len, name, ext);
    if (std::strlen(out) >= LAUNCHER_PATH_BYTES) {  // could not be selected afterwards
        std::free(image);
        std::fprintf(stderr, "launcher: cannot write %s\n", out);
        return;
    }
    FileWriteStep step = FILE_WRITE_STEP_NONE;
    const int written = file_write_all_report(out, image, size_t(image_size), 0, nullptr, 0, &step);
    std::free(image);
    if (!written) {
        const bool short_write = step == FILE_WRITE_STEP_WRITE || step == FILE_WRITE_STEP_CLOSE;
        std::fprintf(stderr, short_write ? "launcher: short write to %s\n" : "launcher: cannot write %s\n", out);
        return;
    }
    std::fprintf(stderr, "launcher: wrote MSU-1 patched ROM: %s\n", out);
    launcher_model_set_rom(m, out);
    m->audio_pack_applies = 0;
    m->audio_pack_handled = 1;
}

void launcher_model_skip_msu1_patch(LauncherModel *m) {
    if (!m || !m->audio_pack_applies) return;
    m->audio_pack_applies = 0;
    m->audio_pack_handled = 1;
}

}  // extern "C"
