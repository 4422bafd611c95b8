// Grouping on its own: the three join rules at their limits, groups anchored
// by their whole extent, dense mode, and the anchor of an extent at the
// boundaries between the picture's thirds (s = 3 (left + right) against 2W
// and 4W).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpu/ws_ui_group.h"

namespace {

WsUiGroupItem item(uint32_t key, int x, int w, int y, int h) { return WsUiGroupItem{key, x, w, y, h, -1, 99}; }

struct JoinCase {
    const char *name;
    WsUiGroupItem a, b;
    bool adjacent;  // b directly after a; else an unrelated item lies between
    bool joined;
};

const JoinCase kJoins[] = {
    {"overlap_x_vertical_gap_4", item(1, 10, 20, 0, 10), item(2, 20, 20, 14, 10), false, true},
    {"overlap_x_vertical_gap_5", item(1, 10, 20, 0, 10), item(2, 20, 20, 15, 10), false, false},
    {"overlap_x_same_key_far_below", item(7, 10, 20, 0, 10), item(7, 25, 20, 150, 10), false, true},
    {"same_key_gap_24", item(7, 10, 20, 0, 10), item(7, 54, 8, 100, 10), false, true},
    {"same_key_gap_25", item(7, 10, 20, 0, 10), item(7, 55, 8, 0, 10), false, false},
    {"other_key_gap_24_not_adjacent", item(1, 10, 20, 0, 10), item(2, 54, 8, 0, 10), false, false},
    {"adjacent_gap_24_vertical_gap_4", item(1, 10, 20, 0, 10), item(2, 54, 8, 14, 10), true, true},
    {"adjacent_gap_24_vertical_gap_5", item(1, 10, 20, 0, 10), item(2, 54, 8, 15, 10), true, false},
    {"adjacent_gap_25", item(1, 10, 20, 0, 10), item(2, 55, 8, 0, 10), true, false},
};

class Join : public ::testing::TestWithParam<JoinCase> {};

TEST_P(Join, FollowsTheRules) {
    const JoinCase &c = GetParam();
    std::vector<WsUiGroupItem> items = {c.a};
    if (!c.adjacent) items.push_back(item(3, 200, 4, 200, 4));  // joins neither
    items.push_back(c.b);
    ws_ui_group_assign(items.data(), items.size(), 320, 0);
    EXPECT_EQ(items.front().root == items.back().root, c.joined);
    EXPECT_EQ(items.front().root, 0u);
    if (!c.adjacent) {
        EXPECT_EQ(items[1].root, 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Join, ::testing::ValuesIn(kJoins),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Groups, AGroupIsAnchoredByItsWholeExtent) {
    // A chain of neighbours from x 60 to 190: alone the first would anchor
    // at the left edge, together they are centred. Joined transitively,
    // every member has the first as its root.
    std::vector<WsUiGroupItem> items;
    for (int i = 0; i < 6; ++i) items.push_back(item(uint32_t(i + 1), 60 + 22 * i, 20, 50, 8));
    items.push_back(item(50, 300, 10, 200, 8));  // on its own at the right edge
    ws_ui_group_assign(items.data(), items.size(), 320, 0);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(items[i].root, 0u) << i;
        EXPECT_EQ(items[i].anchor, 160) << i;
    }
    EXPECT_EQ(items[6].root, 6u);
    EXPECT_EQ(items[6].anchor, 320);
    EXPECT_EQ(ws_ui_anchor_for_bounds(60, 20, 320), 0);
}

TEST(Groups, DenseMakesEveryItemItsOwnGroupAtTheCentre) {
    std::vector<WsUiGroupItem> items = {item(1, 0, 8, 0, 8), item(1, 8, 8, 0, 8), item(1, 300, 8, 0, 8)};
    ws_ui_group_assign(items.data(), items.size(), 256, 1);
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].root, i);
        EXPECT_EQ(items[i].anchor, 128);
    }
}

TEST(Groups, NothingWithoutItemsOrWidth) {
    WsUiGroupItem one = item(1, 0, 8, 0, 8);
    ws_ui_group_assign(&one, 1, 0, 0);
    EXPECT_EQ(one.anchor, -1);
    EXPECT_EQ(one.root, 99u);
    ws_ui_group_assign(&one, 0, 320, 0);
    EXPECT_EQ(one.anchor, -1);
    ws_ui_group_assign(nullptr, 3, 320, 0);
}

struct AnchorCase {
    int x, w, width, anchor;
};

TEST(Groups, AnchorOfAnExtent) {
    const AnchorCase cases[] = {
        {0, 60, 320, 0},    {140, 40, 320, 160}, {260, 60, 320, 320}, {0, 213, 320, 0},
        {0, 214, 320, 160}, {0, 426, 320, 160},  {0, 427, 320, 320},  {-50, 20, 320, 0},
        {500, 8, 320, 320}, {100, 56, 256, 128}, {0, 640, 640, 320},
    };
    for (const AnchorCase &c : cases)
        EXPECT_EQ(ws_ui_anchor_for_bounds(c.x, c.w, c.width), c.anchor) << c.x << "+" << c.w << " of " << c.width;
}

}  // namespace
