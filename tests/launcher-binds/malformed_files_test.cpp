// Damaged and hostile files, in both stores' files: long lines, NUL bytes,
// binary garbage, long section headers, "[mapping.]", numbers of 40 digits,
// truncated files. Each reads what it can, as the test works it out; the
// gamepad store's rewrite of such a file reads back as the store held it.
#include <algorithm>

#include "kb_world.h"
#include "pad_world.h"

using namespace binds_test;

namespace {

const std::string kGuid191 = [] {
    // The loop adds 16 characters at a time and stops at 192, so the result is cut to 191. The
    // store keeps the first 39 of them as the GUID.
    std::string s;
    while (s.size() < 191) s += "0123456789abcdef";
    return s.substr(0, 191);
}();

// One damaged file and what the store should make of it. An empty guid in a Label asks for the
// default mapping. Most texts carry an ls_up line, since a file without stick directions is
// rewritten at load and could not be compared with its input.
struct PadCase {
    const char *what;
    std::string text;
    struct Label {
        std::string guid;
        int input;
        std::string source;
    };
    std::vector<Label> labels;
    std::vector<std::string> guids;  // the remembered pads
    std::string rewritten;           // empty: the file stays as it is
};

TEST_F(PadStore, DamagedInputIniFiles) {
    // Built with bytes so that the NUL inside the literal is kept. It has no ls_up line, so the
    // load rewrites the file: the garbage lines stay in front and the default mapping follows.
    const std::string garbage = bytes("\xff\xfe\x00\x01[\x80\x81]\n\x9c=\x01\x02\n\xc3\x28=\xa0\xa1\n");
    // In the long-line case the source is cut to 47 characters, and the circle glued to the end of
    // a comment is not read. A NUL ends its line: "pad\0x = Pad" loses its "=" and names no pad.
    // The two mapping headers share their first 39 characters, so they fill one pad, which has
    // both cross and square.
    const PadCase cases[] = {
        {"lines longer than 255 characters",
         "[mapping]\ncross = " + std::string(300, 'b') + "\n#" + std::string(300, 'z') + "circle = x\nls_up = lefty-\n",
         {{"", CROSS, std::string(47, 'b')}, {"", CIRCLE, "b"}},
         {},
         ""},
        {"NUL bytes", bytes("[mapping]\ncross = y\0b\nls_up = lefty-\0\n[gamepads]\npad\0x = Pad\n"),
         {{"", CROSS, "y"}, {"", LS_UP, "lefty-"}},
         {},
         ""},
        {"binary garbage", garbage, {{"", UP, "dpup"}, {"", CROSS, "a"}}, {}, garbage + default_section()},
        {"section headers of 200 characters",
         "[mapping." + kGuid191 + "]\ncross = x\n[" + std::string(198, 'q') + "]\ncross = b\n[mapping." + kGuid191 +
             "]\nsquare = y\nls_up = lefty-\n",
         {{"", CROSS, "a"}, {kGuid191.substr(0, 39), CROSS, "x"}, {kGuid191.substr(0, 39), SQUARE, "y"}},
         {kGuid191.substr(0, 39)},
         ""},
        {"[mapping.]", "[mapping.]\ncross = x\nls_up = lefty-\n", {{"", CROSS, "a"}}, {}, ""},
        {"numbers of 40 digits",
         "[mapping.p1]\ndeadzone = " + std::string(40, '9') + "\n[mapping.p2]\ndeadzone = -" + std::string(40, '9') +
             "\n[mapping.p3]\nname_custom = " + std::string(39, '0') + "1\nls_up = lefty-\n",
         {},
         {"p1", "p2", "p3"},
         ""},
        {"a truncated file", kSeed + "[mapping]\nup        = dpup\ncross     = b\nls_up     = lef",
         {{"", CROSS, "b"}, {"", LS_UP, "lef"}, {"", LS_DOWN, "lefty+"}},
         {},
         ""},
    };
    for (const PadCase &c : cases) {
        SCOPED_TRACE(c.what);
        init(c.text);
        for (const PadCase::Label &l : c.labels) EXPECT_EQ(label(l.guid, l.input), l.source) << l.input;
        // Asserted, not just expected, because the loop below asks for pads by these indexes.
        ASSERT_EQ(vui_psx_pad_binds_known_count(ini()), int(c.guids.size()));
        for (size_t i = 0; i < c.guids.size(); i++) {
            // 40 bytes hold the longest GUID the store keeps, 39 characters, and its terminator.
            char guid[40];
            ASSERT_EQ(vui_psx_pad_binds_known_at(ini(), int(i), guid, sizeof guid, nullptr, 0), 1);
            EXPECT_EQ(guid, c.guids[i]);
        }
        EXPECT_EQ(file(), c.rewritten.empty() ? c.text : c.rewritten);
    }
    // The index follows the order of the table, so a case put in before it has to move the 5. The
    // file is loaded again because the loop ended on another one.
    init(cases[5].text);  // the numbers of 40 digits
    // Numbers far too long for an int end at the limit on their side: forty nines give 100 and the
    // negative gives 0. The 39 zeros before the 1 do not hide it, so p3's flag is set.
    EXPECT_EQ(vui_psx_pad_binds_deadzone(ini(), "p1"), 100);
    EXPECT_EQ(vui_psx_pad_binds_deadzone(ini(), "p2"), 0);
    EXPECT_EQ(vui_psx_pad_binds_name_is_custom(ini(), "p3"), 1);
}

// What the store answers for a file: the default mapping, then per pad its
// GUID, name, custom flag, dead zone and mapping, one text a pad.
std::vector<std::string> store_answers(const char *ini) {
    // Entry 0 is set aside for the default mapping; the pads are added behind it.
    std::vector<std::string> answers(1);
    char text[64];
    for (int in = 0; in < 24; in++) {
        vui_psx_pad_binds_label(ini, "", in, text, sizeof text);
        answers[0].append(text).append(",");
    }
    for (int i = 0; i < vui_psx_pad_binds_known_count(ini); i++) {
        char guid[64];
        vui_psx_pad_binds_known_at(ini, i, guid, sizeof guid, nullptr, 0);
        vui_psx_pad_binds_name(ini, guid, text, sizeof text);
        // The name is copied out here because text is used again for the labels. A pad reads like
        // ab "Pad A" 0 10: followed by its 24 sources, so any difference shows up as a different
        // string.
        std::string pad = std::string(guid) + " \"" + text + "\" " +
                          std::to_string(vui_psx_pad_binds_name_is_custom(ini, guid)) + " " +
                          std::to_string(vui_psx_pad_binds_deadzone(ini, guid)) + ":";
        for (int in = 0; in < 24; in++) {
            vui_psx_pad_binds_label(ini, guid, in, text, sizeof text);
            pad.append(text).append(",");
        }
        answers.push_back(pad);
    }
    // Sorting starts at the second entry, which keeps the default mapping in front while the order
    // of the pads stops mattering.
    std::sort(answers.begin() + 1, answers.end());  // a rewrite may list the pads in another order
    return answers;
}

struct RoundTripCase {
    const char *what;
    std::string text;
    std::vector<std::pair<std::string, std::string>> pads;  // GUID and name, as the first read gives them
    std::string edited;                                      // the pad renamed, maybe new
    std::string renamed;                                     // its name then (none for a refused GUID)
    std::string kept;                                        // lines every rewrite keeps
};

// Whatever shape a header, a line or a GUID has, the store reads the file,
// an edit rewrites it, and the next read gives what the store held.
TEST_F(PadStore, DamagedInputIniFilesReadBackAsTheStoreHeldThem) {
    // A header still counts when a NUL or the line's end takes its "]". An empty name does not
    // replace one read earlier, so ht stays "g". [MAPPING.AB] is the pad ab again. After 256
    // blanks [extras] is not taken as a header, so cd is still a pad of [gamepads]. GUIDs holding
    // "=", "[" or "]" are refused.
    const RoundTripCase cases[] = {
        {"headers with a NUL or no \"]\", repeated", bytes("\n[gamepads\0\nu=\nht=g\n[gamepads\nht="),
         {{"u", ""}, {"ht", "g"}},
         "u",
         "Renamed",
         ""},
        {"a header cut by a NUL, a pad's section met twice",
         bytes("[mapping.ab\0junk]\ndeadzone = 40\ncross = x\n[extras]\nk = v\n[MAPPING.AB]\nsquare = y\n"),
         {{"ab", ""}},
         "ab",
         "Renamed",
         "[extras]\nk = v\n"},
        {"a header after a vertical tab", "[gamepads]\nab = Pad A\n\v[controller]\nenabled = false\n",
         {{"ab", "Pad A"}},
         "ab",
         "Renamed",
         "\v[controller]\nenabled = false\n"},
        {"a header past 255 characters", "[gamepads]\nab = A\n" + std::string(256, ' ') + "[extras]\ncd = C\n",
         {{"ab", "A"}, {"cd", "C"}},
         "cd",
         "Renamed",
         ""},
        {"a name repeated empty, a name ending in a control character",
         "[gamepads]\nab = Pad A\ncd = Pad C\x01\x7f\n[gamepads]\nab =\n",
         {{"ab", "Pad A"}, {"cd", "Pad C"}},
         "ab",
         "Renamed",
         ""},
        {"GUIDs that cannot stand as a key and in a header",
         "[mapping.a=b]\ndeadzone = 5\n[mapping.[x]\ncross = y\n[gamepads]\nc]d = X\n ok  = Fine\n",
         {{"ok", "Fine"}},
         "\t;pad",
         "",
         ""},
        {"an upper-case GUID given", "[mapping]\nls_up = lefty-\n", {}, "03000000DE28", "Renamed", ""},
    };
    for (const RoundTripCase &c : cases) {
        SCOPED_TRACE(c.what);
        init(c.text);
        ASSERT_EQ(vui_psx_pad_binds_known_count(ini()), int(c.pads.size()));
        for (const auto &[guid, pad_name] : c.pads) EXPECT_EQ(name(guid), pad_name) << guid;

        // The blanks and the line break around the name have to be trimmed, as a break written to
        // the file would split its line. The rename also makes the store rewrite the file, and
        // adds the pad if it is new.
        vui_psx_pad_binds_rename(ini(), c.edited.c_str(), "  Renamed\n");
        // Taken from memory after the edit and before the reload, so the comparison below sets the
        // written file against what the store held when it wrote it.
        const std::vector<std::string> held = store_answers(ini());
        EXPECT_EQ(name(c.edited), c.renamed);
        init();
        EXPECT_EQ(store_answers(ini()), held);
        // Where kept is empty, find returns 0 and the check passes, so those cases need no branch.
        EXPECT_NE(file().find(c.kept), std::string::npos) << file();
    }
}

struct KbCase {
    const char *what;
    std::string text;
    struct Binding {
        int player, input;
        int32_t primary, alternate;
    };
    std::vector<Binding> bindings;
    bool replaced;  // by the default file
};

TEST_F(KbStore, DamagedKeybindsIniFiles) {
    // "#" and 254 x's make 255 characters, so the "square = Q" behind them is read as a line of
    // its own: Q, 20. "J, L" cut at the NUL gives 13 and 15. The number in a header is read past
    // leading zeros and up to a letter, so 39 zeros and a 3 select index 2. Files that yield no
    // binding at all are replaced.
    const KbCase cases[] = {
        {"lines longer than 255 characters",
         "[player1]\ncross = K" + std::string(300, ' ') + "\n#" + std::string(254, 'x') + "square = Q\n",
         {{0, CROSS, 14, 0}, {0, SQUARE, 20, 0}},
         false},
        {"NUL bytes", bytes("[player1]\ncross = K\0junk\n[player2\0]\ncircle = J, L\0M\n"),
         {{0, CROSS, 14, 0}, {1, CIRCLE, 13, 15}},
         false},
        {"binary garbage", bytes("\xff\xfe\x00\x01\n\x9c=\x01\n[player1]\xc3\n=\xa0\nup = \x80\n"),
         {{0, UP, 82, 0}},
         true},
        {"section headers of 200 characters",
         "[player2" + std::string(192, 'x') + "]\ncross = K\n[" + std::string(198, 'q') + "]\ncircle = J\n",
         {{1, CROSS, 14, 0}, {1, CIRCLE, 22, 0}},
         false},
        {"[mapping.] and [player] name no player", "[player]\ncross = K\n[mapping.]\ncircle = J\n",
         {{0, CROSS, 27, 0}, {0, CIRCLE, 22, 0}},
         true},
        {"numbers of 40 digits",
         "[player" + std::string(39, '0') + "3]\ncross = K\n[player" + std::string(40, '9') + "]\ncircle = J\n",
         {{2, CROSS, 14, 0}, {2, CIRCLE, 22, 0}},
         false},
        {"a truncated file", "[player1]\nup = W\ncross = K, Mou", {{0, UP, 26, 0}, {0, CROSS, 14, 0}}, false},
    };
    for (const KbCase &c : cases) {
        SCOPED_TRACE(c.what);
        init(c.text);
        // Slot 0 is the primary binding and slot 1 the alternate. Inputs the file does not set are
        // expected at their defaults, such as 22 for circle.
        for (const KbCase::Binding &b : c.bindings) {
            EXPECT_EQ(vui_psx_binds_get_slot(kb(), b.player, b.input, 0), b.primary) << b.input;
            EXPECT_EQ(vui_psx_binds_get_slot(kb(), b.player, b.input, 1), b.alternate) << b.input;
        }
        // A file that gave at least one binding must stay byte for byte as it was, damage
        // included.
        EXPECT_EQ(file(), c.replaced ? kb_file() : c.text);
    }
}

}  // namespace
