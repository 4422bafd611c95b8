// The built-in file browser drawn into its host's window: the heading,
// the folder field with Up and Home, the listing, the file field, the
// message line and the two buttons.
#include <imgui.h>
#include <stdlib.h>

#include <cfloat>
#include <cstdio>
#include <filesystem>
#include <string>

#include "launcher/launcher_i18n.h"
#include "launcher/launcher_pick_browser.h"
#include "launcher/launcher_ui_probe.h"

namespace {

// Draws the current pick from g_picker and feeds the user's input back into it, once a frame while
// the pick is open. Clicks on rows and the Up and Home buttons change the folder or the selection,
// and the listing is read again on the next draw. The main button asks builtin_picker_check first
// and ends the pick only when it passes; Cancel ends it with null. Ending resets g_picker, so
// nothing of the pick may be drawn after that.
ImVec4 colour(const LauncherColor &c) { return ImVec4(c.r, c.g, c.b, c.a); }

template <size_t N>
void put(char (&out)[N], const char *text) {
    std::snprintf(out, N, "%s", text ? text : "");
}

// Moves the browser to another folder.
void go_to(const char *folder) {
    // The selection and message belonged to the folder being left. The argument must not point
    // into g_picker.folder, since snprintf does not allow its source and target to overlap.
    put(g_picker.folder, folder);
    g_picker.selected[0] = 0;
    g_picker.message[0] = 0;
}

void draw_listing() {
    ImGui::BeginChild("##builtin_picker_entries", ImVec2(0.0f, 300.0f), ImGuiChildFlags_Borders);
    // The rows are a copy taken before the loop, so a click that changes the folder does not
    // disturb the iteration; the rest of the old rows are still drawn in this frame.
    const std::vector<PickerEntry> rows = builtin_picker_list();
    for (const PickerEntry &row : rows) {
        const std::string name = std::filesystem::path(row.path).filename().string();
        // ImGui shows only the text before "##" but takes the whole string as the widget's
        // identity, so the path keeps rows apart.
        const std::string id = (row.is_dir ? "[Folder] " + name : name) + "##" + row.path;
        const bool selected = !row.is_dir && row.path == g_picker.selected;
        // Without this flag a click on a row would close the popup that hosts the browser.
        const bool clicked = ImGui::Selectable(id.c_str(), selected, ImGuiSelectableFlags_NoAutoClosePopups);
        if (!row.is_dir) ui_probe_mark_selected(selected);
        if (!clicked) continue;
        if (row.is_dir) {
            go_to(row.path.c_str());
        } else {
            put(g_picker.selected, row.path.c_str());
            g_picker.message[0] = 0;
        }
    }
    ImGui::EndChild();
}

const char *main_label() {
    switch (g_picker.mode) {
    case PickFolder:
        return "Use this folder";
    case PickSave:
        return g_picker.overwrite_armed ? "Overwrite" : "Save here";
    default:
        return "Use selected file";
    }
}

}  // namespace

void draw_builtin_rom_picker_contents(LauncherModel *, const LauncherTheme *theme, bool in_popup) {
    if (!g_picker.open || !theme) return;
    const LauncherTheme &th = *theme;
    BuiltinPickerState &p = g_picker;

    ImGui::TextColored(colour(th.accent), "%s", p.title);
    ImGui::TextColored(colour(th.text_dim), "Built-in browser (no desktop file-picker service required)");
    if (!p.filter_label.empty()) ImGui::TextColored(colour(th.text_dim), "Showing: %s", p.filter_label.c_str());
    ImGui::Dummy(ImVec2(0.0f, 6.0f));

    ImGui::TextUnformatted(launcher_i18n_text("Folder"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(500.0f);
    // With this flag the field reports true on Enter, so the folder is not judged at every key
    // press.
    if (ImGui::InputText("##builtin_picker_directory", p.folder, sizeof p.folder,
                         ImGuiInputTextFlags_EnterReturnsTrue)) {
        if (builtin_picker_is_dir(p.folder)) p.message[0] = 0;
        else put(p.message, "That folder does not exist or cannot be opened.");
    }
    if (ImGui::Button("Up", ImVec2(82.0f, 30.0f))) {
        // The parent of "/" is "/" again, so Up stays at the root; a relative single name has an
        // empty parent and is left alone.
        const std::string parent = std::filesystem::path(p.folder).parent_path().string();
        if (!parent.empty()) go_to(parent.c_str());
    }
    ImGui::SameLine();
    if (ImGui::Button("Home", ImVec2(82.0f, 30.0f))) {
        if (const char *home = getenv("HOME")) go_to(home);
    }

    draw_listing();

    if (p.mode != PickFolder) {
        ImGui::TextUnformatted(p.mode == PickSave ? "Save as" : "File");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(-FLT_MIN);
        // Asks for the focus once per pick. Left set, it would pull the keyboard back to this
        // field on every frame.
        if (p.focus_name) {
            ImGui::SetKeyboardFocusHere();
            p.focus_name = false;
        }
        // The overwrite was confirmed for the earlier name, so any edit asks for it anew.
        if (ImGui::InputText("##builtin_picker_selected", p.selected, sizeof p.selected)) p.overwrite_armed = false;
    }
    if (p.message[0]) ImGui::TextColored(colour(th.warn), "%s", p.message);

    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    if (ImGui::Button(main_label(), ImVec2(180.0f, 34.0f))) {
        std::string chosen;
        if (builtin_picker_check(&chosen)) {
            if (in_popup) ImGui::CloseCurrentPopup();
            // The path is handed over from a local string, and the return matters: the state is
            // now empty, or already belongs to a pick the callback opened.
            builtin_picker_finish(chosen.c_str());
            return;
        }
    }
    ImGui::SameLine();
    if (ImGui::Button(launcher_i18n_text("Cancel"), ImVec2(110.0f, 34.0f))) {
        if (in_popup) ImGui::CloseCurrentPopup();
        builtin_picker_finish(nullptr);
    }
}
