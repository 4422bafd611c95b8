// The setup wizard's media page: the opening block (confirm, "Setup
// required" or the BIOS-rebuild notice), the BIOS section, the disc
// section (the disc set's roster, or one disc with its verdict), the
// conversion step, the status and error lines and the bottom row with the
// finishing button.
#include <imgui.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/launcher_choices.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_pick_callbacks.h"
#include "launcher/launcher_setup_pages.h"
#include "launcher/launcher_shell_widgets.h"

namespace {

// The page is drawn top to bottom each frame from the model, and its buttons start pickers, jobs
// or the finish through launcher_model_ and picker calls. draw_opening decides whether the bottom
// row must carry the BIOS rebuild buttons, and that answer is passed on to draw_bottom_row.
// SetupFrame supplies the wording and step numbers and carries two results back: job_started,
// which ends the page early, and finished. The sections run before the status lines, so a message
// they set shows in the same frame.
const char *const kDiscPatterns[] = {"*.cue", "*.bin", "*.img", "*.iso", "*.car", "*.chd"};
const char *const kPs1ConvertPatterns[] = {"*.cue", "*.bin", "*.car"};
const char *const kRawConvertPatterns[] = {"*.cue", "*.iso", "*.bin", "*.img", "*.car", "*.chd", "*.*"};

bool has_verification(const LauncherModel *m) { return m->profile && m->profile->is_disc; }

// A size text of "--" means the size is not known, and such an image does not count as usable on
// this page.
bool size_known(const LauncherModel *m) { return m->rom_selected && std::strcmp(m->rom_size_text, "--") != 0; }

void gap(float h) { ImGui::Dummy(ImVec2(0.0f, h)); }

bool offers_conversion(const LauncherModel *m) { return m->disc_convert || m->generate; }

// The opening block; true when the BIOS-rebuild row replaces the bottom row.
bool draw_opening(LauncherModel *m, const LauncherTheme &th, const SetupFrame &f, bool confirm_only) {
    char line[640];
    // Tested before the confirm wording, so a pending BIOS rebuild is explained even when the
    // media only needs confirming.
    if (launcher_model_setup_needs_bios_regen(m)) {
        if (launcher_model_bios_prepare_available(m)) {
            setup_text(setup_tone(th, "accent"), launcher_model_bios_prepare_title(m));
            setup_wrapped(setup_tone(th, "text_dim"), launcher_model_bios_prepare_note(m));
        } else {
            setup_text(setup_tone(th, "accent"), "Rebuild required for this BIOS");
            std::snprintf(line, sizeof line,
                          "%s was built against a different BIOS. Keep your selection below and choose Generate & "
                          "rebuild to compile this one in (you need a disc image for that), or switch back to "
                          "OpenBIOS to play now.",
                          f.title);
            setup_wrapped(setup_tone(th, "text_dim"), line);
        }
        // The conversion step has a button of its own that can do the rebuild. When that step is
        // not drawn, because the page only confirms or the host offers no conversion, the bottom
        // row has to provide it.
        return confirm_only || !offers_conversion(m);
    }
    if (confirm_only) {
        // Either format takes the noun alone: with "disc" the heading reads "Confirm BIOS and
        // disc" or "Confirm disc".
        std::snprintf(line, sizeof line, m->bios_step ? "Confirm BIOS and %s" : "Confirm %s", f.noun);
        setup_text(setup_tone(th, "accent"), line);
        if (f.kind == SetupKindPlayStation && m->bios_step)
            std::snprintf(line, sizeof line,
                          "This build is already generated. Select a PlayStation BIOS (or keep OpenBIOS) and a "
                          "Redump-style .cue with sibling .bin tracks so %s can launch. Your previous disc/BIOS "
                          "picks were cleared from settings.",
                          f.title);
        else if (m->bios_step)
            std::snprintf(line, sizeof line,
                          "This build is already ready. Confirm a BIOS image and a playable %s below \xE2\x80\x94 "
                          "previous picks were cleared from settings.",
                          f.noun);
        else
            std::snprintf(line, sizeof line,
                          "This build is already ready. Confirm a playable %s below \xE2\x80\x94 the previous pick "
                          "was cleared from settings.",
                          f.noun);
        setup_wrapped(setup_tone(th, "text_dim"), line);
        return false;
    }
    setup_text(setup_tone(th, "accent"), "Setup required");
    // The default wording, kept when no case below applies, for example for a generic host without
    // a BIOS step.
    const char *fmt = "%s needs a playable %s before you can launch. Pick your file below (you must legally own "
                      "this dump).";
    if (f.kind == SetupKindPlayStation && m->bios_step)
        fmt = "%s needs a %s to launch. You must legally own the dumps.";
    else if (f.kind == SetupKindGba && m->bios_step)
        fmt = "%s needs a Game Boy Advance BIOS dump and a playable %s before you can launch. Pick both below (you "
              "must legally own these dumps).";
    else if (f.kind == SetupKindSnes)
        fmt = "%s needs a playable Super Nintendo %s before you can launch. Pick your file below (you must legally "
              "own this dump).";
    else if (f.kind == SetupKindGeneric && m->bios_step)
        fmt = "%s needs a BIOS image and a playable %s before you can launch. Pick both below (you must legally own "
              "these dumps).";
    // Every format above takes two strings, the title and then the noun. A new one must keep that
    // number and order.
    std::snprintf(line, sizeof line, fmt, f.title, f.noun);
    setup_wrapped(setup_tone(th, "text_dim"), line);
    return false;
}

// Starts from generic wording that PlayStation and Game Boy Advance replace, then draws the state,
// the path and the buttons on one line.
void draw_bios(LauncherModel *m, const LauncherTheme &th, const SetupFrame &f) {
    gap(10.0f);
    const char *title = "1. BIOS", *hint = "Browse for a BIOS image required by this console.",
               *picker = "Select BIOS file", *empty = "(none selected)";
    if (f.kind == SetupKindPlayStation) {
        title = "1. PlayStation BIOS (optional)";
        hint = "Optional \xE2\x80\x94 OpenBIOS is used unless you browse for a retail dump (exactly 512 KB).";
        picker = "Select PlayStation BIOS (SCPH1001.BIN)";
        empty = "OpenBIOS";
    } else if (f.kind == SetupKindGba) {
        title = "1. GBA BIOS (required)";
        hint = "Required \xE2\x80\x94 gba_bios.bin, 16 KB (SHA-1 300c20df\xE2\x80\xA6), dumped from your own Game Boy "
               "Advance. Setup packages do not ship a redistributable GBA BIOS.";
        picker = "Select GBA BIOS (gba_bios.bin)";
    }
    setup_text(setup_tone(th, "text"), title);
    setup_wrapped(setup_tone(th, "text_dim"), hint);
    // The verdict comes from bios_usable rather than from the path, so OK can stand beside an
    // empty selection.
    setup_text(setup_tone(th, m->bios_usable ? "ok" : "warn"), m->bios_usable ? "OK" : "Needed");
    ImGui::SameLine();
    const char *path = m->settings.bios_path;
    if (path[0]) {
        char shown[LAUNCHER_PATH_BYTES];
        elide_left(path, 300.0f, shown, sizeof shown);
        setup_text(setup_tone(th, "text"), shown);
    } else {
        setup_text(setup_tone(th, "text_dim"), empty);
    }
    ImGui::SameLine();
    if (ImGui::Button("Browse BIOS##setup", ImVec2(120.0f, 32.0f))) request_bios_picker(m, picker, true);
    if (f.kind == SetupKindPlayStation) {
        ImGui::SameLine();
        // Enabled only while a path is stored. The first tip explains the disabled button and the
        // second describes what the enabled one does.
        if (setup_button("Use OpenBIOS##setup", ImVec2(128.0f, 32.0f), path[0] != 0, "OpenBIOS is already selected.",
                         "Switch to bundled OpenBIOS (no rebuild)."))
            launcher_model_request_bios_path(m, "");
    }
    // The same status text is muted normally and turns to the warning colour on a mismatch or when
    // the BIOS still has to be prepared.
    if (m->bios_status[0])
        setup_wrapped(setup_tone(th, m->bios_mismatch || m->bios_needs_prepare ? "warn" : "text_dim"), m->bios_status);
    gap(12.0f);
}

// Lists each disc of the set with its own picker, then offers a search for the missing ones. The
// line buffer is reused for headings, the link and the picker title, so each text must be consumed
// before the next is written.
void draw_disc_roster(LauncherModel *m, const LauncherTheme &th, const SetupFrame &f) {
    const int count = launcher_model_disc_count(m);
    const int ready = launcher_model_discs_ready_count(m);
    char line[256];
    std::snprintf(line, sizeof line, "%s. Disc images (%d)", f.step_disc, count);
    setup_text(setup_tone(th, "text"), line);
    std::snprintf(line, sizeof line, "%d of %d located", ready, count);
    setup_text(setup_tone(th, ready < count ? "warn" : "ok"), line);
    ImGui::SameLine();
    setup_text(setup_tone(th, "text_dim"), "- all discs are required.");
    ImGui::SameLine();
    setup_text(setup_tone(th, "text_dim"), "(?)");
    if (ImGui::IsItemHovered()) {
        // Built by hand rather than with SetTooltip so that this long text wraps, at 32 times the
        // font size.
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32.0f);
        std::snprintf(line, sizeof line, "%s", setup_link_url(SetupLinkRedumper));
        std::string tip =
            "tolvane games need a .cue + .bin dump of each disc, a .chd compressed dump, or an official re-release "
            "image (.car). A single-track .bin or .iso cannot be converted to multitrack. Redump-style dumps are "
            "the usual source; you can make your own from your disc with redumper";
        // The address is added only when the build supplies one, so no empty brackets appear.
        if (line[0]) tip += std::string(" (") + line + ")";
        tip += ". Always point Generate at the .cue when one exists.";
        ImGui::TextUnformatted(tip.c_str());
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    const ImGuiStyle &style = ImGui::GetStyle();
    // Sized to hold every row without scrolling: three discs with rows of 27 and padding of 8 give
    // 3 * 27 + 16 = 97.
    const float h = float(count) * ImGui::GetFrameHeightWithSpacing() + style.WindowPadding.y * 2.0f;
    if (ImGui::BeginChild("##setup_discs", ImVec2(-FLT_MIN, h), ImGuiChildFlags_Borders,
                          ImGuiWindowFlags_NoScrollbar)) {
        for (int i = 0; i < count; ++i) {
            // Every row has a button named Browse, and the index gives each its own id.
            ImGui::PushID(i);
            const float row_x = ImGui::GetCursorPosX();
            ImGui::AlignTextToFramePadding();
            const char *label = launcher_model_disc_label(m, i);
            setup_text(setup_tone(th, "text"), label ? label : "");
            ImGui::SameLine(row_x + 72.0f);
            const float right = ImGui::GetContentRegionMax().x;
            const char *path = launcher_model_disc_path(m, i);
            const char *suggested = launcher_model_disc_suggested_name(m, i);
            // Three cases in order: a disc that opens shows its path, one that does not shows the
            // file name to look for, and one without either says so. A path that is stored but not
            // ready is therefore not displayed.
            if (launcher_model_disc_ready(m, i) && path && path[0]) {
                char shown[LAUNCHER_PATH_BYTES];
                // The 100 covers the button's 88 and a space of 12. With the right edge at 600 and
                // the cursor at 80, the path gets 420.
                elide_left(path, right - ImGui::GetCursorPosX() - 100.0f, shown, sizeof shown);
                setup_text(setup_tone(th, "text"), shown);
                if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", path);
            } else if (suggested && suggested[0]) {
                setup_text(setup_tone(th, "text_dim"), suggested);
                if (ImGui::IsItemHovered()) ImGui::SetTooltip("Look for a file named:\n%s", suggested);
            } else {
                setup_text(setup_tone(th, "text_dim"), "(not selected)");
            }
            ImGui::SameLine(right - 88.0f);
            if (ImGui::Button("Browse", ImVec2(88.0f, 0.0f))) {
                std::snprintf(line, sizeof line, "Select %s (.cue/.bin/.car/.chd)", label ? label : "");
                // The count of 6 must follow the length of kDiscPatterns.
                request_disc_slot_picker(m, i, line, kDiscPatterns, 6, "Disc image (.cue .bin .img .iso .car .chd)",
                                         true);
            }
            ImGui::PopID();
        }
    }
    ImGui::EndChild();
    // The search needs one located disc to start from and at least one still missing. Once all are
    // located the button is disabled without a reason.
    const bool can_find = ready >= 1 && ready < count;
    if (setup_button("Find other discs", ImVec2(150.0f, 28.0f), can_find,
                     ready == 0 ? "Pick one disc first, then this looks for the rest." : nullptr)) {
        // The outcome goes into progress_title, which setup_draw_media_page prints further down in
        // this frame. A result of 0 or less gives the message that nothing was found.
        const int found = launcher_model_autofill_sibling_discs(m);
        if (found > 0)
            std::snprintf(m->progress_title, sizeof m->progress_title, "Located %d more disc image(s).", found);
        else
            std::snprintf(m->progress_title, sizeof m->progress_title,
                          "No sibling disc images found next to the one you picked -- browse for them.");
    }
}

// Without a disc profile a known size is enough. With one, the check must also have given a
// verdict other than 0 or 3.
bool disc_passes(const LauncherModel *m) {
    if (!size_known(m)) return false;
    if (!has_verification(m)) return true;
    return m->disc_check.verdict != 0 && m->disc_check.verdict != 3;
}

// The extension of path when it is ".bin" or ".img" in any case.
const char *track_image_ext(const char *path) {
    // The answer points into path and keeps its original case, so "GAME.BIN" gives ".BIN" for the
    // message. Paths under four characters are turned away before the pointer is formed.
    const size_t n = std::strlen(path);
    if (n < 4) return nullptr;
    const char *ext = path + n - 4;
    char low[5] = {};
    // The cast matters because tolower is undefined for negative values, which plain char can hold
    // for non-ASCII bytes.
    for (int i = 0; i < 4; ++i) low[i] = char(std::tolower((unsigned char)ext[i]));
    return std::strcmp(low, ".bin") == 0 || std::strcmp(low, ".img") == 0 ? ext : nullptr;
}

// Shows guidance for the console, the verdict with the path, and the picker. On disc profiles the
// detailed verdict block follows.
void draw_single_disc(LauncherModel *m, const LauncherTheme &th, const SetupFrame &f) {
    char line[640];
    std::snprintf(line, sizeof line, "%s. %s image", f.step_disc, f.noun);
    setup_text(setup_tone(th, "text"), line);
    if (f.kind == SetupKindPlayStation) {
        const char *url = setup_link_url(SetupLinkRedumper);
        std::string note =
            "tolvane games need a .cue + .bin dump of the disc, a .chd compressed dump, or an official re-release "
            "image (.car). This project needs every track of the disc; multitrack discs are usually Redump-formatted "
            "dumps. You can make your own from your disc with redumper";
        if (url[0]) note += std::string(" (") + url + ")";
        note += ". A single-track .bin or .iso cannot be converted to multitrack.";
        setup_wrapped(setup_tone(th, "text_dim"), note.c_str());
        setup_link("Open redumper", SetupLinkRedumper);
    } else {
        setup_wrapped(setup_tone(th, "text_dim"), f.kind == SetupKindGba    ? "Select your verified Game Boy Advance ROM (.gba)."
                                                  : f.kind == SetupKindSnes ? "Select your Super Nintendo ROM (.sfc / .smc)."
                                                                            : "Select your game ROM file.");
    }
    const bool ok = disc_passes(m);
    setup_text(setup_tone(th, ok ? "ok" : "warn"), ok ? "OK" : "Needed");
    ImGui::SameLine();
    const char *path = m->rom_selected ? m->rom_path : "";
    if (path[0]) {
        char shown[LAUNCHER_PATH_BYTES];
        elide_left(path, 360.0f, shown, sizeof shown);
        setup_text(setup_tone(th, "text"), shown);
    } else {
        setup_text(setup_tone(th, "text_dim"), "(none selected)");
    }
    ImGui::SameLine();
    char label[96], title[128];
    std::snprintf(label, sizeof label, "Browse %s##setup", f.noun);
    if (ImGui::Button(label, ImVec2(128.0f, 32.0f))) {
        if (f.kind == SetupKindPlayStation) std::snprintf(title, sizeof title, "Select %s (.cue/.bin/.car/.chd)", f.noun);
        else std::snprintf(title, sizeof title, "Select %s", f.noun);
        // The host's own patterns take precedence over the profile's. With neither, the picker is
        // opened without a filter.
        if (m->rom_patterns && m->rom_pattern_count > 0)
            request_rom_picker(m, title, m->rom_patterns, m->rom_pattern_count, m->rom_filter_label, true);
        else if (m->profile)
            request_rom_picker(m, title, m->profile->file_patterns, m->profile->file_pattern_count,
                               m->profile->picker_label, true);
        else
            request_rom_picker(m, title, nullptr, 0, nullptr, true);
    }
    if (has_verification(m)) draw_verdict_block(m, &th, ImGui::GetContentRegionAvail().x);
    if (f.kind == SetupKindPlayStation && path[0]) {
        // Advice only: the choice stands and the verdict above is not changed by it. Selecting
        // "game.bin" brings up the note, "game.cue" does not.
        if (const char *ext = track_image_ext(path)) {
            std::snprintf(line, sizeof line,
                          "You picked a track image (%s). Prefer the matching .cue in the same folder so multitrack "
                          "discs are handled correctly.",
                          ext);
            setup_wrapped(setup_tone(th, "warn"), line);
        }
    }
}

// Works in one of two ways: it prepares the image already selected, or it asks for a dump and
// prepares that one. Headings, hint and button text come from the host when it supplies them.
void draw_conversion(LauncherModel *m, const LauncherTheme &th, SetupFrame &f) {
    gap(12.0f);
    char line[256];
    const bool ps1 = f.kind == SetupKindPlayStation;
    if (m->generate_label && m->generate_label[0])
        std::snprintf(line, sizeof line, "%s. %s", f.step_convert, m->generate_label);
    else
        std::snprintf(line, sizeof line, "%s. %s", f.step_convert,
                      ps1 ? "Generate from disc" : "Convert raw dump (optional)");
    setup_text(setup_tone(th, "text"), line);
    setup_wrapped(setup_tone(th, "text_dim"),
                  m->regen_hint && m->regen_hint[0] ? m->regen_hint
                  : ps1 ? "Uses the selected disc image (.cue + track .bin files, or a single-file .bin/.car) with "
                          "the local SDK, then verifies digests against the game identity. Always point Generate at "
                          "the .cue when one exists."
                        : "If your disc image is a raw dump that this game cannot boot directly, convert it here. "
                          "Output is written next to the game.");
    // The first that applies wins: the host's label, then a rebuild when the host both offers one
    // and runs it after generating, then the wording for the console.
    const char *label = m->regen_label && m->regen_label[0]                    ? m->regen_label
                        : m->rebuild_after_generate && m->rebuild              ? "Generate & rebuild\xE2\x80\xA6"
                        : ps1                                                  ? "Prepare disc\xE2\x80\xA6"
                                                                               : "Convert raw dump\xE2\x80\xA6";
    // In this mode the selected image is the input, so the button waits until its size is known.
    // Otherwise the input comes from a picker and the button is always enabled.
    if (m->can_generate) {
        char tip[96];
        std::snprintf(tip, sizeof tip, "Select a verified %s first", f.noun);
        if (setup_button(label, ImVec2(240.0f, 32.0f), size_known(m), tip))
            launcher_model_start_prepare_disc(m, m->rom_path);
    } else if (ImGui::Button(label, ImVec2(240.0f, 32.0f))) {
        PickRequest req;
        req.mode = PickOpen;
        if (ps1) {
            req.title = "Select disc (.cue/.bin/.car)";
            // Copies the table's entries into the request, which is then moved into the picker and
            // must not be used afterwards.
            req.patterns.assign(std::begin(kPs1ConvertPatterns), std::end(kPs1ConvertPatterns));
            req.filter_label = "PlayStation disc (.cue/.bin/.car)";
        } else {
            req.title = "Select raw disc dump to convert";
            req.patterns.assign(std::begin(kRawConvertPatterns), std::end(kRawConvertPatterns));
            req.filter_label = "Disc dump";
        }
        req.embedded = true;
        req.on_pick = pick_callback_prepare_disc(m);
        ui_pick(m, std::move(req));
    }
    // Also set when a job was already running, since busy is read regardless of which button was
    // pressed.
    if (m->busy) f.job_started = true;
}

void draw_bios_rebuild_row(LauncherModel *m) {
    const char *label =
        launcher_model_bios_prepare_available(m) ? launcher_model_bios_prepare_button(m) : "Generate & rebuild";
    const char *blocker = launcher_model_setup_bios_regen_blocker(m);
    // A null or empty blocker enables the button, and any other text disables it and becomes its
    // tip.
    if (setup_button(label, ImVec2(220.0f, 34.0f), !(blocker && blocker[0]), blocker))
        launcher_model_setup_start_bios_regen(m);
    ImGui::SameLine();
    if (setup_button("Use OpenBIOS", ImVec2(130.0f, 34.0f), true, nullptr,
                     "Play now with the bundled OpenBIOS (no rebuild)."))
        launcher_model_request_bios_path(m, "");
    // Keeps the finishing button on this same line.
    ImGui::SameLine();
}

// Gives the reason for the finishing button's tip, or null when none applies. The result is used
// as a format with the noun as its one argument, so a text may contain at most one %s and no other
// percent sign.
const char *finish_blocker(const LauncherModel *m) {
    if (!m->rom_selected || !m->rom_path[0]) return "Select a %s first";
    if (m->busy) return "Wait for the current job to finish";
    // Comes before the usability test so that a BIOS waiting for preparation gets the more
    // specific advice.
    if (m->bios_step && m->bios_needs_prepare)
        return launcher_model_bios_prepare_available(m) ? "Prepare this BIOS first, or switch to OpenBIOS"
                                                        : "Generate & rebuild with this BIOS first, or switch to OpenBIOS";
    if (m->bios_step && !m->bios_usable) return "BIOS check required";
    if (m->netplay_active && has_verification(m) && !m->disc_check.netplay_ok) return "Disc mount / track layout not accepted";
    return nullptr;
}

void draw_bottom_row(LauncherModel *m, SetupFrame &f, bool confirm_only, bool rebuild_row) {
    if (m->can_rebuild) {
        // Going back resets both toolchain flags and clears the status and error texts, so old
        // messages do not linger. The selected disc and BIOS are kept.
        if (ImGui::Button("Back", ImVec2(100.0f, 34.0f))) {
            m->toolchain_done = 0;
            m->toolchain_update_declined = 0;
            m->progress_title[0] = 0;
            m->error_text[0] = 0;
        }
        ImGui::SameLine();
    }
    if (rebuild_row) draw_bios_rebuild_row(m);
    // There is no finishing button in this state. Setup completes by itself as soon as the model
    // allows it, except while action is 3.
    if (m->sources_missing) {
        if (launcher_model_can_finish_setup(m) && m->action != 3) {
            launcher_model_finish_setup(m);
            f.finished = true;
        }
        return;
    }
    char label[64];
    if (confirm_only) std::snprintf(label, sizeof label, m->bios_step ? "Confirm BIOS and %s" : "Confirm %s", f.noun);
    else std::snprintf(label, sizeof label, "Continue to launcher");
    char tip[128] = {};
    // Fills in the noun, as in "Select a disc first". Without a blocker the tip stays empty.
    if (const char *why = finish_blocker(m)) std::snprintf(tip, sizeof tip, why, f.noun);
    // The model alone decides whether the button works. finish_blocker only explains, so a new
    // condition for finishing has to be added in both places to be explained.
    if (setup_button(label, ImVec2(220.0f, 34.0f), launcher_model_can_finish_setup(m) != 0, tip)) {
        launcher_model_finish_setup(m);
        f.finished = true;
    }
    ImGui::SameLine();
}

}  // namespace

// The section order matters: draw_opening must run first for its answer, and the conversion step
// must come before the job test that follows it.
void setup_draw_media_page(LauncherModel *m, const LauncherTheme &th, SetupFrame &f) {
    const bool confirm_only = launcher_model_setup_media_confirm_only(m) != 0;
    const bool rebuild_row = draw_opening(m, th, f, confirm_only);
    if (m->bios_step) draw_bios(m, th, f);
    if (launcher_model_disc_count(m) > 1) draw_disc_roster(m, th, f);
    else draw_single_disc(m, th, f);
    if (!confirm_only && offers_conversion(m)) draw_conversion(m, th, f);
    // Leaves out the messages and the bottom row once a job is running, so setup cannot be
    // finished from this page in that frame.
    if (f.job_started) return;
    if (m->progress_title[0]) {
        gap(8.0f);
        setup_wrapped(setup_tone(th, "ok"), m->progress_title);
    }
    if (m->error_text[0]) {
        gap(6.0f);
        setup_wrapped(setup_tone(th, "warn"), m->error_text);
    }
    gap(14.0f);
    draw_bottom_row(m, f, confirm_only, rebuild_row);
}
