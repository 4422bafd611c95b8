// The option editors of the Mods view: a feature's option row (switch,
// choice, integer or text by the option's kind) and the integer field
// with its per-field edit state. The editors only produce a new value
// text; the provider decides whether it takes, and the next frame reads
// the value back.
#include <imgui.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "launcher/launcher_i18n.h"
#include "launcher/launcher_mod_option_row.h"
#include "launcher/launcher_mod_pages.h"
#include "launcher/launcher_shell.h"
#include "launcher/launcher_shell_widgets.h"
#include "launcher/launcher_ui_probe.h"

namespace {

// Integer and choice rows share this offset and width, so their fields line up in one column
// whatever the label's length.
constexpr float kEditorX = 260.0f;
constexpr float kEditorW = 230.0f;
constexpr float kTooltipWrap = 420.0f;

// One integer field's working value and the option text it was last
// taken from.
struct ModIntegerEditState {
    int64_t value = 0;
    std::string text;
    // Tells a fresh entry from one taken from an empty option text; both have an empty text field.
    bool synced = false;
};

// Fields by widget ID; kept until the process exits.
std::unordered_map<ImGuiID, ModIntegerEditState> &edit_states() {
    static std::unordered_map<ImGuiID, ModIntegerEditState> table;
    return table;
}

// Accepts the text only when all of it is one decimal number in range. An empty text, "12x" or an
// overflowing number gives the fallback.
int64_t parse_or(const char *text, int64_t fallback) {
    // strtoll sets errno on overflow but does not clear it on success, so a stale error would
    // reject a good number.
    errno = 0;
    char *end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != 0) return fallback;
    return int64_t(v);
}

int64_t limited(int64_t v, int64_t lo, int64_t hi) {
    if (v > hi) v = hi;
    if (v < lo) v = lo;  // the minimum wins over a lower maximum
    return v;
}

}  // namespace

// The working value lives in the edit state, not in the option, because an edit spans many frames
// while o.value still holds the old text. Nothing is reported to the caller until the edit is
// committed.
bool draw_mod_integer_option(const VorlinLauncherCModOption &o, char *value) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(o.label);
    ImGui::SameLine(kEditorX);
    ImGui::SetNextItemWidth(kEditorW);
    const int64_t parsed = parse_or(o.value, o.min);
    ModIntegerEditState &st = edit_states()[ImGui::GetID("##integer")];
    // Reloading only when the option's text changes keeps half-typed digits alive from frame to
    // frame, yet lets a change made by the provider replace them.
    if (!st.synced || st.text != o.value) {
        st.value = limited(parsed, o.min, o.max);
        st.text = o.value;
        st.synced = true;
    }
    const int64_t step = o.step < 1 ? 1 : o.step;
    const bool changed = ImGui::InputScalar("##integer", ImGuiDataType_S64, &st.value, &step, nullptr, nullptr);
    // Typing reports a change while the field is active, so that alone does not commit. Otherwise
    // typing 120 would send 1 and 12 first.
    const bool commit = ImGui::IsItemDeactivatedAfterEdit() || (changed && !ImGui::IsItemActive());
    if (!commit) return false;
    int64_t v = limited(st.value, o.min, o.max);
    const uint64_t off = uint64_t(v) - uint64_t(o.min);  // v >= min here
    // Rounds down to a whole number of steps counted from the minimum. With min -5, step 4 and
    // input 2, off is 7, the remainder 3 is taken away and the result is -1. The unsigned
    // arithmetic holds even when max - min exceeds the signed range.
    v = int64_t(uint64_t(v) - off % uint64_t(step));
    st.value = v;
    std::snprintf(value, kModValueBytes, "%lld", static_cast<long long>(v));
    // Remembers the text just sent. If the provider refuses it, the next o.value differs from it
    // and the field falls back to the provider's value.
    st.text = value;
    return true;
}

bool mod_draw_switch(const VorlinLauncherCModOption &o, char *value) {
    bool on = std::strcmp(value, "true") == 0;
    if (!ImGui::Checkbox(o.label, &on)) return false;
    std::snprintf(value, kModValueBytes, "%s", on ? "true" : "false");
    return true;
}

bool mod_draw_choice(const VorlinLauncherCModOption &o, char *value, const ModChoiceFetch &fetch) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(o.label);
    ImGui::SameLine(kEditorX);
    ImGui::SetNextItemWidth(kEditorW);
    std::string preview = value;
    // An empty fetch must not be called, as std::function would throw. The row then shows the raw
    // value and an empty list.
    for (int i = 0; fetch && i < o.choice_count; ++i) {
        VorlinLauncherCModChoice c;
        std::memset(&c, 0, sizeof c);
        if (!fetch(i, &c) || std::strcmp(c.value, value) != 0) continue;
        preview = c.label[0] ? c.label : c.value;
        break;
    }
    bool changed = false;
    if (ImGui::BeginCombo("##choice", preview.c_str())) {
        for (int i = 0; fetch && i < o.choice_count; ++i) {
            VorlinLauncherCModChoice c;
            std::memset(&c, 0, sizeof c);
            if (!fetch(i, &c)) continue;
            const bool selected = std::strcmp(c.value, value) == 0;
            // The index keeps two choices with the same label apart.
            ImGui::PushID(i);
            const bool picked = ImGui::Selectable(c.label[0] ? c.label : c.value, selected);
            ui_probe_mark_selected(selected);
            if (selected) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
            if (picked) {
                std::snprintf(value, kModValueBytes, "%s", c.value);
                changed = true;
            }
        }
        ImGui::EndCombo();
    }
    return changed;
}

bool mod_draw_option_editor(const VorlinLauncherCModOption &o, char *value, const ModChoiceFetch &fetch) {
    bool changed = false;
    switch (o.type) {
    case 0: changed = mod_draw_switch(o, value); break;
    case 1: changed = mod_draw_choice(o, value, fetch); break;
    case 3: changed = draw_mod_text_option(o, value); break;
    default: changed = draw_mod_integer_option(o, value); break;
    }
    // The test applies to the last item the editor drew. The flag lets a disabled option still
    // explain itself.
    if (o.description[0] && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(kTooltipWrap);
        ImGui::TextUnformatted(o.description);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    return changed;
}

void draw_mod_feature_option(LauncherModel *m, const VorlinLauncherCModFeature &f, const VorlinLauncherCModOption &o) {
    VorlinLauncherCModProvider *mods = m ? m->mod_provider : nullptr;
    ImGui::PushID(o.id);
    char value[kModValueBytes];
    std::snprintf(value, sizeof value, "%s", o.value);
    const bool disabled = o.disabled != 0;
    if (disabled) ImGui::BeginDisabled(true);
    ModChoiceFetch fetch;
    if (mods && mods->feature_choice_get)
        fetch = [mods, &f, &o](int i, VorlinLauncherCModChoice *c) {
            return mods->feature_choice_get(mods->user_data, f.package_id, f.id, o.id, i, c) != 0;
        };
    const bool changed = mod_draw_option_editor(o, value, fetch);
    if (disabled) {
        ImGui::EndDisabled();
    } else if (changed) {
        // A provider without a setter is treated like a refusal.
        if (!mods || !mods->feature_set_option ||
            !mods->feature_set_option(mods->user_data, f.package_id, f.id, o.id, value))
            mod_note_error(m);
    }
    ImGui::PopID();
}
