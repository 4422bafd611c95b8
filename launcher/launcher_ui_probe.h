/* The UI probe: Dear ImGui's own item hooks (built with
 * IMGUI_ENABLE_TEST_ENGINE) record, while the probe is armed, every item
 * of a frame (ID, label, rectangle in window coordinates, disabled,
 * checked, selected, open, hovered, active), the navigation focus, the windows and
 * popups open with their rectangles, the texts drawn (the library's text
 * log and the texts the shell draws itself) and the shell's notes. Tests
 * read the last record; with PSX_LAUNCHER_PROBE naming a file, each record
 * that differs from the last written one is appended to it as one JSON
 * line. Disarmed, the hooks cost one flag test per item. UI thread. */
#ifndef PSX_LAUNCHER_LAUNCHER_UI_PROBE_H
#define PSX_LAUNCHER_LAUNCHER_UI_PROBE_H

#include <cstdint>
#include <string>
#include <vector>

struct UiProbeItem {
    uint32_t id = 0;
    std::string label;      /* empty until the item reports one */
    std::string window;     /* the window holding it */
    float x = 0, y = 0, w = 0, h = 0; /* relative to the window's position */
    bool disabled = false, checked = false, open = false, hovered = false, active = false;
    bool selected = false;  /* marked by the drawing code (ui_probe_mark_selected) */
};

struct UiProbeWindow {
    std::string name;
    float x = 0, y = 0, w = 0, h = 0;
    bool popup = false;
};

struct UiProbeRecord {
    int frame = 0;                 /* frames recorded since the probe was armed */
    std::vector<UiProbeItem> items;
    uint32_t nav_id = 0;
    std::vector<UiProbeWindow> windows;
    std::vector<std::string> texts;
    std::vector<std::string> notes;
};

/* Armed by a test, or at the first frame when PSX_LAUNCHER_PROBE is set. */
void ui_probe_arm(bool armed);
bool ui_probe_armed(void);
/* Around one UI frame: after NewFrame, and after the page frame before
 * Render. */
void ui_probe_frame_begin(void);
void ui_probe_frame_end(void);
/* The finished frame appended to PSX_LAUNCHER_PROBE's file when it
 * differs from the last line written (frame number aside). */
void ui_probe_publish(void);
/* A text the shell drew through a draw list, and one of the shell's notes
 * ("view:2", "fonts_built:1"); nothing while disarmed. */
void ui_probe_text(const char *text);
void ui_probe_note(const std::string &note);
/* The library reports no selected state of its items (only changes of
 * it), so code that draws a selectable item says whether it is selected,
 * right after it; nothing while disarmed. */
void ui_probe_mark_selected(bool selected);
const UiProbeRecord &ui_probe_last(void);
/* The first item of the last record with that label; null for none. */
const UiProbeItem *ui_probe_find(const char *label);
/* The record as one JSON line (no newline). */
std::string ui_probe_json(const UiProbeRecord &record, bool with_frame);

#endif
