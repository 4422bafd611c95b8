// The modal "Setup progress" shown while a job runs: the job's title, the
// plea not to close the window, the status band of exactly two lines (a
// longer status cut on a character boundary with "…"), the bar and the
// error line. Stateless: every frame redraws from the model.
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/launcher_setup_pages.h"
#include "launcher/launcher_setup_wizard.h"
#include "launcher/launcher_shell_widgets.h"
#include "launcher/launcher_ui_probe.h"

namespace {

const char *const kProgressPopup = "Setup progress";
constexpr size_t kBandBytes = 260;

bool emphasised(const char *status) {
    return std::strncmp(status, "WARNING", 7) == 0 || std::strstr(status, "Do not close") ||
           std::strstr(status, "DO NOT");
}

float text_height(const char *text, float wrap) { return ImGui::CalcTextSize(text, nullptr, false, wrap).y; }

// n moved back to the start of the UTF-8 character holding byte n.
size_t char_start(const char *text, size_t n) {
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

// The band's text: the status formatted into the band's buffer, cut to
// the longest prefix that fits with "…" after it when it is too tall.
void band_text(const char *status, float wrap, float band_h, char *out) {
    char full[kBandBytes];
    std::snprintf(full, sizeof full, "%s", status);
    if (text_height(full, wrap) <= band_h) {
        std::memcpy(out, full, sizeof full);
        return;
    }
    size_t lo = 0, hi = std::strlen(full);
    char probe[kBandBytes];
    while (lo < hi) {
        const size_t mid = (lo + hi + 1) / 2;
        const size_t cut = char_start(full, mid);
        std::snprintf(probe, sizeof probe, "%.*s\xE2\x80\xA6", int(cut), full);
        if (text_height(probe, wrap) <= band_h) lo = mid;
        else hi = mid - 1;
    }
    std::snprintf(out, kBandBytes, "%.*s\xE2\x80\xA6", int(char_start(full, lo)), full);
}

void note_bar(float fraction) {
    if (!ui_probe_armed()) return;
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    char text[128];
    std::snprintf(text, sizeof text, "setup_bar:%.1f,%.1f,%.1f,%.1f:%.3f", a.x, a.y, b.x - a.x, b.y - a.y, fraction);
    ui_probe_note(text);
}

}  // namespace

void draw_setup_progress_modal(LauncherModel *m, const LauncherTheme *theme) {
    if (!m || !theme) return;
    const LauncherTheme &th = *theme;
    if (m->busy && !ImGui::IsPopupOpen(kProgressPopup)) ImGui::OpenPopup(kProgressPopup);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(480.0f, 0.0f), ImGuiCond_Always);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::BeginPopupModal(kProgressPopup, nullptr, flags)) {
        const char *title = m->job_title[0]                      ? m->job_title
                            : m->regen_label && m->regen_label[0] ? m->regen_label
                                                                  : "Setup";
        setup_text(setup_tone(th, "accent"), title);
        char line[400];
        std::snprintf(line, sizeof line, "Please wait \xE2\x80\x94 %s is working. Do not close this window.",
                      m->title[0] ? m->title : "this game");
        setup_wrapped(setup_tone(th, "text_dim"), line);
        ImGui::Dummy(ImVec2(0.0f, 14.0f));

        const char *status = m->progress_title[0] ? m->progress_title : "Working\xE2\x80\xA6";
        const bool warn = m->progress_title[0] && emphasised(m->progress_title);
        const float wrap = ImGui::GetContentRegionAvail().x;
        const float band_h = ImGui::GetTextLineHeight() * 2.0f + 1.0f;
        const float band_top = ImGui::GetCursorPosY();
        char shown[kBandBytes];
        band_text(status, wrap, band_h, shown);
        setup_wrapped(setup_tone(th, warn ? "warn" : "accent"), shown);
        if (ui_probe_armed()) {
            char text[96];
            std::snprintf(text, sizeof text, "setup_band:%.1f,%.1f", wrap, band_h);
            ui_probe_note(text);
        }
        ImGui::SetCursorPosY(band_top + band_h);
        ImGui::Dummy(ImVec2(0.0f, 8.0f));

        const float fraction = m->progress_fraction >= 0.0f ? m->progress_fraction : m->progress_value;
        ImGui::ProgressBar(fraction, ImVec2(-FLT_MIN, 14.0f), "");
        note_bar(fraction);
        if (m->error_text[0]) {
            ImGui::Dummy(ImVec2(0.0f, 8.0f));
            setup_wrapped(setup_tone(th, "warn"), m->error_text);
        }
        ImGui::EndPopup();
    }
    if (m->busy && !ImGui::IsPopupOpen(kProgressPopup)) ImGui::OpenPopup(kProgressPopup);
}
