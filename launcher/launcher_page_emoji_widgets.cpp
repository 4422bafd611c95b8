// The pages' emoji widgets: the callback of the name and chat fields,
// which turns a typed or pasted emoji sequence into its one glyph with the
// caret kept after it, and the country flag of a two-letter code (the
// sheet's flag with its letters as the tooltip, else the letters in
// brackets).
#include <imgui.h>

#include <cstring>

#include "launcher/launcher_shell_pages.h"
#include "launcher/launcher_shell_widgets.h"
#include "launcher/vorlin_emoji.h"
#include "launcher/vorlin_emoji_flags.h"

namespace {

constexpr size_t kFieldText = 1024;   /* a field's text as it is converted */
constexpr size_t kFlagText = 32;      /* a flag's display text */
constexpr float kFlagSpacing = 6.0f;  /* pixels after a flag on its line */

// Plain text of a display text, then its display text again.
void convert(const char *display, char *out) {
    char plain[kEmojiRestoreBytes];
    emoji_restore(display, plain);
    emoji_display(plain, out, kFieldText);
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

void put_code_point(char *out, uint32_t cp) {
    out[0] = char(0xF0 | cp >> 18);
    out[1] = char(0x80 | (cp >> 12 & 0x3F));
    out[2] = char(0x80 | (cp >> 6 & 0x3F));
    out[3] = char(0x80 | (cp & 0x3F));
}

}  // namespace

int emoji_input_callback(ImGuiInputTextCallbackData *data) {
    if (!data || data->EventFlag != ImGuiInputTextFlags_CallbackEdit || !data->Buf) return 0;
    char shown[kFieldText];
    convert(data->Buf, shown);
    const size_t length = std::strlen(shown);
    if (std::strcmp(shown, data->Buf) == 0 || data->BufSize <= 0 || length >= size_t(data->BufSize)) return 0;
    int cursor = data->CursorPos;
    if (cursor < 0) cursor = 0;
    if (cursor > data->BufTextLen) cursor = data->BufTextLen;
    size_t cut = size_t(cursor);
    if (cut > kFieldText - 1) cut = kFieldText - 1;
    char prefix[kFieldText], prefix_shown[kFieldText];
    std::memcpy(prefix, data->Buf, cut);
    prefix[cut] = 0;
    convert(prefix, prefix_shown);
    size_t caret = std::strlen(prefix_shown);
    if (caret > length) caret = length;
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, shown);
    data->CursorPos = data->SelectionStart = data->SelectionEnd = int(caret);
    return 0;
}

void np_draw_country_flag(const LauncherTheme *theme, const char *code) {
    if (!code || !code[0] || !code[1] || code[2]) return;
    const char first = upper(code[0]), second = upper(code[1]);
    if (first < 'A' || first > 'Z' || second < 'A' || second > 'Z') return;
    const bool system_glyphs =
        vorlin_emoji_backend_available() && std::strcmp(vorlin_emoji_backend_name(), "directwrite") != 0;
    if (system_glyphs || vorlin_emoji_flags_has(first, second)) {
        char pair[9];
        put_code_point(pair, 0x1F1E6u + uint32_t(first - 'A'));
        put_code_point(pair + 4, 0x1F1E6u + uint32_t(second - 'A'));
        pair[8] = 0;
        char shown[kFlagText];
        emoji_display(pair, shown, sizeof shown);
        ImGui::TextUnformatted(shown);
        if (!system_glyphs && ImGui::IsItemHovered()) ImGui::SetTooltip("%c%c", first, second);
    } else {
        const LauncherTheme *t = theme ? theme : g_th;
        if (t) ImGui::TextColored(theme_vec(t->text_dim), "[%c%c]", first, second);
        else ImGui::Text("[%c%c]", first, second);
    }
    ImGui::SameLine(0.0f, kFlagSpacing);
}
