// game.toml's [controller] key set by editing lines: each case is the file
// before and after, byte for byte, and every result is a TOML document in
// which the key holds the value.
#include "settings_world.h"

#include "config/toml_access.h"

using namespace settings_test;

namespace {

// The test writes before to game.toml, sets multitap_analog to value and expects the whole file to
// equal after.
struct UpsertCase {
    const char *name;
    const char *before;
    bool value;
    const char *after;
};
// Makes GoogleTest name the case in a failure instead of dumping the struct's bytes.
void PrintTo(const UpsertCase &c, std::ostream *os) { *os << c.name; }

// The cases fix three outcomes. A line that already holds the key is replaced whole, so its
// indent, odd spacing and trailing comment go. A table without the key gets it after its last line
// that is not blank: in CommentThenTwoBlankLines it lands right under "# pads" and both blank
// lines stay below it. A file without the table gets a blank line, the header and the key at its
// end. HeaderIsTheLastLine shows that a final line without a line feed is still without one after
// the edit.
const UpsertCase kCases[] = {
    {"NoTableNoFinalLineFeed", "[game]\nname = \"Brimwald\"", true,
     "[game]\nname = \"Brimwald\"\n\n[controller]\nmultitap_analog = true\n"},
    {"NoTableWithFinalLineFeed", "[game]\nname = \"Brimwald\"\n", false,
     "[game]\nname = \"Brimwald\"\n\n[controller]\nmultitap_analog = false\n"},
    {"EmptyFile", "", true, "\n[controller]\nmultitap_analog = true\n"},
    {"TrueReplacedByFalse", "[controller]\nmultitap_analog = true\nmultitap_port = 1\n\n[video]\nrenderer = \"opengl\"\n",
     false, "[controller]\nmultitap_analog = false\nmultitap_port = 1\n\n[video]\nrenderer = \"opengl\"\n"},
    {"IndentedKeyWithComment", "[controller]\n  \tmultitap_analog = true # the player's choice\n", false,
     "[controller]\nmultitap_analog = false\n"},
    {"UnspacedKey", "[controller]\nmultitap_analog=true\n", false, "[controller]\nmultitap_analog = false\n"},
    {"TwoSpacesBeforeEquals", "[controller]\nmultitap_analog  = true\nlock_mode = true\n", false,
     "[controller]\nmultitap_analog = false\nlock_mode = true\n"},
    {"TabBeforeEquals", "[controller]\nmultitap_analog\t= true\n", false, "[controller]\nmultitap_analog = false\n"},
    {"CommentedKeyLeftAlone", "[controller]\n# multitap_analog = true\n", false,
     "[controller]\n# multitap_analog = true\nmultitap_analog = false\n"},
    {"CommentThenTwoBlankLines", "[controller]\n# pads\n\n\n[video]\nrenderer = \"opengl\"\n", true,
     "[controller]\n# pads\nmultitap_analog = true\n\n\n[video]\nrenderer = \"opengl\"\n"},
    {"HeaderFollowedByHeader", "[controller]\n[video]\nrenderer = \"opengl\"\n", true,
     "[controller]\nmultitap_analog = true\n[video]\nrenderer = \"opengl\"\n"},
    {"LongerKeySharingThePrefix", "[controller]\nmultitap_analog_x = true\n", false,
     "[controller]\nmultitap_analog_x = true\nmultitap_analog = false\n"},
    {"CrLfWrittenBackAsLf", "[game]\r\nname = \"Brimwald\"\r\n[controller]\r\nmultitap_analog = true\r\n", false,
     "[game]\nname = \"Brimwald\"\n[controller]\nmultitap_analog = false\n"},
    {"HeaderWithComment", "[controller] # pads\ndeadzone = 3277\n\n[audio]\n", true,
     "[controller] # pads\ndeadzone = 3277\nmultitap_analog = true\n\n[audio]\n"},
    {"HeaderIsTheLastLine", "[game]\nname = \"x\"\n[controller]", true,
     "[game]\nname = \"x\"\n[controller]\nmultitap_analog = true"},
    {"KeyOfAnotherTableIsNotTaken", "[video]\nmultitap_analog = true\n[controller]\ndeadzone = 1\n", false,
     "[video]\nmultitap_analog = true\n[controller]\ndeadzone = 1\nmultitap_analog = false\n"},
    // "[ controller ]" names the same table: a second header would make the
    // file invalid TOML.
    {"BlanksInsideTheBrackets", "[ controller ]\nmultitap_analog = true\n", false,
     "[ controller ]\nmultitap_analog = false\n"},
    {"ArrayOfTablesIsNotTheTable", "[[controllers]]\nid = 1\n", true,
     "[[controllers]]\nid = 1\n\n[controller]\nmultitap_analog = true\n"},
    {"OnlyTheControllerBodyIsEdited", "[controller]\ndeadzone = 1\n[controller.ports]\nmultitap_analog = true\n", false,
     "[controller]\ndeadzone = 1\nmultitap_analog = false\n[controller.ports]\nmultitap_analog = true\n"},
};

class Upsert : public ::testing::TestWithParam<UpsertCase> {};

TEST_P(Upsert, EditsOnlyTheKeyLine) {
    const UpsertCase &c = GetParam();
    Folder folder;
    const std::filesystem::path p = folder.write("game.toml", c.before);
    // ASSERT rather than EXPECT: after a failed write the comparisons below would only report the
    // unchanged file.
    ASSERT_TRUE(TolvaneV4::upsert_game_toml_controller_bool(p, "multitap_analog", c.value));
    const std::string after = folder.read("game.toml");
    EXPECT_EQ(after, c.after);

    // Guards the table of cases as well as the code. An expected text with a duplicate header or
    // key could match byte for byte, but it would not parse here to a document whose key holds the
    // value.
    const TolvaneV4::TomlDocument doc = TolvaneV4::TomlDocument::parse_text(after, p.string());
    EXPECT_EQ(doc.root().at("controller").at("multitap_analog").as_boolean(), c.value);
    // The folder must hold game.toml and nothing else, so a temporary file left by the write fails
    // the test.
    EXPECT_EQ(folder.listing(), std::vector<std::string>{"game.toml"});
}

INSTANTIATE_TEST_SUITE_P(GameToml, Upsert, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The refusal has to come before any file access that writes. An existing file keeps its bytes,
// and an absent one is not created as a side effect.
TEST(UpsertRefusal, EmptyOrNullKeyLeavesTheFile) {
    Folder folder;
    const std::string before = "[controller]\nmultitap_analog = true\n";
    const std::filesystem::path p = folder.write("game.toml", before);
    EXPECT_FALSE(TolvaneV4::upsert_game_toml_controller_bool(p, "", false));
    // Null is tried apart from "" because it must be caught before the key is used as a string.
    EXPECT_FALSE(TolvaneV4::upsert_game_toml_controller_bool(p, nullptr, false));
    EXPECT_EQ(folder.read("game.toml"), before);
    // Here the key is empty and the file is absent. MissingFileIsCreated shows that a usable key
    // would create the file, so it is the key that stops it.
    EXPECT_FALSE(TolvaneV4::upsert_game_toml_controller_bool(folder.file("absent.toml"), "", true));
    EXPECT_FALSE(folder.exists("absent.toml"));
}

// An absent file gives the same text as the EmptyFile case, including the blank line in front of
// the header.
TEST(UpsertRefusal, MissingFileIsCreated) {
    Folder folder;
    ASSERT_TRUE(TolvaneV4::upsert_game_toml_controller_bool(folder.file("game.toml"), "multitap_analog", true));
    EXPECT_EQ(folder.read("game.toml"), "\n[controller]\nmultitap_analog = true\n");
}

// A second call finds the line the first one wrote.
TEST(UpsertRefusal, RepeatedCallsKeepOneLine) {
    Folder folder;
    const std::filesystem::path p = folder.write("game.toml", "[game]\nname = \"x\"\n");
    // The first call appends the table and the next three replace its line. Alternating the value
    // makes each replacement a real change, and the last one, false, is what the file must hold.
    for (bool v : {true, false, true, false})
        ASSERT_TRUE(TolvaneV4::upsert_game_toml_controller_bool(p, "multitap_analog", v));
    // The exact text shows that repeated calls add neither a second key, which TOML forbids, nor
    // further blank lines.
    EXPECT_EQ(folder.read("game.toml"), "[game]\nname = \"x\"\n\n[controller]\nmultitap_analog = false\n");
}

} // namespace
