/* Grouping of the automatic UI squash: neighbouring UI primitives join one
 * group, and every group is anchored at the left edge, the centre or the
 * right edge of the picture by where its horizontal extent lies. Plain
 * geometry over the items handed in; x is relative to the picture's left
 * edge. All C linkage. */
#ifndef GPU_WS_UI_GROUP_H
#define GPU_WS_UI_GROUP_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One primitive: its key (equal keys: the same kind of element on the same
 * text line), its box, and what grouping gives it: the anchor x and the
 * index of its group's root item. */
typedef struct WsUiGroupItem {
    uint32_t key;
    int32_t x, w, y, h;
    int32_t anchor;
    uint32_t root;
} WsUiGroupItem;

/* Horizontal join distance in pixels. */
enum { WS_UI_JOIN_GAP = 24 };

/* Sets anchor and root of every item. Two items a before b join when they
 * overlap horizontally and are less than 5 pixels apart vertically or
 * share the key; when they do not overlap, share the key and are at most
 * 24 pixels apart; or when b directly follows a at most 24 pixels apart
 * horizontally and 4 vertically. Dense: every item its own group at
 * width / 2. Nothing for no items or width <= 0. */
void ws_ui_group_assign(WsUiGroupItem *items, size_t n, int width, int dense);
/* The anchor of the extent x .. x + w: 0, width / 2 or width. */
int ws_ui_anchor_for_bounds(int x, int w, int width);

#ifdef __cplusplus
}
#endif

#endif
