// The pass-through commands and switches through the dispatch in process:
// every wrapped reply parses, the call-entry profile's fixed text, the
// wrapper's null and "truncated" for a callee answering nothing or a full
// buffer, the lockstep window left alone by "lo" alone, idle skipping's
// switch, the empty GPU histories and the command that answers nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "code_world.h"
#include "core/psx_cycles.h"
#include "core/psx_lockstep.h"
#include "debug/debug_server_seam.h"

namespace {

using namespace code_world;

// The profile as it reads when nothing has been recorded; 4294967295 is a 32-bit value with all
// bits set. Tests compare it character by character and use its length, so spacing and key order
// count.
const char kCeProfile[] =
    "{\"cur_frame\":4294967295,\"cur_entries\":0,\"cur_max_kb\":0,\"trip\":{\"frame\":0,\"kb\":0,\"base\":\"0x0\","
    "\"dealloc\":\"0x0\",\"sp\":\"0x0\"},\"frames\":[]}";

// A callee answering what the test sets.
int s_answer = 0;
// Follows the convention of snprintf: the result is the length wanted, even when that exceeds
// size, while at most size - 1 characters are written. For 0 or less the buffer is left untouched.
int test_callee(char *buffer, int size, void *) {
    if (s_answer > 0 && s_answer < size) {
        // JSON allows spaces after a value, so a 7 padded to the wanted length still parses as a
        // number.
        std::memset(buffer, ' ', size_t(s_answer));
        buffer[0] = '7';
        buffer[s_answer] = '\0';
    } else if (s_answer >= size) {
        // A cut-off answer is all digits and would parse as a number too. A null in the reply can
        // thus only come from the wrapper noticing the length.
        std::memset(buffer, '7', size_t(size - 1));
        buffer[size - 1] = '\0';
    }
    return s_answer;
}

// The wrapper as a command: a row of the test's own.
void cmd_wrapped(int id, const char *) {
    // The size sets the limit that the wrapper test probes: 31 characters and the terminator fit,
    // 32 do not.
    char text[32];
    debug_pass_through_reply(id, "v", test_callee, nullptr, text, int(sizeof text));
}

// The row of null pointers ends the table.
const DebugCommand kRows[] = {{"test_wrapped", cmd_wrapped}, {nullptr, nullptr}};

}  // namespace

// Stands outside the unnamed namespace because the server's code has to link to it; inside, the
// name would be local to this file.
extern "C" const DebugCommand *debug_server_seam_rows(void) { return kRows; }

namespace {

class PassThrough : public ::testing::Test {
protected:
    void SetUp() override { memory_world::reset_all(); }
};

TEST_F(PassThrough, WrappedRepliesParse) {
    for (const char *c : {"xlate", "lockstep", "lockstep_func", "stack_profile", "ce_profile", "xprobe"}) {
        const std::string raw = dispatch(cmd(c));
        JsonValue v;
        std::string error;
        EXPECT_TRUE(json_parse(raw, &v, &error)) << c << ": " << error << " " << raw.substr(0, 300);
        EXPECT_TRUE(v["ok"].boolean) << c;
    }
    EXPECT_EQ(dispatch(cmd("ce_profile")), std::string("{\"id\":0,\"ok\":true,\"ce\":") + kCeProfile + "}\n");
    char small[16];
    // Even with 16 bytes of room the full length is returned, which is how a caller can tell that
    // the text was cut.
    EXPECT_EQ(ce_profile_json(small, int(sizeof small)), int(std::strlen(kCeProfile)));
    EXPECT_TRUE(ask(cmd("xlate", "\"sub\":\"todo\""))["ok"].boolean);
}

TEST_F(PassThrough, WrapperGivesNullWhenTheCalleeAnswersNothingOrFillsTheBuffer) {
    // 31 and 32 sit on either side of the 32-byte buffer's limit, because the terminator needs a
    // byte. An answer of 0 or -1 leaves no text to embed and is reported as truncated as well.
    const struct {
        int answer;
        bool truncated;
    } cases[] = {{-1, true}, {0, true}, {32, true}, {400, true}, {1, false}, {31, false}};
    for (const auto &c : cases) {
        s_answer = c.answer;
        const std::string reply = dispatch("{\"cmd\":\"test_wrapped\",\"id\":5}");
        JsonValue v;
        std::string error;
        // The reply has to stay valid JSON in every case, so a null must take the place of the
        // value and not leave a gap.
        ASSERT_TRUE(json_parse(reply, &v, &error)) << c.answer << ": " << reply;
        if (c.truncated) {
            EXPECT_EQ(v["v"].kind, JsonValue::kNull) << c.answer;
            EXPECT_TRUE(v["truncated"].boolean) << c.answer;
        } else {
            EXPECT_EQ(v["v"].kind, JsonValue::kNumber) << c.answer;
            EXPECT_FALSE(v.has("truncated")) << c.answer;
        }
    }
}

TEST_F(PassThrough, LockstepWindowChangesOnlyWithBothBounds) {
    JsonValue v = ask(cmd("lockstep", "\"lo\":5,\"hi\":9"));
    ASSERT_EQ(v["lockstep"]["window"].items.size(), 2u);
    EXPECT_EQ(v["lockstep"]["window"][0].number, 5);
    EXPECT_EQ(v["lockstep"]["window"][1].number, 9);
    v = ask(cmd("lockstep", "\"lo\":7"));
    // The 7 is dropped and the window of the first request stays at 5 to 9. The steps build on
    // each other, so their order matters.
    EXPECT_EQ(v["lockstep"]["window"][0].number, 5);
    EXPECT_EQ(v["lockstep"]["window"][1].number, 9);
    v = ask(cmd("lockstep_func", "\"lo\":2,\"hi\":3"));
    EXPECT_EQ(v["lockstep_func"]["window"][1].number, 3);
    // The same rule from the other side: hi alone does not replace the 3 set before.
    v = ask(cmd("lockstep_func", "\"hi\":30"));
    EXPECT_EQ(v["lockstep_func"]["window"][1].number, 3);
    // The windows are global to the process, so they are put back to 0 for the tests that follow.
    ls_set_window(0, 0);
    ls_func_set_window(0, 0);
}

TEST_F(PassThrough, IdleSkipSwitch) {
    // The switch is a global too. The checks below are all EXPECT, which go on after a failure, so
    // the restore at the end is reached.
    const int before = g_idle_skip_enabled;
    g_idle_skip_enabled = 1;
    g_idle_skip_count = 12;
    // Only 0 and 1 set the switch. Any state it had would survive a 2, so it is first set to 1 to
    // make an unwanted change to 0 visible.
    JsonValue v = ask(cmd("idle_skip", "\"enable\":2"));
    EXPECT_EQ(v["enabled"].number, 1);
    EXPECT_EQ(v["skips"].number, 12);
    EXPECT_EQ(g_idle_skip_enabled, 1);
    v = ask(cmd("idle_skip", "\"enable\":0"));
    EXPECT_EQ(v["enabled"].number, 0);
    EXPECT_EQ(g_idle_skip_enabled, 0);
    // A request without the key must not be taken for enable 0 or 1; it only reports the state
    // left by the step before.
    EXPECT_EQ(ask(cmd("idle_skip"))["enabled"].number, 0);
    EXPECT_EQ(ask(cmd("idle_skip", "\"enable\":1"))["enabled"].number, 1);
    EXPECT_EQ(ask(cmd("idle_skip"))["last_pc"].kind, JsonValue::kString);
    g_idle_skip_count = 0;
    g_idle_skip_enabled = before;
}

TEST_F(PassThrough, HistoriesAndTheSilentCommand) {
    const JsonValue a0 = ask(cmd("a0_history"));
    EXPECT_TRUE(a0["ok"].boolean);
    EXPECT_EQ(a0["count"].number, 0);
    EXPECT_TRUE(a0["uploads"].items.empty());
    const JsonValue c0 = ask(cmd("c0_history"));
    EXPECT_TRUE(c0["reads"].items.empty());
    // The reply is entirely empty, without even the newline that ends other replies.
    EXPECT_EQ(dispatch(cmd("synth_recurse")), "");
}

}  // namespace
