// The site lists of the game's cull tests: physical addresses, the cap and
// its message, sorting and duplicates, the keep and signed-bound records
// with their instruction words, the screen-size immediates, and when the
// interpreter is armed.
#include <string>
#include <vector>

#include "ws_cull_fixture.h"

namespace {

using namespace ws_cull_test;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Tests fill module-wide lists through the gpu_ws_ setters and read them back through the psx_ws_
// queries. The settings live outside the fixture, so a test that tries several configurations in
// turn has to clear or reset them itself, with clear_site_lists() or defaults().
class SiteLists : public WsCullTest {};

// Every explicit list with its setter and query.
struct Kind {
    // Printed when a check fails; where a cap message is tested, it uses the same list name.
    const char *name;
    // Returns how many sites were stored, counted after duplicates are merged and the cap is
    // applied.
    int (*set)(const uint32_t *, int);
    int (*query)(uint32_t);
};

// The real setter takes three lists in one call. Passing null and 0 for the other two means the
// returned count can be checked against this list alone, and gives every wrapper the signature
// Kind::set needs.
int set_bias(const uint32_t *a, int n) { return gpu_ws_set_explicit_cull_sites(a, n, nullptr, 0, nullptr, 0); }
int set_slti(const uint32_t *a, int n) { return gpu_ws_set_explicit_cull_sites(nullptr, 0, a, n, nullptr, 0); }
int set_range(const uint32_t *a, int n) { return gpu_ws_set_explicit_cull_sites(nullptr, 0, nullptr, 0, a, n); }
int set_bltz(const uint32_t *a, int n) { return gpu_ws_set_branch_cull_sites(a, n, nullptr, 0, nullptr, 0); }
int set_bgez(const uint32_t *a, int n) { return gpu_ws_set_branch_cull_sites(nullptr, 0, a, n, nullptr, 0); }
int set_keep(const uint32_t *a, int n) { return gpu_ws_set_branch_cull_sites(nullptr, 0, nullptr, 0, a, n); }
// The trailing 0 is the clip edge width, which selects the default of 320.
int set_edge(const uint32_t *a, int n) { return gpu_ws_set_clip_edge_x_load_sites(a, n, 0); }

// Lists with a setter of their own are entered directly, the others through the wrappers above. A
// list takes part in the cross-check below only if it has a row here.
const Kind kKinds[] = {
    {"bias_sites", set_bias, psx_ws_is_cull_bias_site},
    {"slti_sites", set_slti, psx_ws_is_cull_slti_site},
    {"range_sites", set_range, psx_ws_is_cull_range_site},
    {"bias_lower_sites", gpu_ws_set_bias_lower_cull_sites, psx_ws_is_cull_bias_lower_site},
    {"slti_lower_sites", gpu_ws_set_slti_lower_cull_sites, psx_ws_is_cull_slti_lower_site},
    {"negsub_sites", gpu_ws_set_negsub_cull_sites, psx_ws_is_cull_negsub_site},
    {"vxrange_sites", gpu_ws_set_vxrange_cull_sites, psx_ws_is_cull_vxrange_site},
    {"depth_sites", gpu_ws_set_depth_cull_sites, psx_ws_is_cull_depth_site},
    {"plane_nx_sites", gpu_ws_set_plane_nx_sites, psx_ws_is_cull_plane_nx_site},
    {"xclip_load_sites", gpu_ws_set_xclip_load_sites, psx_ws_is_cull_xclip_load_site},
    {"bltz_sites", set_bltz, psx_ws_is_cull_bltz_site},
    {"bgez_sites", set_bgez, psx_ws_is_cull_bgez_site},
    {"branch_keep_sites", set_keep, psx_ws_is_cull_branch_keep_site},
    {"clip_edge_x_load_sites", set_edge, psx_ws_is_cull_clip_edge_x_load_site},
};

TEST_F(SiteLists, EveryListStoresPhysicalSitesAndAnswersOnlyItsOwnQuery) {
    for (const Kind &k : kKinds) {
        // All four addresses are stored without their segment bits: the first three become
        // 0x00012344 and the last 0x00012000, hence the expected count of 2.
        clear_site_lists();
        // A KSEG0 address and its KSEG1 and KUSEG aliases are one site.
        const uint32_t sites[4] = {0x80012344u, 0xA0012344u, 0x00012344u, 0x80012000u};
        EXPECT_EQ(k.set(sites, 4), 2) << k.name;
        for (uint32_t pc : {0x80012344u, 0xA0012344u, 0x00012344u, 0x80012000u})
            EXPECT_EQ(k.query(pc), 1) << k.name << " " << std::hex << pc;
        EXPECT_EQ(k.query(0x80012348u), 0) << k.name;
        // This address lies between the two stored sites, so a query that matched a range instead
        // of exact words would fail here.
        EXPECT_EQ(k.query(0x80012340u), 0) << k.name;
        // The same address is put to the other lists. Without the clear at the top of the loop,
        // the list filled in the previous round would still answer 1.
        for (const Kind &other : kKinds) {
            if (&other == &k) continue;
            EXPECT_EQ(other.query(0x80012344u), 0) << k.name << " in " << other.name;
        }
    }
}

TEST_F(SiteLists, AListBeyondTheCapIsReportedAndKeepsItsFirst256) {
    std::vector<uint32_t> sites;
    // Descending input shows whether the cap is applied before sorting. Entry 0 is 0x80100000 + 4
    // * 299 and entry 255 is 0x80100000 + 4 * 44. Sorting first would keep the low addresses
    // instead, and the last two queries of this block would answer 1.
    for (uint32_t i = 0; i < 300; ++i) sites.push_back(0x80100000u + 4 * (299 - i));  // descending
    CaptureStderr();
    EXPECT_EQ(gpu_ws_set_explicit_cull_sites(sites.data(), 300, nullptr, 0, nullptr, 0), 256);
    EXPECT_EQ(GetCapturedStderr(),
              "[widescreen] bias_sites: 300 sites exceed the interpreter cap of 256; sites past the cap stay "
              "vanilla in interpreted code\n");
    // The first 256 given: 0x80100000 + 4 * (299 .. 44).
    EXPECT_EQ(psx_ws_is_cull_bias_site(0x80100000u + 4 * 299), 1);
    EXPECT_EQ(psx_ws_is_cull_bias_site(0x80100000u + 4 * 44), 1);
    EXPECT_EQ(psx_ws_is_cull_bias_site(0x80100000u + 4 * 43), 0);
    EXPECT_EQ(psx_ws_is_cull_bias_site(0x80100000u), 0);

    // Exactly 256 fit without a word; each list names itself.
    CaptureStderr();
    EXPECT_EQ(gpu_ws_set_depth_cull_sites(sites.data(), 256), 256);
    EXPECT_EQ(GetCapturedStderr(), "");
    CaptureStderr();
    // One site over the cap, given as the third list of the call, so the message must name that
    // list and not the first one.
    gpu_ws_set_branch_cull_sites(nullptr, 0, nullptr, 0, sites.data(), 257);
    EXPECT_EQ(GetCapturedStderr(),
              "[widescreen] branch_keep_sites: 257 sites exceed the interpreter cap of 256; sites past the cap "
              "stay vanilla in interpreted code\n");
}

TEST_F(SiteLists, UnsortedListsWithDuplicatesAreFoundByEveryQuery) {
    const uint32_t sites[] = {0x80030010u, 0x80010000u, 0x80020008u, 0x80010000u, 0x8001FFFCu, 0x80030010u,
                              0x80000004u};
    // Seven entries with 0x80010000 and 0x80030010 given twice leave five. The lowest address
    // comes last, so a search that relied on the input order would miss sites.
    EXPECT_EQ(gpu_ws_set_bias_lower_cull_sites(sites, 7), 5);
    for (uint32_t s : sites) EXPECT_EQ(psx_ws_is_cull_bias_lower_site(s), 1) << std::hex << s;
    // The probes lie below the lowest site, between sites and above the highest, the places where
    // a search over sorted entries can go off by one.
    for (uint32_t s : {0x80000000u, 0x80010004u, 0x80030014u, 0x8003000Cu})
        EXPECT_EQ(psx_ws_is_cull_bias_lower_site(s), 0) << std::hex << s;
    // A null list or a negative count stores none.
    EXPECT_EQ(gpu_ws_set_bias_lower_cull_sites(sites, -3), 0);
    // The rejected call still replaced the list: sites stored a moment ago are gone, not kept.
    EXPECT_EQ(psx_ws_is_cull_bias_lower_site(sites[0]), 0);
    EXPECT_EQ(gpu_ws_set_bias_lower_cull_sites(nullptr, 7), 0);
}

TEST_F(SiteLists, KeepSitesCompareTheWordAndForceTheirResultOnlyWhileWidened) {
    const uint32_t addr[2] = {0x80010100u, 0xA0010200u};
    const uint32_t word[2] = {0x0085102Au, 0x2C820010u};  // slt v0,a0,a1 / sltiu v0,a0,16
    const uint32_t result[2] = {7, 0};                    // stored as 1 and 0
    gpu_ws_set_cull_keep_sites(addr, word, result, 2);
    int out = -1;
    // The return value says whether address and word both match; the outcome of the compare goes
    // to out. The third argument is the plain result, handed back when nothing is forced.
    EXPECT_EQ(psx_ws_cull_keep_site(0x80010100u, word[0], 0, &out), 1);
    EXPECT_EQ(out, 0);  // widescreen off: the plain answer
    EXPECT_EQ(psx_ws_cull_keep_site(0x80010100u, word[1], 0, &out), 0);  // other code at the address
    EXPECT_EQ(psx_ws_cull_keep_site(0x80010104u, word[0], 0, &out), 0);
    squash_16_9(true);
    ASSERT_EQ(psx_ws_x_margin(), 53);
    EXPECT_EQ(psx_ws_cull_keep_site(0x00010100u, word[0], 0, &out), 1);
    EXPECT_EQ(out, 1);
    // The site was given by its KSEG1 address and is found by its KSEG0 one. The plain result 1 is
    // forced to 0, the opposite direction to the site above.
    EXPECT_EQ(psx_ws_cull_keep_site(0x80010200u, word[1], 1, &out), 1);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(psx_ws_cull_keep_site(0x80010200u, word[1], 1, nullptr), 1);
    // Without a site lookup, the arguments are the plain result and the forced one. Any nonzero
    // forced value gives 1.
    EXPECT_EQ(psx_ws_cull_keep_result(0, 5), 1);
    EXPECT_EQ(psx_ws_cull_keep_result(1, 0), 0);
    // A zero margin ends the forcing but not the match: the site query below still returns 1,
    // while out receives the plain result.
    gpu_ws_set_margin_override(0);
    EXPECT_EQ(psx_ws_cull_keep_site(0x80010200u, word[1], 1, &out), 1);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(psx_ws_cull_keep_result(0, 5), 0);
}

TEST_F(SiteLists, KeepSignedBoundAndImmediateListsAreCappedSilently) {
    std::vector<uint32_t> addr, word, result;
    for (uint32_t i = 0; i < 300; ++i) {
        addr.push_back(0x80040000u + 4 * i);
        word.push_back(0x2C820010u);
        result.push_back(1);
    }
    // One capture spans all three setters, so a message from any of them would fail the
    // empty-string check.
    CaptureStderr();
    gpu_ws_set_cull_keep_sites(addr.data(), word.data(), result.data(), 300);
    gpu_ws_set_signed_x_bound_sites(addr.data(), word.data(), 300);
    // Ten widths are offered and eight are kept, 368 to 375.
    const std::vector<int> w = {368, 369, 370, 371, 372, 373, 374, 375, 376, 377};
    gpu_ws_set_cull_imms(w.data(), int(w.size()), nullptr, 0);
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(psx_ws_cull_keep_site(addr[255], word[255], 0, nullptr), 1);
    EXPECT_EQ(psx_ws_cull_keep_site(addr[256], word[256], 0, nullptr), 0);
    // The signed-bound list holds 64 entries, far fewer than the 256 keep sites, so index 63 is
    // found and 64 is not. The OR turns the KSEG0 address into its KSEG1 alias.
    EXPECT_EQ(psx_ws_is_signed_x_bound_site(addr[63] | 0xA0000000u, word[63]), 1);
    EXPECT_EQ(psx_ws_is_signed_x_bound_site(addr[64], word[64]), 0);
    EXPECT_EQ(psx_ws_is_signed_x_bound_site(addr[0], word[0] + 1), 0);
    EXPECT_EQ(psx_ws_is_cull_w_imm(375), 1);
    EXPECT_EQ(psx_ws_is_cull_w_imm(376), 0);  // past the eighth
    EXPECT_EQ(psx_ws_is_cull_w_imm(320), 0);  // the default list was replaced
}

TEST_F(SiteLists, ScreenImmediatesAreReplacedOnlyWhenGiven) {
    EXPECT_EQ(psx_ws_is_cull_w_imm(320), 1);
    EXPECT_EQ(psx_ws_is_cull_w_imm(321), 1);
    EXPECT_EQ(psx_ws_is_cull_w_imm(224), 0);
    const int h[1] = {256};
    gpu_ws_set_cull_imms(nullptr, 3, h, 1);  // width list kept
    EXPECT_EQ(psx_ws_is_cull_w_imm(320), 1);
    const int w[1] = {368};
    // Unlike the site lists, where a null pointer or a negative count empties the list, the
    // immediates stay as they were unless both a pointer and a positive count are given.
    gpu_ws_set_cull_imms(w, 0, nullptr, 0);  // a count of 0 changes nothing
    EXPECT_EQ(psx_ws_is_cull_w_imm(320), 1);
    gpu_ws_set_cull_imms(w, 1, nullptr, 0);
    EXPECT_EQ(psx_ws_is_cull_w_imm(368), 1);
    EXPECT_EQ(psx_ws_is_cull_w_imm(320), 0);
}

TEST_F(SiteLists, ClipEdgeWidthDefaultsTo320) {
    EXPECT_EQ(psx_ws_clip_edge_width(), 320);
    const uint32_t s = 0x80010000u;
    gpu_ws_set_clip_edge_x_load_sites(&s, 1, 368);
    EXPECT_EQ(psx_ws_clip_edge_width(), 368);
    // A width of 0 goes back to 320; it does not keep the 368 set before.
    gpu_ws_set_clip_edge_x_load_sites(&s, 1, 0);
    EXPECT_EQ(psx_ws_clip_edge_width(), 320);
}

TEST_F(SiteLists, TheInterpreterIsArmedWhileAnySiteOrAutomaticHookIsConfigured) {
    EXPECT_EQ(g_ws_interp_sites_armed, 0);
    const uint32_t s = 0x80010040u, w = 0x3C020140u, r = 1;
    struct Case {
        const char *what;
        void (*on)(const uint32_t *, const uint32_t *, const uint32_t *);
        // True for hooks, which name no addresses: the filter then has to let every address
        // through. With a site list it can reject the next word.
        bool everywhere;
    };
    const Case cases[] = {
        {"an explicit list", [](const uint32_t *a, const uint32_t *, const uint32_t *) {
             gpu_ws_set_xclip_load_sites(a, 1);
         }, false},
        {"a keep site", [](const uint32_t *a, const uint32_t *e, const uint32_t *res) {
             gpu_ws_set_cull_keep_sites(a, e, res, 1);
         }, false},
        {"a signed bound", [](const uint32_t *a, const uint32_t *e, const uint32_t *) {
             gpu_ws_set_signed_x_bound_sites(a, e, 1);
         }, false},
        {"the automatic cull hook", [](const uint32_t *, const uint32_t *, const uint32_t *) {
             gpu_ws_set_auto_hooks(1, 0);
         }, true},
        {"the automatic backdrop hook", [](const uint32_t *, const uint32_t *, const uint32_t *) {
             gpu_ws_set_auto_hooks(0, 1);
         }, true},
        {"the adaptive backdrop preload", [](const uint32_t *, const uint32_t *, const uint32_t *) {
             gpu_ws_set_adaptive_backdrop_preload(1);
         }, true},
    };
    for (const Case &c : cases) {
        c.on(&s, &w, &r);
        EXPECT_EQ(g_ws_interp_sites_armed, 1) << c.what;
        // The quick filter lets the site (or, for a hook, anything) through.
        EXPECT_EQ(psx_ws_site_maybe(s), 1) << c.what;
        EXPECT_EQ(psx_ws_site_maybe(0x80010044u), c.everywhere ? 1 : 0) << c.what;
        // Each case must start disarmed, otherwise a setting left from the previous one would arm
        // the interpreter and hide a setter that fails to.
        defaults();
        EXPECT_EQ(g_ws_interp_sites_armed, 0) << c.what;
    }
}

}  // namespace
