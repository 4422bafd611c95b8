// The widescreen retuning commands on the device world: each row's change
// through its owner and the value reported afterwards, the refusals with
// their texts, the display aspect's log lines, and the census switch.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include "devices/gte.h"
#include "devices/gte_ws.h"
#include "gpu/gpu_ws.h"
#include "gpu/gpu_ws_state.h"
#include "host/host_services.h"
#include "picture_world.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace picture_world;

using Ws = World;

// One refused request: the command, its keys as JSON members without braces, and the exact error
// text expected.
struct Refusal {
    const char *cmd;
    const char *keys;
    const char *error;
};

TEST_F(Ws, RefusalsAndTheirTexts) {
    // A missing number and one out of range get the same text. For ws_margin -1 is a valid value
    // that clears the override, so -2 is the first one refused. The census needs both start and
    // end, or an action it knows.
    const Refusal cases[] = {
        {"ws_aspect", "", "need num>0 den>0 (4 3 = squash off)"},
        {"ws_aspect", "\"num\":0,\"den\":3", "need num>0 den>0 (4 3 = squash off)"},
        {"ws_aspect", "\"num\":16,\"den\":-1", "need num>0 den>0 (4 3 = squash off)"},
        {"ws_margin", "", "missing value (>=0 to force, -1 to clear)"},
        {"ws_margin", "\"value\":-2", "missing value (>=0 to force, -1 to clear)"},
        {"ws_hud_mode", "", "missing tag_rects (0|1)"},
        {"ws_hud_mode", "\"tag_rects\":-1", "missing tag_rects (0|1)"},
        {"ws_aspect_cone_site", "", "missing address"},
        {"ws_aspect_cone_site", "\"address\":\"0x80012340\"", "aspect-cone site not configured"},
        {"ws_census", "\"start\":100", "missing start/end (or action on|off)"},
        {"ws_census", "\"end\":100", "missing start/end (or action on|off)"},
        {"ws_census", "\"action\":\"maybe\"", "missing start/end (or action on|off)"},
    };
    for (const Refusal &c : cases) EXPECT_EQ(ask(req(c.cmd, c.keys))["error"].text, c.error) << c.cmd << " " << c.keys;
}

// Each reply reports the setting as it stands after the request, not the number sent. Several
// requests leave a key out or send an unusable value to show that the earlier setting stays, so
// the order of the calls matters.
TEST_F(Ws, SettingsReportTheValueInForce) {
    JsonValue a = ask(req("ws_aspect", "\"num\":4,\"den\":3"));
    EXPECT_TRUE(a["ok"].boolean);
    EXPECT_EQ(a["num"].number, 4);
    EXPECT_EQ(a["den"].number, 3);

    JsonValue m = ask(req("ws_margin", "\"value\":24"));
    EXPECT_EQ(m["override"].number, 24);
    // The margin in force is checked just for being a number; the override is the part this
    // request decides.
    EXPECT_TRUE(m["x_margin"].kind == JsonValue::kNumber);
    EXPECT_EQ(ask(req("ws_margin", "\"value\":-1"))["override"].number, -1);

    struct Margin {
        const char *keys;
        int margin;
        const char *mode;
    };
    // The rows depend on their order: the last sends no key and must report the 12 of the row
    // before it. Negative values select a mode (-2 adaptive, -5 whole-row), 0 turns the margin off
    // and 12 widens by columns.
    for (const Margin &c : {Margin{"\"m\":-2", -2, "adaptive"}, Margin{"\"m\":-5", -5, "whole-row"},
                            Margin{"\"m\":0", 0, "off"}, Margin{"\"m\":12", 12, "widen-cols"},
                            Margin{"", 12, "widen-cols"}}) {
        JsonValue r = ask(req("ws_backdrop_margin", c.keys));
        EXPECT_EQ(r["margin"].number, c.margin) << c.keys;
        EXPECT_EQ(r["mode"].text, c.mode) << c.keys;
        EXPECT_EQ(g_ws_bd_margin, c.margin);
    }

    // Without keys ws_dome switches the dome on and does not merely report it; the projection test
    // below uses that too.
    JsonValue d = ask(req("ws_dome"));
    EXPECT_EQ(d["on"].number, 1);
    EXPECT_EQ(d["num"].number, 16);
    EXPECT_EQ(d["den"].number, 9);
    EXPECT_EQ(ask(req("ws_dome", "\"on\":0"))["on"].number, 0);

    EXPECT_EQ(ask(req("scanline", "\"on\":1,\"pct\":40"))["strength_pct"].number, 40);
    // A strength of 150 is ignored, not cut to a maximum: the 40 set before stays. Leaving out
    // "on" likewise keeps the scanlines on.
    JsonValue s = ask(req("scanline", "\"pct\":150"));
    EXPECT_EQ(s["scanlines"].number, 1);
    EXPECT_EQ(s["strength_pct"].number, 40);
    EXPECT_EQ(ask(req("scanline", "\"on\":0"))["scanlines"].number, 0);

    // A positive value counts as on and is reported as 1, so 5 reads back as 1. Negative values
    // are refused, as the table in RefusalsAndTheirTexts shows.
    EXPECT_EQ(ask(req("ws_hud_mode", "\"tag_rects\":5"))["tag_rects"].number, 1);
    EXPECT_EQ(ask(req("ws_hud_mode", "\"tag_rects\":0"))["tag_rects"].number, 0);

    JsonValue t = ask(req("ws_far_threshold", "\"t\":1200"));
    EXPECT_EQ(t["threshold"].number, 1200);
    EXPECT_EQ(gte_ws_get_far_threshold(), 1200);
    // Asking without "t" leaves the threshold alone. With no projections counted the minimum reads
    // 0, so a client has to look at sz_n before it trusts sz_min.
    JsonValue t2 = ask(req("ws_far_threshold"));  // nothing projected since the first read
    EXPECT_EQ(t2["threshold"].number, 1200);
    EXPECT_EQ(t2["sz_n"].number, 0);
    EXPECT_EQ(t2["sz_min"].number, 0);

    JsonValue st = ask(req("ws_backdrop_stretch", "\"on\":1,\"pct\":55,\"thresh\":3,\"mode\":2"));
    EXPECT_EQ(st["on"].number, 1);
    EXPECT_EQ(st["pct"].number, 55);
    EXPECT_EQ(st["thresh"].number, 3);
    EXPECT_EQ(st["mode"].number, 2);
    EXPECT_TRUE(st["dbg"]["applied"].kind == JsonValue::kNumber);
    // Addresses in the debug part are text of eight hexadecimal digits, leading zeros included.
    EXPECT_EQ(st["dbg"]["bd_lo"].text.size(), 8u);
    // A negative percentage leaves the 55 set above in place.
    EXPECT_EQ(ask(req("ws_backdrop_stretch", "\"pct\":-1"))["pct"].number, 55);

    // The hexadecimal texts are accepted with or without 0x and in capitals. They come back in
    // small letters without a prefix, and the addresses lose their top bits: 0x80012000 is
    // reported as 00012000.
    JsonValue ds = ask(req("ws_dbg_stretch", "\"mode\":2,\"clut\":\"7FC0\",\"lo\":\"0x80012000\",\"hi\":\"80013000\""));
    EXPECT_EQ(ds["mode"].number, 2);
    EXPECT_EQ(ds["on"].number, 1);
    EXPECT_EQ(ds["clut"].text, "7fc0");
    EXPECT_EQ(ds["lo"].text, "00012000");
    EXPECT_EQ(ds["hi"].text, "00013000");
    EXPECT_EQ(g_ws_bd_phase_mode, 1);

    JsonValue p = ask(req("ws_dome_probe", "\"on\":1,\"thr\":800"));
    // Nothing was projected since the probe was switched on, so its count is 0 and its list of
    // functions empty.
    EXPECT_EQ(p["n"].number, 0);
    EXPECT_TRUE(p["funcs"].items.empty());
    ask(req("ws_dome_probe", "\"on\":0"));

    JsonValue v = ask(req("vesk_freshfix", "\"on\":1"));
    EXPECT_EQ(v["freshfix"].number, 1);
    EXPECT_EQ(v["validate_total"].number, 0);
    // With nothing validated yet, validate_bad reads -1 while the total reads 0.
    EXPECT_EQ(v["validate_bad"].number, -1);
    EXPECT_EQ(ask(req("vesk_freshfix", "\"on\":0"))["freshfix"].number, 0);

    JsonValue nw = ask(req("ws_nw", "\"on\":1"));
    EXPECT_EQ(nw["native_wide"].number, 1);
    EXPECT_TRUE(nw["nw_extra"].kind == JsonValue::kNumber);
    EXPECT_EQ(ask(req("ws_nw", "\"on\":0"))["native_wide"].number, 0);
}

// The GTE's hook for a projection's screen X (16.16, before the offset).
int64_t project_x(int64_t x, uint32_t sz) { return gte_ws_project_x(x, sz, 0, 0); }

// Calls the projection hook directly, first for the squash of X and then for the depth statistics,
// which the settings test could check only at zero.
TEST_F(Ws, SquashAndDepthStatisticsInTheProjection) {
    // Switches the dome off so that the aspect squash alone decides the result.
    ask(req("ws_dome", "\"on\":0"));
    // Screen X 120 in 16.16 fixed point. At 16:9 three quarters of it are left, which is 90.
    const int64_t x = int64_t(120) << 16;
    ASSERT_TRUE(ask(req("ws_aspect", "\"num\":16,\"den\":9"))["ok"].boolean);
    EXPECT_EQ(project_x(x, 500), x * 3 / 4) << "16:9 squashes X by (4 x 9) : (3 x 16) = 3 : 4";
    ASSERT_TRUE(ask(req("ws_aspect", "\"num\":4,\"den\":3"))["ok"].boolean);
    EXPECT_EQ(project_x(x, 500), x) << "4:3 sets the squash to 1 : 1";

    // With the dome on, every projection counts; each read covers only the
    // projections since the one before.
    ask(req("ws_dome"));
    // Besides setting the limit, this reads the statistics and thereby empties them, so the counts
    // below start from 0.
    ask(req("ws_far_threshold", "\"t\":900"));  // restarts the statistics
    // Against the threshold of 900, the depths 1,200 and 950 are far and 400 is near: three
    // counted, two of them far.
    for (uint32_t sz : {400u, 1200u, 950u}) project_x(x, sz);
    JsonValue first = ask(req("ws_far_threshold"));
    EXPECT_EQ(first["sz_n"].number, 3);
    EXPECT_EQ(first["sz_min"].number, 400);
    EXPECT_EQ(first["sz_max"].number, 1200);
    EXPECT_EQ(first["sz_far"].number, 2);
    JsonValue second = ask(req("ws_far_threshold"));
    EXPECT_EQ(second["sz_n"].number, 0);
    EXPECT_EQ(second["sz_far"].number, 0);
    // A single depth of 700 must now be the minimum; a 400 here would mean the read had not
    // restarted it. It lies below 900, so the far count stays at 0.
    project_x(x, 700);
    JsonValue third = ask(req("ws_far_threshold"));
    EXPECT_EQ(third["sz_n"].number, 1);
    EXPECT_EQ(third["sz_min"].number, 700);
    EXPECT_EQ(third["sz_far"].number, 0);
    ask(req("ws_dome", "\"on\":0"));
}

TEST_F(Ws, DisplayAspectAndItsLogLines) {
    // A request, whether it is accepted, and a piece of text to look for in each output stream.
    struct Case {
        const char *keys;
        bool ok;
        const char *out, *err;
    };
    // The accepted range runs from 4:3 to 32:9, so 5:4 lies just below it and 33:9 just above. The
    // adaptive form needs num and den as well: without them it is rejected, while 0 and 0 mean no
    // upper limit.
    const Case cases[] = {
        {"\"num\":16,\"den\":9", true, "tolvane: mod selected fixed display aspect 16:9\n", ""},
        {"\"num\":5,\"den\":4", false, "", "tolvane: mod rejected invalid display aspect 5:4\n"},
        {"\"num\":33,\"den\":9", false, "", "tolvane: mod rejected invalid display aspect 33:9\n"},
        {"\"adaptive\":1", false, "", "tolvane: mod rejected invalid adaptive display aspect"},
        {"\"num\":0,\"den\":0,\"adaptive\":1", true, "no upper aspect limit", ""},
    };
    for (const Case &c : cases) {
        // Both streams are captured anew for each row, and both captures end before the checks,
        // since googletest allows one capture per stream at a time.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        JsonValue r = ask(req("display_aspect", c.keys));
        // Pushes a log line still in stdout's buffer into the capture before it is read back.
        std::fflush(stdout);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r["ok"].boolean, c.ok) << c.keys;
        // Refused rows share one answer text, whichever of the two log lines they cause.
        if (!c.ok) EXPECT_EQ(r["error"].text, "invalid display aspect (4:3 through 32:9)") << c.keys;
        else EXPECT_EQ(r["adaptive"].number, std::string(c.keys).find("adaptive") != std::string::npos ? 1 : 0);
        // An empty text is found at position 0 of whatever was printed, so a row with an empty
        // entry leaves that stream unchecked.
        EXPECT_NE(out.find(c.out), std::string::npos) << c.keys << ": " << out;
        EXPECT_NE(err.find(c.err), std::string::npos) << c.keys << ": " << err;
    }
}

TEST_F(Ws, CensusSwitchAndReports) {
    JsonValue on = ask(req("ws_census", "\"action\":\"on\""));
    ASSERT_TRUE(on["ok"].boolean);
    EXPECT_EQ(on["on"].number, 1);
    EXPECT_TRUE(on["seq"].kind == JsonValue::kNumber);
    EXPECT_EQ(ask(req("ws_census", "\"action\":\"off\""))["on"].number, 0);
    // No frame was drawn: no records, and "out" passed on unchanged (in a
    // working directory of the test's own).
    ScratchDir cwd("debug_picture_census");
    ASSERT_TRUE(cwd.ok());
    char back[4096];
    ASSERT_NE(getcwd(back, sizeof back), nullptr);
    // The "out" name below is relative, so a file written for it would land in the working
    // directory. The directory is changed for that one request and restored before the reply is
    // checked, because a failing ASSERT would otherwise leave the process in the scratch folder.
    ASSERT_EQ(chdir(cwd.path().c_str()), 0);
    JsonValue dump = ask(req("ws_census", "\"start\":0,\"end\":10,\"out\":\"census_h24_none.csv\""));
    ASSERT_EQ(chdir(back), 0);
    ASSERT_TRUE(dump["ok"].boolean);
    // A range without recorded frames is still answered with ok and zero rows, not with an error.
    EXPECT_EQ(dump["rows"].number, 0);
    EXPECT_EQ(dump["path"].text, "census_h24_none.csv");

    // Taken through dispatch to measure the raw reply, which must fit in 524,288 bytes; its first
    // line is then parsed separately.
    const std::string groups = dispatch(req("ws_ui_groups"));
    EXPECT_LE(groups.size(), 524288u);
    JsonValue g = frames_world::parse(groups.substr(0, groups.find('\n')));
    EXPECT_TRUE(g["ok"].boolean);
    EXPECT_TRUE(g["items"].kind == JsonValue::kArray);
    JsonValue b = ask(req("ws_backdrop_ring"));
    EXPECT_TRUE(b["ok"].boolean);
    // As with the groups above, the list has to be present as an array; how many entries it holds
    // isn't checked.
    EXPECT_TRUE(b["ents"].kind == JsonValue::kArray);
}

}  // namespace
