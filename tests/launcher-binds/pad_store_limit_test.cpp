// The gamepad mapping store holds four layouts for the life of the process:
// a fifth gets no store and says so. A binary of its own, since the stores
// are never given back.
#include "binds_world.h"

#include <cstdio>

#include "input/pad_binds.h"

using namespace binds_test;

namespace {

const char *const kKeys[] = {"fire"};
const char *const kDefaults[] = {"a"};

PadBindsSpec layout_with_deadzone(int deadzone) { return {kKeys, kDefaults, 1, 0, deadzone, 0, "", nullptr, 0}; }

class StoreLimit : public BindsFolder {};

TEST_F(StoreLimit, AFifthSpecGetsNoStoreAndALineOnStandardError) {
    static const PadBindsSpec layouts[5] = {layout_with_deadzone(1), layout_with_deadzone(2), layout_with_deadzone(3),
                                          layout_with_deadzone(4), layout_with_deadzone(5)};
    const std::string ini = path("input.ini");
    std::string err;
    PadBindsStore *stores[4];
    captured([&] {
        for (int i = 0; i < 4; i++) stores[i] = vui_pad_binds_init(&layouts[i], ini.c_str());
    }, nullptr, &err);
    EXPECT_EQ(err, "");
    for (int i = 0; i < 4; i++) {
        EXPECT_NE(stores[i], nullptr) << i;
        for (int j = 0; j < i; j++) EXPECT_NE(stores[i], stores[j]);
    }
    // The same layout finds its store again.
    EXPECT_EQ(vui_pad_binds_init(&layouts[2], ini.c_str()), stores[2]);

    char expected[128];
    std::snprintf(expected, sizeof expected, "[pad_binds] no free store for layout %p \xE2\x80\x94 raise VUI_PAD_MAX_STORES\n",
                  static_cast<const void *>(&layouts[4]));
    const std::string before = read_file(ini);
    PadBindsStore *fifth = stores[0];
    captured([&] { fifth = vui_pad_binds_init(&layouts[4], ini.c_str()); }, nullptr, &err);
    EXPECT_EQ(fifth, nullptr);
    EXPECT_EQ(err, expected);

    // Every operation of that layout answers as if nothing were stored.
    char label[16] = "x";
    captured([&] {
        vui_pad_binds_set(&layouts[4], ini.c_str(), "pad", 0, 1, 1, 0);
        vui_pad_binds_remember(&layouts[4], ini.c_str(), "pad", "Pad", 20);
        vui_pad_binds_label(&layouts[4], ini.c_str(), "pad", 0, label, sizeof label);
        EXPECT_EQ(vui_pad_binds_known_count(&layouts[4], ini.c_str()), 0);
        EXPECT_EQ(vui_pad_binds_deadzone(&layouts[4], ini.c_str(), "pad"), 5);
    }, nullptr, &err);
    EXPECT_STREQ(label, "(unbound)");
    EXPECT_EQ(read_file(ini), before);
    EXPECT_NE(err.find("no free store"), std::string::npos);

    // A layout that is no layout has no store either, and no line.
    captured([&] { EXPECT_EQ(vui_pad_binds_init(nullptr, ini.c_str()), nullptr); }, nullptr, &err);
    EXPECT_EQ(err, "");
}

}  // namespace
