// The Mods view's features page up to the list: the toolbar (install,
// enable all, disable all, search), the status line, the listed features
// grouped under collapsing headers in their sorted order with their
// switches, marks and badges, the selection rules and the bulk switch.
// The rows are rebuilt every frame; the selection, search and status
// line live in the model.
#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_i18n.h"
#include "launcher/launcher_mod_features.h"
#include "launcher/launcher_mod_pages.h"
#include "launcher/launcher_mod_visibility.h"
#include "launcher/launcher_shell.h"
#include "launcher/launcher_shell_pages.h"
#include "launcher/launcher_shell_widgets.h"
#include "launcher/launcher_ui_probe.h"

namespace {

// Rebuilds the features page each frame from the provider's records. draw_mod_features handles the
// toolbar before it fetches the records, so a bulk switch already shows in the rows of the same
// frame. It then filters and sorts the features, repairs the selection, draws the list and passes
// on to the detail region. The selection is the provider's index and not a position in the sorted
// list, so searching and sorting do not shift it.
constexpr float kListW = 330.0f;
constexpr float kSearchW = 300.0f;
constexpr float kRowH = 44.0f;
constexpr size_t kRowLabelChars = 319;

const char *tr(const char *text) { return launcher_i18n_text(text); }

// All five are required up front, because the row, option and detail code calls some of them
// without testing again.
bool features_offered(const VorlinLauncherCModProvider *mods) {
    return mods->feature_count && mods->feature_get && mods->feature_option_get && mods->feature_enable &&
           mods->feature_set_option;
}

int bytes_cmp(const char *a, const char *b) { return std::strcmp(a, b); }  // strcmp compares unsigned bytes

// Lowers only A to Z and leaves other bytes alone, so UTF-8 text is not damaged, but accented
// letters match only in the same case.
std::string lowered(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

void colored(const LauncherColor &c, const char *text) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(c));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

void channel_badge(const LauncherTheme &th, int channel) {
    if (channel != 1 && channel != 2) return;
    ImGui::SameLine();
    colored(channel == 1 ? th.warn : th.text, channel == 1 ? "EXP" : "DEV");
    // The hover test refers to the last item drawn, so nothing may be drawn between the badge and
    // this line.
    if (!ImGui::IsItemHovered()) return;
    if (channel == 1)
        ImGui::SetTooltip("%s\n%s", tr("EXPERIMENTAL"),
                          tr("Works, but has not been validated on this game. Expect rough edges, and turn it off "
                             "if something looks wrong."));
    else
        ImGui::SetTooltip("%s\n%s", tr("DEVELOPER"),
                          tr("A work-in-progress instrument rather than a player feature. Released builds do not "
                             "include it -- you are seeing it because this is a local build."));
}

void draw_row(LauncherModel *m, VorlinLauncherCModProvider *mods, const LauncherTheme &th,
              const ModFeatureListItem &row) {
    const VorlinLauncherCModFeature &f = row.feature;
    // Both ids are needed in the scope: two packages may use the same feature id, and all rows
    // share the label "##enabled".
    ImGui::PushID(f.package_id);
    ImGui::PushID(f.id);
    bool on = f.enabled != 0;
    // Checkbox returns true only in the frame of the click, with the new state already in on. The
    // record f keeps the old state until the rows are rebuilt in the next frame.
    if (ImGui::Checkbox("##enabled", &on) && !mods->feature_enable(mods->user_data, f.package_id, f.id, on ? 1 : 0))
        mod_note_error(m);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s %s", tr(f.enabled ? "Disable" : "Enable"), f.name);
    if (f.has_diagnostic) {
        ImGui::SameLine();
        colored(th.warn, "!");
        if (ImGui::IsItemHovered() && f.diagnostic[0]) ImGui::SetTooltip("%s", f.diagnostic);
    }
    channel_badge(th, f.channel);
    ImGui::SameLine();
    std::string text = std::string(f.name) + "\n" + (f.package_name[0] ? f.package_name : f.package_id) +
                       (f.package_version[0] ? "  " : "") + f.package_version;
    if (text.size() > kRowLabelChars) text.resize(kRowLabelChars);
    // Compares the provider's index that the row carries, not its place in the list.
    const bool selected = row.index == m->mods_selected_feature;
    if (ImGui::Selectable(text.c_str(), selected, 0, ImVec2(0.0f, kRowH))) m->mods_selected_feature = row.index;
    ui_probe_mark_selected(selected);
    ImGui::PopID();
    ImGui::PopID();
}

void draw_rows(LauncherModel *m, VorlinLauncherCModProvider *mods, const LauncherTheme &th,
               const std::vector<ModFeatureListItem> &rows, int listed) {
    ImGui::BeginChild("##mod_feature_list", ImVec2(kListW, 0.0f), ImGuiChildFlags_Borders);
    const bool searching = m->mods_search[0] != 0;
    size_t i = 0;
    while (i < rows.size()) {
        const char *group = rows[i].feature.group;
        // Finds the end of the run with the same group, which works only because the rows are
        // sorted by group first. Groups A, A, B give the ranges 0 to 2 and 2 to 3.
        size_t end = i + 1;
        while (end < rows.size() && bytes_cmp(rows[end].feature.group, group) == 0) ++end;
        // The unnamed group gets an id of its own, so it stays apart from a group that is really
        // called "General".
        ImGui::PushID(group[0] ? group : "##general");
        // A search opens the headers in each frame, because a match inside a collapsed group would
        // stay hidden.
        if (searching) ImGui::SetNextItemOpen(true, ImGuiCond_Always);
        if (ImGui::CollapsingHeader(group[0] ? group : tr("General"), ImGuiTreeNodeFlags_DefaultOpen))
            for (size_t r = i; r < end; ++r) draw_row(m, mods, th, rows[r]);
        ImGui::PopID();
        i = end;
    }
    // Separates an empty installation from a search that hides everything; listed is counted
    // before the search is applied.
    if (rows.empty()) colored(th.text_dim, tr(listed == 0 ? "No mod features installed." : "No matching features."));
    ImGui::EndChild();
}

}  // namespace

// The group comes first because draw_rows needs each group in one run. The ids at the end settle
// equal names. Order is by bytes, so "Zoom" comes before "audio", and the unnamed group comes
// first.
bool mod_feature_less(const ModFeatureListItem &a, const ModFeatureListItem &b) {
    if (int c = bytes_cmp(a.feature.group, b.feature.group)) return c < 0;
    if (int c = bytes_cmp(a.feature.name, b.feature.name)) return c < 0;
    if (int c = bytes_cmp(a.feature.package_id, b.feature.package_id)) return c < 0;
    return bytes_cmp(a.feature.id, b.feature.id) < 0;
}

// Looks for the query as one piece in all the texts joined by spaces, so several words match only
// if they stand next to each other in that order. An empty or null query matches everything.
bool mod_feature_text_matches(const char *query, const VorlinLauncherCModFeature &f) {
    if (!query || !query[0]) return true;
    std::string text = std::string(f.name) + " " + f.id + " " + f.group + " " + f.author + " " + f.description +
                       " " + f.package_name + " " + f.package_id + " " + f.diagnostic;
    // Adds the channel names so that typing "experimental" finds such features. They are not
    // translated, so they are found in English only.
    if (f.channel == 2) text += " DEVELOPER";
    else if (f.channel == 1) text += " EXPERIMENTAL";
    return lowered(text).find(lowered(query)) != std::string::npos;
}

// Switches the features as a unit: the first refusal undoes the switches already made and reports
// the provider's reason.
void set_all_mod_features(LauncherModel *m, bool enable) {
    VorlinLauncherCModProvider *mods = m ? m->mod_provider : nullptr;
    if (!mods || !mods->feature_count || !mods->feature_get || !mods->feature_enable) return;
    const int n = mods->feature_count(mods->user_data);
    if (n > 0) {
        // All records are read before the first switch, so a failed read leaves everything as it
        // was and the undo below knows the earlier states.
        std::vector<VorlinLauncherCModFeature> snapshot(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            std::memset(&snapshot[size_t(i)], 0, sizeof snapshot[size_t(i)]);
            if (!mods->feature_get(mods->user_data, i, &snapshot[size_t(i)])) {
                mod_note_error(m);
                return;
            }
        }
        std::vector<size_t> changed;
        for (size_t i = 0; i < snapshot.size(); ++i) {
            const VorlinLauncherCModFeature &f = snapshot[i];
            // Features already in the wanted state are left out, so they are neither switched nor
            // touched by the undo.
            if (launcher_mod_feature_concealed(mods, &f) || (f.enabled != 0) == enable) continue;
            if (mods->feature_enable(mods->user_data, f.package_id, f.id, enable ? 1 : 0)) {
                changed.push_back(i);
                continue;
            }
            const char *error = mods->error ? mods->error(mods->user_data) : nullptr;
            // The reason is copied before the undo, since the calls below could replace the
            // provider's error text.
            const std::string kept = error ? error : "";
            // Undoes in reverse order: if A and B were enabled and C refuses, B goes back first
            // and then A.
            for (auto it = changed.rbegin(); it != changed.rend(); ++it) {
                const VorlinLauncherCModFeature &back = snapshot[*it];
                mods->feature_enable(mods->user_data, back.package_id, back.id, back.enabled ? 1 : 0);
            }
            if (kept.empty()) mod_note_error(m);
            else std::snprintf(m->mods_status, sizeof m->mods_status, "%s", kept.c_str());
            return;
        }
    }
    std::snprintf(m->mods_status, sizeof m->mods_status, "%s",
                  tr(enable ? "All mod features enabled. Changes apply on PLAY."
                            : "All mod features disabled. Changes apply on PLAY."));
}

void draw_mod_features(LauncherModel *m, const LauncherTheme *theme) {
    if (!m || !theme) return;
    VorlinLauncherCModProvider *mods = m->mod_provider;
    if (!mods || !features_offered(mods)) return;
    const LauncherTheme &th = *theme;
    const int n = mods->feature_count(mods->user_data);
    char install[64];
    std::snprintf(install, sizeof install, tr("Install %s"), mod_package_extension(mods));
    if (ImGui::Button(install)) mod_request_install(m);
    ImGui::SameLine();
    if (ImGui::Button(tr("Enable all"))) set_all_mod_features(m, true);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr("Enable every installed mod feature"));
    ImGui::SameLine();
    if (ImGui::Button(tr("Disable all"))) set_all_mod_features(m, false);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr("Disable every installed mod feature"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(kSearchW);
    ImGui::InputTextWithHint("##mod_search", tr("Search features, groups, packages..."), m->mods_search,
                             sizeof m->mods_search);
    if (m->mods_status[0]) {
        ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(th.warn));
        ImGui::TextWrapped("%s", m->mods_status);
        ImGui::PopStyleColor();
    }
    ImGui::Spacing();
    // Keeps the index within the list after features have gone: with 3 features a selection of 5
    // becomes 2, and with none it becomes 0.
    if (n <= 0) m->mods_selected_feature = 0;
    else if (m->mods_selected_feature >= n) m->mods_selected_feature = n - 1;
    std::vector<ModFeatureListItem> rows;
    rows.reserve(size_t(std::max(n, 0)));
    int listed = 0, first_listed = -1;
    bool selected_listed = false;
    for (int i = 0; i < n; ++i) {
        ModFeatureListItem row;
        row.index = i;
        std::memset(&row.feature, 0, sizeof row.feature);
        if (!mods->feature_get(mods->user_data, i, &row.feature) || !launcher_mod_feature_listed(mods, &row.feature))
            continue;
        ++listed;
        if (first_listed < 0) first_listed = i;
        // Noted before the search test, so a selected feature that the search hides stays selected
        // and keeps its detail region.
        if (i == m->mods_selected_feature) selected_listed = true;
        if (mod_feature_text_matches(m->mods_search, row.feature)) rows.push_back(row);
    }
    std::stable_sort(rows.begin(), rows.end(), mod_feature_less);
    // Runs after the sort so that front() is the row at the top of the list. If the search hides
    // everything, the first listed feature is taken instead.
    if (!selected_listed && listed > 0) m->mods_selected_feature = rows.empty() ? first_listed : rows.front().index;
    draw_rows(m, mods, th, rows, listed);
    ImGui::SameLine();
    // Drawn after the rows, so a click in the list shows its feature in the same frame.
    draw_mod_feature_detail(m, th, listed > 0);
}
