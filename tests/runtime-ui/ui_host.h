// A host of the in-game overlay for its tests: values and texts kept per
// item, every callback's call recorded in order, answers that a test can
// refuse.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "launcher/vorlin_runtime_ui.h"

namespace runtime_ui_test {

// Acts as the overlay's host in tests, answering its callbacks from per-item maps and logging
// calls for later checks. config() puts the host's own address in user and the static callbacks
// cast it back with of(), so the host must stay at one address while an overlay uses it. Items are
// keyed by address, so a value is found through the very item the overlay passes, not through an
// equal copy.
struct UiHost {
    std::map<const VorlinRuntimeUiItem *, int> values;
    std::map<const VorlinRuntimeUiItem *, std::string> texts;
    std::map<const VorlinRuntimeUiItem *, bool> disabled;
    std::vector<std::string> calls; // "set label new old", "activate label", "open 1", "changed", "text label t"
    // refuse_text makes both reading and writing of texts fail; the other two split values by
    // direction.
    bool refuse_get = false, refuse_set = false, refuse_text = false;

    static UiHost &of(void *user) { return *static_cast<UiHost *>(user); }
    static std::string name(const VorlinRuntimeUiItem *item) { return item && item->label ? item->label : "?"; }

    static int get_value(void *user, const VorlinRuntimeUiItem *item, int *out) {
        UiHost &h = of(user);
        if (h.refuse_get) return 0;
        *out = h.values[item];
        return 1;
    }
    static int set_value(void *user, const VorlinRuntimeUiItem *item, int value, int old) {
        UiHost &h = of(user);
        // Recorded before the refusal check, so a refused change still appears in calls while
        // values keeps the old number.
        h.calls.push_back("set " + name(item) + " " + std::to_string(value) + " " + std::to_string(old));
        if (h.refuse_set) return 0;
        h.values[item] = value;
        return 1;
    }
    static int activate(void *user, const VorlinRuntimeUiItem *item) {
        of(user).calls.push_back("activate " + name(item));
        return 1;
    }
    // An item not seen before gets a default false entry in disabled and so counts as enabled.
    static int item_enabled(void *user, const VorlinRuntimeUiItem *item) { return of(user).disabled[item] ? 0 : 1; }
    static void on_changed(void *user) { of(user).calls.push_back("changed"); }
    static void on_open_changed(void *user, int open) { of(user).calls.push_back("open " + std::to_string(open)); }
    static int get_text(void *user, const VorlinRuntimeUiItem *item, char *buffer, size_t size) {
        UiHost &h = of(user);
        if (h.refuse_text) return 0;
        const std::string &t = h.texts[item];
        // Leaves room for the terminator: a size of 8 takes at most 7 characters and cuts the
        // rest. size must be at least 1, as size - 1 would wrap at 0.
        const size_t n = t.size() < size - 1 ? t.size() : size - 1;
        t.copy(buffer, n);
        buffer[n] = '\0';
        return 1;
    }
    static int set_text(void *user, const VorlinRuntimeUiItem *item, const char *text) {
        UiHost &h = of(user);
        h.calls.push_back("text " + name(item) + " " + text);
        if (h.refuse_text) return 0;
        h.texts[item] = text;
        return 1;
    }

    // A configuration over items with every callback of this host.
    VorlinRuntimeUiConfig config(const VorlinRuntimeUiItem *items, size_t count) {
        VorlinRuntimeUiConfig c{};
        c.items = items;
        c.item_count = count;
        c.user = this;
        c.get_value = get_value;
        c.set_value = set_value;
        c.activate = activate;
        c.item_enabled = item_enabled;
        c.on_changed = on_changed;
        c.on_open_changed = on_open_changed;
        c.get_text = get_text;
        c.set_text = set_text;
        return c;
    }
};

// id and label share one pointer and no string is copied, so the strings must outlive the item.
inline VorlinRuntimeUiItem item(const char *section, const char *label, uint32_t kind, int min = 0, int max = 1,
                                int step = 1) {
    VorlinRuntimeUiItem it{};
    it.id = label;
    it.section = section;
    it.label = label;
    it.kind = kind;
    it.min = min;
    it.max = max;
    it.step = step;
    return it;
}

}  // namespace runtime_ui_test
