// The setup wizard's toolchain page: the portable build toolchain
// downloaded, updated, or installed from an offline zip, then "Next" (or
// "Update") through the toolchain job.
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_jobs.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_pick_callbacks.h"
#include "launcher/launcher_setup_pages.h"
#include "launcher/launcher_shell_widgets.h"

namespace {

// Written as UTF-8 bytes, and shown in place of a version string that is empty.
const char *const kEmDash = "\xE2\x80\x94";

// Draws nothing when there is no update offer and both versions are empty. If just one is known
// the line still appears: a local "1.4" with no remote version reads "Installed: 1.4   Latest: —".
void draw_versions(const LauncherModel *m, const LauncherTheme &th, const SetupFrame &f) {
    if (!f.update_offer && !m->toolchain_local_version[0] && !m->toolchain_remote_version[0]) return;
    char line[200];
    std::snprintf(line, sizeof line, "Installed: %s   Latest: %s",
                  m->toolchain_local_version[0] ? m->toolchain_local_version : kEmDash,
                  m->toolchain_remote_version[0] ? m->toolchain_remote_version : kEmDash);
    setup_text(setup_tone(th, f.update_offer ? "warn" : "ok"), line);
}

// Drawn only while automatic download is off. The chosen path is not returned here: the request
// carries a callback bound to the model, and the row is redrawn from toolchain_zip each frame.
void draw_offline_zip(LauncherModel *m, const LauncherTheme &th) {
    setup_text(setup_tone(th, "text"), "Toolchain zip");
    setup_wrapped(setup_tone(th, "text_dim"),
                  "Download a cmake-clang-v1-*.zip asset from the toolchain repository's releases on a connected "
                  "machine, copy it here and select it.");
    setup_link("Open quensel-toolchains releases", SetupLinkToolchainReleases);
    const bool have = m->toolchain_zip[0] != 0;
    setup_text(setup_tone(th, have ? "ok" : "warn"), have ? "OK" : "Needed");
    ImGui::SameLine();
    if (have) {
        // A shortened copy for display only; the picker below still starts from the full path.
        char shown[LAUNCHER_PATH_BYTES];
        elide_left(m->toolchain_zip, 320.0f, shown, sizeof shown);
        setup_text(setup_tone(th, "text"), shown);
    } else {
        setup_text(setup_tone(th, "text_dim"), "(none selected)");
    }
    ImGui::SameLine();
    // ImGui hides the text from "##" on but hashes it into the widget's ID, which keeps this
    // button distinct from others with the same visible label.
    if (ImGui::Button("Browse zip\xE2\x80\xA6##tc", ImVec2(128.0f, 32.0f))) {
        PickRequest req;
        req.mode = PickOpen;
        req.title = "Select cmake-clang-v1 toolchain zip";
        req.patterns = {"*.zip"};
        req.filter_label = "Toolchain zip archives";
        if (have) req.start_path = m->toolchain_zip;
        req.embedded = true;
        req.on_pick = pick_callback_toolchain_zip(m);
        // The request is moved from here, so it must be filled in completely before this call.
        ui_pick(m, std::move(req));
    }
}

}  // namespace

void setup_draw_toolchain_page(LauncherModel *m, const LauncherTheme &th, SetupFrame &f) {
    char line[512];
    setup_text(setup_tone(th, "accent"), f.update_offer ? "Toolchain update" : "Build tools");
    // snprintf cuts an overlong title at the buffer's end and still terminates the line.
    if (f.update_offer)
        std::snprintf(line, sizeof line,
                      "%s found a newer portable cmake/clang pack. Update now (recommended), keep your current "
                      "install for this session, or install from an offline zip.",
                      f.title);
    else
        std::snprintf(line, sizeof line,
                      "%s builds game sources on your machine. Install the portable cmake/clang pack "
                      "(cmake-clang-v1), or provide a matching zip for offline setup.",
                      f.title);
    setup_wrapped(setup_tone(th, "text_dim"), line);

    setup_text(setup_tone(th, "text"), "1. Portable toolchain");
    setup_wrapped(setup_tone(th, "text_dim"),
                  "Automatic download pulls the latest cmake-clang-v1 release and caches it for reuse across titles "
                  "(no per-game version pin). Uncheck to browse a local zip instead (for offline machines, grab a "
                  "release asset from the repo below).");
    draw_versions(m, th, f);
    setup_text(setup_tone(th, "text_dim"), "Source / manual download:");
    ImGui::SameLine();
    setup_link(setup_link_repo_name(), SetupLinkToolchainRepo);

    // ImGui's checkbox needs a bool while the model keeps an int, so a local copy is edited and
    // written back as 0 or 1 only when clicked.
    bool download = m->toolchain_auto_download != 0;
    if (ImGui::Checkbox(f.update_offer ? "Download toolchain update" : "Download latest portable toolchain",
                        &download)) {
        m->toolchain_auto_download = download ? 1 : 0;
        // Cleared before the error line further down is drawn, so the old message vanishes in the
        // same frame. Unchecking leaves it in place.
        if (download) m->error_text[0] = 0;
    }
    // Reads the model after the checkbox, so unchecking shows the zip section at once.
    if (!m->toolchain_auto_download) draw_offline_zip(m, th);

    if (m->progress_title[0]) setup_wrapped(setup_tone(th, "ok"), m->progress_title);
    if (m->error_text[0]) setup_wrapped(setup_tone(th, "warn"), m->error_text);

    if (setup_button(f.update_offer ? "Update##tc_next" : "Next##tc_next", ImVec2(140.0f, 34.0f),
                     launcher_model_can_advance_toolchain(m) != 0,
                     "Enable automatic download or select a toolchain zip")) {
        launcher_model_start_ensure_toolchain(m);
        // The start call may return with no job running. Only a busy model hands the frame to the
        // progress modal; otherwise this page stays up.
        if (m->busy) f.job_started = true;
    }
    if (f.update_offer) {
        ImGui::SameLine();
        // Always enabled, hence no disabled tooltip. The frame's update_offer is not changed here,
        // so the page drops the offer's wording at the earliest when the next frame's values are
        // derived.
        if (setup_button("Skip for now##tc_skip", ImVec2(140.0f, 34.0f), true, nullptr,
                         "Keep the installed toolchain for this session."))
            launcher_model_skip_toolchain_update(m);
    }
}
