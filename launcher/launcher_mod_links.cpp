// The package search rule, the author line and the links of the Mods
// view. Addresses come from package manifests (outside input): only
// http:// and https:// ones become links, and a link hands its address,
// one argument and no shell, to the UI library's shell-open function
// (SDL_OpenURL under the SDL3 back end). Anything else is plain text.
#include <imgui.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/launcher_i18n.h"
#include "launcher/launcher_mod_pages.h"
#include "launcher/launcher_shell_widgets.h"

namespace {

std::string lowered(const char *text) {
    std::string out(text ? text : "");
    for (char &c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

void muted(const LauncherTheme &th, const char *begin, const char *end) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(th.text_dim));
    ImGui::TextUnformatted(begin, end);
    ImGui::PopStyleColor();
}

}  // namespace

bool mod_text_matches(const char *query, const VorlinLauncherCModPackage &p) {
    if (!query || !query[0]) return true;
    std::string text = std::string(p.name) + " " + p.id + " " + p.author + " " + p.description;
    return lowered(text.c_str()).find(lowered(query)) != std::string::npos;
}

bool mod_link_url_safe(const char *url) {
    return url && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

void draw_mod_link(const char *label, const char *url, const LauncherTheme &th) {
    if (!mod_link_url_safe(url)) {
        muted(th, label, nullptr);
        return;
    }
    shell_text_link(label, url);
}

void draw_linkified_mod_author(const char *author, const VorlinLauncherCModAuthorLink *links, int count,
                               const LauncherTheme &th) {
    if (!author || !author[0]) return;
    const char *by = launcher_i18n_text("by: ");
    muted(th, by, nullptr);
    ImGui::SameLine(0.0f, 0.0f);
    if (count <= 0 || !links) {
        muted(th, author, nullptr);
        return;
    }
    const size_t len = std::strlen(author);
    size_t p = 0;
    for (int n = 0;; ++n) {
        const VorlinLauncherCModAuthorLink *best = nullptr;
        size_t best_at = len;
        for (int i = 0; i < count; ++i) {
            const VorlinLauncherCModAuthorLink &l = links[i];
            if (!l.name[0] || !l.url[0]) continue;
            const char *hit = std::strstr(author + p, l.name);
            if (!hit) continue;
            const size_t at = size_t(hit - author);
            if (!best || at < best_at) best = &l, best_at = at;
        }
        if (!best) {
            muted(th, author + p, author + len);
            return;
        }
        if (best_at > p) {
            muted(th, author + p, author + best_at);
            ImGui::SameLine(0.0f, 0.0f);
        }
        ImGui::PushID(n);
        draw_mod_link(best->name, best->url, th);
        ImGui::PopID();
        p = best_at + std::strlen(best->name);
        if (p >= len) return;
        ImGui::SameLine(0.0f, 0.0f);
    }
}
