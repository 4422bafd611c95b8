// The launcher model's image selection (size text, cartridge digests,
// the disc of the set, the disc verdict, the audio pack) and its BIOS
// check (see launcher_model.h).
#include "launcher/launcher_model.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/launcher_files.h"
#include "launcher/vorlinui_digests.h"

namespace {

constexpr const char *kUnverifiedDisc = "No disc check is available; this disc was not verified.";

template <size_t N>
void put(char (&field)[N], const char *text) {
    launcher_files_copy_text(field, N, text);
}

// A cartridge's digests over its image: an iNES file ("NES" and byte 26)
// without its 16-byte header, a file with 512 bytes over a multiple of
// 1 KiB without that copier header, any other file whole.
void hash_cartridge(LauncherModel *m, const unsigned char *data, size_t size) {
    size_t skip = 0;
    if (size >= 17 && data[0] == 'N' && data[1] == 'E' && data[2] == 'S' && data[3] == 26)
        skip = 16;
    else if (size % 1024 == 512)
        skip = 512;
    const unsigned char *image = data + skip;
    const uint64_t length = size - skip;

    const uint32_t crc = vorlinui_crc32_compute(image, length);
    m->crc32_match = m->has_expected_crc32 && crc == m->expected_crc32;
    uint8_t sha256[32];
    vorlinui_sha256_compute(image, length, sha256);
    for (size_t i = 0; i < m->expected_sha256_count; ++i)
        if (std::memcmp(m->expected_sha256[i], sha256, 32) == 0) m->sha256_match = 1;
    uint8_t sha1[20];
    vorlinui_sha1_compute(image, length, sha1);
    vorlinui_sha1_hex(sha1, m->rom_sha1);
    for (size_t i = 0; i < m->expected_sha1_count; ++i)
        if (m->expected_sha1[i] && strcasecmp(m->expected_sha1[i], m->rom_sha1) == 0) m->sha1_match = 1;
}

// The size text of a file that opens and is not empty; a cartridge's
// bytes are read whole and hashed.
void measure_image(LauncherModel *m) {
    put(m->rom_size_text, "--");
    m->crc32_match = m->sha256_match = m->sha1_match = 0;
    m->rom_sha1[0] = 0;
    if (!m->rom_selected || !launcher_files_opens(m->rom_path)) return;
    long long size = 0;
    const bool cartridge = m->profile && !m->profile->is_disc;
    if (cartridge) {
        unsigned char *data = nullptr;
        size_t got = 0;
        if (!launcher_files_read_all(m->rom_path, &data, &got)) return;
        if (got > 0) hash_cartridge(m, data, got);
        std::free(data);
        size = (long long)got;
    } else {
        struct stat st {};
        if (stat(m->rom_path, &st) != 0) return;
        size = (long long)st.st_size;
    }
    if (size <= 0) return;
    std::snprintf(m->rom_size_text, sizeof m->rom_size_text, "%.2f MB (%ld Mbit)", double(size) / (1024.0 * 1024.0),
                  long(size / 131072));
}

// The entry of the set that the selected image is: by path (located, else
// the host's), else by lower-case stem.
void match_disc_set(LauncherModel *m) {
    if (m->disc_count <= 0) {
        m->disc_index = -1;
        return;
    }
    if (!m->rom_selected) return;
    char stem[128];
    launcher_files_stem_lower(m->rom_path, stem, sizeof stem);
    int found = -1;
    for (int i = 0; i < m->disc_count && found < 0; ++i)
        if (std::strcmp(launcher_model_disc_path(m, i), m->rom_path) == 0) found = i;
    for (int i = 0; i < m->disc_count && found < 0; ++i) {
        const char *path = launcher_model_disc_path(m, i);
        if (!path[0]) continue;
        char other[128];
        launcher_files_stem_lower(path, other, sizeof other);
        if (std::strcmp(other, stem) == 0) found = i;
    }
    if (found >= 0) {
        m->disc_index = found;
        m->settings.selected_disc = launcher_model_disc_number(m, found);
        return;
    }
    const int at = m->disc_index >= 0 && m->disc_index < m->disc_count ? m->disc_index : 0;
    put(m->disc_located[at], m->rom_path);
}

// The verdict kept from a check's record, each text cut to its field.
void keep_verdict(LauncherModel *m, const VorlinLauncherCDiscVerify &r) {
    VorlinLauncherCDiscVerify &k = m->disc_check;
    put(k.serial, r.serial);
    put(k.region, r.region);
    k.identified = r.identified;
    k.verdict = r.verdict;
    k.tracks = r.tracks;
    k.netplay_ok = r.netplay_ok;
    put(k.fingerprint, r.fingerprint);
    put(k.message, r.message);
}

// A record from a check whose texts may not be terminated: the copy
// stops at each field's end.
void verify_disc(LauncherModel *m) {
    std::memset(&m->disc_check, 0, sizeof m->disc_check);
    if (!m->rom_selected) return;
    VorlinLauncherCDiscVerify r;
    std::memset(&r, 0, sizeof r);
    bool answered = m->disc_verify && m->disc_verify(m->rom_path, &r);
    if (!answered && m->profile && m->profile->verify_hook) {
        std::memset(&r, 0, sizeof r);
        answered = m->profile->verify_hook(m->rom_path, &r) != 0;
    }
    if (answered) {
        keep_verdict(m, r);
        return;
    }
    // Nobody checked the disc: say so, and let it play.
    VorlinLauncherCDiscVerify &k = m->disc_check;
    put(k.region, m->region_text);
    k.identified = 0;
    k.verdict = 2;
    put(k.message, kUnverifiedDisc);
}

}  // namespace

extern "C" {

void launcher_model_set_rom(LauncherModel *m, const char *path) {
    if (!m) return;
    m->error_text[0] = 0;
    if (!path || !*path) {
        m->rom_selected = 0;
        m->rom_path[0] = 0;
    } else {
        put(m->rom_path, path);
        m->rom_selected = 1;
    }
    m->patched_rom_path[0] = 0;
    m->patched_rom_sha1[0] = 0;
    m->rom_status[0] = 0;

    put(m->rom_display_name, m->rom_selected ? launcher_files_name_part(m->rom_path) : "(none)");
    measure_image(m);
    match_disc_set(m);
    if (m->profile && m->profile->is_disc) verify_disc(m);
    m->audio_pack_applies = m->offers_audio_pack && m->audio_pack_source[0] && m->rom_selected && m->crc32_match &&
                            !m->audio_pack_off;
    if (m->bios_step && m->bios_verify_ex) launcher_model_refresh_bios_status(m);
}

void launcher_model_verify_bios(const LauncherModel *m, const char *path, int *usable, int *mismatch,
                                int *needs_prepare, int *not_applicable, char *status, size_t status_size) {
    int u = 0, mm = 0, np = 0, na = 0;
    char text[256] = "";
    if (!path) path = "";
    const bool openbios = !*path;
    if (!m || !m->bios_step) {
        u = 1;
    } else {
        VorlinLauncherCBiosVerify r;
        std::memset(&r, 0, sizeof r);
        int answer = -1;  // -1: no verifier
        if (m->bios_verify_ex)
            answer = m->bios_verify_ex(m->persist_user, path, m->rom_selected ? m->rom_path : "", &r) ? 1 : 0;
        else if (m->bios_verify)
            answer = m->bios_verify(path, &r) ? 1 : 0;

        if (answer < 0) {
            if (openbios) {
                u = 1;
                if (!m->bios_status_text) launcher_files_copy_text(text, sizeof text, "Using OpenBIOS.");
            } else if (launcher_files_opens(path)) {
                u = 1;
            } else {
                launcher_files_copy_text(text, sizeof text, "BIOS file not found.");
            }
        } else if (answer == 0) {
            launcher_files_copy_text(text, sizeof text, "BIOS verification failed.");
        } else {
            na = r.not_applicable ? 1 : 0;
            u = r.usable || na ? 1 : 0;
            mm = r.mismatch ? 1 : 0;
            np = openbios ? 0 : (r.needs_prepare ? 1 : 0);
            char message[sizeof r.message];
            launcher_files_copy_text(message, sizeof message, r.message);  // the field may be unterminated
            launcher_files_copy_text(text, sizeof text, message);
            if (openbios && !text[0] && u && !m->bios_status_text)
                launcher_files_copy_text(text, sizeof text, "Using OpenBIOS.");
        }
    }
    if (usable) *usable = u;
    if (mismatch) *mismatch = mm;
    if (needs_prepare) *needs_prepare = np;
    if (not_applicable) *not_applicable = na;
    launcher_files_copy_text(status, status_size, text);
}

void launcher_model_refresh_bios_status(LauncherModel *m) {
    if (!m) return;
    char bios[sizeof m->settings.bios_path];
    launcher_files_copy_text(bios, sizeof bios, m->settings.bios_path);
    launcher_model_verify_bios(m, bios, &m->bios_usable, &m->bios_mismatch, &m->bios_needs_prepare,
                               &m->bios_not_applicable, m->bios_status, sizeof m->bios_status);
}

}  // extern "C"
