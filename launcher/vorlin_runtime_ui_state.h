/* The overlay's record, shared by its model and its two renderers. */
#ifndef PSX_LAUNCHER_VORLIN_RUNTIME_UI_STATE_H
#define PSX_LAUNCHER_VORLIN_RUNTIME_UI_STATE_H

#include "launcher/vorlin_runtime_ui.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    VORLIN_RUNTIME_UI_STATUS_BYTES = 48,
    VORLIN_RUNTIME_UI_EDIT_BYTES = 128,
    VORLIN_RUNTIME_UI_TOAST_TITLE_BYTES = 96,
    VORLIN_RUNTIME_UI_TOAST_TEXT_BYTES = 320,
    VORLIN_RUNTIME_UI_STATUS_FRAMES = 180, /* a host's status */
    VORLIN_RUNTIME_UI_NOTICE_FRAMES = 90   /* "Saved", "Done" */
};

struct VorlinRuntimeUi {
    VorlinRuntimeUiConfig config;
    const char **sections; /* into the items, or the constant "Settings" */
    size_t section_count;
    uint64_t section;      /* current section index */
    uint64_t item;         /* current item index within the section */
    int open;
    int in_section;
    int status_frames;
    char status[VORLIN_RUNTIME_UI_STATUS_BYTES];
    VorlinRuntimeUiItem *owned_items; /* made by the standard creation */
    const char **owned_view_labels;
    int32_t *owned_view_values;
    int editing;
    char edit[VORLIN_RUNTIME_UI_EDIT_BYTES];
    float dim;     /* backdrop, 0..1 */
    float opacity; /* panel, 0..1 */
    char toast_title[VORLIN_RUNTIME_UI_TOAST_TITLE_BYTES];
    char toast_text[VORLIN_RUNTIME_UI_TOAST_TEXT_BYTES];
};

/* The item's section name under the "Settings" rule. */
const char *vorlin_runtime_ui_item_section(const VorlinRuntimeUiItem *item);
/* The current item of the current section, or null. */
const VorlinRuntimeUiItem *vorlin_runtime_ui_current(const VorlinRuntimeUi *ui);
/* Shows a notice of the model for its 90 frames. */
void vorlin_runtime_ui_notice(VorlinRuntimeUi *ui, const char *text);
/* A choice's label for a value (position in the value list, or value -
 * min without one); null when absent, below min or past the list. */
const char *vorlin_runtime_ui_choice_label(const VorlinRuntimeUiItem *item, int value);
/* Made by the standard creation from its configuration into the overlay's
 * configuration (items and count) and owned arrays; 0 when there are no
 * items or an allocation failed (nothing kept). */
int vorlin_runtime_ui_build_standard(const VorlinRuntimeUiStandardConfig *config, VorlinRuntimeUiItem **items,
                                     size_t *count, const char ***view_labels, int32_t **view_values);

#ifdef __cplusplus
}
#endif

#endif
