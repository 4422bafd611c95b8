// The widescreen commands in psx-headless with the debug server, on the
// guest kit's widescreen programs with their game.toml (--game-config,
// every frame gameplay): ws_cone's configured aspect-cone site reports its
// counters under its address with bit 31 set, an address it does not list
// is refused; on ws_2d the table's rows answer as their owners leave them,
// with the host's display-aspect lines on the run's standard output and
// error; on the endless demo under --widescreen 16:9 the primitive census
// of ten frames dumps to a fresh bare name in the run's folder and never
// replaces that file.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "served_run.h"

namespace {

using namespace served_run;

// A guest program with its game.toml, run until it exits (at most 100
// frames), then held by the server for the test's questions.
const std::string kGameArgs = "--until-exit --frames 100 --debug-linger-ms 120000 --game-config ";
const char kGameplay[] = "PSX_WS_FORCE_2D=1 ";

std::string read_text(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The configured aspect-cone site of a game.toml.
std::string cone_site(const std::string &toml) {
    std::smatch m;
    const std::string text = read_text(toml);
    if (!std::regex_search(text, m, std::regex(R"re(\[\[widescreen\.cull\.aspect_cone\.sites\]\]\naddress = "([0-9A-F]{8})")re")))
        return "";
    return m[1];
}

// Ends a lingering run with quit, so its standard output is flushed.
bool quit(ServedRun &run) {
    if (!ask(run, cmd("quit"))["ok"].boolean) return false;
    run.child->stop(0, 30);  // signal 0: only waits
    return true;
}

TEST(PictureWs, AspectConeSiteOfTheGameConfig) {
    ScratchDir dir("debug_picture_cone");
    ASSERT_TRUE(dir.ok());
    const std::string toml = guest("ws_cone.toml");
    const std::string site = cone_site(toml);
    ASSERT_EQ(site.size(), 8u) << toml;
    ServedRun run = start_served(dir,
                                 "--exe " + shell_word(guest("ws_cone.exe")) + kGameArgs + shell_word(toml) +
                                     "--widescreen 16:9 --ws-native",
                                 kGameplay);
    ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    ASSERT_TRUE(wait_for_run_end(run)) << dir.read("out.txt");
    ASSERT_NE(dir.read("err.txt").find("ws_cone done"), std::string::npos) << dir.read("err.txt");

    // The listed address, and the same one without its segment bits: the
    // counters come back under the cached segment's address.
    const std::string physical = "0" + site.substr(1);
    for (const std::string &address : {site, physical, "0x" + site}) {
        JsonValue r = ask(run, cmd("ws_aspect_cone_site", "\"address\":\"" + address + "\""));
        ASSERT_TRUE(r["ok"].boolean) << address << ": " << r["error"].text;
        EXPECT_EQ(r["address"].text, "0x" + site) << address;
        EXPECT_NE(std::stoul(r["address"].text, nullptr, 16) & 0x80000000u, 0u);
        EXPECT_GT(r["calls"].number, 0) << "the compare ran every frame";
        for (const char *key : {"identity_43", "vanilla_keep", "visible_keep", "guard_keep", "hysteresis_keep",
                                "outside_reject", "queue_reject"})
            EXPECT_TRUE(r[key].kind == JsonValue::kNumber) << key;
    }
    char next[16];
    std::snprintf(next, sizeof next, "%08lX", std::stoul(site, nullptr, 16) + 4);
    EXPECT_EQ(ask(run, cmd("ws_aspect_cone_site", "\"address\":\"" + std::string(next) + "\""))["error"].text,
              "aspect-cone site not configured");
    run.child->stop(SIGKILL, 10);
}

TEST(PictureWs, TableRowsOnTheTwoDimensionalProgram) {
    ScratchDir dir("debug_picture_ws2d");
    ASSERT_TRUE(dir.ok());
    ServedRun run = start_served(dir,
                                 "--exe " + shell_word(guest("ws_2d.exe")) + kGameArgs +
                                     shell_word(guest("ws_2d.toml")) + "--widescreen 16:9 --ws-native",
                                 kGameplay);
    ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    ASSERT_TRUE(wait_for_run_end(run)) << dir.read("out.txt");

    JsonValue nw = ask(run, cmd("ws_nw"));
    EXPECT_EQ(nw["native_wide"].number, 1);
    EXPECT_GT(nw["nw_extra"].number, 0) << "16:9 widens the 320 columns";

    JsonValue a = ask(run, cmd("ws_aspect", "\"num\":4,\"den\":3"));
    EXPECT_TRUE(a["ok"].boolean);
    EXPECT_EQ(a["num"].number, 4);
    EXPECT_EQ(ask(run, cmd("ws_aspect", "\"num\":0,\"den\":3"))["error"].text, "need num>0 den>0 (4 3 = squash off)");

    EXPECT_TRUE(ask(run, cmd("display_aspect", "\"num\":16,\"den\":9"))["ok"].boolean);
    for (const char *keys : {"\"num\":5,\"den\":4", "\"num\":33,\"den\":9"})
        EXPECT_EQ(ask(run, cmd("display_aspect", keys))["error"].text, "invalid display aspect (4:3 through 32:9)")
            << keys;
    JsonValue ad = ask(run, cmd("display_aspect", "\"num\":0,\"den\":0,\"adaptive\":1"));
    EXPECT_TRUE(ad["ok"].boolean);
    EXPECT_EQ(ad["adaptive"].number, 1);

    JsonValue m = ask(run, cmd("ws_margin", "\"value\":-1"));
    EXPECT_TRUE(m["ok"].boolean);
    EXPECT_EQ(m["override"].number, -1);
    for (const char *keys : {"\"value\":-2", ""})
        EXPECT_EQ(ask(run, cmd("ws_margin", keys))["error"].text, "missing value (>=0 to force, -1 to clear)")
            << keys;

    struct Margin {
        int m;
        const char *mode;
    };
    for (const Margin &c : {Margin{-2, "adaptive"}, Margin{-5, "whole-row"}, Margin{0, "off"}, Margin{12, "widen-cols"}}) {
        JsonValue r = ask(run, cmd("ws_backdrop_margin", "\"m\":" + std::to_string(c.m)));
        EXPECT_EQ(r["margin"].number, c.m);
        EXPECT_EQ(r["mode"].text, c.mode) << c.m;
    }

    JsonValue d = ask(run, cmd("ws_dome"));
    EXPECT_EQ(d["on"].number, 1);
    EXPECT_EQ(d["num"].number, 16);
    EXPECT_EQ(d["den"].number, 9);

    EXPECT_EQ(ask(run, cmd("scanline", "\"on\":1,\"pct\":30"))["strength_pct"].number, 30);
    JsonValue s = ask(run, cmd("scanline", "\"pct\":150"));
    EXPECT_EQ(s["scanlines"].number, 1);
    EXPECT_EQ(s["strength_pct"].number, 30) << "a strength above 100 % keeps the one in force";

    ASSERT_TRUE(quit(run));
    const std::string out = dir.read("out.txt"), err = dir.read("err.txt");
    EXPECT_NE(out.find("tolvane: mod selected fixed display aspect 16:9"), std::string::npos) << out;
    EXPECT_NE(err.find("tolvane: mod rejected invalid display aspect 5:4"), std::string::npos) << err;
    EXPECT_NE(err.find("tolvane: mod rejected invalid display aspect 33:9"), std::string::npos) << err;
    EXPECT_NE(out.find("no upper aspect limit"), std::string::npos) << out;
}

const std::string kDemo = guest("disc/demo.cue");

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(PictureWs, CensusOfTenFramesOfTheDemo) {
    ScratchDir dir("debug_picture_census_demo");
    ASSERT_TRUE(dir.ok());
    ServedRun run =
        start_served(dir, "--disc " + shell_word(kDemo) + "--widescreen 16:9 --frames 1000000", kGameplay);
    ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    // Past the start-up, where the cube is drawn.
    JsonValue f;
    for (int i = 0; i < 1200; ++i) {
        f = ask(run, cmd("frame"));
        if (f["frame"].number >= 200) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GE(f["frame"].number, 200);
    JsonValue on = ask(run, cmd("ws_census", "\"action\":\"on\""));
    ASSERT_TRUE(on["ok"].boolean);
    EXPECT_EQ(on["on"].number, 1);
    const double start = ask(run, cmd("frame"))["frame"].number;
    JsonValue now;
    for (int i = 0; i < 1200; ++i) {
        now = ask(run, cmd("frame"));
        if (now["frame"].number >= start + 10) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GE(now["frame"].number, start + 10);
    const int first = int(start) + 1, last = int(start) + 10;
    const std::string range = "\"start\":" + std::to_string(first) + ",\"end\":" + std::to_string(last);
    JsonValue dump = ask(run, cmd("ws_census", range + ",\"out\":\"ten_frames.csv\""));
    ASSERT_TRUE(dump["ok"].boolean) << dump["error"].text;
    EXPECT_EQ(dump["path"].text, "ten_frames.csv");
    const std::string csv = dir.read("ten_frames.csv");
    const std::vector<std::string> lines = lines_of(csv);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "frame,src_addr,cam_x,cam_y,x,y,xmin,xmax,base_x,opcode,tagged");
    EXPECT_EQ(double(lines.size() - 1), dump["rows"].number);
    EXPECT_GT(dump["rows"].number, 0) << "the demo draws every frame";
    int previous = first;
    for (size_t i = 1; i < lines.size(); ++i) {
        const int frame = std::stoi(lines[i]);
        EXPECT_GE(frame, previous) << "oldest first, line " << i;
        EXPECT_LE(frame, last) << "line " << i;
        previous = frame;
    }
    // The same name again: refused, the first file as it was.
    EXPECT_EQ(ask(run, cmd("ws_census", range + ",\"out\":\"ten_frames.csv\""))["error"].text,
              "census dump: cannot open file");
    EXPECT_EQ(dir.read("ten_frames.csv"), csv);
    EXPECT_EQ(ask(run, cmd("ws_census", "\"action\":\"off\""))["on"].number, 0);
    run.child->stop(SIGKILL, 10);
}

}  // namespace
