// The author line and the safe link rule: links found left to right in
// the author text, a link without an address drawn as text, only http://
// and https:// addresses handed to the UI library's shell-open function
// (replaced here by a recording one) and shown as the link's tooltip; the
// source link and the licence line.
#include "launcher/launcher_mod_pages.h"
#include "tests/launcher-mod-packages/mods_world.h"

namespace mods_test {
namespace {

using frame_test::has_text_part;
using frame_test::item_in;
using AuthorLine = ModsWorld;

// Checks which link addresses count as safe, how a package query matches, and how the author line
// behaves on a running mods page. The page test is a list of steps: one step clicks, hovers or
// swaps the link data, and the next looks at the result. The steps share the variables here: the
// opener appends each address it receives, and the link set is read by a hook that rewrites the
// package's author data. Because recorded addresses are not cleared between steps, later counts
// include the earlier clicks.
std::vector<std::string> s_opened;
// Stands in for ImGui's shell-open function, so a click starts no real browser. A null address is
// recorded as "(null)" because a std::string must not be built from a null pointer.
bool record_open(ImGuiContext *, const char *url) {
    s_opened.push_back(url ? url : "(null)");
    return true;
}

// Each pair holds the name to find in the author text, then its address.
struct LinkSet {
    const char *author;
    std::vector<std::pair<const char *, const char *>> links;
};
// Bob is listed before Ann although the text names Ann first, so the check on x positions shows
// that the text sets the order, not the list.
LinkSet s_links{"Ann and Bob", {{"Bob", "https://bob.example/"}, {"Ann", "https://ann.example/a?b=1"}}};

// Ann's position is saved while her name is still a link; once it is plain text there is no item
// to look up.
float s_ann_x = 0, s_ann_y = 0;

TEST(ModLinkRule, OnlyWebAddressesAreSafe) {
    const struct {
        const char *url;
        bool safe;
    } cases[] = {{"https://a.example/", true}, {"http://a.example", true},      {"file:///etc/passwd", false},
                 {"javascript:alert(1)", false}, {"foo://x", false},           {"HTTPS://a.example", false},
                 {"docs/readme.html", false},    {" https://a.example", false}, {"", false},
                 {nullptr, false}};
    for (const auto &c : cases) EXPECT_EQ(mod_link_url_safe(c.url), c.safe) << (c.url ? c.url : "null");
}

TEST(ModTextMatches, NameIdAuthorDescriptionOneSubstring) {
    VorlinLauncherCModPackage p{};
    std::snprintf(p.id, sizeof p.id, "%s", "tolv.widescreen");
    std::snprintf(p.name, sizeof p.name, "%s", "Wide Screen");
    std::snprintf(p.author, sizeof p.author, "%s", "Ann and Bob");
    std::snprintf(p.description, sizeof p.description, "%s", "Sixteen by nine.");
    // The results fit one lower-cased text of name, id, author and description joined by single
    // spaces: "wide screen tolv.widescreen ann and bob sixteen by nine." So "screen tolv" spans
    // name and id, while "screen wide" and a doubled space find nothing. An empty or null query
    // matches.
    const struct {
        const char *query;
        bool match;
    } cases[] = {{"", true},           {nullptr, true},        {"WIDE", true},          {"screen tolv", true},
                 {"tolv.wide", true},  {"ann and", true},      {"and ann", false},      {"nine.", true},
                 {"bob sixteen", true}, {"screen wide", false}, {"wide  screen", false}, {"xyz", false}};
    for (const auto &c : cases) EXPECT_EQ(mod_text_matches(c.query, p), c.match) << (c.query ? c.query : "null");
}

TEST_F(AuthorLine, LinksAndTheSafeForm) {
    std::string why;
    ASSERT_TRUE(use_own_server(&why)) << why;
    add("installed", "authored", "1.0.0",
        manifest("authored", "1.0.0", "authored mod",
                 "author = \"Ann and Bob\"\nlicense = \"MIT\"\nsource_url = \"https://src.example/authored\"\n",
                 feature("f")));
    // The library's text log joins the segments of one line with a space:
    // "by: ", "Ann", " and ", "Bob".
    std::vector<Step> steps = {
        [](LauncherModel *, Checks &) { ImGui::GetPlatformIO().Platform_OpenInShellFn = record_open; },
        [](LauncherModel *, Checks &c) {
            c.yes(has_text_part("by:  Ann  and  Bob"), "author line: " + probe_texts());
            const UiProbeItem *ann = item_in("Ann"), *bob = item_in("Bob");
            c.yes(ann && bob && ann->x < bob->x, "links Ann then Bob: " + probe_items());
            c.yes(!item_in(" and ") && !item_in("by: "), "plain parts drawn as links");
            c.yes(item_in("Project page") != nullptr, "no source link");
            c.yes(has_text_part("License: MIT"), "no licence line");
            page_input::item_centre("Ann", &s_ann_x, &s_ann_y);
            c.yes(page_input::click_label("Ann"), "no Ann to click");
        },
        [](LauncherModel *, Checks &c) {
            c.eq(s_opened.size(), size_t(1), "opener calls");
            // The guard keeps s_opened[0] from being read when no call was recorded.
            if (!s_opened.empty()) c.eq(s_opened[0], std::string("https://ann.example/a?b=1"), "address handed over");
            c.yes(frame_test::hover_label("Bob"), "no Bob to hover");
        },
        [](LauncherModel *, Checks &c) {
            c.yes(has_text_part("https://bob.example/"), "no address as the tooltip");
            c.yes(page_input::click_label("Project page"), "no source link to click");
        },
        [](LauncherModel *, Checks &c) {
            c.eq(s_opened.size(), size_t(2), "opener calls after the source link");
            if (s_opened.size() == 2) c.eq(s_opened[1], std::string("https://src.example/authored"), "source address");
            // Only the shared set changes here; the edit_package hook copies it into the package
            // when it next runs, and the following step looks at the redrawn line.
            s_links = {"Ann and Bob and Cy",
                       {{"Ann", "file:///etc/passwd"}, {"Bob", "javascript:alert(1)"}, {"Cy", "foo://x"}}};
        },
        [](LauncherModel *, Checks &c) {
            c.yes(has_text_part("by:  Ann  and  Bob  and  Cy"), "author line with unsafe links: " + probe_texts());
            c.yes(!item_in("Ann") && !item_in("Bob") && !item_in("Cy"), "unsafe address as a link");
            // Presses where Ann's link used to be. The count must still be 2 in the next step,
            // which shows that the refused address is not opened by a click on its text.
            c.yes(page_input::button(s_ann_x, s_ann_y), "no pointer");
        },
        [](LauncherModel *, Checks &c) {
            c.eq(s_opened.size(), size_t(2), "an unsafe address reached the opener");
            c.yes(!has_text_part("file:///etc/passwd"), "unsafe address shown");
            s_links = {"Ann and Bob", {{"Ann", ""}, {"Bob", "https://bob.example/"}}};
        },
        [](LauncherModel *, Checks &c) {
            // The spacing shows the segments: Ann without an address is part of the plain text
            // "Ann and ", so one space follows her name, while two stand before Bob, who is still
            // a link.
            c.yes(has_text_part("by:  Ann and  Bob"), "author line with an empty address: " + probe_texts());
            c.yes(!item_in("Ann") && item_in("Bob"), "a link without an address: " + probe_items());
        },
    };
    const frame_test::ChildEnd end = run_mods(false, steps, [](LauncherModel *) {
        // The hook reads s_links each time it is called, so a step can change the authors during
        // the run. Nothing checks the index into author_links, so a set must not hold more links
        // than that array has room for.
        rec().edit_package = [](int, VorlinLauncherCModPackage *p) {
            std::snprintf(p->author, sizeof p->author, "%s", s_links.author);
            p->author_link_count = int(s_links.links.size());
            for (size_t i = 0; i < s_links.links.size(); ++i) {
                std::snprintf(p->author_links[i].name, sizeof p->author_links[i].name, "%s", s_links.links[i].first);
                std::snprintf(p->author_links[i].url, sizeof p->author_links[i].url, "%s", s_links.links[i].second);
            }
        };
    });
    // A normal exit is required first, because an empty report from a run that ended early would
    // not show that the steps passed.
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_EQ(end.report, "") << end.err;
}

}  // namespace
}  // namespace mods_test
