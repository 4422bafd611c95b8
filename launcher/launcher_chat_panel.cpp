// One chat of the netplay pages (the lobby's or the server's): the log
// with ignored senders hidden (this player's own lines always shown) and
// the player menu on others' names, the scroll to a new last line, and
// the input with emoji glyphs sending trimmed plain text.
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_netplay_pages.h"
#include "launcher/launcher_shell_pages.h"
#include "launcher/launcher_shell_widgets.h"
#include "launcher/vorlin_moderation.h"

namespace {

// The least height of the log and the width of the Send button, in pixels.
constexpr float kMinLogH = 80.0f, kSendW = 72.0f;
constexpr int kLineShown = 640; /* display text of one line, NUL included */

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Draws one line into the open log child. The four text arrays were filled by the host's callback,
// so their last bytes are forced to NUL before anything reads them as strings. A system line is
// plain dim text and ends there, with no name and no player menu.
void log_line(LauncherModel *m, const LauncherTheme *th, ChatLine &line) {
    line.sender[sizeof line.sender - 1] = line.text[sizeof line.text - 1] = '\0';
    line.sender_id[sizeof line.sender_id - 1] = line.message_id[sizeof line.message_id - 1] = '\0';
    char text[kLineShown];
    emoji_display(line.text, text, sizeof text);
    if (line.system) {
        ImGui::TextColored(theme_vec(th->text_dim), "%s", text);
        return;
    }
    char name[192];
    emoji_display(line.sender[0] ? line.sender : "?", name, sizeof name);
    // The name is an item of its own so the player menu opens on it.
    char label[224];
    // The "##sender" suffix is not displayed; rows with the same name stay distinct through the
    // caller's PushID(i).
    std::snprintf(label, sizeof label, "%s##sender", name);
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec(line.from_self ? th->accent : th->text));
    // Sized to the name, since a Selectable otherwise fills the row and would leave no room for
    // the text on the same line.
    ImGui::Selectable(label, false, ImGuiSelectableFlags_None, ImGui::CalcTextSize(name));
    ImGui::PopStyleColor();
    if (!line.from_self) np_player_menu(m, th, line.sender_id, line.sender, line.message_id);
    ImGui::SameLine();
    ImGui::TextWrapped("%s", text);
}

}  // namespace

void draw_chat_panel(LauncherModel *m, const LauncherTheme *th, const ChatPanelIo &io, const char *id,
                     const char *title, const char *empty_text, const char *hint, const char *failure_text,
                     char *input, size_t input_size, int *last_seen, bool *focus) {
    // Leaves before PushID, so the early return cannot unbalance ImGui's id stack.
    if (!io.count || !io.send || !io.line || !input || input_size == 0) return;
    ImGui::PushID(id);
    ImGui::TextColored(theme_vec(th->accent_text), "%s", title);
    const float input_h = ImGui::GetFrameHeightWithSpacing();
    float log_h = ImGui::GetContentRegionAvail().y - input_h;
    // With 400 pixels free and a 27 pixel input row the log gets 373; with 90 free the remaining
    // 63 are raised to 80.
    if (log_h < kMinLogH) log_h = kMinLogH;
    ImGui::BeginChild("##chat_log", ImVec2(0.0f, log_h), ImGuiChildFlags_Borders);
    const int count = io.count(io.user_data);
    int last_sequence = 0;
    bool any = false;
    for (int i = 0; i < count; ++i) {
        ChatLine line{};
        if (!io.line(io.user_data, i, &line)) continue;
        any = true;
        // Taken before the ignore test, so a hidden message still counts as seen and keeps the
        // empty text away.
        last_sequence = line.sequence;
        if (!line.system && !line.from_self && vorlin_moderation_is_ignored(line.sender_id)) continue;
        ImGui::PushID(i);
        log_line(m, th, line);
        ImGui::PopID();
    }
    if (!any) ImGui::TextColored(theme_vec(th->text_dim), "%s", empty_text);
    // Scrolls on a change of the last sequence alone, which leaves the player free to scroll back
    // while nothing new arrives.
    if (any && last_seen && last_sequence != *last_seen) {
        ImGui::SetScrollHereY(1.0f);
        *last_seen = last_sequence;
    }
    ImGui::EndChild();

    // SetKeyboardFocusHere acts on the next item, so this must stay ahead of the input field.
    if (focus && *focus) {
        ImGui::SetKeyboardFocusHere();
        *focus = false;
    }
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - kSendW - ImGui::GetStyle().ItemSpacing.x);
    const bool entered =
        ImGui::InputTextWithHint("##chat_edit", hint, input, input_size,
                                 ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackEdit,
                                 emoji_input_callback);
    ImGui::SameLine();
    const bool pressed = ImGui::Button("Send", ImVec2(kSendW, 0.0f));
    // Enter ends the editing of the field, so focus is requested again for the next frame.
    if (entered && focus) *focus = true;
    if (entered || pressed) {
        char plain[kEmojiRestoreBytes];
        // Trimming comes after the glyphs are turned back into plain text, so it works on what is
        // really sent. Input of blanks alone sends nothing and stays in the field.
        emoji_restore(input, plain);
        const char *start = plain;
        while (*start && blank(*start)) ++start;
        size_t length = std::strlen(start);
        while (length > 0 && blank(start[length - 1])) --length;
        if (length > 0) {
            char text[kEmojiRestoreBytes];
            std::memcpy(text, start, length);
            text[length] = '\0';
            // Zero means the host took the message. On a failure the input is kept, so the player
            // can send it again.
            if (io.send(io.user_data, text) == 0) {
                input[0] = '\0';
            } else {
                std::snprintf(m->np_status, sizeof m->np_status, "%s", failure_text);
            }
        }
    }
    ImGui::PopID();
}
