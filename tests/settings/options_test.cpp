// Persisted game options: game_options.toml read into records (and refused
// with its messages), the saved values file read at arming, the store
// filter, the file written from guest RAM at exit, and the JSON report.
#include "options_world.h"

#include <stdexcept>

#include "config/toml_access.h"
#include "tests/core-clock/json_lite.h"
#include "tests/support/tool_run.h"

using TolvaneV4::GameOption;
using namespace settings_test;

namespace {

// Follows game options from their TOML tables to what a player would notice. Records read by
// load_game_options are handed to game_options_configure with a saved values file, and the armed
// state is then watched through the value psx_game_option_store returns, the file
// game_options_save_now writes and the JSON report. Those three share that state, so arming has to
// come before the call under test, and the fixture disarms again in TearDown. Two parameterised
// suites run tables of refused files and of saved values at the edges of a range.
const char kHeader[] = "# Persistent game options (issue #5). Written by the runtime on exit.\n";

// ---- game_options.toml ---------------------------------------------------------------------

TEST_F(OptionsWorld, ReadsEveryTableInOrder) {
    // Two options may share a name, and both are kept in file order. Addresses are hex with or
    // without a prefix: " 0X800A1238", with its leading space, gives 0x800A1238.
    const std::vector<GameOption> got = options(R"(
title = "Brimwald"
[[option]]
name = "music_volume"
addr = "0x800A1230"
size = 1
max = 127

[[option]]
name = "language"
addr = "800A1234"
size = 2
init_store_pc = "0x80012340"
min = -5          # no max: no range
comment = "other keys are ignored"

[[option]]
name = "music_volume"
addr = " 0X800A1238"
size = 2
min = -3
max = 9

[other]
name = "ignored"
)");
    GameOption a = option("music_volume", 0x800A1230u, 1);
    // A max alone is enough for a range. The min then defaults to 0, which is also why the
    // MaxBelowDefaultMin row below is refused with "max (-1) < min (0)".
    a.has_range = true;
    a.max = 127;
    GameOption b = option("language", 0x800A1234u, 2);
    b.init_store_pc = 0x80012340u;
    GameOption c = option("music_volume", 0x800A1238u, 2);
    c.has_range = true;
    c.min = -3;
    c.max = 9;
    EXPECT_EQ(got, (std::vector<GameOption>{a, b, c}));
}

// Having no options is an ordinary result and does not throw, whether the path is empty, the file
// is absent or the TOML holds no option array.
TEST_F(OptionsWorld, NoFileOrNoOptionsGivesAnEmptyList) {
    EXPECT_TRUE(TolvaneV4::load_game_options("").empty());
    EXPECT_TRUE(TolvaneV4::load_game_options(folder.file("absent.toml")).empty());
    EXPECT_TRUE(options("[game]\nname = \"x\"\n").empty());
}

// A file that must be refused. Each row fills either message, compared whole, or mention, a
// fragment looked for in the library's own text, whose other wording is left free.
struct RefusalCase {
    const char *name;
    const char *toml;
    const char *message;  // the exception's whole text; "" when it is the TOML library's
    const char *mention;  // a part of the library's text
};
// googletest finds this overload through the argument's namespace and prints the case name;
// without it a struct like this is shown as raw bytes.
void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

const RefusalCase kRefusals[] = {
    {"SizeThree", "[[option]]\nname = \"volume\"\naddr = \"0x800A0000\"\nsize = 3\n",
     "game_options [[option]] 'volume' size must be 1 or 2: 3", ""},
    {"SizeZero", "[[option]]\nname = \"volume\"\naddr = \"0x800A0000\"\nsize = 0\n",
     "game_options [[option]] 'volume' size must be 1 or 2: 0", ""},
    {"MaxBelowMin", "[[option]]\nname = \"volume\"\naddr = \"0x800A0000\"\nsize = 1\nmin = 2\nmax = 1\n",
     "game_options 'volume' max (1) < min (2)", ""},
    {"MaxBelowDefaultMin", "[[option]]\nname = \"volume\"\naddr = \"0x800A0000\"\nsize = 1\nmax = -1\n",
     "game_options 'volume' max (-1) < min (0)", ""},
    {"BadAddr", "[[option]]\nname = \"volume\"\naddr = \"zz\"\nsize = 1\n",
     "config field 'game_options [[option]] 'volume' addr': expected hex string, got 'zz' (stoul)", ""},
    {"BadStorePc", "[[option]]\nname = \"volume\"\naddr = \"0x800A0000\"\nsize = 1\ninit_store_pc = \"\"\n",
     "config field 'game_options 'volume' init_store_pc': expected hex string, got '' (stoul)", ""},
    {"MissingName", "[[option]]\naddr = \"0x800A0000\"\nsize = 1\n", "", "\"name\" not found"},
    {"MissingSize", "[[option]]\nname = \"volume\"\naddr = \"0x800A0000\"\n", "", "\"size\" not found"},
    {"AddrAsInteger", "[[option]]\nname = \"volume\"\naddr = 0x800A0000\nsize = 1\n", "", "addr"},
    {"OptionNotAnArray", "option = 1\n", "", "option"},
    {"SyntaxError", "[[option]\nname = \"volume\"\n", "", "game_options.toml"},
};

// WithParamInterface adds just the parameter, since OptionsWorld already derives from
// testing::Test; TestWithParam would bring in a second Test base.
class OptionRefusal : public OptionsWorld, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(OptionRefusal, ThrowsWithItsMessageAndTheToolNamesTheFile) {
    const RefusalCase &c = GetParam();
    // Written by hand rather than through options(), because the same path is given to the loader
    // and then to the tool.
    const std::filesystem::path file = folder.write("game_options.toml", c.toml);
    std::string what;
    try {
        TolvaneV4::load_game_options(file);
        // FAIL() returns from the test body, so a file that loads does not go on to the checks
        // with an empty what.
        FAIL() << "accepted";
    } catch (const std::exception &e) {
        what = e.what();
    }
    if (*c.message) EXPECT_EQ(what, c.message);
    else EXPECT_NE(what.find(c.mention), std::string::npos) << what;

    // The command-line checker must refuse the same file with status 2 and name it.
    const ToolRun r = run_tool(PSX_CONFIG_CHECK, "--options " + shell_word(file));
    EXPECT_EQ(r.status, 2);
    // Expected output is the path, a colon, the exception's text and a newline. For library errors
    // rfind with position 0 acts as a starts-with test.
    if (*c.message) EXPECT_EQ(r.output, file.string() + ": " + c.message + "\n");
    else EXPECT_EQ(r.output.rfind(file.string() + ": ", 0), 0u) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
}

// The case name becomes the test's suffix, so names in the table must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(GameOptions, OptionRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- arming and the saved values -----------------------------------------------------------

TEST_F(OptionsWorld, ThirtyThreeOptionsArmThirtyTwo) {
    // Options sit four bytes apart and number i is saved as i + 100. opt31 at 0x8001007C therefore
    // yields 131, while opt32 at 0x80010080 has a saved line too but lies past the limit of 32, so
    // its store keeps the 1 passed in.
    std::vector<GameOption> opts;
    std::string saved;
    for (int i = 0; i < 33; i++) {
        opts.push_back(option("opt" + std::to_string(i), 0x80010000u + 4u * uint32_t(i)));
        saved += "opt" + std::to_string(i) + "=" + std::to_string(i + 100) + "\n";
    }
    arm_with_saved(opts, saved);
    JsonValue j;
    std::string error;
    // Asks for more than the helper's default 3072 bytes, because a report short of room leaves
    // fields out and the count of 32 would then fail.
    ASSERT_TRUE(json_parse(report(16384), &j, &error)) << error;
    EXPECT_EQ(j["count"].number, 32);
    EXPECT_EQ(j["matched"].number, 32);
    EXPECT_EQ(j["fields"].items.size(), 32u);
    EXPECT_EQ(psx_game_option_store(0x80010000u + 4u * 31u, 1), 131u);
    EXPECT_EQ(psx_game_option_store(0x80010000u + 4u * 32u, 1), 1u) << "the 33rd is not armed";
}

TEST_F(OptionsWorld, SavedValuesReadWithTheirBase) {
    // The prefix picks the base, so 0x10 and 020 both give 16. A space before the equals sign
    // belongs to the name, a space after it does not matter, and text after the number is ignored.
    // Comments, blank lines, unknown names and lines without an equals sign are passed over.
    arm_with_saved({option("hex", 0x80010000u), option("oct", 0x80010004u), option("spaced", 0x80010008u),
                    option("neg", 0x8001000Cu)},
                   "# a comment\n\nformat_version=1\nhex=0x10\noct=020\nspaced = 5\nspaced =6\r\n"
                   "neg= -7 trailing\nunknown=3\nno equals sign\n\rspaced=9\n");
    EXPECT_EQ(psx_game_option_store(0x80010000u, 0), 16u);
    EXPECT_EQ(psx_game_option_store(0x80010004u, 0), 16u);
    EXPECT_EQ(psx_game_option_store(0x80010008u, 77), 77u) << "\"spaced \" names no option";
    // The value comes back as a full 32-bit word, 0xFFFFFFF9, although the option is one byte
    // wide.
    EXPECT_EQ(psx_game_option_store(0x8001000Cu, 0), uint32_t(-7));
    JsonValue j;
    std::string error;
    ASSERT_TRUE(json_parse(report(), &j, &error)) << error;
    // hex, oct and neg make the three; format_version and the unknown name are not counted.
    EXPECT_EQ(j["matched"].number, 3);
    EXPECT_EQ(j["have_file"].number, 1);
    EXPECT_EQ(j["fopen"].number, 1);
}

TEST_F(OptionsWorld, ALaterLineReplacesAnEarlierOne) {
    arm_with_saved({option("v", 0x80010000u)}, "v=1\nv=2\n");
    EXPECT_EQ(psx_game_option_store(0x80010000u, 0), 2u);
}

TEST_F(OptionsWorld, NewerFormatLoadsNothingAndIsKeptAtExit) {
    // The version line stands between the two values on purpose: v=1 comes before it and must not
    // survive, and w=2 comes after it and must not be taken up.
    const std::string saved = "v=1\nformat_version=2\nw=2\n";
    arm_with_saved({option("v", 0x80010000u), option("w", 0x80010004u)}, saved);
    EXPECT_EQ(psx_game_option_store(0x80010000u, 50), 50u);
    EXPECT_EQ(psx_game_option_store(0x80010004u, 50), 50u);
    JsonValue j;
    std::string error;
    ASSERT_TRUE(json_parse(report(), &j, &error)) << error;
    EXPECT_EQ(j["version_rejected"].number, 1);
    EXPECT_EQ(j["have_file"].number, 0);
    EXPECT_EQ(j["fields"][0]["valid"].number, 0);

    // With a nonzero byte in RAM an ordinary save would have v=9 to write, so an unchanged file
    // shows that it was deliberately kept.
    poke(0x80010000u, {9});
    testing::internal::CaptureStderr();
    game_options_save_now();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(folder.read("game.options"), saved);
    EXPECT_NE(err.find(folder.file("game.options").string() + ": saved game options of a newer format are kept"),
              std::string::npos)
        << err;
}

struct RangeCase {
    const char *name;
    const char *range;  // game_options.toml keys
    const char *value;  // as saved
    bool accepted;
};
void PrintTo(const RangeCase &c, std::ostream *os) { *os << c.name; }

// max = 3 alone means 0 to 3. With no range the limits are those of a signed 32-bit integer, tried
// at both ends and one step beyond each.
const RangeCase kRanges[] = {
    {"MaxThreeTakesZero", "max = 3", "0", true},
    {"MaxThreeTakesThree", "max = 3", "3", true},
    {"MaxThreeRefusesFour", "max = 3", "4", false},
    {"MaxThreeRefusesMinusOne", "max = 3", "-1", false},
    {"MinAndMax", "min = -2\nmax = 2", "-2", true},
    {"BelowMin", "min = -2\nmax = 2", "-3", false},
    {"NoRangeTakesInt32Min", "", "-2147483648", true},
    {"NoRangeTakesInt32Max", "", "2147483647", true},
    {"NoRangeRefusesBeyond", "", "2147483648", false},
    {"NoRangeRefusesBelow", "", "-2147483649", false},
    {"NoRangeRefusesHuge", "", "0x7FFFFFFFFFFFFFFFFF", false},
};

class SavedRange : public OptionsWorld, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(SavedRange, IsRefusedNotClamped) {
    const RangeCase &c = GetParam();
    // The limits pass through the TOML reader and arm(), which turns a missing range into
    // INT32_MIN to INT32_MAX.
    const std::vector<GameOption> opts =
        options(std::string("[[option]]\nname = \"v\"\naddr = \"0x80010000\"\nsize = 2\n") + c.range + "\n");
    arm_with_saved(opts, std::string("v=") + c.value + "\n");
    // A refused value leaves the store's own 0xBEEF in place; clamping 4 to max = 3 would give 3
    // instead. An accepted -2 is expected as 0xFFFFFFFE.
    const uint32_t want = c.accepted ? uint32_t(std::stoll(c.value)) : 0xBEEFu;
    EXPECT_EQ(psx_game_option_store(0x80010000u, 0xBEEFu), want);
    JsonValue j;
    std::string error;
    ASSERT_TRUE(json_parse(report(), &j, &error)) << error;
    EXPECT_EQ(j["rejected"].number, c.accepted ? 0 : 1);
    EXPECT_EQ(j["matched"].number, c.accepted ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(GameOptions, SavedRange, ::testing::ValuesIn(kRanges),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(OptionsWorld, StoreFilterMatchesEverySegmentAlias) {
    // The segment bits must not count in the match, since 0x80012340, 0xA0012340 and 0x00012340
    // all reach physical address 0x00012340.
    arm_with_saved({option("v", 0x80012340u), option("w", 0x80012344u)}, "v=7\n");
    EXPECT_EQ(psx_game_option_store(0xA0012340u, 99), 7u) << "KSEG1";
    EXPECT_EQ(psx_game_option_store(0x00012340u, 99), 7u) << "KUSEG";
    EXPECT_EQ(psx_game_option_store(0x80012340u, 99), 7u) << "KSEG0";
    EXPECT_EQ(psx_game_option_store(0x80012342u, 99), 99u) << "another address";
    EXPECT_EQ(psx_game_option_store(0xA0012344u, 99), 99u) << "an option without a saved value";
}

TEST_F(OptionsWorld, NoSavedFileLeavesEveryStoreAlone) {
    arm({option("v", 0x80012340u)});
    EXPECT_EQ(psx_game_option_store(0x80012340u, 5), 5u);
    JsonValue j;
    std::string error;
    ASSERT_TRUE(json_parse(report(), &j, &error)) << error;
    EXPECT_EQ(j["fopen"].number, 0);
}

TEST_F(OptionsWorld, NullPathOrNoOptionsDisarms) {
    // Starts with 7 in force, so a store that returns 5 shows the earlier options were dropped.
    arm_with_saved({option("v", 0x80012340u)}, "v=7\n");
    const uint32_t addr = 0x80012340u;
    const uint8_t size = 1;
    const char *name = "v";
    game_options_configure(nullptr, &addr, &size, &name, nullptr, nullptr, 1);
    EXPECT_EQ(psx_game_option_store(addr, 5), 5u);
    game_options_configure(folder.file("game.options").c_str(), &addr, &size, &name, nullptr, nullptr, 0);
    EXPECT_EQ(psx_game_option_store(addr, 5), 5u);
    // Disarming left the file on disk, so arming again brings the 7 back.
    game_options_configure(folder.file("game.options").c_str(), &addr, &size, &name, nullptr, nullptr, 1);
    EXPECT_EQ(psx_game_option_store(addr, 5), 7u) << "no bounds given: the whole range";
}

// ---- saving at exit --------------------------------------------------------------------------

TEST_F(OptionsWorld, SavesCurrentValuesLeastSignificantByteFirst) {
    arm({option("volume", 0x80020000u, 2), option("flag", 0x80020002u, 1), option("wide", 0x80020004u, 2)});
    // 0x34 at the lower address and 0x12 above it make 0x1234, which is 4660. The two 0xFF bytes
    // of wide are saved unsigned, as 65535 and not -1.
    poke(0x80020000u, {0x34, 0x12});
    poke(0x80020004u, {0xFF, 0xFF});
    game_options_save_now();
    EXPECT_EQ(folder.read("game.options"),
              std::string(kHeader) + "format_version=1\nvolume=4660\nflag=0\nwide=65535\n");
    EXPECT_EQ(folder.listing(), std::vector<std::string>{"game.options"});
}

TEST_F(OptionsWorld, AllZeroWithoutASavedFileCreatesNothing) {
    // With no file loaded and all options at 0 nothing is created. One nonzero option is then
    // enough for the whole list to be written, zeros included.
    arm({option("a", 0x80020000u), option("b", 0x80020001u)});
    game_options_save_now();
    EXPECT_FALSE(folder.exists("game.options"));
    poke(0x80020001u, {3});
    game_options_save_now();
    EXPECT_EQ(folder.read("game.options"), std::string(kHeader) + "format_version=1\na=0\nb=3\n");
}

TEST_F(OptionsWorld, AllZeroIsWrittenOnceAFileWasLoaded) {
    // The save takes its value from RAM, still 0 here, and not the loaded 5. Skipping the write
    // would leave a=5 on disk for the next run.
    arm_with_saved({option("a", 0x80020000u)}, "a=5\n");
    game_options_save_now();
    EXPECT_EQ(folder.read("game.options"), std::string(kHeader) + "format_version=1\na=0\n");
}

TEST_F(OptionsWorld, SavedFileLoadsBackIntoTheNextRun) {
    std::vector<GameOption> opts = {option("volume", 0x80020000u, 2), option("lang", 0x80020002u, 1)};
    arm(opts);
    // These bytes are 0x8000, with the top bit of the 16-bit value set; it must return as 32768
    // without sign extension.
    poke(0x80020000u, {0x00, 0x80});
    poke(0x80020002u, {4});
    game_options_save_now();
    arm(opts);
    EXPECT_EQ(psx_game_option_store(0xA0020000u, 0), 0x8000u);
    EXPECT_EQ(psx_game_option_store(0x80020002u, 0), 4u);
}

// ---- the JSON report -------------------------------------------------------------------------

// Names and a path with quotes, backslashes, control characters and a byte
// that is not UTF-8.
class Report : public OptionsWorld {
protected:
    // The values file has to exist before game_options_configure reads it, and the base SetUp must
    // run first to set up the RAM that poke writes.
    void SetUp() override {
        OptionsWorld::SetUp();
        std::filesystem::create_directories(folder.file(kOddDir));
        folder.write(std::string(kOddDir) + "/g.options", "q\"b=1\n");
        path_ = folder.file(std::string(kOddDir) + "/g.options");
        const uint32_t addrs[3] = {0x80030000u, 0x80030002u, 0x80030004u};
        const uint8_t sizes[3] = {2, 1, 1};
        // The last literal is split after \xff because a hex escape swallows every hex digit that
        // follows, and the b of "byte" is one.
        const char *names[3] = {"q\"b", "back\\slash\ttab\x01", "bad\xff" "byte"};
        const int32_t mins[3] = {0, -4, INT32_MIN};
        const int32_t maxs[3] = {9, 4, INT32_MAX};
        // Little-endian 0x0102, the 258 expected as the first option's current value, distinct
        // from its saved 1.
        poke(0x80030000u, {0x02, 0x01});
        game_options_configure(path_.c_str(), addrs, sizes, names, mins, maxs, 3);
    }
    static constexpr const char *kOddDir = "say \"hi\"\\ \x02 dir";
    std::string path_;
};

// python3's json module reads the report; it prints the path and the names
// as the hex of their UTF-8 bytes, and the numbers.
std::string python_view(const std::string &json, const Folder &folder) {
    folder.write("report.json", json);
    // The program sits in shell single quotes, so it may contain none itself. A report without
    // path or fields is accepted, but count, have_file and matched must be there.
    const ToolRun r = run_tool(PSX_PYTHON3, "-c 'import json,sys\n"
                                            "d = json.load(open(sys.argv[1], encoding=\"utf-8\"))\n"
                                            "print(d[\"count\"], d[\"have_file\"], d[\"matched\"])\n"
                                            "print(d[\"path\"].encode().hex() if \"path\" in d else \"-\")\n"
                                            "for f in d.get(\"fields\", []):\n"
                                            "    print(f[\"name\"].encode().hex(), f[\"addr\"], f[\"size\"], "
                                            "f[\"min\"], f[\"max\"], f[\"loaded\"], f[\"valid\"], f[\"cur\"])' " +
                                                shell_word(folder.file("report.json")));
    EXPECT_EQ(r.status, 0) << r.output << json;
    return r.output;
}

std::string hex(const std::string &text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // unsigned char keeps bytes such as 0xff from turning negative and indexing before digits.
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TEST_F(Report, ParsesAsJsonWithEveryFieldInAFullBuffer) {
    const std::string json = report(3072);
    // The report writes backslashes in the path as forward slashes, so the expected path gets the
    // same change.
    std::string path = path_;
    for (char &c : path)
        if (c == '\\') c = '/';
    // Only the option named in the saved file is loaded and valid. The lone 0xff byte comes back
    // as ef bf bd, the UTF-8 form of the replacement character U+FFFD.
    EXPECT_EQ(python_view(json, folder),
              "3 1 1\n" + hex(path) + "\n" +
                  hex("q\"b") + " 0x80030000 2 0 9 1 1 258\n" +
                  hex("back\\slash\ttab\x01") + " 0x80030002 1 -4 4 0 0 0\n" +
                  hex("bad\xef\xbf\xbd" "byte") + " 0x80030004 1 -2147483648 2147483647 0 0 0\n");
}

TEST_F(Report, EveryBufferSizeGivesValidJsonThatFits) {
    const std::string full = report(3072);
    size_t last_fields = 0;
    bool saw_partial = false;
    for (int32_t size = 0; size <= int32_t(full.size()) + 2; size++) {
        SCOPED_TRACE(size);
        // Eight spare bytes of X behind the stated size reveal a write past the end.
        std::vector<char> buf(size_t(size) + 8, 'X');
        const int32_t n = game_options_debug_json(buf.data(), size);
        ASSERT_GE(n, 0);
        if (size == 0) {
            EXPECT_EQ(n, 0);
            EXPECT_EQ(buf[0], 'X') << "nothing written into no room";
            continue;
        }
        ASSERT_LT(n, size) << "the length and its NUL fit the buffer";
        EXPECT_EQ(buf[size_t(n)], '\0');
        for (size_t i = size_t(size); i < buf.size(); i++) ASSERT_EQ(buf[i], 'X') << "written past the buffer";
        const std::string text(buf.data(), size_t(n));
        // Even an empty object needs three bytes, two braces and the NUL, so smaller buffers get
        // an empty string.
        if (size < 3) {
            EXPECT_EQ(text, "");
            continue;
        }
        JsonValue j;
        std::string error;
        ASSERT_TRUE(json_parse(text, &j, &error)) << error << "\n" << text;
        ASSERT_EQ(j.kind, JsonValue::kObject);
        const size_t fields = j["fields"].items.size();
        EXPECT_GE(fields, last_fields);
        last_fields = fields;
        // Proves that the loop met a report with its counters but not all its fields; otherwise
        // the cutting would go untested.
        if (j.has("count") && fields < 3) saw_partial = true;
        // The text needs one byte more than its length for the NUL, so it is complete from
        // full.size() + 1 on.
        if (size > int32_t(full.size())) {
            EXPECT_EQ(text, full);
        }
    }
    EXPECT_TRUE(saw_partial);
    EXPECT_EQ(last_fields, 3u);
    // A few of the cut reports through python3's reader as well.
    for (int32_t size : {150, int32_t(full.size()) - 40, int32_t(full.size())}) {
        std::vector<char> buf(static_cast<size_t>(size));
        game_options_debug_json(buf.data(), size);
        python_view(buf.data(), folder);
    }
}

TEST_F(OptionsWorld, DisarmedReportHasNoFields) {
    // SetUp arms nothing, and the report must still be valid JSON.
    JsonValue j;
    std::string error;
    ASSERT_TRUE(json_parse(report(), &j, &error)) << error;
    EXPECT_EQ(j["count"].number, 0);
    EXPECT_TRUE(j["fields"].items.empty());
}

} // namespace
