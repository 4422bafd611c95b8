// The Settings page's SOLAR SENSOR panel (hosts declaring a cartridge's
// solar sensor): the light source, live sunlight at a postal code and
// country with the irradiance that reads as full sun, or a fixed level.
// The two text fields are shown or edited; their edit state lasts across
// frames and views.
#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "launcher/launcher_i18n.h"
#include "launcher/launcher_ops_profiles.h"
#include "launcher/launcher_panels.h"
#include "launcher/launcher_settings_page.h"
#include "launcher/launcher_shell_widgets.h"

namespace {

// The panel draws the source buttons and below them the rows of the source in force: two text
// fields and a slider for live light, or one level slider. Values are read from the model each
// frame and written back through its set operations when a control changes. Only the text fields
// need memory of their own, so their buffers and editing flags are kept at file level, and
// draw_field reaches them through pointers in a SolarField.
constexpr float kSourceButtonW = 96.0f;
constexpr float kSolarButtonH = 28.0f;
constexpr float kFieldButtonW = 78.0f;
constexpr float kSliderW = 200.0f;
constexpr float kRowSpace = 4.0f;
constexpr int kDefaultFullSun = 900;  // W/m² read as a full gauge when none is stored

char s_zip_buf[16];
bool s_zip_editing = false;
char s_cc_buf[8];
bool s_cc_editing = false;

const char *tr(const char *text) { return launcher_i18n_text(text); }

void row_space() { ImGui::Dummy(ImVec2(0.0f, kRowSpace)); }

// One text setting shown with Edit, or edited with Save (or Enter) and
// Cancel.
struct SolarField {
    const char *label;
    const char *empty_text;  // shown muted when nothing is stored
    // Text after "##" is not displayed but counts towards the ImGui id, which lets two fields in
    // one window both show Edit, Save and Cancel.
    const char *edit_id, *input_id, *save_id, *cancel_id;
    char *buf;
    int buf_size;
    bool *editing;
    float min_input_w;
    void (*store)(LauncherModel *, const char *);
};

// Draws one of two states chosen by the editing flag. The stored text changes only through
// f.store, so cancelling needs no undo.
void draw_field(LauncherModel *m, const LauncherTheme &theme, const SolarField &f, const char *stored) {
    row_label(f.label, theme);
    const float gap = theme.space[1];
    if (!*f.editing) {
        ImGui::AlignTextToFramePadding();
        if (stored[0]) ImGui::TextColored(theme_vec(theme.text), "%s", stored);
        else ImGui::TextColored(theme_vec(theme.text_dim), "%s", tr(f.empty_text));
        ImGui::SameLine(0.0f, 0.0f);
        // Moves right by the space left over beside the button: with 300 free it skips 222 and the
        // button ends at the edge. The lower bound of 0 keeps it from moving back over the text.
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - kFieldButtonW));
        if (ImGui::Button(tr(f.edit_id), ImVec2(kFieldButtonW, kSolarButtonH))) {
            // Editing starts from the stored value, cut to the buffer's size less its terminator,
            // which discards whatever an earlier cancelled edit left there.
            std::snprintf(f.buf, size_t(f.buf_size), "%s", stored);
            *f.editing = true;
        }
        return;
    }
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::SetNextItemWidth(std::max(f.min_input_w, width - 2.0f * kFieldButtonW - 2.0f * gap));
    // With this flag the call answers true on Enter, not on each keystroke, though the buffer
    // follows the typing.
    const bool entered = ImGui::InputText(f.input_id, f.buf, size_t(f.buf_size), ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine(0.0f, gap);
    const bool saved = ImGui::Button(tr(f.save_id), ImVec2(kFieldButtonW, kSolarButtonH));
    ImGui::SameLine(0.0f, gap);
    const bool cancelled = ImGui::Button(tr(f.cancel_id), ImVec2(kFieldButtonW, kSolarButtonH));
    // Acted on after all three controls are drawn, so the row is complete in the frame of the
    // click.
    if (entered || saved) {
        f.store(m, f.buf);
        *f.editing = false;
    } else if (cancelled) {
        *f.editing = false;
    }
}

void live_rows(LauncherModel *m, const LauncherTheme &theme) {
    const VorlinLauncherCSettings &s = m->settings;
    row_space();
    draw_field(m, theme,
               {"Postal code", "(not set \xE2\x80\x94 sensor stays dark)", "Edit", "##solarzip", "Save", "Cancel",
                s_zip_buf, int(sizeof s_zip_buf), &s_zip_editing, 80.0f, launcher_model_set_solar_zip},
               s.solar_zip);
    row_space();
    draw_field(m, theme,
               {"Country", "us", "Edit##cc", "##solarcc", "Save##cc", "Cancel##cc", s_cc_buf, int(sizeof s_cc_buf),
                &s_cc_editing, 60.0f, launcher_model_set_solar_country},
               s.solar_country);
    row_space();
    row_label_right("Full sun", theme, kSliderW);
    // A stored value of 0 or less shows as 900. This local copy is stored only when the slider
    // moves, so merely viewing the page writes nothing.
    int level = s.solar_full_sun > 0 ? s.solar_full_sun : kDefaultFullSun;
    ImGui::SetNextItemWidth(kSliderW);
    if (ImGui::SliderInt("##solarfullsun", &level, 300, 1200, "%d W/m\xC2\xB2"))
        launcher_model_set_solar_full_sun(m, level);
    settings_tooltip(tr("Irradiance that reads as a full gauge. Lower it in winter or at high latitude."));
}

void fixed_rows(LauncherModel *m, const LauncherTheme &theme) {
    row_space();
    row_label_right("Level", theme, kSliderW);
    // A local copy again, stored when the slider reports a change between 0 and 8.
    int step = m->settings.solar_manual_step;
    ImGui::SetNextItemWidth(kSliderW);
    if (ImGui::SliderInt("##solarlevel", &step, 0, 8, "%d / 8")) launcher_model_set_solar_manual_step(m, step);
}

}  // namespace

void draw_solar_controls(LauncherModel *m, const LauncherTheme *theme) {
    if (!m || !theme) return;
    // Any non-zero source counts as fixed. It is read before the buttons, so a click switches the
    // rows in the next frame.
    const bool fixed = m->settings.solar_source != 0;
    const float gap = theme->space[1];
    row_label_right("Light source", *theme, 2.0f * kSourceButtonW + gap);
    if (ImGui::Button(fixed ? tr("Live") : tr("Live \xE2\x9C\x93"), ImVec2(kSourceButtonW, kSolarButtonH)))
        launcher_model_set_solar_source(m, 0);
    settings_tooltip(tr("Read the current sunlight where you are."));
    ImGui::SameLine(0.0f, gap);
    if (ImGui::Button(fixed ? tr("Fixed \xE2\x9C\x93") : tr("Fixed"), ImVec2(kSourceButtonW, kSolarButtonH)))
        launcher_model_set_solar_source(m, 1);
    settings_tooltip(tr("Hold a chosen level. Makes no network request."));
    if (fixed) fixed_rows(m, *theme);
    else live_rows(m, *theme);
}

void panel_solar_draw(LauncherModel *m, const LauncherTheme *theme) {
    if (!m || !theme) return;
    if (ImGui::BeginChild("solar", ImVec2(0.0f, 0.0f), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY)) {
        eyebrow_tracked("SOLAR SENSOR");
        draw_solar_controls(m, theme);
    }
    // Needed even when BeginChild answers false, or ImGui's window stack is left unbalanced.
    ImGui::EndChild();
}
