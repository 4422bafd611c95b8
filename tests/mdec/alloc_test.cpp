// Allocation failures, which no real allocator gives on demand: realloc is
// intercepted at link time and fails the calls a test names. A failed
// parameter buffer drops the command, a failed output buffer skips that
// macroblock while decoding goes on, and a failed restore leaves the live
// decoder as it was. Each case runs in a fresh process (the death-test
// machinery re-runs the test binary), so the buffers grow from nothing.
#include "mdec_test_util.h"

#include <cstdio>
#include <set>

#include "mdec_encoder.h"
#include "mdec_section.h"

namespace {
bool g_armed = false;
int g_calls = 0;
std::set<int> g_fail;  // call numbers since arming
}  // namespace

extern "C" {
void *__real_realloc(void *p, size_t n);

void *__wrap_realloc(void *p, size_t n) {
    if (g_armed && g_fail.count(g_calls++)) return nullptr;
    return __real_realloc(p, n);
}
}

using namespace mdec_test;

namespace {

void arm(std::set<int> fail) {
    g_fail = std::move(fail);
    g_calls = 0;
    g_armed = true;
}

// Leaves the process with 0 when ok holds, else names what failed.
void verdict(bool ok, const char *what) {
    if (!ok) std::fprintf(stderr, "failed: %s\n", what);
    std::_Exit(ok ? 0 : 1);
}

class MdecAlloc : public MdecTest {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        MdecTest::SetUp();
    }
};

TEST_F(MdecAlloc, ParameterBufferFailureDropsTheCommand) {
    auto body = [] {
        arm({0});
        put(decode_command(3, false, false, 4));
        const MdecDebugState s = state();
        const bool dropped = s.busy == 0 && s.expected == 0 && s.received == 0 && status() == 0x8604FFFFu;
        // The next word is a command again, and its buffer can grow.
        put(0x60000000u);
        const MdecDebugState t = state();
        verdict(dropped && t.busy == 1 && t.expected == 64 && t.command == 0x60000000u, "the dropped command");
    };
    EXPECT_EXIT(body(), ::testing::ExitedWithCode(0), "");
}

TEST_F(MdecAlloc, OutputBufferFailureSkipsOneMacroblock) {
    auto body = [] {
        // Eight macroblocks in 24 bits: the buffer starts at 4,096 bytes
        // (five of 768) and doubles at the sixth, which fails; the seventh
        // grows it again.
        mdec_ref::Tables model = mdec_ref::start_tables();
        const auto matrix = mdec_enc::idct_matrix();
        send_halfwords(kSetMatrix, std::vector<uint16_t>(matrix.begin(), matrix.end()));
        mdec_ref::load_matrix(model, matrix.data());
        std::vector<uint16_t> h;
        for (int i = 0; i < 48; ++i) h.insert(h.end(), {uint16_t((i * 37) % 1024), 0xFE00});
        const uint32_t command = decode_command(2, false, false, word_count(h));
        const std::vector<uint32_t> w = words_of(h);
        put(command);
        for (size_t i = 0; i + 1 < w.size(); ++i) put(w[i]);
        arm({1});
        put(w.back());
        std::vector<uint8_t> want = mdec_ref::decode(model, command, h).out;
        want.erase(want.begin() + 5 * 768, want.begin() + 6 * 768);
        const MdecDebugState s = state();
        verdict(s.macroblocks == 7 && s.blocks == 48 && s.end_reason == 1 && drain() == want, "the skipped macroblock");
    };
    EXPECT_EXIT(body(), ::testing::ExitedWithCode(0), "");
}

TEST_F(MdecAlloc, FailedRestoreLeavesTheDecoder) {
    auto body = [] {
        send_halfwords(decode_command(1, false, false, 1), {0x0005, 0xFE00});
        put(decode_command(3, false, false, 20));
        put(0x12345678u);
        std::vector<uint8_t> live(mdec_snapshot_bytes());
        mdec_snapshot_write(live.data());

        // A section collecting 600 halfwords: more than the live buffer.
        Section s;
        s.command = decode_command(3, false, false, 300);
        s.expected = 600;
        s.flags[4] = 1;
        s.params = std::vector<uint16_t>(10, 7);
        const std::vector<uint8_t> b = s.bytes();
        arm({0});
        const bool refused = mdec_snapshot_read(b.data(), uint32_t(b.size())) == 0;
        std::vector<uint8_t> after(mdec_snapshot_bytes());
        mdec_snapshot_write(after.data());
        const bool restored = mdec_snapshot_read(b.data(), uint32_t(b.size())) == 1;
        verdict(refused && after == live && restored && state().expected == 600, "the failed restore");
    };
    EXPECT_EXIT(body(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
