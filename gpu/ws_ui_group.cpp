// Union-find grouping of UI primitives and the anchor of a group's extent.
#include "gpu/ws_ui_group.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

// The anchor of the extent [left, right]: s is six times its centre.
int anchor_of(int64_t left, int64_t right, int width) {
    const int64_t s = 3 * (left + right);
    if (s < 2 * int64_t(width)) return 0;
    if (s > 4 * int64_t(width)) return width;
    return width / 2;
}

// The gap between [a0, a1) and [b0, b1): negative when they overlap.
inline int64_t gap(int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
    return std::max(a0, b0) - std::min(a1, b1);
}

bool joins(const WsUiGroupItem &a, const WsUiGroupItem &b, bool adjacent) {
    const int64_t ax1 = int64_t(a.x) + a.w, bx1 = int64_t(b.x) + b.w;
    const int64_t gx = gap(a.x, ax1, b.x, bx1);
    const int64_t gy = gap(a.y, int64_t(a.y) + a.h, b.y, int64_t(b.y) + b.h);
    const bool same_key = a.key == b.key;
    if (a.x < bx1 && b.x < ax1) return gy < 5 || same_key;  // overlapping horizontally
    if (same_key && gx <= WS_UI_JOIN_GAP) return true;
    return adjacent && gx <= WS_UI_JOIN_GAP && gy <= 4;
}

uint32_t find(uint32_t *parent, uint32_t i) {
    uint32_t r = i;
    while (parent[r] != r) r = parent[r];
    while (parent[i] != r) {
        const uint32_t next = parent[i];
        parent[i] = r;
        i = next;
    }
    return r;
}

}  // namespace

extern "C" {

int ws_ui_anchor_for_bounds(int x, int w, int width) { return anchor_of(x, int64_t(x) + w, width); }

void ws_ui_group_assign(WsUiGroupItem *items, size_t n, int width, int dense) {
    if (!items || n == 0 || width <= 0) return;
    if (dense) {
        for (size_t i = 0; i < n; ++i) {
            items[i].root = uint32_t(i);
            items[i].anchor = width / 2;
        }
        return;
    }
    std::unique_ptr<uint32_t[]> parent(new (std::nothrow) uint32_t[n]);
    std::unique_ptr<int64_t[]> bounds(new (std::nothrow) int64_t[2 * n]);
    if (!parent || !bounds) {
        // No working memory: every item is a group of its own.
        for (size_t i = 0; i < n; ++i) {
            items[i].root = uint32_t(i);
            items[i].anchor = ws_ui_anchor_for_bounds(items[i].x, items[i].w, width);
        }
        return;
    }
    for (size_t i = 0; i < n; ++i) parent[i] = uint32_t(i);
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b) {
            if (!joins(items[a], items[b], b == a + 1)) continue;
            const uint32_t ra = find(parent.get(), uint32_t(a)), rb = find(parent.get(), uint32_t(b));
            if (ra != rb) parent[rb] = ra;
        }
    // Each group's extent, gathered at its root.
    for (size_t i = 0; i < n; ++i) {
        bounds[2 * i] = INT64_MAX;
        bounds[2 * i + 1] = INT64_MIN;
    }
    for (size_t i = 0; i < n; ++i) {
        const uint32_t r = find(parent.get(), uint32_t(i));
        items[i].root = r;
        bounds[2 * r] = std::min<int64_t>(bounds[2 * r], items[i].x);
        bounds[2 * r + 1] = std::max<int64_t>(bounds[2 * r + 1], int64_t(items[i].x) + items[i].w);
    }
    for (size_t i = 0; i < n; ++i) {
        const uint32_t r = items[i].root;
        items[i].anchor = anchor_of(bounds[2 * r], bounds[2 * r + 1], width);
    }
}

}  // extern "C"
