// The linked-list prepass over ordering tables in guest RAM sent by
// linked-list DMA: which primitives it collects (after the first slot, of
// the highest slot only, rectangles and axis-aligned textured quads that
// are not too big), how it groups and anchors them, the squeeze while the
// list executes, the discarding of a stale prepass, the walk limit, the
// rank counter across a DMA snapshot restore, and its debug JSON.
#include <cstring>
#include <fstream>

#include "devices/dma.h"
#include "devices/dma_neighbours.h"
#include "gpu/gpu_ws_tags.h"
#include "prepass_fixture.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace {

using namespace prepass_test;

class Prepass : public PrepassWorld {};

TEST_F(Prepass, PrimitivesBeforeTheFirstSlotAreNotCollected) {
    start(lay_out({join({rect(10, 10, 8, 8), rect(300, 10, 8, 8)}), slot(), slot()}));
    EXPECT_EQ(ws_ui_prepass_count, 0u);
    EXPECT_EQ(ws_ui_prepass_node_count, 3u);
    EXPECT_EQ(ws_ui_prepass_rank, 0xFFFF);
    run();
    // The same primitives after a slot are.
    start(lay_out({slot(), join({rect(10, 10, 8, 8), rect(300, 10, 8, 8)}), slot()}));
    EXPECT_EQ(ws_ui_prepass_count, 2u);
    EXPECT_EQ(ws_ui_prepass_rank, 0);
    run();
}

TEST_F(Prepass, RecordsEveryNodeWithItsHeaderAndPayloadHash) {
    start(lay_out({slot(), rect(10, 10, 8, 8)}));
    ASSERT_EQ(ws_ui_prepass_node_count, 2u);
    const WsUiPrepassNode &empty = ws_ui_prepass_nodes[0], &full = ws_ui_prepass_nodes[1];
    EXPECT_EQ(empty.address, node_at[0]);
    EXPECT_EQ(empty.header, node_at[1]);
    EXPECT_EQ(empty.words, 0u);
    EXPECT_EQ(empty.hash, 0x44BD2BD473CCF799ull);  // the hash of nothing
    EXPECT_EQ(full.address, node_at[1]);
    EXPECT_EQ(full.header, 3u << 24 | kEnd);
    EXPECT_EQ(full.words, 3u);
    const std::vector<uint32_t> words = rect(10, 10, 8, 8);
    EXPECT_EQ(full.hash, ws_command_hash(words.data(), 3));
    ASSERT_EQ(ws_ui_prepass_count, 1u);
    const WsUiPrepassEntry &e = ws_ui_prepass[0];
    EXPECT_EQ(e.src, word_at(1, 0));
    EXPECT_EQ(e.opcode, 0x60);
    EXPECT_EQ(e.word_count, 3u);
    EXPECT_EQ(e.hash, full.hash);  // one command: the payload
    EXPECT_EQ((std::vector<int>{e.x, e.y, e.w, e.h}), (std::vector<int>{10, 10, 8, 8}));
    run();
}

// ---- classification -------------------------------------------------------------------

struct ClassCase {
    const char *name;
    std::vector<uint32_t> command;
    int reject;  // -1: collected
    int x, y, w, h;
};

const ClassCase kClasses[] = {
    {"flat_rect", rect(20, 30, 40, 12), -1, 20, 30, 40, 12},
    {"dot", {0x68FFFFFFu, xy(5, 6)}, -1, 5, 6, 1, 1},
    {"sprite8", {0x70FFFFFFu, xy(5, 6)}, -1, 5, 6, 8, 8},
    {"sprite16_textured", {0x7C808080u, xy(-3, 6), 0}, -1, -3, 6, 16, 16},
    {"textured_free_size", {0x64808080u, xy(7, 8), 0, xy(33, 0x1F1)}, -1, 7, 8, 33, 0x1F1 & 0x1FF},
    {"untextured_width_bits_10_15", {0x60FFFFFFu, xy(0, 0), 0x00050400u}, -1, 0, 0, 1023, 5},
    {"untextured_height_capped", {0x60FFFFFFu, xy(4, 4), 0x02000010u}, -1, 4, 4, 16, 511},
    {"textured_quad", tquad(100, 50, 20, 10), -1, 100, 50, 20, 10},
    {"shaded_textured_quad",
     {0x3C808080u, xy(40, 40), 0, 0, xy(30, 40), 0, 0, xy(40, 60), 0, 0, xy(30, 60), 0},
     -1, 30, 40, 10, 20},
    {"negative_coordinates_are_11_bit", tquad(-20, -5, 10, 10), -1, -20, -5, 10, 10},
    {"rotated_quad", {0x2C808080u, xy(10, 0), 0, xy(20, 10), 0, xy(0, 10), 0, xy(10, 20), 0},
     WS_UI_REJECT_NOT_AXIS, 0, 0, 0, 0},
    {"untextured_quad", {0x28FFFFFFu, xy(0, 0), xy(8, 0), xy(0, 8), xy(8, 8)}, WS_UI_REJECT_OPCODE, 0, 0, 0, 0},
    {"triangle", {0x24808080u, xy(0, 0), 0, xy(8, 0), 0, xy(0, 8), 0}, WS_UI_REJECT_OPCODE, 0, 0, 0, 0},
    {"line", {0x40FFFFFFu, xy(0, 0), xy(8, 8)}, WS_UI_REJECT_OPCODE, 0, 0, 0, 0},
    {"texpage", {0xE1000000u}, WS_UI_REJECT_OPCODE, 0, 0, 0, 0},
    {"zero_width", rect(10, 10, 0, 8), WS_UI_REJECT_DEGENERATE, 0, 0, 0, 0},
    {"zero_height_textured", {0x64808080u, xy(7, 8), 0, xy(33, 0)}, WS_UI_REJECT_DEGENERATE, 0, 0, 0, 0},
    {"whole_picture", rect(0, 0, 320, 240), WS_UI_REJECT_TOO_BIG, 0, 0, 0, 0},
    {"half_wide_and_quarter_tall", rect(50, 50, 161, 61), WS_UI_REJECT_TOO_BIG, 0, 0, 0, 0},
    {"half_wide_but_short", rect(50, 50, 161, 60), -1, 50, 50, 161, 60},
    {"quarter_tall_but_narrow", rect(50, 50, 160, 200), -1, 50, 50, 160, 200},
};

class Classify : public PrepassWorld, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(Classify, CollectsOrRejects) {
    const ClassCase &c = GetParam();
    start(lay_out({slot(), c.command}));
    uint32_t rejected = 0;
    for (uint32_t r : ws_ui_reject) rejected += r;
    if (c.reject < 0) {
        ASSERT_EQ(ws_ui_prepass_count, 1u);
        EXPECT_EQ(rejected, 0u);
        const WsUiPrepassEntry &e = ws_ui_prepass[0];
        EXPECT_EQ((std::vector<int>{e.x, e.y, e.w, e.h}), (std::vector<int>{c.x, c.y, c.w, c.h}));
        EXPECT_EQ(e.word_count, c.command.size());
    } else {
        EXPECT_EQ(ws_ui_prepass_count, 0u);
        EXPECT_EQ(ws_ui_reject[c.reject], 1u);
        EXPECT_EQ(rejected, 1u);
    }
    run();
}

INSTANTIATE_TEST_SUITE_P(Table, Classify, ::testing::ValuesIn(kClasses),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Prepass, StopsAtACpuToVramTransferAndAtACommandRunningPastItsNode) {
    // The transfer's data words would read as commands.
    start(lay_out({slot(), join({rect(1, 1, 8, 8), {0xA0000000u, 0, xy(2, 1), 0x60FF00FFu}, rect(2, 2, 8, 8)})}));
    EXPECT_EQ(ws_ui_prepass_count, 1u);
    run();
    Node cut = rect(1, 1, 8, 8);
    cut.push_back(0x64808080u);  // a four-word command, one word in this node
    cut.push_back(xy(4, 4));
    start(lay_out({slot(), cut, rect(3, 3, 8, 8)}));
    EXPECT_EQ(ws_ui_prepass_count, 2u) << "the node after it is read again";
    run();
}

TEST_F(Prepass, NothingIsWalkedWithoutTheSquashOrInA43Frame) {
    const std::vector<Node> list = {slot(), rect(10, 10, 8, 8)};
    gpu_ws_set_auto_ui_squash(0);
    start(lay_out(list));
    EXPECT_EQ(ws_ui_prepass_node_count, 0u);
    run();
    gpu_ws_set_auto_ui_squash(1);
    gpu_ws_set_full_2d(0);  // no gameplay: presented at 4:3
    ASSERT_EQ(gpu_ws_present_native_43(), 1);
    start(lay_out(list));
    EXPECT_EQ(ws_ui_prepass_node_count, 0u);
    run();
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(4, 3, 0, 0, 1);  // no squash ratio
    start(lay_out(list));
    EXPECT_EQ(ws_ui_prepass_node_count, 0u);
    run();
}

// ---- grouping and anchors ---------------------------------------------------------------

struct JoinCase {
    const char *name;
    int gap;
    bool joined;
};

class IconJoin : public PrepassWorld, public ::testing::WithParamInterface<JoinCase> {};

// Two 8x8 icons on one text line, adjacent in the list, with different
// CLUTs (so different keys).
TEST_P(IconJoin, NeighboursInTheListJoinWithin24Pixels) {
    const JoinCase &c = GetParam();
    start(lay_out({slot(), join({icon8(100, 50, 0x7800), icon8(108 + c.gap, 50, 0x7801)})}));
    ASSERT_EQ(ws_ui_prepass_count, 2u);
    EXPECT_NE(ws_ui_prepass[0].key, ws_ui_prepass[1].key);
    EXPECT_EQ(ws_ui_prepass[0].root == ws_ui_prepass[1].root, c.joined);
    run();
}

INSTANTIATE_TEST_SUITE_P(Table, IconJoin,
                         ::testing::Values(JoinCase{"gap_20", 20, true}, JoinCase{"gap_24", 24, true},
                                           JoinCase{"gap_25", 25, false}, JoinCase{"gap_30", 30, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Prepass, GroupsAnchorAtTheEdgeOrCentreTheirExtentLiesNearest) {
    // Three groups, far apart in x and in y: 0..60, 140..180, 260..320.
    start(lay_out({slot(), join({rect(0, 10, 60, 8), rect(140, 100, 40, 8), rect(260, 200, 60, 8)})}));
    ASSERT_EQ(ws_ui_prepass_count, 3u);
    EXPECT_EQ(ws_ui_prepass[0].anchor, 0);
    EXPECT_EQ(ws_ui_prepass[1].anchor, 160);
    EXPECT_EQ(ws_ui_prepass[2].anchor, 320);
    EXPECT_EQ(ws_auto_ui_dense, 0);
    run();
}

TEST_F(Prepass, ManyEntriesWithoutGteGameModeAreDenseAtTheCentre) {
    Node many;
    for (int i = 0; i < 40; ++i) {
        const auto c = rect(8 * (i % 10), 20 * (i / 10), 4, 4);
        many.insert(many.end(), c.begin(), c.end());
    }
    start(lay_out({slot(), many}));
    ASSERT_EQ(ws_ui_prepass_count, 40u);
    EXPECT_EQ(ws_auto_ui_dense, 1);
    for (uint32_t i = 0; i < 40; ++i) {
        EXPECT_EQ(ws_ui_prepass[i].anchor, 160) << i;
        EXPECT_EQ(ws_ui_prepass[i].root, i);
    }
    GpuWsDebugInfo d;
    gpu_ws_get_debug(&d);
    EXPECT_EQ(d.auto_ui.dense, 1);
    EXPECT_EQ(d.auto_ui.ot_rank, 0);
    run();

    // With GTE game mode they are grouped (all at the left here).
    gpu_ws_set_gte_game_mode(1);
    start(lay_out({slot(), many}));
    EXPECT_EQ(ws_auto_ui_dense, 0);
    EXPECT_EQ(ws_ui_prepass[0].anchor, 0);
    run();
}

TEST_F(Prepass, OnlyTheHighestSlotIsKeptAndTheDropsAreRecorded) {
    Node low;
    for (int i = 0; i < 10; ++i) {
        const auto c = rect(i * 30, 100, 5 + i, 6);
        low.insert(low.end(), c.begin(), c.end());
    }
    start(lay_out({slot(), low, slot(), slot(), join({rect(280, 10, 8, 8), rect(290, 12, 8, 8)}), slot()}));
    ASSERT_EQ(ws_ui_prepass_count, 2u);
    EXPECT_EQ(ws_ui_prepass_rank, 2);
    EXPECT_EQ(ws_ui_prepass[0].rank, 2);
    EXPECT_EQ(ws_ui_prepass[0].x, 280);
    EXPECT_EQ(ws_ui_reject[WS_UI_REJECT_RANK], 10u);
    ASSERT_EQ(ws_ui_rankdrop_count, 8u);  // the first 8
    for (uint32_t i = 0; i < 8; ++i) {
        const WsUiRankDrop &d = ws_ui_rankdrop[i];
        EXPECT_EQ((std::vector<int>{d.x, d.y, d.w, d.h, d.rank, d.opcode}),
                  (std::vector<int>{int(i) * 30, 100, 5 + int(i), 6, 0, 0x60}));
    }
    run();
}

// ---- the squeeze while the list executes ------------------------------------------------

TEST_F(Prepass, CollectedRectanglesAreSqueezedTowardsTheirAnchor) {
    // A right-edge group and a left-edge one; the 3D-ish triangle of the
    // world below stays as it is.
    send({slot(), {0x20003F00u, xy(150, 150), xy(200, 150), xy(150, 200)}, slot(),
          join({rect(296, 20, 16, 8), rect(8, 40, 16, 8)})});
    // 320 + (296 - 320) 3/4 = 302, 16 x 3/4 = 12; 0 + 8 x 3/4 = 6.
    EXPECT_EQ(drawn_columns(24), (std::vector<int>{302, 303, 304, 305, 306, 307, 308, 309, 310, 311, 312, 313}));
    EXPECT_EQ(drawn_columns(44), (std::vector<int>{6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
    EXPECT_EQ(drawn_columns(160, 100, 250).front(), 150) << "the world is left alone";
    EXPECT_EQ(ws_auto_ui_candidate_count, 2u);
    EXPECT_EQ(ws_auto_ui_transform_count, 2u);
    GpuWsDebugInfo d;
    gpu_ws_get_debug(&d);
    EXPECT_EQ(d.auto_ui.configured, 1);
    EXPECT_EQ(d.auto_ui.ot_rank, 1);
    EXPECT_EQ(d.auto_ui.candidates, 2u);
    EXPECT_EQ(d.auto_ui.transforms, 2u);
    EXPECT_EQ(g_gpu.gp0_ot_rank, 0xFFFF) << "back to none at the end of the list";
}

TEST_F(Prepass, WithWidescreenOffNothingMoves) {
    gpu_ws_configure(16, 9, 0, 0, 0);
    send({slot(), rect(296, 20, 16, 8)});
    EXPECT_EQ(drawn_columns(24).front(), 296);
    EXPECT_EQ(drawn_columns(24).size(), 16u);
    EXPECT_EQ(ws_auto_ui_transform_count, 0u);
}

struct RewriteCase {
    const char *name;
    size_t node;  // the node whose first word the game rewrites
};

class Rewrite : public PrepassWorld, public ::testing::WithParamInterface<RewriteCase> {};

// The rewritten node is found when the walker begins it, whether it holds
// a collected primitive (the second rectangle) or not (the triangle).
TEST_P(Rewrite, APacketRewrittenAfterThePrepassDiscardsItForTheRestOfTheList) {
    start(lay_out({slot(), rect(296, 20, 16, 8), {0x20003F00u, xy(150, 150), xy(200, 150), xy(150, 200)},
                   rect(296, 40, 16, 8), rect(296, 60, 16, 8)}));
    ASSERT_EQ(ws_ui_prepass_count, 3u);
    put(word_at(GetParam().node, 0), get(word_at(GetParam().node, 0)) ^ 0x00FF00u);  // recoloured
    run();
    EXPECT_EQ(ws_ui_reject[WS_UI_REJECT_STALE], 1u);
    EXPECT_EQ(ws_ui_prepass_count, 0u);
    EXPECT_EQ(ws_auto_ui_transform_count, 1u);
    EXPECT_EQ(drawn_columns(24).front(), 302);  // squeezed before the change
    EXPECT_EQ(drawn_columns(44).front(), 296);
    EXPECT_EQ(drawn_columns(64).front(), 296);
}

INSTANTIATE_TEST_SUITE_P(Table, Rewrite,
                         ::testing::Values(RewriteCase{"ui_packet", 3}, RewriteCase{"world_packet", 2}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Prepass, ARelinkedNodeIsStaleToo) {
    start(lay_out({slot(), rect(296, 20, 16, 8), slot(), rect(296, 40, 16, 8)}));
    ASSERT_EQ(ws_ui_prepass_count, 1u);
    put(node_at[0], kEnd);  // the first slot now ends the list
    run();
    EXPECT_EQ(ws_ui_reject[WS_UI_REJECT_STALE], 1u);
    EXPECT_EQ(ws_ui_prepass_count, 0u);
    EXPECT_TRUE(drawn_columns(44).empty());
}

TEST_F(Prepass, ACommandChangedBeforeItRunsIsStale) {
    // The node is read as recorded, but the command the GPU executes is not
    // the one the prepass saw (here: given straight to GP0 from the same
    // address).
    start(lay_out({slot(), rect(296, 20, 16, 8)}));
    ASSERT_EQ(ws_ui_prepass_count, 1u);
    const uint32_t src = word_at(1, 0);
    gp0_from(src, rect(296, 20, 16, 9));
    EXPECT_EQ(ws_ui_reject[WS_UI_REJECT_STALE], 1u);
    EXPECT_EQ(ws_ui_prepass_count, 0u);
    run();
}

TEST_F(Prepass, AListWithoutAnEndIsAbandonedAfter262145Nodes) {
    // Empty nodes one word apart: a slot, a UI node, then slots up to the
    // limit; the last links on (no end) or ends the list.
    const uint32_t base = 0x10000u;
    auto chain = [&](uint32_t nodes, bool ended) {
        put(base, (base + 4u));
        put(base + 4u, 3u << 24 | (base + 20u));
        const std::vector<uint32_t> r = rect(296, 20, 16, 8);
        for (uint32_t k = 0; k < 3; ++k) put(base + 8u + 4u * k, r[k]);
        // The third node at base + 20 onwards.
        for (uint32_t i = 2; i < nodes; ++i) {
            const uint32_t at = base + 20u + 4u * (i - 2);
            put(at, i + 1 == nodes && ended ? kEnd : at + 4u);
        }
        gpu_ws_prepass_linked_list(base);
    };
    chain(262145, true);
    EXPECT_EQ(ws_ui_prepass_count, 1u);
    EXPECT_EQ(ws_ui_prepass_node_count, uint32_t(WS_UI_PREPASS_NODES));
    EXPECT_EQ(ws_ui_reject[WS_UI_REJECT_CAP], 262145u - WS_UI_PREPASS_NODES);
    chain(262146, true);
    EXPECT_EQ(ws_ui_prepass_count, 0u);
    EXPECT_EQ(ws_ui_prepass_node_count, 0u);

    // A node linking to itself, by DMA: the walker stops at its own limit
    // and nothing is squeezed.
    put(0x8000u, 0x8004u);
    put(0x8004u, 3u << 24 | 0x8004u);
    const std::vector<uint32_t> r = rect(296, 20, 16, 8);
    for (uint32_t k = 0; k < 3; ++k) put(0x8008u + 4u * k, r[k]);
    start(0x8000u);
    EXPECT_EQ(ws_ui_prepass_count, 0u);
    run();
    EXPECT_EQ(ws_auto_ui_transform_count, 0u);
}

TEST_F(Prepass, ADmaSnapshotTakenMidListRerunsThePrepassAndRestoresTheRank) {
    start(lay_out({slot(), slot(), slot(), rect(296, 20, 16, 8)}));
    ASSERT_EQ(ws_ui_prepass_count, 1u);
    // Three slots passed (rank 2), the UI node not yet begun.
    for (int i = 0; i < 1000 && g_gpu.gp0_ot_rank != 2; ++i) psx_advance_cycles(1);
    ASSERT_TRUE(busy());
    ASSERT_EQ(g_gpu.gp0_ot_rank, 2);
    std::vector<uint8_t> saved(dma_snapshot_bytes());
    dma_snapshot_write(saved.data());

    // Meanwhile another list ran to its end and left its own prepass.
    dma_init();
    psx_write_word(DMA_REG_DPCR, 0x800u);
    start(lay_out({slot(), rect(8, 100, 8, 8)}, 0x60000u));
    run();
    ASSERT_EQ(ws_ui_prepass[0].x, 8);
    ASSERT_EQ(g_gpu.gp0_ot_rank, 0xFFFF);

    ASSERT_EQ(dma_snapshot_read(saved.data(), uint32_t(saved.size())), 1);
    ASSERT_EQ(ws_ui_prepass_count, 1u);
    EXPECT_EQ(ws_ui_prepass[0].x, 296);
    EXPECT_EQ(g_gpu.gp0_ot_rank, 2);
    const uint64_t before = ws_auto_ui_transform_count;
    run();
    EXPECT_EQ(ws_auto_ui_transform_count, before + 1);
    EXPECT_EQ(drawn_columns(24).front(), 302);
}

// ---- the debug JSON ---------------------------------------------------------------------

TEST_F(Prepass, TheGroupsJsonParses) {
    Node low;
    for (int i = 0; i < 3; ++i) {
        const auto c = rect(i * 30, 100, 5, 6);
        low.insert(low.end(), c.begin(), c.end());
    }
    start(lay_out({slot(), low, slot(), join({rect(280, 10, 8, 8), icon8(290, 12, 0x7800), tquad(0, 200, 8, 8)}),
                   rect(0, 0, 320, 240)}));
    std::vector<char> buf(16384);
    const int n = psx_ws_ui_groups_json(buf.data(), int(buf.size()));
    ASSERT_GT(n, 0);
    EXPECT_EQ(size_t(n), std::strlen(buf.data()));
    EXPECT_EQ(psx_ws_ui_groups_json(buf.data(), 40), -1) << "too small a buffer is refused";
    ScratchDir dir("ws_ui_groups");
    ASSERT_TRUE(dir.ok());
    {
        std::ofstream f(dir.file("groups.json"));
        psx_ws_ui_groups_json(buf.data(), int(buf.size()));
        f << "{" << buf.data() << "}";
    }
    const ToolRun r = run_tool(PSX_PYTHON3,
                               "-c 'import json,sys\n"
                               "d = json.load(open(sys.argv[1]))\n"
                               "print(d[\"active\"], d[\"squash\"], d[\"dense\"], d[\"rank\"], d[\"disp_w\"], "
                               "d[\"join_gap\"], d[\"n\"], d[\"rejected\"][\"rank\"], d[\"rejected\"][\"too_big\"])\n"
                               "for e in d[\"rank_dropped\"]: print(e[\"op\"], e[\"rank\"], e[\"x\"])\n"
                               "for e in d[\"items\"]: print(e[\"i\"], e[\"op\"], e[\"x\"], e[\"band\"], "
                               "e[\"family\"], e[\"anchor\"], e[\"root\"])' " +
                                   shell_word(dir.file("groups.json")));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output,
              "1 1 0 1 320 24 3 3 1\n"
              "60 0 0\n60 0 30\n60 0 60\n"
              "0 60 280 0 2 320 0\n"
              "1 74 290 0 2 320 0\n"
              "2 2c 0 8 1 0 2\n");
    run();
}

}  // namespace
