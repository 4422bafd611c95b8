/* The in-game settings overlay: a two-level menu (sections, then the
 * settings of one section) over a host's table of items, driven by a pad
 * or keyboard through seven input codes, with a status line, a toast and a
 * dimmed backdrop. The overlay keeps only navigation state: every value is
 * read and written through the host's callbacks. Two renderers draw it:
 * into an ARGB8888 frame (software) and with Dear ImGui.
 *
 * A plain interface for hosts that embed the launcher library; section
 * names point into the host's items, so the item table must outlive the
 * overlay. One thread. */
#ifndef PSX_LAUNCHER_VORLIN_RUNTIME_UI_H
#define PSX_LAUNCHER_VORLIN_RUNTIME_UI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Setting kinds; any other code behaves as a range. */
enum {
    VORLIN_RUNTIME_UI_TOGGLE = 0, /* "Off" / "On" */
    VORLIN_RUNTIME_UI_RANGE = 1,  /* a number from min to max in steps */
    VORLIN_RUNTIME_UI_CHOICE = 2, /* one of its labels, wrapping */
    VORLIN_RUNTIME_UI_ACTION = 3, /* runs the host's activate */
    VORLIN_RUNTIME_UI_TEXT = 4    /* a text the player types */
};

/* Input codes of vorlin_runtime_ui_handle_input. */
enum {
    VORLIN_RUNTIME_UI_INPUT_MENU = 0,
    VORLIN_RUNTIME_UI_INPUT_BACK = 1,
    VORLIN_RUNTIME_UI_INPUT_UP = 2,
    VORLIN_RUNTIME_UI_INPUT_DOWN = 3,
    VORLIN_RUNTIME_UI_INPUT_LEFT = 4,
    VORLIN_RUNTIME_UI_INPUT_RIGHT = 5,
    VORLIN_RUNTIME_UI_INPUT_ACCEPT = 6
};

/* Configuration flags. */
enum { VORLIN_RUNTIME_UI_FLAG_TOUCH = 0x1 };

/* One setting of the host's table. */
typedef struct VorlinRuntimeUiItem {
    const char *id;          /* stable key, such as "display.fullscreen" */
    const char *section;     /* null or empty: the section "Settings" */
    const char *label;
    const char *description; /* help line of the selected item; may be null */
    uint32_t kind;
    int32_t min, max;
    int32_t step;            /* range step; below 1 counts as 1 */
    const char *const *choice_labels; /* may be null */
    size_t choice_count;     /* 0: max - min + 1 for stepping */
    const int32_t *choice_values;     /* null: label i stands for min + i */
} VorlinRuntimeUiItem;

typedef int (*VorlinRuntimeUiGetValue)(void *user, const VorlinRuntimeUiItem *item, int *out);
typedef int (*VorlinRuntimeUiSetValue)(void *user, const VorlinRuntimeUiItem *item, int value, int old_value);
typedef int (*VorlinRuntimeUiItemCall)(void *user, const VorlinRuntimeUiItem *item);
typedef void (*VorlinRuntimeUiNotify)(void *user);
typedef void (*VorlinRuntimeUiOpenChanged)(void *user, int open);
typedef int (*VorlinRuntimeUiGetText)(void *user, const VorlinRuntimeUiItem *item, char *buffer, size_t size);
typedef int (*VorlinRuntimeUiSetText)(void *user, const VorlinRuntimeUiItem *item, const char *text);

/* The host's description, copied at creation: seventeen word-sized fields
 * in this order. Callbacks answer non-zero for success. */
typedef struct VorlinRuntimeUiConfig {
    const char *title;    /* null: "Settings" */
    const char *subtitle; /* right-hand header text; may be null */
    const VorlinRuntimeUiItem *items;
    size_t item_count;
    void *user;           /* handed back to every callback */
    VorlinRuntimeUiGetValue get_value;
    VorlinRuntimeUiSetValue set_value;
    VorlinRuntimeUiItemCall activate;
    VorlinRuntimeUiItemCall item_enabled; /* absent: always enabled */
    VorlinRuntimeUiNotify on_changed;     /* after a value or text change */
    VorlinRuntimeUiOpenChanged on_open_changed;
    VorlinRuntimeUiGetText get_text;
    VorlinRuntimeUiSetText set_text;
    const char *theme;    /* palette name */
    const char *select_label, *back_label; /* footer hint; null: "Select", "Back" */
    uint64_t flags;       /* VORLIN_RUNTIME_UI_FLAG_* */
} VorlinRuntimeUiConfig;

/* Item flags of the standard set. */
enum {
    VORLIN_RUNTIME_UI_STD_FULLSCREEN = 0x1,
    VORLIN_RUNTIME_UI_STD_WINDOW_SCALE = 0x2,
    VORLIN_RUNTIME_UI_STD_VIEW_MODE = 0x4,
    VORLIN_RUNTIME_UI_STD_EDGE_HUD = 0x8,
    VORLIN_RUNTIME_UI_STD_INTEGER_SCALE = 0x10,
    VORLIN_RUNTIME_UI_STD_LINEAR_FILTER = 0x20,
    VORLIN_RUNTIME_UI_STD_TEXTURE_FILTER = 0x40,
    VORLIN_RUNTIME_UI_STD_RESOLUTION_SCALE = 0x80,
    VORLIN_RUNTIME_UI_STD_COLOR_CORRECTION = 0x100,
    VORLIN_RUNTIME_UI_STD_LCD_GHOSTING = 0x200,
    VORLIN_RUNTIME_UI_STD_AUDIO = 0x400,
    VORLIN_RUNTIME_UI_STD_VOLUME = 0x800,
    VORLIN_RUNTIME_UI_STD_RESUME = 0x1000,
    VORLIN_RUNTIME_UI_STD_SAVE_STATE = 0x2000,
    VORLIN_RUNTIME_UI_STD_LOAD_STATE = 0x4000,
    VORLIN_RUNTIME_UI_STD_RESET = 0x8000,
    VORLIN_RUNTIME_UI_STD_FMV_FILTER = 0x10000
};

/* View-mode choices offered beside "Native". */
enum { VORLIN_RUNTIME_UI_VIEW_FIXED = 0x2, VORLIN_RUNTIME_UI_VIEW_ADAPTIVE = 0x4 };

/* The standard set: the configuration (its item fields ignored) and what
 * chooses the items. */
typedef struct VorlinRuntimeUiStandardConfig {
    VorlinRuntimeUiConfig base;
    uint64_t item_flags;   /* VORLIN_RUNTIME_UI_STD_* */
    int view_mode_flags;   /* VORLIN_RUNTIME_UI_VIEW_* */
    const char *native_label, *fixed_label, *adaptive_label; /* null: "Native", "16:9 fixed", "Adaptive" */
    int window_scale_max;     /* 0 or less: 8 */
    int resolution_scale_max; /* 0 or less: 8 */
    const VorlinRuntimeUiItem *extra_items; /* appended unchanged */
    size_t extra_item_count;
} VorlinRuntimeUiStandardConfig;

typedef struct VorlinRuntimeUi VorlinRuntimeUi;

/* Null without a configuration, an item table or a non-zero count. */
VorlinRuntimeUi *vorlin_runtime_ui_create(const VorlinRuntimeUiConfig *config);
/* The standard items in their fixed order, then the extra ones; null when
 * there are none. The overlay owns what it built. */
VorlinRuntimeUi *vorlin_runtime_ui_create_standard(const VorlinRuntimeUiStandardConfig *config);
/* Reports the close first when open; null is ignored. */
void vorlin_runtime_ui_destroy(VorlinRuntimeUi *ui);

int vorlin_runtime_ui_is_open(const VorlinRuntimeUi *ui);
void vorlin_runtime_ui_open(VorlinRuntimeUi *ui);
void vorlin_runtime_ui_close(VorlinRuntimeUi *ui);

size_t vorlin_runtime_ui_section_count(const VorlinRuntimeUi *ui);
const char *vorlin_runtime_ui_section_name(const VorlinRuntimeUi *ui, size_t section); /* null out of range */
size_t vorlin_runtime_ui_section_item_count(const VorlinRuntimeUi *ui, size_t section);
const VorlinRuntimeUiItem *vorlin_runtime_ui_section_item(const VorlinRuntimeUi *ui, size_t section, size_t n);
size_t vorlin_runtime_ui_current_section(const VorlinRuntimeUi *ui);
size_t vorlin_runtime_ui_current_item(const VorlinRuntimeUi *ui);
int vorlin_runtime_ui_in_section(const VorlinRuntimeUi *ui);

/* For a valid overlay: item_enabled's answer (1 without the callback), and
 * get_value's answer (0 for a null out or without get_value). */
int vorlin_runtime_ui_item_enabled(const VorlinRuntimeUi *ui, const VorlinRuntimeUiItem *item);
int vorlin_runtime_ui_current_value(const VorlinRuntimeUi *ui, const VorlinRuntimeUiItem *item, int *out);
/* Acts on the current item of the current section: direction < 0 steps
 * down, activate is an accept, repeat an auto-repeat of a held input. */
void vorlin_runtime_ui_adjust_current(VorlinRuntimeUi *ui, int direction, int activate, int repeat);

/* The text item's text into buffer (empty on failure, always ended). */
void vorlin_runtime_ui_current_text(const VorlinRuntimeUi *ui, const VorlinRuntimeUiItem *item, char *buffer,
                                    size_t size);
/* set_text; on success the status "Saved" and on_changed. 1 when stored. */
int vorlin_runtime_ui_commit_text(VorlinRuntimeUi *ui, const VorlinRuntimeUiItem *item, const char *text);
int vorlin_runtime_ui_wants_text_input(const VorlinRuntimeUi *ui);

/* Both clamped to 0..1. */
void vorlin_runtime_ui_set_backdrop(VorlinRuntimeUi *ui, float dim, float opacity);
/* At most 47 characters, shown for 180 drawn frames of the open menu;
 * null or empty hides the status. */
void vorlin_runtime_ui_set_status(VorlinRuntimeUi *ui, const char *text);
/* Title at most 95 characters, text at most 319; both empty hide it. */
void vorlin_runtime_ui_set_toast(VorlinRuntimeUi *ui, const char *title, const char *text);
int vorlin_runtime_ui_toast_visible(const VorlinRuntimeUi *ui);

void vorlin_runtime_ui_enter_section(VorlinRuntimeUi *ui, size_t section);
void vorlin_runtime_ui_leave_section(VorlinRuntimeUi *ui);

/* Navigation; 1 when the input was consumed (every input while open). */
int vorlin_runtime_ui_handle_input(VorlinRuntimeUi *ui, int input, int pressed, int repeat);

/* Draws over an ARGB8888 frame in place (stride in bytes, at least
 * 4 x width); nothing for bad arguments. */
void vorlin_runtime_ui_render_argb8888(VorlinRuntimeUi *ui, uint32_t *pixels, int width, int height, int stride);
/* Between the host's ImGui new-frame and render; nothing without an
 * overlay or a current ImGui context. */
void vorlin_runtime_ui_render_imgui(VorlinRuntimeUi *ui);

#ifdef __cplusplus
}
#endif

#endif
