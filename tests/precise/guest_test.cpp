// End to end: the guest program slice_irq (guest/slice_irq) under our
// BIOS, translated, run by the headless runner's machine in this process,
// once with PSX_PRECISE_SLICE unset and once with it set. Root counter 2
// fires k cycles into a long straight-line block of warm cached code; the
// interrupt's handler records EPC. Translated code takes the interrupt at
// the block's end; a precise slice takes it before the instruction it fell
// due at. The soak of 100,000 deliveries inside slices is watched at the
// program's character output, always the same point of its main loop:
// the dispatch, defer and exception depths and the host stack stay where
// they were. Each run is a child process (the machine runs once per
// process).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_cycles.h"
#include "core/psx_precise_slice.h"
#include "tests/support/scratch_dir.h"
#include "tools/headless/headless_options.h"
#include "tools/headless/headless_run.h"

namespace {

constexpr uint32_t kMailbox = 0x001FFF00u;  // guest/lib/mailbox.h
constexpr int kResults = 11;
constexpr uint32_t kProbes[4] = {1, 2, 77, 200};
constexpr uint32_t kSoak = 100000;

// What the run's character output saw, a line per call: the dispatch,
// defer and exception depths, the precise mode and the host stack.
struct Depths {
    int dispatch, defer, nest, precise;
    uintptr_t stack;
    bool operator==(const Depths &o) const {
        return dispatch == o.dispatch && defer == o.defer && nest == o.nest && precise == o.precise &&
               stack == o.stack;
    }
};

PsxDispatchObserver s_runner_observer = nullptr;
std::vector<Depths> s_depths;

__attribute__((noinline)) uint32_t watch(CPUState *cpu, uint32_t target) {
    if ((target & 0x1FFFFFFFu) == 0xA0u && cpu->gpr[9] == 0x3Cu)
        s_depths.push_back(Depths{g_psx_dispatch_depth, g_psx_cyc_bb_defer, psx_exception_nest_depth(), g_precise_mode,
                                  (uintptr_t)__builtin_frame_address(0)});
    return s_runner_observer ? s_runner_observer(cpu, target) : target;
}

// The runner sets its observer before the first frame; ours goes in front.
void frame_hook(uint64_t) {
    if (g_psx_dispatch_observer != watch) {
        s_runner_observer = g_psx_dispatch_observer;
        g_psx_dispatch_observer = watch;
    }
}

[[noreturn]] void child(bool precise, const std::string &result_path) {
    if (!std::freopen("/dev/null", "w", stdout)) _exit(9);
    if (precise) {
        setenv("PSX_PRECISE_SLICE", "1", 1);
    } else {
        unsetenv("PSX_PRECISE_SLICE");
    }
    unsetenv("PSX_PRECISE_ALWAYS");
    unsetenv("PSX_PRECISE_MARGIN");
    std::vector<uint8_t> bios;
    std::string error;
    if (!headless_read_bios(PSX_KIT_BIOS_PATH, bios, error)) _exit(11);
    const PsxBiosBackend *backend = headless_backend_for(bios);
    if (!backend) _exit(12);
    auto exe = headless_read_exe(std::string(PSX_GUEST_DIR) + "/slice_irq.exe", 2u << 20, error, error);
    if (!exe) _exit(13);
    HeadlessOptions o;
    o.exe = "slice_irq.exe";
    o.frames = 20000;
    o.frames_given = true;
    o.until_exit = true;
    o.frame_hook = frame_hook;
    const HeadlessRunEnd end = headless_run_here(o, PSX_KIT_BIOS_PATH, backend, exe);
    if (!end.stopped || !end.loaded || end.limit) _exit(14);
    std::ofstream out(result_path, std::ios::binary);
    for (int i = 0; i < kResults; ++i) out << memory_peek_ram_word(kMailbox + 0x20 + 4 * i) << "\n";
    out << g_psx_precise_slice << " " << g_slice_fired << " " << g_slice_irq_taken << "\n";
    for (const Depths &d : s_depths)
        out << d.dispatch << " " << d.defer << " " << d.nest << " " << d.precise << " " << d.stack << "\n";
    out << "tty " << end.tty.size() << "\n" << end.tty;
    out.close();
    _exit(out ? 0 : 15);
}

struct GuestRun {
    uint32_t result[kResults] = {};
    int slice_setting = -1;
    uint64_t fired = 0, taken = 0;
    std::vector<Depths> depths;
    std::string tty;
};

GuestRun run(bool precise) {
    ScratchDir dir("precise_guest");
    EXPECT_TRUE(dir.ok());
    const std::string result = dir.file("result.txt");
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) child(precise, result);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run failed (status " << status << ")";
    GuestRun r;
    std::ifstream in(result);
    for (uint32_t &w : r.result) in >> w;
    in >> r.slice_setting >> r.fired >> r.taken;
    std::string word;
    while (in >> word && word != "tty") {
        Depths d{};
        d.dispatch = std::stoi(word);
        in >> d.defer >> d.nest >> d.precise >> d.stack;
        r.depths.push_back(d);
    }
    size_t size = 0;
    in >> size;
    in.get();
    r.tty.resize(size);
    in.read(r.tty.data(), (std::streamsize)size);
    return r;
}

TEST(SliceIrqGuest, TakesTheInterruptAtTheBlockEndUnslicedAndAtItsInstructionInASlice) {
    const GuestRun plain = run(false);
    const GuestRun sliced = run(true);
    const uint32_t block = plain.result[0], end = plain.result[1];
    ASSERT_GT(end, block + 4 * 200) << "the block is longer than the last probe";

    EXPECT_EQ(plain.slice_setting, 0);
    EXPECT_EQ(plain.fired, 0u) << "nothing sliced";
    for (int i = 0; i < 4; ++i) EXPECT_EQ(plain.result[2 + i], end) << "probe k=" << kProbes[i];
    EXPECT_EQ(plain.result[10], 0u) << "no soak interrupt inside the block";

    // The counter restarts at the mode store with target k+2, two one-cycle
    // instructions before the block (slice_block.S), and in warm cached
    // code every instruction of the block costs one cycle: the interrupt is
    // due during instruction k-1 and taken before instruction k, EPC =
    // block + 4k.
    EXPECT_EQ(sliced.slice_setting, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sliced.result[2 + i], block + 4 * kProbes[i]) << "probe k=" << kProbes[i];
    EXPECT_EQ(sliced.result[10], kSoak) << "every soak interrupt inside the block";
    EXPECT_GE(sliced.taken, kSoak + 4);
    EXPECT_GE(sliced.fired, sliced.taken);

    // Everything else is the same.
    for (int i : {0, 1, 6, 7, 8, 9}) EXPECT_EQ(sliced.result[i], plain.result[i]) << "result " << i;
    EXPECT_EQ(plain.result[6], 4u);
    EXPECT_EQ(plain.result[8], kSoak);
    EXPECT_EQ(sliced.tty, plain.tty);
    EXPECT_NE(sliced.tty.find("soak 100000\nslice_irq done\n"), std::string::npos) << sliced.tty;

    // The soak's character output, ten lines of it, always met the same
    // depths and host stack.
    for (const GuestRun *r : {&plain, &sliced}) {
        ASSERT_GE(r->depths.size(), 10u * 11u);
        const Depths &first = r->depths.front();
        EXPECT_EQ(first.precise, 0);
        EXPECT_EQ(first.nest, 0);
        size_t same = 0;
        for (const Depths &d : r->depths) same += d == first;
        EXPECT_EQ(same, r->depths.size()) << "depths moved (" << (r == &plain ? "unsliced" : "sliced") << ")";
    }
}

}  // namespace
