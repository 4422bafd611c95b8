// The BIOS choice: applying a path, the player's pick with its refusal or
// its "Switch BIOS?", the "BIOS not ready to Play" answers, and the
// continuation into a BIOS preparation or a regeneration of the disc's
// sources (see launcher_choices.h).
#include <climits>
#include <cstdlib>
#include <cstring>

#include "launcher/launcher_choices.h"
#include "launcher/launcher_files.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_setup.h"

namespace {

constexpr const char *kNotUsable = "That file is not a usable BIOS.";
constexpr const char *kNeedsRebuild =
    "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or Use OpenBIOS).";
// Shown when the host's hook itself returns 0. It goes out with needs_prepare set, so the player
// sees it beside a switch, not as a refusal.
constexpr const char *kCheckFailed = "BIOS verification failed.";
constexpr const char *kPrepareTitle = "Prepare this BIOS";
constexpr const char *kPrepareNote =
    "This BIOS is not part of the build yet. Preparing it compiles a backend from your own image on this machine, "
    "once; no disc or rebuild is needed. Or switch back to OpenBIOS.";
constexpr const char *kPrepareButton = "Prepare BIOS";

// The size is deduced from the destination array, so a plain pointer does not compile here and the
// limit cannot drift from the field.
template <size_t N>
void put(char (&field)[N], const char *text) {
    launcher_files_copy_text(field, N, text);
}

bool has_text(const char *s) { return s && *s; }

// A picked path as kept: its real path when it resolves, else as given.
template <size_t N>
void resolve(const char *path, char (&out)[N]) {
    // Cleared first, so a null or empty path yields the empty path. For the same reason path must
    // not point into out: it would be wiped before being read.
    out[0] = 0;
    if (!has_text(path)) return;
    char real[PATH_MAX];
    put(out, realpath(path, real) ? real : path);
}

// What the host's check says of a picked BIOS.
struct Pick {
    bool usable = false, needs_prepare = false;
    char message[256] = "";
};

// Needs at least one of the two verify hooks once bios_step is set;
// launcher_model_request_bios_path tests for that before calling.
Pick check_pick(const LauncherModel *m, const char *path) {
    Pick p;
    if (!m->bios_step) {
        p.usable = true;
        return p;
    }
    VorlinLauncherCBiosVerify r;
    // Fields the hook leaves alone then read as 0 and the message as empty, which makes the caller
    // fall back to its own text.
    std::memset(&r, 0, sizeof r);
    int answer;
    if (m->bios_verify_ex)
        answer = m->bios_verify_ex(m->persist_user, path, m->rom_selected ? m->rom_path : "", &r);
    else
        answer = m->bios_verify(path, &r);
    if (!answer) {
        p.needs_prepare = true;  // a check that fails is no refusal
        put(p.message, kCheckFailed);
        return p;
    }
    // A BIOS that does not apply counts as usable. Both flags can be set together: usable 1 with
    // needs_prepare 1 still takes the caller's switch path, since only usable without
    // needs_prepare is applied at once.
    p.usable = r.usable || r.not_applicable;
    p.needs_prepare = r.needs_prepare != 0;
    char message[sizeof r.message];
    launcher_files_copy_text(message, sizeof message, r.message);  // the field may be unterminated
    put(p.message, message);
    return p;
}

// The previous BIOS made current again, the pending one forgotten.
void restore_previous(LauncherModel *m) {
    // Call only while bios_switching is set: otherwise the remembered path may be empty and would
    // replace the current choice. The copy has to precede the clearing below.
    put(m->settings.bios_path, m->bios_previous_path);
    m->bios_previous_path[0] = 0;
    m->bios_pending_path[0] = 0;
    m->bios_switching = 0;
    launcher_model_refresh_bios_status(m);
    launcher_setup_persist(m);
}

// The pending BIOS made current, the current one remembered.
void switch_to_pending(LauncherModel *m, bool keep_previous) {
    // With a switch already under way the first remembered BIOS stays. With A current, picking B
    // and then C in the setup leaves A as the one to return to, not the unfinished B.
    if (!keep_previous) put(m->bios_previous_path, m->settings.bios_path);
    put(m->settings.bios_path, m->bios_pending_path);
    m->bios_switching = 1;
    launcher_model_refresh_bios_status(m);
}

// An unsatisfied toolchain sends the setup back to step 0; a satisfied one keeps the step it was
// on.
void reopen_setup(LauncherModel *m, bool toolchain_satisfied) {
    m->setup_open = 1;
    if (!toolchain_satisfied) m->setup_step = 0;
    m->toolchain_done = toolchain_satisfied ? 1 : 0;
    m->setup_chain = 0;
}

// Carrying on with the chosen BIOS: its preparation, else a regeneration
// of the disc's sources, else the setup again.
void continue_with_bios(LauncherModel *m) {
    if (!m->codegen_available) {
        if (m->bios_switching) restore_previous(m);
        m->setup_chain = 0;
        return;
    }
    m->setup_open = 0;
    m->bios_switch_pending = 0;
    m->bios_play_prompt = 0;
    // Preparation comes first and needs only a BIOS path, so neither toolchain nor disc is looked
    // at on this route.
    if (m->bios_prepare && m->settings.bios_path[0]) {
        launcher_model_begin_bios_prepare(m);
        return;
    }
    if (m->can_rebuild) {
        // The hook can only raise the flag here; a 0 from it leaves an earlier toolchain_installed
        // standing.
        if (m->toolchain_ready && m->toolchain_ready()) m->toolchain_installed = 1;
        if (!m->toolchain_installed) {
            // Reopening the setup keeps bios_switching and the remembered path, so the switch can
            // still be completed or undone later. Outside the setup chain, with the sources
            // present, the switch is rolled back instead.
            if (m->setup_chain || m->sources_missing)
                reopen_setup(m, false);
            else if (m->bios_switching)
                restore_previous(m);
            return;
        }
    }
    if (m->rom_selected && (m->generate || m->disc_convert)) {
        // Stores the new BIOS choice before the job starts; switch_to_pending makes no persist
        // call itself.
        launcher_setup_persist(m);
        // The job gets its path from a local copy, so it does not read from the model it is handed
        // as well.
        char image[LAUNCHER_PATH_BYTES];
        put(image, m->rom_path);
        launcher_model_start_prepare_disc(m, image);
        return;
    }
    if (m->bios_switching) restore_previous(m);
    reopen_setup(m, true);
}

}  // namespace

extern "C" {

// Applies the path without asking the verify hooks for a verdict first; picks that may be refused
// go through launcher_model_request_bios_path.
void launcher_model_set_bios_path(LauncherModel *m, const char *path) {
    if (!m) return;
    resolve(path, m->settings.bios_path);
    launcher_model_refresh_bios_status(m);
    launcher_setup_persist(m);
}

// A pick ends in one of four ways: ignored as already current, applied, refused with bios_rejected
// set, or held as pending. A pending pick waits for an answer when the setup is closed and becomes
// current at once when it is open.
void launcher_model_request_bios_path(LauncherModel *m, const char *path) {
    if (!m) return;
    char picked[sizeof m->settings.bios_path];
    resolve(path, picked);
    // Both sides are resolved paths, so another spelling of the same file, such as one through a
    // symbolic link, counts as no change.
    if (std::strcmp(picked, m->settings.bios_path) == 0) return;  // the current one, or OpenBIOS again
    m->bios_rejected = 0;
    if (!picked[0] || (!m->bios_verify && !m->bios_verify_ex)) {
        launcher_model_set_bios_path(m, picked);
        return;
    }
    const Pick p = check_pick(m, picked);
    if (p.usable && !p.needs_prepare) {
        launcher_model_set_bios_path(m, picked);
        return;
    }
    // A refusal touches only the status and the flag; the current BIOS stays in the settings.
    if (!p.needs_prepare) {
        put(m->bios_status, p.message[0] ? p.message : kNotUsable);
        m->bios_rejected = 1;
        return;
    }
    put(m->bios_pending_path, picked);
    put(m->bios_status, p.message[0] ? p.message : kNeedsRebuild);
    if (!m->setup_open) {
        m->bios_switch_pending = 1;
        return;
    }
    // switch_to_pending refreshes the status, which may replace the check's message; the copy is
    // put back only if the refresh leaves the status empty.
    char kept[sizeof m->bios_status];
    put(kept, m->bios_status);
    switch_to_pending(m, m->bios_switching != 0);
    if (!m->bios_status[0]) put(m->bios_status, kept);
}

// While a job runs the answer is ignored and the question stays open.
void launcher_model_bios_confirm_accept(LauncherModel *m) {
    if (!m || m->busy || !m->bios_switch_pending) return;
    m->bios_switch_pending = 0;
    switch_to_pending(m, false);
    continue_with_bios(m);
}

void launcher_model_bios_confirm_cancel(LauncherModel *m) {
    if (!m) return;
    m->bios_switch_pending = 0;
    m->bios_pending_path[0] = 0;
    // A question raised within the setup chain returns to the setup. The current BIOS needs no
    // restoring, as it is replaced only on acceptance.
    if (m->setup_chain) {
        m->setup_chain = 0;
        m->setup_open = 1;
    }
    m->bios_status[0] = 0;
    launcher_model_refresh_bios_status(m);
}

void launcher_model_bios_play_prompt(LauncherModel *m) {
    if (m) m->bios_play_prompt = 1;
}

void launcher_model_bios_play_use_openbios(LauncherModel *m) {
    if (!m) return;
    m->bios_play_prompt = 0;
    launcher_model_request_bios_path(m, "");
}

void launcher_model_bios_play_generate(LauncherModel *m) {
    if (!m || m->busy) return;
    m->bios_play_prompt = 0;
    continue_with_bios(m);
}

void launcher_model_bios_play_cancel(LauncherModel *m) {
    if (m) m->bios_play_prompt = 0;
}

// Forgetting the previous path makes the switch final: a later launcher_model_bios_switch_undo
// finds bios_switching 0 and does nothing.
void launcher_model_bios_switch_complete(LauncherModel *m) {
    if (!m || !m->bios_switching) return;
    m->bios_switching = 0;
    m->bios_previous_path[0] = 0;
    m->bios_pending_path[0] = 0;
}

void launcher_model_bios_switch_undo(LauncherModel *m) {
    if (m && m->bios_switching) restore_previous(m);
}

void launcher_model_setup_start_bios_regen(LauncherModel *m) {
    if (!launcher_model_can_start_bios_regen(m)) return;
    // Marks the run as started from the setup, so that a missing toolchain leads back there
    // instead of dropping the switch.
    if (m->setup_open) m->setup_chain = 1;
    continue_with_bios(m);
}

int launcher_model_bios_prepare_available(const LauncherModel *m) {
    return m && m->codegen_available && m->bios_prepare ? 1 : 0;
}

const char *launcher_model_bios_prepare_title(const LauncherModel *m) {
    return m && has_text(m->bios_prepare_title) ? m->bios_prepare_title : kPrepareTitle;
}

const char *launcher_model_bios_prepare_note(const LauncherModel *m) {
    return m && has_text(m->bios_prepare_note) ? m->bios_prepare_note : kPrepareNote;
}

const char *launcher_model_bios_prepare_button(const LauncherModel *m) {
    return m && has_text(m->bios_prepare_button) ? m->bios_prepare_button : kPrepareButton;
}

// The first obstacle found is the one reported. Null means either that nothing blocks or that no
// regeneration is needed, so callers must test the need separately.
const char *launcher_model_setup_bios_regen_blocker(const LauncherModel *m) {
    if (!launcher_model_setup_needs_bios_regen(m)) return nullptr;
    if (m->busy) return "Wait for the current job to finish";
    // Preparation works from the BIOS alone, so the disc conditions below do not apply to it.
    if (m->bios_prepare) return nullptr;
    if (!m->generate && !m->disc_convert) return "Generate is unavailable (project/SDK not found)";
    if (!m->rom_selected || std::strcmp(m->rom_size_text, "--") == 0) return "Select a disc image first";
    // A set of 3 discs with 2 ready is blocked; a single disc skips this test.
    if (m->disc_count > 1 && launcher_model_discs_ready_count(m) < m->disc_count)
        return "Locate every disc of the set first";
    if (m->profile && m->profile->is_disc && (m->disc_check.verdict == 0 || m->disc_check.verdict == 3))
        return "Disc image not accepted";
    return nullptr;
}

int launcher_model_can_start_bios_regen(const LauncherModel *m) {
    return launcher_model_setup_needs_bios_regen(m) && !launcher_model_setup_bios_regen_blocker(m) ? 1 : 0;
}

}  // extern "C"
