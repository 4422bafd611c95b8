// The Mods view's feature detail region: the selected feature's header,
// origin, author and source, channel note and description, the camera
// note, the files and folders it asks for with their pickers, its
// diagnostic, the validation messages of the pending selection and its
// options. Everything is fetched from the provider each frame; a pick
// finishing later works from its own copies of the ids.
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_i18n.h"
#include "launcher/launcher_mod_features.h"
#include "launcher/launcher_mod_pages.h"
#include "launcher/launcher_mod_visibility.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_pick.h"
#include "launcher/launcher_shell.h"
#include "launcher/launcher_shell_widgets.h"

namespace {

// Draws the settings of one selected feature from records the provider fills in anew each frame.
// draw_mod_feature_detail fetches the feature and hands it down through the header, files,
// validation and options, each of which leaves early if the provider or the feature has nothing
// for it. Changes go straight to the provider, and their outcome ends up in the model's status
// line. File picks are the exception to the frame rhythm: they come back through
// mod_resource_picked, possibly after the records they started from are gone.
constexpr size_t kStatusChars = 255;

const char *tr(const char *text) { return launcher_i18n_text(text); }

void colored(const LauncherColor &c, const char *text) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(c));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

// The text goes through "%s" because it can come from the provider, where a percent sign must not
// be read as formatting.
void colored_wrapped(const LauncherColor &c, const char *text) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(c));
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

void heading(const LauncherTheme &th, const char *text) { colored(th.accent, text); }

// The format is used as a printf format after translation, so each translation must keep exactly
// one %s for the label.
void set_status(LauncherModel *m, const char *format, const char *label) {
    // Leaves 256 bytes for the sentence on top of the label: a label of 10 bytes gives a buffer of
    // 266.
    std::string text(256 + std::strlen(label), '\0');
    const int n = std::snprintf(text.data(), text.size(), format, label);
    // A negative result means that formatting failed, and the status line then becomes empty.
    text.resize(size_t(n > 0 ? n : 0));
    if (text.size() > kStatusChars) text.resize(kStatusChars);
    std::snprintf(m->mods_status, sizeof m->mods_status, "%s", text.c_str());
}

// The provider that was asked gives the reason, even if the model holds
// another table by now.
void note_refusal(LauncherModel *m, VorlinLauncherCModProvider *mods) {
    // The provider may lack the error callback, return null or return an empty text; all three end
    // in the general message.
    const char *text = mods && mods->error ? mods->error(mods->user_data) : nullptr;
    if (!text || !text[0]) text = tr("The mod operation failed.");
    std::snprintf(m->mods_status, sizeof m->mods_status, "%s", text);
}

bool is_folder(const char *format) { return !std::strcmp(format, "directory") || !std::strcmp(format, "folder"); }

// Returns a pointer into the given path, so it is valid only as long as that path. Both separators
// count: "C:\mods\font.png" gives "font.png", and a name without a separator comes back whole.
const char *last_component(const char *path) {
    const char *out = path;
    for (const char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\') out = p + 1;
    return out;
}

void draw_header(LauncherModel *m, const LauncherTheme &th, const VorlinLauncherCModFeature &f) {
    colored(th.text, f.name);
    if (f.channel == 1) {
        ImGui::SameLine();
        colored(th.warn, tr("EXPERIMENTAL"));
    } else if (f.channel == 2) {
        ImGui::SameLine();
        colored(th.text, tr("DEVELOPER"));
    }
    if (f.group[0]) {
        ImGui::SameLine();
        colored(th.text_dim, f.group);
    }
    char origin[320];
    // The space before the version is printed only if there is a version: "From Pack 1.2", or just
    // "From Pack". A package without a name shows its id.
    std::snprintf(origin, sizeof origin, "%s %s%s%s", tr("From"), f.package_name[0] ? f.package_name : f.package_id,
                  f.package_version[0] ? " " : "", f.package_version);
    colored(th.text_dim, origin);
    if (f.author[0]) draw_linkified_mod_author(f.author, f.author_links, f.author_link_count, th);
    if (f.source_url[0]) {
        colored(th.text_dim, tr("Source: "));
        ImGui::SameLine(0.0f, 0.0f);
        draw_mod_link(f.source_name[0] ? f.source_name : tr("Project page"), f.source_url, th);
    }
    // The channel is tested a second time because the badge belongs beside the name, while this
    // longer note goes below the origin, author and source.
    if (f.channel == 1) {
        colored_wrapped(th.warn, tr("Works, but has not been validated on this game. Expect rough edges, and turn "
                                    "it off if something looks wrong."));
        ImGui::Spacing();
    } else if (f.channel == 2) {
        colored_wrapped(th.text, tr("A work-in-progress instrument rather than a player feature. Released builds do "
                                    "not include it -- you are seeing it because this is a local build."));
        ImGui::Spacing();
    }
    if (f.description[0]) ImGui::TextWrapped("%s", f.description);
    ImGui::Spacing();
    // Everything below belongs to the camera block, so header parts meant for all features have to
    // go above this return.
    if (!f.extra_int) return;  // the camera-controls flag (never set by this system's provider)
    ImGui::Separator();
    ImGui::Spacing();
    heading(th, tr("3D camera controls"));
    if (f.enabled) {
        ImGui::TextWrapped("%s", tr("This mod adds live camera input. Review the current right-stick and keyboard "
                                    "bindings before playing."));
        if (ImGui::Button(tr("Review Camera Bindings"))) launcher_model_open_config(m, 0);
    } else {
        ImGui::TextWrapped("%s", tr("Enable this feature to expose its camera bindings on the Controller page."));
    }
    ImGui::Spacing();
}

// The caller must have checked feature_resource_set_path, as draw_files does; the clear button
// calls it without a test.
void draw_resource(LauncherModel *m, VorlinLauncherCModProvider *mods, const LauncherTheme &th,
                   const VorlinLauncherCModFeature &f, const VorlinLauncherCModResource &r) {
    // The buttons carry the same labels for each resource, so without this scope ImGui could not
    // tell two "Select file" buttons apart.
    ImGui::PushID(r.id);
    if (r.required) ImGui::TextUnformatted(r.label);
    else ImGui::Text("%s %s", r.label, tr("(optional)"));
    if (r.description[0]) ImGui::TextWrapped("%s", r.description);
    const bool chosen = r.path[0] != 0;
    // Missing is only a warning where it matters: a bad path warns if the resource is required or
    // something was chosen, while an optional one left unselected stays dim.
    const LauncherColor &tone = r.path_ok ? th.text : (r.required || chosen) ? th.warn : th.text_dim;
    colored(tone, r.status[0] ? r.status : tr("Not selected"));
    if (chosen) {
        colored(th.text_dim, last_component(r.path));
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", r.path);
    }
    const bool folder = is_folder(r.format);
    const char *button = folder ? (chosen ? "Change folder" : "Select folder") : (chosen ? "Change file" : "Select file");
    if (ImGui::Button(tr(button))) {
        // The ids and the label are copied into strings because f and r are gone when the frame
        // ends and the pick may finish later. The model and the provider are held as plain
        // pointers, so both have to live until the callback has run.
        PickCallback done = [m, mods, package = std::string(f.package_id), feature = std::string(f.id),
                             resource = std::string(r.id), label = std::string(r.label)](const char *path) {
            mod_resource_picked(m, mods, package, feature, resource, label, path);
        };
        if (folder) ui_pick_folder(m, r.label, std::move(done));
        else
            ui_pick_file(m, r.label, mod_resource_patterns(r.file_patterns),
                         r.file_description[0] ? r.file_description : nullptr, std::move(done));
    }
    // Clearing is offered for optional resources only; a required one can be replaced but not
    // removed here.
    if (!r.required && chosen) {
        ImGui::SameLine();
        if (ImGui::Button(tr("Clear selection"))) {
            if (mods->feature_resource_set_path(mods->user_data, f.package_id, f.id, r.id, ""))
                set_status(m, tr("%s selection cleared. Changes apply on PLAY."), r.label);
            else
                mod_note_error(m);
        }
    }
    ImGui::Spacing();
    ImGui::PopID();
}

void draw_files(LauncherModel *m, VorlinLauncherCModProvider *mods, const LauncherTheme &th,
                const VorlinLauncherCModFeature &f) {
    // All three callbacks are needed, since a list whose buttons could not store a path would be
    // of no use.
    if (!mods->feature_resource_count || !mods->feature_resource_get || !mods->feature_resource_set_path) return;
    const int n = mods->feature_resource_count(mods->user_data, f.package_id, f.id);
    if (n <= 0) return;
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    heading(th, tr("Files"));
    for (int i = 0; i < n; ++i) {
        VorlinLauncherCModResource r;
        // Zeroing first makes the fields that the provider leaves alone read as empty texts and
        // zeros.
        std::memset(&r, 0, sizeof r);
        // An entry that cannot be fetched is skipped, and the ones after it are still drawn.
        if (!mods->feature_resource_get(mods->user_data, f.package_id, f.id, i, &r)) continue;
        draw_resource(m, mods, th, f, r);
    }
}

void draw_validation(VorlinLauncherCModProvider *mods, const LauncherTheme &th, const VorlinLauncherCModFeature &f) {
    if (!mods->diagnostic_count || !mods->diagnostic_get) return;
    const int n = mods->diagnostic_count(mods->user_data, f.package_id, f.id);
    if (n <= 0) return;
    ImGui::Spacing();
    heading(th, tr("Validation"));
    ImGui::Separator();
    for (int i = 0; i < n; ++i) {
        VorlinLauncherCModDiagnostic d;
        std::memset(&d, 0, sizeof d);
        if (!mods->diagnostic_get(mods->user_data, f.package_id, f.id, i, &d)) continue;
        ImGui::PushID(i);
        // Severity 2 is drawn as a warning; other values are dimmed.
        colored_wrapped(d.severity == 2 ? th.warn : th.text_dim, d.message);
        char line[400];
        if (d.resource[0]) {
            std::snprintf(line, sizeof line, tr("Resource: %s"), d.resource);
            colored(th.text_dim, line);
        }
        if (d.related_feature[0]) {
            // The separator appears only with a package: "core" and "hud" give "Also involved:
            // core / hud", and without a package it is "Also involved: hud". Translations must
            // keep the three %s.
            std::snprintf(line, sizeof line, tr("Also involved: %s%s%s"), d.related_package,
                          d.related_package[0] ? " / " : "", d.related_feature);
            colored(th.text_dim, line);
        }
        ImGui::PopID();
    }
}

void draw_options(LauncherModel *m, VorlinLauncherCModProvider *mods, const LauncherTheme &th,
                  const VorlinLauncherCModFeature &f) {
    if (f.option_count <= 0) return;
    ImGui::Spacing();
    ImGui::Separator();
    std::string group;
    for (int i = 0; i < f.option_count; ++i) {
        VorlinLauncherCModOption o;
        std::memset(&o, 0, sizeof o);
        // Called without a test: draw_mod_features draws nothing unless the provider has this
        // callback.
        if (!mods->feature_option_get(mods->user_data, f.package_id, f.id, i, &o)) continue;
        // A heading is drawn when the group differs from the previous option's, so the provider
        // should deliver a group's options together. Groups A, A, B give two headings, but A, B, A
        // gives three.
        if (group != o.group) {
            group = o.group;
            ImGui::Spacing();
            heading(th, group.empty() ? tr("Configuration") : group.c_str());
            ImGui::Separator();
        }
        ImGui::PushID(i);
        draw_mod_feature_option(m, f, o);
        ImGui::PopID();
    }
}

}  // namespace

// Splits at commas and drops empty pieces: "*.bin,,*.cue" gives two patterns, and a null text
// gives none.
std::vector<std::string> mod_resource_patterns(const char *text) {
    std::vector<std::string> out;
    std::string item;
    // The loop has no end condition of its own, because the terminator must first act as a
    // separator; otherwise the last pattern would be lost.
    for (const char *p = text ? text : ""; ; ++p) {
        if (*p == ',' || *p == 0) {
            if (!item.empty()) out.push_back(item);
            item.clear();
            if (*p == 0) break;
        } else {
            item += *p;
        }
    }
    return out;
}

void mod_resource_picked(LauncherModel *m, VorlinLauncherCModProvider *mods, const std::string &package_id,
                         const std::string &feature_id, const std::string &resource_id, const std::string &label,
                         const char *path) {
    // A null path changes neither the selection nor the status line.
    if (!path || !m) return;
    if (mods && mods->feature_resource_set_path &&
        mods->feature_resource_set_path(mods->user_data, package_id.c_str(), feature_id.c_str(), resource_id.c_str(),
                                        path)) {
        set_status(m, tr("%s verified. Changes apply on PLAY."), label.c_str());
        return;
    }
    // Reached when the setter refuses the path and also when there is no provider or no setter.
    note_refusal(m, mods);
}

void draw_mod_feature_detail(LauncherModel *m, const LauncherTheme &th, bool listed) {
    VorlinLauncherCModProvider *mods = m->mod_provider;
    ImGui::BeginChild("##mod_feature_detail", ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders);
    VorlinLauncherCModFeature f;
    std::memset(&f, 0, sizeof f);
    // The order matters: with nothing listed the provider is not asked at all, and the listed test
    // needs the record that feature_get has just filled. The provider itself must not be null,
    // which draw_mod_features ensures.
    if (!listed || !mods->feature_get(mods->user_data, m->mods_selected_feature, &f) ||
        !launcher_mod_feature_listed(mods, &f)) {
        colored(th.text_dim, tr("Install or select a feature to configure it."));
        // EndChild must be called whatever BeginChild returned, so this early return needs its own
        // call.
        ImGui::EndChild();
        return;
    }
    draw_header(m, th, f);
    draw_files(m, mods, th, f);
    if (f.diagnostic[0]) {
        ImGui::Spacing();
        colored_wrapped(f.has_diagnostic ? th.warn : th.text_dim, f.diagnostic);
    }
    draw_validation(mods, th, f);
    draw_options(m, mods, th, f);
    ImGui::EndChild();
}
