// The in-game settings overlay's model: creation, the section table,
// navigation, value changes through the host's callbacks, text entry,
// status and toast (see vorlin_runtime_ui.h).
#include "launcher/vorlin_runtime_ui.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "launcher/vorlin_runtime_ui_state.h"

namespace {

// Keeps the overlay's navigation state and turns input codes into moves or calls to the host.
// Creation copies the configuration and collects the distinct section names, while the items stay
// in their own table. vorlin_runtime_ui_handle_input moves the section or item index, or passes
// the current item to vorlin_runtime_ui_adjust_current, which reads the value, computes the next
// one with stepped_value and offers it to set_value. Text items take two steps: accept fills the
// edit buffer and sets editing, and vorlin_runtime_ui_commit_text later stores the text.
constexpr const char *kDefaultSection = "Settings";
constexpr float kInitialDim = 0.5882353f; // black at 150 of 255 over the game

// Copies at most max characters of text (null is empty) into a buffer of
// max + 1 bytes.
void copy_text(char *out, size_t max, const char *text) {
    size_t n = 0;
    if (text)
        while (n < max && text[n]) ++n;
    // text may be null when n is 0, and memcpy must not be given a null pointer even for no bytes.
    if (n) std::memcpy(out, text, n);
    out[n] = '\0';
}

float clamp01(float v) {
    if (!(v >= 0.0f)) return 0.0f; // NaN too
    return v > 1.0f ? 1.0f : v;
}

// Lists sections by first appearance, so items in Display, Audio, Display give two sections,
// Display first. Names are compared by content but kept as pointers into the items.
bool build_sections(VorlinRuntimeUi *ui) {
    const size_t count = ui->config.item_count;
    // Each item adds at most one section, so one place per item is enough.
    ui->sections = static_cast<const char **>(std::calloc(count, sizeof(const char *)));
    if (!ui->sections) return false;
    for (size_t i = 0; i < count; ++i) {
        const char *name = vorlin_runtime_ui_item_section(&ui->config.items[i]);
        bool known = false;
        for (size_t s = 0; s < ui->section_count && !known; ++s) known = std::strcmp(ui->sections[s], name) == 0;
        if (!known) ui->sections[ui->section_count++] = name;
    }
    return true;
}

void report_open(const VorlinRuntimeUi *ui, int open) {
    if (ui->config.on_open_changed) ui->config.on_open_changed(ui->config.user, open);
}

// Up (-1) or down (+1) over count places, wrapping; 0 with nothing to
// move over.
uint64_t step_index(uint64_t index, size_t count, int delta) {
    if (count == 0) return 0;
    // An index past the end is pulled to the last place before moving: index 9 of 4 going up
    // becomes 3, then 2.
    if (index >= count) index = count - 1;
    if (delta < 0) return index == 0 ? count - 1 : index - 1;
    return index + 1 >= count ? 0 : index + 1;
}

// The value the item moves to from current, or current when nothing moves.
int64_t stepped_value(const VorlinRuntimeUiItem *item, int current, int direction, int repeat) {
    switch (item->kind) {
    case VORLIN_RUNTIME_UI_TOGGLE:
        // A held input would otherwise flip the toggle back and forth.
        if (repeat) return current;
        return current == 0 ? 1 : 0;
    case VORLIN_RUNTIME_UI_CHOICE: {
        const int64_t n =
            item->choice_count ? int64_t(item->choice_count) : int64_t(item->max) - int64_t(item->min) + 1;
        // A max below min leaves no choices, and the remainders below need a positive n.
        if (n < 1) return current;
        const int64_t d = direction < 0 ? -1 : 1;
        // The value list holds choice_count entries: without a count it
        // is not read (label i stands for min + i).
        if (item->choice_values && item->choice_count) {
            // A current value missing from the list counts as the first entry: with values 0 and 2
            // and current 5, a step right gives 2.
            int64_t position = 0;
            for (int64_t i = 0; i < n; ++i)
                if (item->choice_values[i] == current) {
                    position = i;
                    break;
                }
            // Adding n keeps the left side of the remainder from going negative: position 0, step
            // -1 and n 3 give index 2, the last entry.
            return item->choice_values[(position + d + n) % n];
        }
        // The same wrap on an offset from min: min 0, n 3, current 2 and a step right give 6 % 3,
        // so back to 0.
        return int64_t(item->min) + (int64_t(current) - item->min + n + d) % n;
    }
    default: {
        const int64_t step = item->step < 1 ? 1 : item->step;
        // Computed in 64 bits, so a step near the int limits cannot overflow before the clamp.
        // With max 100 and step 5, 98 goes to 100, and a step down from there gives 95.
        int64_t v = int64_t(current) + (direction < 0 ? -step : step);
        if (v < item->min) v = item->min;
        if (v > item->max) v = item->max;
        return v;
    }
    }
}

}  // namespace

extern "C" {

// Both the section table and the item lookups go through here, so unnamed items and items named
// "Settings" land in one section.
const char *vorlin_runtime_ui_item_section(const VorlinRuntimeUiItem *item) {
    return item && item->section && item->section[0] ? item->section : kDefaultSection;
}

// The configuration is copied shallowly, so its strings must stay valid as well as the items.
// Zeroed memory makes the overlay start closed, on the first section, with no status or toast.
VorlinRuntimeUi *vorlin_runtime_ui_create(const VorlinRuntimeUiConfig *config) {
    if (!config || !config->items || config->item_count == 0) return nullptr;
    auto *ui = static_cast<VorlinRuntimeUi *>(std::calloc(1, sizeof(VorlinRuntimeUi)));
    if (!ui) return nullptr;
    ui->config = *config;
    ui->dim = kInitialDim;
    ui->opacity = 1.0f;
    if (!build_sections(ui)) {
        std::free(ui);
        return nullptr;
    }
    return ui;
}

VorlinRuntimeUi *vorlin_runtime_ui_create_standard(const VorlinRuntimeUiStandardConfig *config) {
    if (!config) return nullptr;
    VorlinRuntimeUiItem *items = nullptr;
    size_t count = 0;
    const char **labels = nullptr;
    int32_t *values = nullptr;
    if (!vorlin_runtime_ui_build_standard(config, &items, &count, &labels, &values)) return nullptr;
    // Works on a copy because the caller's configuration is const; only the item table and count
    // are replaced.
    VorlinRuntimeUiConfig base = config->base;
    base.items = items;
    base.item_count = count;
    VorlinRuntimeUi *ui = vorlin_runtime_ui_create(&base);
    // A failed create frees only its own memory, so the three arrays still belong to this
    // function.
    if (!ui) {
        std::free(items);
        std::free(labels);
        std::free(values);
        return nullptr;
    }
    // Ownership passes only once the overlay exists. In one made by vorlin_runtime_ui_create these
    // fields stay null, so destroy leaves the host's item table alone.
    ui->owned_items = items;
    ui->owned_view_labels = labels;
    ui->owned_view_values = values;
    return ui;
}

void vorlin_runtime_ui_destroy(VorlinRuntimeUi *ui) {
    if (!ui) return;
    // Reported before anything is freed, so the callback can still use the overlay; is_open still
    // answers 1 during this call.
    if (ui->open) report_open(ui, 0);
    std::free(ui->sections);
    std::free(ui->owned_items);
    std::free(ui->owned_view_labels);
    std::free(ui->owned_view_values);
    std::free(ui);
}

int vorlin_runtime_ui_is_open(const VorlinRuntimeUi *ui) { return ui ? ui->open : 0; }

// Returns to the section list even when already open, but keeps the section index, so the menu
// reopens on the section last used. The host hears only of a real change from closed to open.
void vorlin_runtime_ui_open(VorlinRuntimeUi *ui) {
    if (!ui) return;
    ui->in_section = 0;
    ui->item = 0;
    if (!ui->open) {
        ui->open = 1;
        report_open(ui, 1);
    }
}

void vorlin_runtime_ui_close(VorlinRuntimeUi *ui) {
    if (!ui) return;
    // Cleared before the open check, so closing ends text entry even on a menu that is already
    // closed.
    ui->editing = 0;
    if (!ui->open) return;
    // State is settled before the report, so a callback asking is_open gets the new answer.
    ui->open = 0;
    ui->in_section = 0;
    report_open(ui, 0);
}

size_t vorlin_runtime_ui_section_count(const VorlinRuntimeUi *ui) { return ui ? ui->section_count : 0; }

const char *vorlin_runtime_ui_section_name(const VorlinRuntimeUi *ui, size_t section) {
    return ui && section < ui->section_count ? ui->sections[section] : nullptr;
}

size_t vorlin_runtime_ui_section_item_count(const VorlinRuntimeUi *ui, size_t section) {
    if (!ui || section >= ui->section_count) return 0;
    const char *name = ui->sections[section];
    size_t n = 0;
    for (size_t i = 0; i < ui->config.item_count; ++i)
        if (std::strcmp(vorlin_runtime_ui_item_section(&ui->config.items[i]), name) == 0) ++n;
    return n;
}

// n counts matches in table order, not table places: for items in sections A, B, A, item 1 of A is
// the third entry. Past the last match the answer is null.
const VorlinRuntimeUiItem *vorlin_runtime_ui_section_item(const VorlinRuntimeUi *ui, size_t section, size_t n) {
    if (!ui || section >= ui->section_count) return nullptr;
    const char *name = ui->sections[section];
    for (size_t i = 0; i < ui->config.item_count; ++i) {
        const VorlinRuntimeUiItem *item = &ui->config.items[i];
        if (std::strcmp(vorlin_runtime_ui_item_section(item), name) != 0) continue;
        if (n == 0) return item;
        --n;
    }
    return nullptr;
}

size_t vorlin_runtime_ui_current_section(const VorlinRuntimeUi *ui) { return ui ? size_t(ui->section) : 0; }
size_t vorlin_runtime_ui_current_item(const VorlinRuntimeUi *ui) { return ui ? size_t(ui->item) : 0; }
int vorlin_runtime_ui_in_section(const VorlinRuntimeUi *ui) { return ui ? ui->in_section : 0; }

const VorlinRuntimeUiItem *vorlin_runtime_ui_current(const VorlinRuntimeUi *ui) {
    if (!ui) return nullptr;
    return vorlin_runtime_ui_section_item(ui, size_t(ui->section), size_t(ui->item));
}

int vorlin_runtime_ui_item_enabled(const VorlinRuntimeUi *ui, const VorlinRuntimeUiItem *item) {
    if (!ui->config.item_enabled) return 1;
    return ui->config.item_enabled(ui->config.user, item) ? 1 : 0;
}

int vorlin_runtime_ui_current_value(const VorlinRuntimeUi *ui, const VorlinRuntimeUiItem *item, int *out) {
    if (!out || !ui->config.get_value) return 0;
    return ui->config.get_value(ui->config.user, item, out) ? 1 : 0;
}

// Unlike vorlin_runtime_ui_set_status, starts its frame count whatever the text is; ui must not be
// null.
void vorlin_runtime_ui_notice(VorlinRuntimeUi *ui, const char *text) {
    copy_text(ui->status, VORLIN_RUNTIME_UI_STATUS_BYTES - 1, text);
    ui->status_frames = VORLIN_RUNTIME_UI_NOTICE_FRAMES;
}

// Takes one of three routes by kind: actions run, text items start editing, and all other kinds
// step a value. A null overlay, a section without a current item or a disabled item ends it at
// once.
void vorlin_runtime_ui_adjust_current(VorlinRuntimeUi *ui, int direction, int activate, int repeat) {
    const VorlinRuntimeUiItem *item = vorlin_runtime_ui_current(ui);
    if (!item || !vorlin_runtime_ui_item_enabled(ui, item)) return;
    const VorlinRuntimeUiConfig &c = ui->config;
    if (item->kind == VORLIN_RUNTIME_UI_ACTION) {
        // Left and right arrive with activate 0, so only a fresh accept runs an action. "Done"
        // appears only when the host answers non-zero.
        if (activate && !repeat && c.activate && c.activate(c.user, item)) vorlin_runtime_ui_notice(ui, "Done");
        return;
    }
    if (item->kind == VORLIN_RUNTIME_UI_TEXT) {
        if (!activate || repeat) return;
        ui->edit[0] = '\0';
        if (c.get_text && !c.get_text(c.user, item, ui->edit, sizeof ui->edit)) ui->edit[0] = '\0';
        // The callback may fill the whole buffer, so the last byte is forced to end the text.
        ui->edit[sizeof ui->edit - 1] = '\0';
        ui->editing = 1;
        return;
    }
    if (!c.set_value) return;
    int current = 0;
    // Without a readable current value there is nothing to step from, so nothing is written.
    if (!vorlin_runtime_ui_current_value(ui, item, &current)) return;
    const int64_t next = stepped_value(item, current, direction, repeat);
    // At a range's end, such as 100 of 100 stepping up, the host is not called and "Saved" does
    // not appear.
    if (next == current) return;
    // A refused change leaves the status as it was and skips on_changed.
    if (!c.set_value(c.user, item, int(next), current)) return;
    vorlin_runtime_ui_notice(ui, "Saved");
    if (c.on_changed) c.on_changed(c.user);
}

void vorlin_runtime_ui_current_text(const VorlinRuntimeUi *ui, const VorlinRuntimeUiItem *item, char *buffer,
                                    size_t size) {
    if (!buffer || size == 0) return;
    buffer[0] = '\0';
    if (!ui) return;
    if (ui->config.get_text && !ui->config.get_text(ui->config.user, item, buffer, size)) buffer[0] = '\0';
    buffer[size - 1] = '\0';
}

// Leaves the editing flag as it is on success and failure alike; of the functions here, only
// closing clears it.
int vorlin_runtime_ui_commit_text(VorlinRuntimeUi *ui, const VorlinRuntimeUiItem *item, const char *text) {
    if (!ui || !ui->config.set_text) return 0;
    if (!ui->config.set_text(ui->config.user, item, text)) return 0;
    vorlin_runtime_ui_notice(ui, "Saved");
    if (ui->config.on_changed) ui->config.on_changed(ui->config.user);
    return 1;
}

// Needs both flags.
int vorlin_runtime_ui_wants_text_input(const VorlinRuntimeUi *ui) { return ui && ui->open && ui->editing ? 1 : 0; }

void vorlin_runtime_ui_set_backdrop(VorlinRuntimeUi *ui, float dim, float opacity) {
    if (!ui) return;
    ui->dim = clamp01(dim);
    ui->opacity = clamp01(opacity);
}

void vorlin_runtime_ui_set_status(VorlinRuntimeUi *ui, const char *text) {
    if (!ui) return;
    copy_text(ui->status, VORLIN_RUNTIME_UI_STATUS_BYTES - 1, text);
    // Tests the copied text, so null and empty both give 0 frames.
    ui->status_frames = ui->status[0] ? VORLIN_RUNTIME_UI_STATUS_FRAMES : 0;
}

// A toast has no frame count: it stays until another call replaces it or empties both texts.
void vorlin_runtime_ui_set_toast(VorlinRuntimeUi *ui, const char *title, const char *text) {
    if (!ui) return;
    copy_text(ui->toast_title, VORLIN_RUNTIME_UI_TOAST_TITLE_BYTES - 1, title);
    copy_text(ui->toast_text, VORLIN_RUNTIME_UI_TOAST_TEXT_BYTES - 1, text);
}

int vorlin_runtime_ui_toast_visible(const VorlinRuntimeUi *ui) {
    return ui && (ui->toast_title[0] || ui->toast_text[0]) ? 1 : 0;
}

// Always starts at the section's first item; an unknown section changes nothing. The menu need not
// be open.
void vorlin_runtime_ui_enter_section(VorlinRuntimeUi *ui, size_t section) {
    if (!ui || section >= ui->section_count) return;
    ui->section = section;
    ui->item = 0;
    ui->in_section = 1;
}

void vorlin_runtime_ui_leave_section(VorlinRuntimeUi *ui) {
    if (!ui) return;
    ui->in_section = 0;
    ui->item = 0;
}

int vorlin_runtime_ui_handle_input(VorlinRuntimeUi *ui, int input, int pressed, int repeat) {
    if (!ui) return 0;
    if (!ui->open) {
        // Only a fresh press opens the menu, so holding the button that just closed it does not
        // open it again. Everything else is left to the host with 0.
        if (input != VORLIN_RUNTIME_UI_INPUT_MENU || !pressed || repeat) return 0;
        vorlin_runtime_ui_open(ui);
        return 1;
    }
    // Releases and unknown codes do nothing but still count as consumed, so the host can keep them
    // from the game while the menu is open.
    if (!pressed || input < 0 || input > VORLIN_RUNTIME_UI_INPUT_ACCEPT) return 1;
    switch (input) {
    case VORLIN_RUNTIME_UI_INPUT_MENU:
        if (!repeat) vorlin_runtime_ui_close(ui);
        break;
    case VORLIN_RUNTIME_UI_INPUT_BACK:
        if (repeat) break;
        // Back climbs one level: from the items to the section list, from there out of the menu.
        if (ui->in_section)
            vorlin_runtime_ui_leave_section(ui);
        else
            vorlin_runtime_ui_close(ui);
        break;
    case VORLIN_RUNTIME_UI_INPUT_UP:
    case VORLIN_RUNTIME_UI_INPUT_DOWN: {
        const int delta = input == VORLIN_RUNTIME_UI_INPUT_UP ? -1 : 1;
        // The same keys move the item index inside a section and the section index outside; both
        // wrap and accept auto-repeat.
        if (ui->in_section)
            ui->item = step_index(ui->item, vorlin_runtime_ui_section_item_count(ui, size_t(ui->section)), delta);
        else
            ui->section = step_index(ui->section, ui->section_count, delta);
        break;
    }
    case VORLIN_RUNTIME_UI_INPUT_LEFT:
    case VORLIN_RUNTIME_UI_INPUT_RIGHT:
        // In the section list, left and right are consumed without effect.
        if (ui->in_section)
            vorlin_runtime_ui_adjust_current(ui, input == VORLIN_RUNTIME_UI_INPUT_LEFT ? -1 : 1, 0, repeat);
        break;
    case VORLIN_RUNTIME_UI_INPUT_ACCEPT:
        // Accept steps forward as right does, but with activate set, so it also runs actions and
        // starts text entry.
        if (ui->in_section)
            vorlin_runtime_ui_adjust_current(ui, 1, 1, repeat);
        else if (!repeat && ui->section < ui->section_count)
            vorlin_runtime_ui_enter_section(ui, size_t(ui->section));
        break;
    default: break;
    }
    return 1;
}

// Goes from value back to label, using the same mapping as stepped_value. A value missing from the
// list has no label here, although stepping treats it as the first entry.
const char *vorlin_runtime_ui_choice_label(const VorlinRuntimeUiItem *item, int value) {
    if (!item || !item->choice_labels || item->choice_count == 0) return nullptr;
    if (item->choice_values) {
        for (size_t i = 0; i < item->choice_count; ++i)
            if (item->choice_values[i] == value) return item->choice_labels[i];
        return nullptr;
    }
    // With min 1, value 3 gives index 2. The 64-bit difference cannot overflow, and values outside
    // the labels are refused before the read.
    const int64_t at = int64_t(value) - item->min;
    if (at < 0 || at >= int64_t(item->choice_count)) return nullptr;
    return item->choice_labels[at];
}

}  // extern "C"
