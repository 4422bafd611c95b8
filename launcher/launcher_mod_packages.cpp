// The Mods view's installed-packages page: the install button with its
// file pick, the search field and status line, the list of listed
// packages, and the selected package's details (author line, source link,
// licence, the Enabled box without feature entries, the installed
// versions, removal and, without feature entries, the package options).
// Nothing is kept between frames but the model's selection, search and
// status line; every change is a provider call seen in the next frame.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/launcher_i18n.h"
#include "launcher/launcher_mod_option_row.h"
#include "launcher/launcher_mod_pages.h"
#include "launcher/launcher_mod_visibility.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_shell.h"
#include "launcher/launcher_shell_pages.h"
#include "launcher/launcher_shell_widgets.h"
#include "launcher/launcher_ui_probe.h"

namespace {

constexpr float kListW = 300.0f;
constexpr float kRowH = 52.0f;
// Longest row label in bytes, without the terminator that the buffer adds.
constexpr size_t kRowLabelChars = 195;
constexpr float kVersionW = 170.0f;
constexpr float kModalButtonW = 110.0f;

const char *tr(const char *text) { return launcher_i18n_text(text); }

// text cut to fit cap bytes (terminated).
void cut_copy(char *out, size_t cap, const std::string &text) {
    // cap must be at least 1, since cap - 1 would wrap around at 0 and let the copy overrun the
    // buffer.
    const size_t n = std::min(text.size(), cap - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

// All five calls are needed. When one is missing, this page itself shows the enabled state, the
// Enabled box and the package options, so a package stays configurable.
bool features_offered(const VorlinLauncherCModProvider *mods) {
    return mods->feature_count && mods->feature_get && mods->feature_option_get && mods->feature_enable &&
           mods->feature_set_option;
}

// Clears the record first, so fields the provider leaves alone read as empty text or zero. It
// calls package_get unchecked; draw_mod_packages has already made sure that it exists.
bool fetch_package(VorlinLauncherCModProvider *mods, int index, VorlinLauncherCModPackage *p) {
    std::memset(p, 0, sizeof *p);
    return index >= 0 && mods->package_get(mods->user_data, index, p) != 0;
}

void colored(const LauncherColor &c, const char *text) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(c));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

void draw_list(LauncherModel *m, VorlinLauncherCModProvider *mods, const LauncherTheme &th, bool features) {
    ImGui::BeginChild("##mod_list", ImVec2(kListW, 0.0f), ImGuiChildFlags_Borders);
    const int n = mods->package_count(mods->user_data);
    int first_listed = -1;
    bool selected_listed = false, drew = false;
    for (int i = 0; i < n; ++i) {
        VorlinLauncherCModPackage p;
        if (!fetch_package(mods, i, &p) || !launcher_mod_package_listed(mods, p.id)) continue;
        if (first_listed < 0) first_listed = i;
        if (i == m->mods_selected_package) selected_listed = true;
        // The search comes after the listing checks above, so a query can hide the selected
        // package's row without making the package count as unlisted.
        if (!mod_text_matches(m->mods_search, p)) continue;
        std::string text = std::string(p.name) + "\n" + p.version;
        if (!features) text += std::string("  ") + tr(p.enabled ? "[enabled]" : "[disabled]");
        char label[kRowLabelChars + 1];
        cut_copy(label, sizeof label, text);
        // The row's ID comes from the index, so packages with equal names and versions stay
        // separate rows.
        ImGui::PushID(i);
        const bool selected = i == m->mods_selected_package;
        if (ImGui::Selectable(label, selected, 0, ImVec2(0.0f, kRowH))) m->mods_selected_package = i;
        ui_probe_mark_selected(selected);
        ImGui::PopID();
        if (p.extra_int) {
            ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(th.warn));
            // The text goes through "%s" so that a percent sign in it is not read as a format.
            ImGui::TextWrapped("%s", p.extra_text);
            ImGui::PopStyleColor();
        }
        drew = true;
    }
    if (!drew) colored(th.text_dim, tr("No matching packages."));
    if (!selected_listed && first_listed >= 0) m->mods_selected_package = first_listed;
    ImGui::EndChild();
}

// Shows nothing unless the provider can count, read and select versions and has at least two of
// them, since one version leaves nothing to choose.
void draw_versions(LauncherModel *m, VorlinLauncherCModProvider *mods, const VorlinLauncherCModPackage &p) {
    if (!mods->version_count || !mods->version_get || !mods->select) return;
    const int count = mods->version_count(mods->user_data, p.id);
    if (count <= 1) return;
    ImGui::SameLine();
    ImGui::SetNextItemWidth(kVersionW);
    if (ImGui::BeginCombo("##mod_version", p.version)) {
        for (int i = 0; i < count; ++i) {
            VorlinLauncherCModVersion v;
            std::memset(&v, 0, sizeof v);
            if (!mods->version_get(mods->user_data, p.id, i, &v)) continue;
            ImGui::PushID(i);
            const bool picked = ImGui::Selectable(v.version, v.selected != 0);
            ui_probe_mark_selected(v.selected != 0);
            if (v.selected) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
            // The provider is asked at once, but p keeps the version fetched at the start of the
            // frame, so the page shows the new one in the next frame.
            if (picked && !mods->select(mods->user_data, p.id, v.version)) mod_note_error(m);
        }
        ImGui::EndCombo();
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr("Select an installed version (rollback)"));
}

void draw_remove(LauncherModel *m, VorlinLauncherCModProvider *mods, const VorlinLauncherCModPackage &p) {
    if (!p.removable) return;
    ImGui::SameLine();
    // This text is both the title and the ID of the popup. OpenPopup and BeginPopupModal must get
    // the same string at the same ID level, or the dialog never appears.
    const char *popup = tr("Remove mod package?");
    if (ImGui::Button(tr("Remove"))) ImGui::OpenPopup(popup);
    // False while the dialog is closed. EndPopup may be called only after a true result, hence the
    // early return.
    if (!ImGui::BeginPopupModal(popup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextWrapped(tr("Remove %s %s from this installation?"), p.name, p.version);
    if (ImGui::Button(tr("Cancel"), ImVec2(kModalButtonW, 0.0f))) ImGui::CloseCurrentPopup();
    ImGui::SameLine();
    // The dialog is a window of its own, so this button does not clash with the one of the same
    // label that opened it.
    if (ImGui::Button(tr("Remove"), ImVec2(kModalButtonW, 0.0f))) {
        if (mods->remove && mods->remove(mods->user_data, p.id, p.version)) {
            // Steps back so that the index does not point past the end: with four packages,
            // removing the one at index 3 selects index 2. Index 0 stays.
            if (m->mods_selected_package > 0) --m->mods_selected_package;
        } else {
            mod_note_error(m);
        }
        // Closes after a refusal too; the reason is then in the status line.
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Draws the options in the provider's order and sends each change straight away. An option that
// cannot be fetched is skipped and the rest still appear.
void draw_options(LauncherModel *m, VorlinLauncherCModProvider *mods, const LauncherTheme &th,
                  const VorlinLauncherCModPackage &p) {
    if (!mods->option_get) return;
    std::string group;
    for (int i = 0; i < p.option_count; ++i) {
        VorlinLauncherCModOption o;
        std::memset(&o, 0, sizeof o);
        if (!mods->option_get(mods->user_data, p.id, i, &o)) continue;
        if (m->mods_search[0]) {
            // Reuses the package search rule by putting the option's texts into a copy of the
            // package. The id and author stay the package's own, so a query that matches either
            // keeps all its options visible, while one found only in the package's name or
            // description hides them.
            VorlinLauncherCModPackage probe = p;
            cut_copy(probe.name, sizeof probe.name, o.label);
            cut_copy(probe.description, sizeof probe.description, std::string(o.description) + " " + o.group);
            if (!mod_text_matches(m->mods_search, probe)) continue;
        }
        // Only the group of the last option drawn is remembered, so options ordered A, B, A get
        // the heading A twice. Options hidden by the search start no heading.
        if (group != o.group) {
            group = o.group;
            ImGui::Spacing();
            colored(th.accent, group.empty() ? tr("General") : group.c_str());
            ImGui::Separator();
        }
        ImGui::PushID(o.id);
        char value[kModValueBytes];
        std::snprintf(value, sizeof value, "%s", o.value);
        ModChoiceFetch fetch;
        // The callback refers to this pass's o and is used only within the pass. Without
        // choice_get it stays empty and the combo has no entries.
        if (mods->choice_get)
            fetch = [mods, &p, &o](int index, VorlinLauncherCModChoice *c) {
                return mods->choice_get(mods->user_data, p.id, o.id, index, c) != 0;
            };
        // The order matters: the provider is asked only after the editor reports a change. A
        // missing set_option counts as a refusal.
        if (mod_draw_option_editor(o, value, fetch) &&
            (!mods->set_option || !mods->set_option(mods->user_data, p.id, o.id, value)))
            mod_note_error(m);
        ImGui::PopID();
    }
}

void draw_detail(LauncherModel *m, VorlinLauncherCModProvider *mods, const LauncherTheme &th, bool features) {
    ImGui::BeginChild("##mod_detail", ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders);
    VorlinLauncherCModPackage p;
    // The selection is a bare index and may be out of date or point at an unlisted package, so it
    // is checked again here before anything is drawn.
    if (!fetch_package(mods, m->mods_selected_package, &p) || !launcher_mod_package_listed(mods, p.id)) {
        colored(th.text_dim, tr("Install or select a package to configure it."));
        // EndChild has to match BeginChild on this early way out as well.
        ImGui::EndChild();
        return;
    }
    colored(th.text, p.name);
    ImGui::SameLine();
    colored(th.text_dim, p.version);
    if (p.author[0]) draw_linkified_mod_author(p.author, p.author_links, p.author_link_count, th);
    if (p.description[0]) ImGui::TextWrapped("%s", p.description);
    if (p.source_url[0]) {
        colored(th.text_dim, tr("Source: "));
        ImGui::SameLine(0.0f, 0.0f);
        draw_mod_link(p.source_name[0] ? p.source_name : tr("Project page"), p.source_url, th);
    }
    if (p.license[0]) {
        ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(th.text_dim));
        ImGui::Text(tr("License: %s"), p.license);
        ImGui::PopStyleColor();
    }
    ImGui::Spacing();
    if (!features) {
        bool on = p.enabled != 0;
        // The box is set from the provider's record in each frame, so after a refusal it goes back
        // to the old state by itself.
        if (ImGui::Checkbox(tr("Enabled"), &on) &&
            (!mods->enable || !mods->enable(mods->user_data, p.id, on ? 1 : 0)))
            mod_note_error(m);
    }
    draw_versions(m, mods, p);
    // A removal here does not end the frame: the options below are still drawn from the copy in p,
    // and the package is looked up afresh in the next frame.
    draw_remove(m, mods, p);
    ImGui::Separator();
    if (!features) draw_options(m, mods, th, p);
    ImGui::EndChild();
}

}  // namespace

// Despite its name, the unused_22 slot is read as the extension text. The result is either the
// provider's own string or a literal, so the caller must not free it.
const char *mod_package_extension(const VorlinLauncherCModProvider *mods) {
    const char *text = mods ? static_cast<const char *>(mods->unused_22) : nullptr;
    return text && text[0] ? text : ".tolmod";
}

const char *mod_package_description(const VorlinLauncherCModProvider *mods) {
    const char *text = mods ? static_cast<const char *>(mods->unused_23) : nullptr;
    return text && text[0] ? text : "Tolvane mod package (.tolmod)";
}

// The provider is passed in rather than read from the model, so the outcome belongs to the one the
// pick was started for.
void mod_install_picked(LauncherModel *m, VorlinLauncherCModProvider *mods, const char *path) {
    if (!path || !m) return;
    if (mods && mods->install && mods->install(mods->user_data, path)) {
        std::snprintf(m->mods_status, sizeof m->mods_status, "%s",
                      tr("Package installed. Changes apply when you press PLAY."));
        return;
    }
    // The refusal is the provider's that was asked, even when the model
    // has moved on to another table since.
    const char *text = mods && mods->error ? mods->error(mods->user_data) : nullptr;
    // Covers a missing provider, a missing error call and an empty message, so a failure always
    // leaves some text in the status line.
    if (!text || !text[0]) text = tr("The mod operation failed.");
    std::snprintf(m->mods_status, sizeof m->mods_status, "%s", text);
}

void mod_request_install(LauncherModel *m) {
    VorlinLauncherCModProvider *mods = m ? m->mod_provider : nullptr;
    if (!mods) return;
    std::string pattern = std::string("*") + mod_package_extension(mods);
    // With the default extension the pattern is "*.tolmod". The callback holds plain pointers to
    // the model and the provider, so both must still exist when it is called.
    ui_pick_file(m, tr("Install Mod Package"), {pattern}, mod_package_description(mods),
                 [m, mods](const char *path) { mod_install_picked(m, mods, path); });
}

void draw_mod_packages(LauncherModel *m, const LauncherTheme *theme) {
    if (!m || !theme) return;
    VorlinLauncherCModProvider *mods = m->mod_provider;
    // The helpers call package_count and package_get without checking them, so this test has to
    // come first.
    if (!mods || !mods->package_count || !mods->package_get) return;
    const LauncherTheme &th = *theme;
    // Worked out once and handed to both halves, so list and details agree on who shows the
    // enabled state.
    const bool features = features_offered(mods);
    char install[64];
    std::snprintf(install, sizeof install, "%s %s", tr("Install"), mod_package_extension(mods));
    if (ImGui::Button(install)) mod_request_install(m);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(kListW);
    // The one search text filters both the package list and the option rows of the selected
    // package.
    ImGui::InputTextWithHint("##mod_search", tr("Search mods and options..."), m->mods_search,
                             sizeof m->mods_search);
    if (m->mods_status[0]) {
        ImGui::SameLine();
        colored(th.warn, m->mods_status);
    }
    // The list comes before the details because it may change the selection, and the details then
    // show the new one in the same frame.
    draw_list(m, mods, th, features);
    ImGui::SameLine();
    draw_detail(m, mods, th, features);
}
