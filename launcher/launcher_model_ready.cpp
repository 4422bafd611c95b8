// The readiness questions of the setup wizard and the footer, the setup's
// close, and the memory cards' used blocks (see launcher_choices.h).
#include <cstring>

#include "launcher/launcher_choices.h"
#include "launcher/launcher_setup.h"

namespace {

// Used blocks shown for an uninspected card when nobody can inspect one.
constexpr int kDefaultCardMask[2] = {37, 9};

// measure_image leaves "--" when the image does not open, cannot be read or is empty, so this also
// tells whether the image was usable as a file.
bool size_known(const LauncherModel *m) { return std::strcmp(m->rom_size_text, "--") != 0; }

bool is_disc_profile(const LauncherModel *m) { return m->profile && m->profile->is_disc; }

// A disc profile's verdict that refuses the disc: none yet, or failed.
bool disc_refused(const LauncherModel *m) {
    // Verdict 2, given when nobody checked the disc, is not refused, so an unverified disc can
    // still be played.
    return is_disc_profile(m) && (m->disc_check.verdict == 0 || m->disc_check.verdict == 3);
}

// A kind of digest counts only if the profile expects one, so with no expectations the result is
// true. When several kinds are expected, each has to match; within a list of SHA values one hit is
// enough.
bool every_digest_matched(const LauncherModel *m) {
    if (m->has_expected_crc32 && !m->crc32_match) return false;
    if (m->expected_sha256_count > 0 && !m->sha256_match) return false;
    if (m->expected_sha1_count > 0 && !m->sha1_match) return false;
    return true;
}

}  // namespace

extern "C" {

int launcher_model_bios_applies(const LauncherModel *m) { return m && m->bios_step && !m->bios_not_applicable; }

int launcher_model_bios_missing(const LauncherModel *m) { return launcher_model_bios_applies(m) && !m->bios_usable; }

int launcher_model_bios_blocks_play(const LauncherModel *m) {
    // Answers yes only when the BIOS is what stands in the way: a running job, an unreadable image
    // or a refused disc gives 0.
    if (!m || !m->bios_step || m->busy) return 0;
    if (!m->rom_selected || !size_known(m) || disc_refused(m)) return 0;
    if (!m->settings.bios_path[0]) return 0;  // OpenBIOS
    if (m->bios_needs_prepare) return 1;
    // When bios_status_text is set, an unusable BIOS is not reported as a blocker here, though
    // launcher_model_can_launch still refuses it.
    return !m->bios_status_text && !m->bios_usable ? 1 : 0;
}

int launcher_model_setup_media_confirm_only(const LauncherModel *m) {
    return m && m->codegen_available && !m->sources_missing && (m->generate || m->disc_convert) ? 1 : 0;
}

int launcher_model_setup_needs_bios_regen(const LauncherModel *m) {
    return m && m->codegen_available && m->bios_step && m->settings.bios_path[0] && m->bios_needs_prepare ? 1 : 0;
}

int launcher_model_can_finish_setup(const LauncherModel *m) {
    if (!m || m->busy || !m->rom_selected) return 0;
    if (m->bios_step && !m->bios_usable) return 0;
    // Each disc of a set has to be ready, not just the selected one.
    if (m->disc_count > 0 && launcher_model_discs_ready_count(m) < m->disc_count) return 0;
    // Missing sources hold the setup open until a job has finished.
    if (m->sources_missing && !m->job_finished) return 0;
    if (disc_refused(m)) return 0;
    if (is_disc_profile(m) && m->netplay_active && !m->disc_check.netplay_ok) return 0;
    return 1;
}

void launcher_model_finish_setup(LauncherModel *m) {
    // The conditions are tested again here, so a caller cannot close an incomplete setup; the
    // choices are persisted before the wizard closes.
    if (!launcher_model_can_finish_setup(m)) return;
    launcher_setup_persist(m);
    m->setup_open = 0;
    m->progress_title[0] = 0;
    m->error_text[0] = 0;
}

int launcher_model_can_launch(const LauncherModel *m) {
    if (!m || !m->rom_selected || !size_known(m) || m->busy) return 0;
    // A patch that is switched on without a chosen file blocks the launch.
    if (m->offers_rom_patch && m->settings.rom_patch_enabled && !m->settings.rom_patch_path[0]) return 0;
    if (is_disc_profile(m)) {
        // Discs are judged by their verdict and cartridges by their digests; the two tests are
        // never combined.
        if (disc_refused(m)) return 0;
    } else if (!every_digest_matched(m)) {
        return 0;
    }
    if (m->bios_step && !m->bios_usable) return 0;
    return 1;
}

int launcher_model_netplay_disc_ok(const LauncherModel *m) {
    if (!m || !m->netplay_active) return 0;
    if (!is_disc_profile(m)) return 1;
    // Stricter than launching: verdict 2 plays locally but fails here, and the fingerprint must
    // not be empty. A profile that is not a disc passes without these tests.
    return m->rom_selected && m->disc_check.verdict == 1 && m->disc_check.netplay_ok && m->disc_check.fingerprint[0]
               ? 1
               : 0;
}

int launcher_model_memcard_blocks_used(const LauncherModel *m, int slot) {
    if (!m || slot < 0 || slot > 1) return 0;
    // An inspected card's own mask comes first. If an inspector exists but has not looked at this
    // card, 0 is returned instead of made-up blocks; the profile's hook and then the default masks
    // serve only when there is no inspector.
    if (m->memcard[slot].inspected) return m->memcard[slot].block_mask;
    if (m->memcard_inspect) return 0;
    if (m->profile && m->profile->memcard_hook) return m->profile->memcard_hook(slot);
    return kDefaultCardMask[slot];
}

}  // extern "C"
