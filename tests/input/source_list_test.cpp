// Source lists: the names, their aliases and directions, the skipped
// items, SDL's own names as the last resort; and the default map's entry
// replaced by name.
#include "input_world.h"

#include <string>

using namespace input_test;

namespace {

struct ListCase {
    std::string text;
    std::vector<ControllerSource> sources;
};

TEST(SourceList, ItemsInOrder) {
    const ListCase cases[] = {
        {"a, rightshoulder", {button(SOUTH), button(RSHOULDER)}},
        {"dpadup,dpup", {button(DUP), button(DUP)}},  // duplicates stay
        {"  B  ", {button(EAST)}},
        {"NONE, x", {button(WEST)}},
        {",,disabled, ,y,", {button(NORTH)}},
        {"", {}},
        {"none", {}},
        // aliases
        {"view, select, back", {button(BACK), button(BACK), button(BACK)}},
        {"menu, guide", {button(START), button(GUIDE)}},
        {"lb, l1, rb, r1", {button(LSHOULDER), button(LSHOULDER), button(RSHOULDER), button(RSHOULDER)}},
        {"dpaddown, dpadleft, dpadright", {button(DDOWN), button(DLEFT), button(DRIGHT)}},
        {"leftstick, rightstick", {button(LSTICK), button(RSTICK)}},
        // triggers: positive unless "-"
        {"lefttrigger", {axis_pos(LTRIGGER)}},
        {"lefttrigger-", {axis_neg(LTRIGGER)}},
        {"lt+, l2-, rt, r2-", {axis_pos(LTRIGGER), axis_neg(LTRIGGER), axis_pos(RTRIGGER), axis_neg(RTRIGGER)}},
        // stick axes need a direction
        {"lefty", {}},
        {"lefty-, lefty+", {axis_neg(LEFTY), axis_pos(LEFTY)}},
        {"RIGHTX+, rightx", {axis_pos(RIGHTX)}},
        // fixed directions; a given one is ignored
        {"lsup, lsdown, lsleft, lsright", {axis_neg(LEFTY), axis_pos(LEFTY), axis_neg(LEFTX), axis_pos(LEFTX)}},
        {"rsup+, rsright-", {axis_neg(RIGHTY), axis_pos(RIGHTX)}},
        // a direction on a button is ignored
        {"a+, start-", {button(SOUTH), button(START)}},
        // only after a letter, digit or "_", and never alone
        {"+, -, a+-, a-+", {}},
        // names only SDL's gamepad lookups know
        {"misc1, paddle1, touchpad-", {button(15), button(16), button(20)}},
        // unknown names, and a name that is SDL's only up to a NUL
        {"bogus, dpup2, " + std::string("misc1\0x", 7), {}},
        {"a;b", {}},  // comments are the file's business: one unknown item
    };
    for (const ListCase &c : cases) EXPECT_EQ(parse_source_list(c.text), c.sources) << '"' << c.text << '"';
}

TEST(SourceList, ApplyReplacesOneEntryOfTheDefaultMap) {
    const ControllerMap before = controller_map;
    apply_sources_to_map("square", "x, lefttrigger-");
    EXPECT_EQ(sources(controller_map, "square"), (std::vector<ControllerSource>{button(WEST), axis_neg(LTRIGGER)}));
    apply_sources_to_map("square", "lefty");
    EXPECT_TRUE(sources(controller_map, "square").empty());

    apply_sources_to_map("Square", "a");    // names are exact
    apply_sources_to_map("deadzone", "a");  // no such entry
    for (size_t i = 0; i < 24; i++)
        if (i != size_t(SQUARE)) {
            EXPECT_EQ(controller_map[i].sources, before[i].sources) << controller_map[i].name;
        }
    EXPECT_TRUE(sources(controller_map, "square").empty());
}

TEST(SourceList, MapForAPlayerIsTheStoredMapOfItsGuid) {
    const std::string guid = "030000005e0400008e02000014010000";
    controller_maps_by_guid.clear();
    controller_maps_by_guid.try_emplace(guid, controller_map);
    PlayerInput known, unknown, none;
    guid.copy(known.guid, guid.size());
    std::string("030000005e0400008e02000014010001").copy(unknown.guid, 32);
    EXPECT_EQ(&controller_map_for(known), &controller_maps_by_guid.at(guid));
    EXPECT_EQ(&controller_map_for(unknown), &controller_map);
    EXPECT_EQ(&controller_map_for(none), &controller_map);
    // A GUID of all 39 characters (no room left but the NUL) is still one text.
    PlayerInput full;
    std::string(39, 'f').copy(full.guid, 39);
    controller_maps_by_guid.try_emplace(std::string(39, 'f'), controller_map);
    EXPECT_EQ(&controller_map_for(full), &controller_maps_by_guid.at(std::string(39, 'f')));
    controller_maps_by_guid.clear();
}

}  // namespace
