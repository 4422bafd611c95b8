// The default controller map before input.ini is read: the 24 entries with
// their names and bits in the controller's order, and no sources. A binary
// of its own, so nothing has read input.ini in it yet.
#include "input_world.h"

#include "input/host_pad.h"

using namespace input_test;

TEST(InitialControllerMap, NamesAndBitsWithNoSources) {
    ASSERT_EQ(controller_map.size(), 24u);
    for (size_t i = 0; i < 24; i++) {
        SCOPED_TRACE(kEntries[i].name);
        EXPECT_STREQ(controller_map[i].name, kEntries[i].name);
        EXPECT_EQ(controller_map[i].pad_bit, kEntries[i].pad_bit);
        EXPECT_EQ(controller_map[i].digital_bit, kEntries[i].digital_bit);
        EXPECT_TRUE(controller_map[i].sources.empty());
    }
    EXPECT_TRUE(controller_maps_by_guid.empty());
    EXPECT_EQ(controller_deadzone, 3277);
}
