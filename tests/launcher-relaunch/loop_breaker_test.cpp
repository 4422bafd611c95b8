// The loop breaker in scratch roots with a fixed clock: the six-hour
// window to the second, stamps that are no time, the note's text in its
// three cases built here from its format, and the listing of the
// generated folder's dispatch files.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/launcher-relaunch/apply_world.h"

namespace relaunch_test {
namespace {

constexpr const char *kDispatch = "generated/SLUS_907.13_dispatch.c";
constexpr const char *kBios = "the BIOS backends under tolvane/generated/";
constexpr const char *kDisagree =
    "please report this to the port maintainer: the project's boot-EXE names disagree";
constexpr const char *kRetail =
    "Generate produced the game code but no BIOS backend, which normally means it had no retail BIOS to work from. "
    "Select the PlayStation BIOS dump this port requires (named in the README; it must be exactly 512 KB) in the "
    "launcher, then run Generate again";

// The first three pieces are joined without separators, so a caller passes " and " as the second
// when two things are missing and empty strings for parts that don't apply.
std::string note_of(const char *first, const char *second, const char *third, const std::string &listing,
                    const char *last) {
    char text[1024];
    std::snprintf(text, sizeof text,
                  "A Generate completed here recently, yet the launcher still cannot find %s%s%s. generated/ "
                  "contains: %s. Running Generate again will very likely loop \u2014 %s.",
                  first, second, third, listing.c_str(), last);
    return text;
}

class LoopBreaker : public ApplyTest {
protected:
    void SetUp() override {
        ApplyTest::SetUp();
        // The breaker takes no arguments and is called directly here, so the global root has to be
        // filled in by hand after the base SetUp has made the folder.
        codegen_copy(g_project_root, sizeof g_project_root, root_.c_str());
    }
    std::string note() {
        // A null result means there is no note. It is mapped to a visible word because a
        // std::string can't be built from a null pointer.
        const char *n = host_loop_breaker_note();
        return n ? n : "(none)";
    }
};

TEST_F(LoopBreaker, SixHourWindowToTheSecond) {
    // The game dispatch is left out so that there is always something to report, and the stamp
    // alone decides whether a note appears.
    make_sources(root_, /*dispatch=*/false);
    struct Case {
        std::string line;  // empty: no stamp file
        bool note;
    };
    // Six hours are 21600 seconds, and that age still counts while 21601 doesn't. A stamp one
    // second in the future is refused, as are digits followed by other text, zero and negative
    // numbers.
    const Case cases[] = {
        {std::to_string(kNow - 21600), true}, {std::to_string(kNow - 21601), false},
        {std::to_string(kNow), true},         {std::to_string(kNow + 1), false},
        {"abc", false},                       {std::to_string(kNow - 5) + "x", false},
        {"0", false},                         {"-5", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // The stamp of the previous case has to go first, or the case with an empty line would
        // still find a file.
        fs::remove(root_ / ".tolvane_last_generate");
        if (!c.line.empty()) stamp(c.line);
        EXPECT_EQ(host_loop_breaker_note() != nullptr, c.note);
    }
}

TEST_F(LoopBreaker, NoteTextInItsThreeCases) {
    stamp(std::to_string(kNow - 100));
    // This dispatch file has another name than the one looked for, so it shows up in the listing
    // without satisfying the search.
    write_file(root_ / "generated/SLUS_000.01_dispatch.c", "");
    struct Case {
        const char *name;
        bool dispatch, backends;
        std::string want;
    };
    const Case cases[] = {
        {"game dispatch missing", false, true, note_of(kDispatch, "", "", "SLUS_000.01_dispatch.c", kDisagree)},
        {"both missing", false, false, note_of(kDispatch, " and ", kBios, "SLUS_000.01_dispatch.c", kDisagree)},
        {"backends missing", true, false, ""},
        {"nothing missing", true, true, "(none)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cases share one root, so the sources of the previous one are removed before this one's
        // are made. The differently named dispatch file stays throughout.
        fs::remove_all(root_ / "tolvane/generated");
        fs::remove(root_ / kDispatch);
        make_sources(root_, c.dispatch, c.backends);
        std::string want = c.want;
        if (want.empty()) {
            // Both dispatch files now, in the folder's listing order.
            std::vector<std::string> names;
            // Directory order isn't specified, so the expected listing is read from the folder
            // itself instead of being written down in the table.
            DIR *d = opendir((root_ / "generated").c_str());
            while (const dirent *e = readdir(d))
                if (std::string(e->d_name).find("_dispatch.c") != std::string::npos) names.push_back(e->d_name);
            closedir(d);
            ASSERT_EQ(names.size(), 2u);
            want = note_of("", "", kBios, names[0] + ", " + names[1], kRetail);
        }
        EXPECT_EQ(note(), want);
    }
}

TEST_F(LoopBreaker, ListingKeepsOnlyDispatchNamesOfTwelveCharactersOrMore) {
    stamp(std::to_string(kNow - 100));
    make_sources(root_, /*dispatch=*/false);
    fs::create_directories(root_ / "generated");
    EXPECT_EQ(note(), note_of(kDispatch, "", "", "no *_dispatch.c at all", kDisagree));
    // The bare suffix has nothing in front of it and must not be listed; one more character, as in
    // x_dispatch.c, is enough.
    write_file(root_ / "generated/_dispatch.c", "");     // 11 characters
    write_file(root_ / "generated/x_dispatch.c.o", "");  // another ending
    write_file(root_ / "generated/x_dispatch.c", "");    // 12 characters
    EXPECT_EQ(note(), note_of(kDispatch, "", "", "x_dispatch.c", kDisagree));
}

}  // namespace
}  // namespace relaunch_test
