// The UI probe over Dear ImGui's item hooks (see launcher_ui_probe.h).
#include "launcher/launcher_ui_probe.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

namespace {

// Builds one record of the interface for each frame drawn while armed. ui_probe_frame_begin
// empties s_current and switches the library's hooks on; the ItemAdd hook then adds items, while
// the ItemInfo hook and ui_probe_mark_selected complete them through s_index. ui_probe_frame_end
// adds the logged texts, the windows and the hover and active states, and copies the result to
// s_last. ui_probe_find and ui_probe_publish read s_last, so they see the last finished frame and
// not the one being built.
bool s_armed = false;
bool s_env_checked = false;
std::string s_file;        // PSX_LAUNCHER_PROBE
std::string s_last_line;   // the last line written, frame number aside
UiProbeRecord s_current, s_last;
std::unordered_map<uint32_t, size_t> s_index; // item id to its place in s_current

void json_string(std::string &out, const std::string &text) {
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", c);
                out += esc;
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
}

void json_rect(std::string &out, float x, float y, float w, float h) {
    char text[96];
    // %g keeps six significant digits, so 12.50 is written as 12.5, and a smaller change than that
    // does not count as a difference in ui_probe_publish.
    std::snprintf(text, sizeof text, "[%g,%g,%g,%g]", x, y, w, h);
    out += text;
}

}  // namespace

// Both arming and disarming drop the records, so the next recorded frame is number 1. The
// library's own hook flag follows only at the next ui_probe_frame_begin.
void ui_probe_arm(bool armed) {
    s_armed = armed;
    s_current = UiProbeRecord{};
    s_last = UiProbeRecord{};
    s_index.clear();
}

bool ui_probe_armed(void) { return s_armed; }

void ui_probe_frame_begin(void) {
    // The variable is looked up at the first call only, so a ui_probe_arm(false) made after it
    // holds.
    if (!s_env_checked) {
        s_env_checked = true;
        if (const char *file = std::getenv("PSX_LAUNCHER_PROBE"); file && file[0]) {
            s_file = file;
            s_armed = true;
        }
    }
    ImGuiContext *g = ImGui::GetCurrentContext();
    if (!g) return;
    // Set before the disarmed return, so that disarming also switches the library's hooks off.
    g->TestEngineHookItems = s_armed;
    if (!s_armed) return;
    // The number comes from s_last because s_current is about to be emptied.
    const int frame = s_last.frame + 1;
    s_current = UiProbeRecord{};
    s_current.frame = frame;
    s_index.clear();
    ImGui::LogToBuffer();
}

void ui_probe_frame_end(void) {
    ImGuiContext *g = ImGui::GetCurrentContext();
    if (!s_armed || !g) return;
    // The library's text log, one text a line.
    std::string log = g->LogBuffer.c_str();
    // Comes after the copy above, because finishing the log clears its buffer. It closes the
    // capture that ui_probe_frame_begin opened.
    ImGui::LogFinish();
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(start, end - start);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        size_t lead = line.find_first_not_of(' ');
        // Indentation is dropped, and a line of nothing but spaces adds no text.
        if (lead != std::string::npos) s_current.texts.push_back(line.substr(lead));
        start = end + 1;
    }
    s_current.nav_id = g->NavId;
    for (ImGuiWindow *w : g->Windows) {
        // The context also keeps windows that were not submitted in this frame.
        if (!w->Active || w->Hidden) continue;
        UiProbeWindow win;
        win.name = w->Name;
        win.x = w->Pos.x;
        win.y = w->Pos.y;
        win.w = w->Size.x;
        win.h = w->Size.y;
        win.popup = (w->Flags & ImGuiWindowFlags_Popup) != 0;
        s_current.windows.push_back(win);
    }
    for (UiProbeItem &item : s_current.items) {
        // An item counts as hovered when the ItemInfo hook saw the rectangle flag or the library
        // names it as the hovered one. The active state is filled in here because neither hook
        // sets it.
        item.hovered = item.hovered || g->HoveredId == item.id;
        item.active = g->ActiveId == item.id;
    }
    s_last = s_current;
}

void ui_probe_publish(void) {
    // Frame 0 means that no frame has been finished since the probe was armed.
    if (!s_armed || s_file.empty() || s_last.frame == 0) return;
    const std::string line = ui_probe_json(s_last, false);
    if (line == s_last_line) return;
    s_last_line = line;
    if (FILE *f = std::fopen(s_file.c_str(), "a")) {
        const std::string whole = ui_probe_json(s_last, true) + "\n";
        std::fwrite(whole.data(), 1, whole.size(), f);
        std::fclose(f);
    }
}

void ui_probe_text(const char *text) {
    if (s_armed && text) s_current.texts.emplace_back(text);
}

void ui_probe_note(const std::string &note) {
    if (s_armed) s_current.notes.push_back(note);
}

void ui_probe_mark_selected(bool selected) {
    if (!s_armed || !ImGui::GetCurrentContext()) return;
    auto found = s_index.find(ImGui::GetItemID());
    if (found != s_index.end()) s_current.items[found->second].selected = selected;
}

const UiProbeRecord &ui_probe_last(void) { return s_last; }

// The pointer leads into s_last, so it holds only until the next ui_probe_frame_end or
// ui_probe_arm replaces that record.
const UiProbeItem *ui_probe_find(const char *label) {
    if (!label) return nullptr;
    for (const UiProbeItem &item : s_last.items)
        if (item.label == label) return &item;
    return nullptr;
}

// Keys come in a fixed order and flags as 0 or 1, so equal records give equal text, which
// ui_probe_publish relies on for its comparison.
std::string ui_probe_json(const UiProbeRecord &r, bool with_frame) {
    std::string out = "{";
    if (with_frame) out += "\"frame\":" + std::to_string(r.frame) + ",";
    out += "\"nav\":" + std::to_string(r.nav_id) + ",\"items\":[";
    for (size_t i = 0; i < r.items.size(); ++i) {
        const UiProbeItem &it = r.items[i];
        if (i) out += ',';
        out += "{\"id\":" + std::to_string(it.id) + ",\"label\":";
        json_string(out, it.label);
        out += ",\"window\":";
        json_string(out, it.window);
        out += ",\"rect\":";
        json_rect(out, it.x, it.y, it.w, it.h);
        out += ",\"disabled\":" + std::to_string(int(it.disabled)) + ",\"checked\":" + std::to_string(int(it.checked)) +
               ",\"selected\":" + std::to_string(int(it.selected)) +
               ",\"open\":" + std::to_string(int(it.open)) + ",\"hovered\":" + std::to_string(int(it.hovered)) +
               ",\"active\":" + std::to_string(int(it.active)) + "}";
    }
    out += "],\"windows\":[";
    for (size_t i = 0; i < r.windows.size(); ++i) {
        const UiProbeWindow &w = r.windows[i];
        if (i) out += ',';
        out += "{\"name\":";
        json_string(out, w.name);
        out += ",\"rect\":";
        json_rect(out, w.x, w.y, w.w, w.h);
        out += ",\"popup\":" + std::to_string(int(w.popup)) + "}";
    }
    out += "],\"texts\":[";
    for (size_t i = 0; i < r.texts.size(); ++i) {
        if (i) out += ',';
        json_string(out, r.texts[i]);
    }
    out += "],\"notes\":[";
    for (size_t i = 0; i < r.notes.size(); ++i) {
        if (i) out += ',';
        json_string(out, r.notes[i]);
    }
    return out + "]}";
}

// ---- the library's hooks ------------------------------------------------------------------

void ImGuiTestEngineHook_ItemAdd(ImGuiContext *ctx, ImGuiID id, const ImRect &bb, const ImGuiLastItemData *data) {
    // Items without an ID, such as plain text, could not be found again by the other hook.
    if (!s_armed || id == 0) return;
    ImGuiWindow *window = ctx->CurrentWindow;
    UiProbeItem item;
    item.id = id;
    item.window = window ? window->Name : "";
    const ImVec2 origin = window ? window->Pos : ImVec2(0, 0);
    // Taking off the window's position keeps the record the same when a window moves: a left edge
    // at 130 in a window at 100 is stored as 30.
    item.x = bb.Min.x - origin.x;
    item.y = bb.Min.y - origin.y;
    item.w = bb.GetWidth();
    item.h = bb.GetHeight();
    const ImGuiItemFlags flags = data ? data->ItemFlags : ctx->CurrentItemFlags;
    item.disabled = (flags & ImGuiItemFlags_Disabled) != 0;
    auto found = s_index.find(id);
    if (found != s_index.end()) {
        // An ID added twice in a frame keeps its first place in the list but takes the later data;
        // a label or selected mark set before is lost and must be reported again.
        s_current.items[found->second] = item;
        return;
    }
    s_index[id] = s_current.items.size();
    s_current.items.push_back(item);
}

void ImGuiTestEngineHook_ItemInfo(ImGuiContext *, ImGuiID id, const char *label, ImGuiItemStatusFlags flags) {
    if (!s_armed) return;
    auto found = s_index.find(id);
    if (found == s_index.end()) return;
    UiProbeItem &item = s_current.items[found->second];
    // A report without a label leaves the one stored earlier, while the three flags below are
    // overwritten each time.
    if (label) {
        // The label as drawn: the text before "##".
        std::string text = label;
        // "Save##slot1" is stored as "Save", and a label that starts with "##" as empty text.
        const size_t hash = text.find("##");
        item.label = hash == std::string::npos ? text : text.substr(0, hash);
    }
    item.checked = (flags & ImGuiItemStatusFlags_Checked) != 0;
    item.open = (flags & ImGuiItemStatusFlags_Opened) != 0;
    item.hovered = (flags & ImGuiItemStatusFlags_HoveredRect) != 0;
}

void ImGuiTestEngineHook_Log(ImGuiContext *, const char *fmt, ...) {
    if (!s_armed) return;
    char text[512];
    va_list args;
    va_start(args, fmt);
    // Text longer than 511 bytes is cut to fit.
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    s_current.texts.emplace_back(text);
}

// Searches the last finished frame, so an item first drawn in the current frame is not found yet.
// The text belongs to s_last.
const char *ImGuiTestEngine_FindItemDebugLabel(ImGuiContext *, ImGuiID id) {
    for (const UiProbeItem &item : s_last.items)
        if (item.id == id && !item.label.empty()) return item.label.c_str();
    return nullptr;
}
