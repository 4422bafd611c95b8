// The configuration helpers: hexadecimal strings, the project root, path
// resolution, output stems, aspect ratios, internal-resolution settings and
// pad modes; and the TOML access layer's rule that a mistyped optional key is
// an error, never its default.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "config/config_loader.h"
#include "config/config_loader_internal.h"
#include "config/toml_access.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;
using namespace TolvaneV4;

namespace {

// ---- parse_hex ----

struct HexCase {
    const char *text;
    uint32_t value;
};

TEST(ParseHex, ReadsAsTheStandardConversionDoes) {
    const HexCase cases[] = {
        {"0x80010000", 0x80010000u},  {"80010000", 0x80010000u},  {" 0X80010000", 0x80010000u},
        {"0x8001zz", 0x8001u},        // the text after the digits is ignored
        {"123456789", 0x23456789u},   // nine digits keep the low eight
        {"0x0", 0u},                  {"\t1f", 0x1Fu},            {"ffffffff", 0xFFFFFFFFu},
    };
    // The second argument only names the field for error messages and has no influence on the
    // value.
    for (const HexCase &c : cases) EXPECT_EQ(parse_hex(c.text, "game.load_address"), c.value) << c.text;
}

TEST(ParseHex, NoDigitsOrMoreThan64BitsNameTheField) {
    // The last text is 2 to the power of 64, one more than 64 bits can hold. Numbers between 32
    // and 64 bits are not refused but cut to their low half, as in the nine-digit case above.
    for (const char *text : {"", "zz", "   ", "0x10000000000000000"}) {
        try {
            parse_hex(text, "recompiler.patch.address");
            // Reached only if parse_hex returns. Without it, a text that was wrongly accepted
            // would let the test pass.
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const std::runtime_error &e) {
            // The message quotes the text exactly as passed, including the one made of spaces.
            EXPECT_EQ(std::string(e.what()), std::string("config field 'recompiler.patch.address': expected hex "
                                                         "string, got '") +
                                                 text + "' (stoul)");
        }
    }
}

// ---- find_project_root and host_resolve ----

class Folders : public testing::Test {
protected:
    // Each test gets its own fixture and with it a new scratch folder, so markers left by one test
    // do not reach the next.
    ScratchDir scratch{"config_root"};
    // scratch/d1/d2/.../dN, created.
    fs::path chain(int depth) const {
        fs::path p = scratch.path();
        // The first operator adds a path component "d" and the second appends the number to it
        // without a separator, giving d1, d2 and so on.
        for (int i = 1; i <= depth; i++) (p /= "d") += std::to_string(i);
        // Folders that already exist are no error, so a later call with a larger depth extends the
        // same branch: chain(8) adds d8 below the d7 of chain(7).
        fs::create_directories(p);
        return p;
    }
};

TEST_F(Folders, MarkerUpToSevenLevelsUpIsTheRoot) {
    // The file's folder and its seven nearest ancestors are examined.
    fs::path top = chain(0);
    fs::create_directory(top / ".git");
    fs::path seven = chain(7);
    // From d7 the search passes d6 down to d1 and reaches the marked folder as the seventh
    // ancestor.
    EXPECT_EQ(find_project_root(seven / "game.toml"), top);
    fs::path eight = chain(8);
    // From d8 the marked folder is the eighth ancestor and is no longer examined, so the result is
    // the file's own folder.
    EXPECT_EQ(find_project_root(eight / "game.toml"), eight);
}

TEST_F(Folders, EveryMarkerKindCountsAndTheNearestWins) {
    fs::path top = chain(0);
    // The file is empty: a marker counts by its name, and its contents play no part.
    std::ofstream(top / "CMakeLists.txt") << "";
    fs::path mid = chain(2);
    std::ofstream(mid / ".gitignore") << "";
    // From d4 the search meets the .gitignore in d2 before it could reach the CMakeLists.txt at
    // the top.
    EXPECT_EQ(find_project_root(chain(4) / "game.toml"), mid);
    // d1 lies above the folder with the .gitignore. The search only goes upward, so it finds the
    // marker at the top.
    EXPECT_EQ(find_project_root(chain(1) / "game.toml"), top);
    EXPECT_EQ(find_project_root(mid / "game.toml"), mid);
}

TEST_F(Folders, NoMarkerGivesTheFilesOwnFolderAndRelativePathsBecomeAbsolute) {
    // With nine levels, the file's folder and its seven ancestors run from d9 to d2 and stay
    // inside the scratch folder. A marker in some folder outside it cannot affect the result.
    fs::path deep = chain(9);
    EXPECT_EQ(find_project_root(deep / "game.toml"), deep);
    fs::path relative = fs::relative(deep / "game.toml", fs::current_path());
    ASSERT_FALSE(relative.has_root_directory());
    fs::path root = find_project_root(relative);
    EXPECT_TRUE(root.has_root_directory());
    // The folders are compared on disk because the absolute form of a relative path can be spelled
    // differently from the original.
    EXPECT_TRUE(fs::equivalent(root, deep));
}

TEST(HostResolve, AbsoluteRelativeAndRelativeBase) {
    EXPECT_EQ(host_resolve("/p", "/srv/GAME.EXE"), fs::path("/srv/GAME.EXE"));
    EXPECT_EQ(host_resolve("/p", "bin/GAME.EXE"), fs::path("/p/bin/GAME.EXE"));
    EXPECT_EQ(host_resolve("/p", "../x/./y"), fs::path("/p/../x/./y"));  // no normalisation
    // A relative base is taken from the working directory first, so the result is absolute even
    // when neither part is.
    EXPECT_EQ(host_resolve("proj", "bin/GAME.EXE"), fs::current_path() / "proj/bin/GAME.EXE");
    // An absolute path makes the base irrelevant, whether that is relative or not.
    EXPECT_EQ(host_resolve("proj", "/abs"), fs::path("/abs"));
}

// ---- derive_out_stem ----

TEST(DeriveOutStem, RemovesOneBinOrExeSuffix) {
    // The suffix is matched without regard to case and removed once: GAME.EXE.BIN keeps its inner
    // .EXE. The dot is part of it, so a plain "bin" is left alone while ".exe" leaves nothing.
    const std::pair<const char *, const char *> cases[] = {
        {"track.BIN", "track"}, {"SLUS_907.13", "SLUS_907.13"}, {".exe", ""},       {"GAME.EXE.BIN", "GAME.EXE"},
        {"game.Exe", "game"},   {"x.bin.exe", "x.bin"},         {"bin", "bin"},     {"", ""},
    };
    for (auto [name, stem] : cases) EXPECT_EQ(derive_out_stem(name), stem) << name;
}

// ---- parse_aspect_ratio ----

TEST(AspectRatio, AcceptedRatios) {
    // 4:3 and 32:9 are the narrowest and the widest ratios in this list, and the refused 5:4 and
    // 33:9 below lie just beyond them. Leading space and a plus sign are accepted, as in the usual
    // number conversions.
    const struct {
        const char *text;
        int32_t w, h;
    } cases[] = {{"16:9", 16, 9}, {"4:3", 4, 3}, {"21:9", 21, 9}, {"32:9", 32, 9}, {" 16:9", 16, 9}, {"16:+9", 16, 9}};
    for (const auto &c : cases) {
        int32_t w = 0, h = 0;
        EXPECT_TRUE(parse_aspect_ratio(c.text, w, h)) << c.text;
        EXPECT_EQ(w, c.w) << c.text;
        EXPECT_EQ(h, c.h) << c.text;
    }
}

TEST(AspectRatio, RefusedRatiosLeaveTheOutputs) {
    // 100:75 equals 4:3 and is still refused, so the numbers themselves are limited and not only
    // their quotient. Space is refused before the colon and at the end, although it is accepted in
    // front.
    for (const char *text : {"5:4", "33:9", "16:0", "0:9", "100:75", ":9", "16:", "16x9", "16 :9", "16:9 ", "",
                             "99999999999:9", "-16:9"}) {
        // -7 cannot come from an accepted ratio. Both outputs must keep it, even for texts such as
        // "16:" whose first number is readable.
        int32_t w = -7, h = -7;
        EXPECT_FALSE(parse_aspect_ratio(text, w, h)) << text;
        EXPECT_EQ(w, -7) << text;
        EXPECT_EQ(h, -7) << text;
    }
}

// ---- psx_ir_parse ----

TEST(InternalResolution, PresetsAndLineCounts) {
    // A text is either a preset name in any case or a plain line count. "native" gives 1 and
    // "display" gives -1, which are codes and not line counts. Plain numbers are accepted from 2
    // to 8640, and leading zeros do no harm.
    const std::pair<const char *, int32_t> accepted[] = {
        {"4K", 2160}, {"NATIVE", 1}, {"Display", -1}, {"8640", 8640}, {"720p", 720},
        {"1440P", 1440}, {"5k", 2880}, {"8k", 4320}, {"1080p", 1080}, {"2", 2}, {"0002", 2},
    };
    for (auto [text, lines] : accepted) {
        int32_t out = 0;
        EXPECT_TRUE(psx_ir_parse(text, &out)) << text;
        EXPECT_EQ(out, lines) << text;
    }
    // "1" is refused although "native" yields 1, so that code is reachable only by name. 8641 is
    // just above the upper limit, signs and spaces are not accepted, and the last number does not
    // fit in 64 bits.
    for (const char *text : {"4k ", "08k", "native1", "8641", "1", "0", "-1", "+720", "", " 720", "99999999999999999999"}) {
        int32_t out = 12345;
        EXPECT_FALSE(psx_ir_parse(text, &out)) << text;
        EXPECT_EQ(out, 12345) << text;
    }
    int32_t out = 12345;
    // A null text is refused like any other unusable one instead of being read.
    EXPECT_FALSE(psx_ir_parse(nullptr, &out));
}

TEST(InternalResolution, PresetTableInOrder) {
    const char *keys[] = {"native", "720p", "1080p", "1440p", "4k", "5k", "8k", "display"};
    const char *labels[] = {"Native", "720p", "1080p", "1440p", "4K", "5K", "8K", "Match display"};
    const int32_t lines[] = {1, 720, 1080, 1440, 2160, 2880, 4320, -1};
    // The loop runs to the size of the table itself, so a preset added there needs an entry in
    // each of the three arrays above.
    for (size_t i = 0; i < k_psx_ir_presets.size(); i++) {
        EXPECT_STREQ(k_psx_ir_presets[i].key, keys[i]);
        EXPECT_STREQ(k_psx_ir_presets[i].label, labels[i]);
        EXPECT_EQ(k_psx_ir_presets[i].lines, lines[i]);
    }
}

// ---- pad modes ----

TEST(PadModes, GameTomlRefusesHybridSettingsTakeItAsAnalog) {
    // The two functions differ only in this word: the one for game.toml throws, and the one for
    // settings maps it to mode 1.
    for (const char *hybrid : {"HYBRID", "hybrid", "Hybrid"}) {
        try {
            pad_mode_from_string(hybrid, 1);
            ADD_FAILURE() << hybrid;
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), "[controller] pad mode \"hybrid\" is not selectable. Hybrid is a game-owned mod "
                                   "policy, not a game.toml value. Use \"analog\" or \"digital\" here.");
        }
        // The fallback passed is 7, so the 1 shows that the word was recognised and not treated as
        // unknown.
        EXPECT_EQ(pad_mode_from_settings_string(hybrid, 7), 1);
    }
    // 7 is not the number of either mode, so getting it back proves the fallback was used. That is
    // what unknown text gives, including a name with a trailing space; it is no error.
    const std::pair<const char *, int> game[] = {{"analog", 1}, {"ANALOG", 1}, {"Digital", 2}, {"Analog ", 7}, {"", 7}};
    for (auto [text, mode] : game) {
        EXPECT_EQ(pad_mode_from_string(text, 7), mode) << text;
        EXPECT_EQ(pad_mode_from_settings_string(text, 7), mode) << text;
    }
    EXPECT_STREQ(pad_mode_to_string(2), "digital");
    // Only 2 has a name of its own in these checks; 1 and the numbers that are no mode come back
    // as "analog".
    for (int mode : {1, 0, 3, -1}) EXPECT_STREQ(pad_mode_to_string(mode), "analog") << mode;
}

// ---- the TOML access layer ----

TEST(TomlAccess, OptionalKeysDefaultOnlyWhenAbsent) {
    TomlDocument doc = TomlDocument::parse_text("[t]\nflag = \"yes\"\nn = 5\n", "/cfg/t.toml");
    TomlValue t = doc.root().at("t");
    EXPECT_TRUE(toml_find_or<bool>(t, "absent", true));
    // The key exists, so the default of 0 is not used.
    EXPECT_EQ(toml_find_or<int64_t>(t, "n", 0), 5);
    try {
        toml_find_or<bool>(t, "flag", true);
        ADD_FAILURE() << "a string read as a boolean";
    } catch (const std::exception &e) {
        EXPECT_EQ(dynamic_cast<const std::runtime_error *>(&e), nullptr);  // the library's own error
        // The error has to lead the user to the place, so both the file name given to parse_text
        // and the key must appear in it.
        EXPECT_NE(std::string(e.what()).find("/cfg/t.toml"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("flag"), std::string::npos) << e.what();
    }
    EXPECT_THROW(toml_find_or<double>(t, "n", 0.0), std::exception);  // an integer is not a float
    EXPECT_THROW(t.at("n").find("x"), std::exception);                // not a table
    // find_table separates two cases: a key holding something other than a table is an error,
    // while an absent key, on the next line, gives an empty result.
    EXPECT_THROW(doc.root().find_table("t")->find_table("n"), std::exception);
    EXPECT_FALSE(doc.root().find_table("absent").has_value());
}

TEST(TomlAccess, TreesDeeperThan64LevelsAreRefusedBeforeTheLibraryRecurses) {
    // Three helpers build nesting of a chosen depth: nested(2) is "[[]]", dotted(3) is "k.k.k",
    // and inline_tables(2) is "{ b = { b = 1}}".
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    auto dotted = [](int parts) {
        std::string key = "k";
        for (int i = 1; i < parts; i++) key += ".k";
        return key;
    };
    auto inline_tables = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; i++) text += "{ b = ";
        return text + "1" + std::string(depth, '}');
    };
    // Each text puts its deepest value 64 levels down.
    const std::string deepest[] = {
        "a = " + nested(64),
        "a = " + std::string(62, '[') + "{ b = 1 }" + std::string(62, ']'),
        "a = " + inline_tables(63),
        dotted(64) + " = 1",
        "[" + dotted(64) + "]",
        "[[" + dotted(63) + "]]",
        "[t.u]\n" + dotted(62) + " = 1",
    };
    // Arrays, tables and key parts all count as levels. 63 inline tables put the 1 inside them at
    // level 64, and [t.u] adds two levels to the 62 parts of the key below it. In "[[...]]" the
    // element is a level of its own, so 63 parts are enough there.
    for (const std::string &text : deepest) EXPECT_NO_THROW(TomlDocument::parse_text(text + "\n", "t.toml")) << text;
    const std::string too_deep[] = {
        "a = " + nested(65),
        "a = " + nested(100000),
        "a = " + inline_tables(64),
        dotted(65) + " = 1",
        dotted(50000) + " = 1",
        "[" + dotted(65) + "]",
        "[[" + dotted(64) + "]]",
        "[t.u]\n" + dotted(63) + " = 1",
        "x = { " + dotted(64) + " = 1 }",
    };
    // The first and the third to last texts go one level over the limit, in the same forms as
    // above. The very deep ones would exhaust the stack if the library were allowed to recurse
    // into them.
    for (const std::string &deep : too_deep) {
        const std::string text = "# one\n\n" + deep + "\n";
        const size_t line = deep.find('\n') == std::string::npos ? 3 : 4;
        try {
            TomlDocument::parse_text(text, "t.toml");
            // Cutting the text to 80 characters keeps the longest cases, of 100,000 characters and
            // more, from flooding the log.
            ADD_FAILURE() << deep.substr(0, 80);
        } catch (const TomlSyntaxError &e) {
            EXPECT_EQ(std::string(e.what()),
                      "tables and arrays nested deeper than 64 levels at line " + std::to_string(line))
                << deep.substr(0, 80);
        }
    }
    // A key cannot begin with a brace: the library refuses the second one
    // without going deeper.
    EXPECT_THROW(TomlDocument::parse_text("a = " + std::string(100000, '{'), "t.toml"), TomlSyntaxError);

    // Brackets in strings and comments are no nesting, whatever their count.
    const std::string many(200, '[');
    // 200 brackets are far above the limit of 64, so counting any of these runs as nesting would
    // refuse the text.
    const std::string texts[] = {
        "a = \"" + many + "\"\n",
        "a = '" + many + "'\n",
        "a = \"\"\"\n" + many + "\n\"\"\"\n",
        "a = '''" + many + "'''\n",
        "a = \"\\\"" + many + "\"\n",             // an escaped quote does not end the string
        "a = \"\"\"x\"\"\"\"\nb = [1]\n# " + many + "\n",  // a closing with a quote of content
        "[t]\n[[u]]\n[\"k[\"]\n",
    };
    for (const std::string &text : texts) EXPECT_NO_THROW(TomlDocument::parse_text(text, "t.toml")) << text;
}

// Unclosed arrays followed by a line that starts with "[" and holds "=": the
// library's error recovery once went round that line for ever (or recursed
// until the stack ran out), collecting an error each time round; also when
// the back-up happens inside an inline table.
TEST(TomlAccess, UnclosedArraysBeforeAKeyLineAreRefused) {
    const std::string texts[] = {
        "r=[[1[\"\"\n[=",
        "r=[[1[\"\"\"\"\"\"\n[=",
        "a = [[1[\"\"\n  [= 2\n",
        "a=[[1['x'\n[b=1\n",
        "a = [[1 [\n[=\n",
        "[t]\na = [[[1[\"\"\n[[= 1\nb = 2\n",
        // A failed element closed by "]", then one whose skip backs up to it.
        "r=[\n[=][=",
        "a = [\n[x=1][y=2]\n",
        // An inline table whose inner array backs up, walked into from an array.
        "r=[[0\n[{[=",
        "a = [[1\n[{x=[{[=\n",
        "[t]\na = [[1\n[{[= 1\nb = 2\n",
    };
    // Coming back at all is part of what is checked: a parser that loops on one of these texts
    // shows up as a test that never ends.
    for (const std::string &text : texts) EXPECT_THROW(TomlDocument::parse_text(text, "t.toml"), TomlSyntaxError) << text;
    // A multi-line array whose lines start with "[" and hold inline tables stays valid.
    EXPECT_NO_THROW(TomlDocument::parse_text("a = [\n[{x = 1}],\n[{y = 2}],\n]\n", "t.toml"));
}

TEST(TomlAccess, UnreadableFilesAreNamed) {
    ScratchDir scratch("config_toml");
    try {
        TomlDocument::parse_file(scratch.path());
        ADD_FAILURE();
    } catch (const std::runtime_error &e) {
        // A folder gets its own message, because opening one for reading can succeed on Linux and
        // would then fail less clearly.
        EXPECT_EQ(std::string(e.what()), scratch.path() + ": is a folder, not a TOML file");
    }
    try {
        TomlDocument::parse_file(scratch.file("absent.toml"));
        ADD_FAILURE();
    } catch (const std::runtime_error &e) {
        // The words in brackets are the system's text for the error, so they depend on the C
        // library and its language setting.
        EXPECT_EQ(std::string(e.what()), scratch.file("absent.toml") + ": cannot be opened (No such file or directory)");
    }
    // The temporary stream is destroyed at the end of this statement, so the file is complete
    // before it is parsed below.
    std::ofstream(scratch.file("bad.toml")) << "a = [1,\n";
    // This file can be opened, so the error is the one for syntax and not the one for unreadable
    // files.
    EXPECT_THROW(TomlDocument::parse_file(scratch.file("bad.toml")), TomlSyntaxError);
}

} // namespace
