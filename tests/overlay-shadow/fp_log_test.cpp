// The first-pass log: the environment switch, the ring of the newest
// 65,536 calls and its file (JSON, oldest first, zlib CRCs of r1-LO), and
// a file that cannot be written.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "diag_world.h"

using namespace diag_test;

namespace {

// The registers of call i before (out false) and after it.
void regs_for(uint64_t i, bool out, uint32_t regs[34]) {
    for (int r = 0; r < 34; ++r) regs[r] = uint32_t(i * 2654435761u) ^ uint32_t(r * 0x01000193u) ^ (out ? 0xA5A5A5A5u : 0);
    regs[0] = 0;
}

uint32_t zlib_crc_r1_lo(const uint32_t regs[34]) {
    uint8_t bytes[33 * 4];
    for (int i = 0; i < 33; ++i)
        for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = uint8_t(regs[i + 1] >> (8 * b));
    return uint32_t(crc32(crc32(0L, Z_NULL, 0), bytes, sizeof bytes));
}

void log_calls(uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) {
        uint32_t in[34], out[34];
        regs_for(i, false, in);
        regs_for(i, true, out);
        OverlayRegsSnapshot before{};
        std::memcpy(before.gpr, in, sizeof before.gpr);
        before.hi = in[32];
        before.lo = in[33];
        CPUState cpu{};
        std::memcpy(cpu.gpr, out, sizeof cpu.gpr);
        cpu.hi = out[32];
        cpu.lo = out[33];
        overlay_fp_log(0x80100000u + uint32_t(i % 4096) * 4, &before, &cpu, int(i & 1));
    }
}

class FpLog : public DiagWorld {
protected:
    void TearDown() override {
        unsetenv("PSX_OVERLAY_FP_LOG");
        overlay_fp_reset();
    }
};

} // namespace

TEST_F(FpLog, EnvironmentIsReadOnceUntilReset) {
    struct Case {
        const char *value; // null: unset
        int enabled;
    };
    const Case cases[] = {{nullptr, 0}, {"", 0}, {"0", 0}, {"0yes", 0}, {"1", 1}, {"yes", 1}, {"x0", 1}};
    for (const Case &c : cases) {
        if (c.value)
            setenv("PSX_OVERLAY_FP_LOG", c.value, 1);
        else
            unsetenv("PSX_OVERLAY_FP_LOG");
        overlay_fp_reset();
        EXPECT_EQ(overlay_fp_enabled(), c.enabled) << (c.value ? c.value : "(unset)");
        // Cached: a later change of the environment is not seen.
        setenv("PSX_OVERLAY_FP_LOG", c.enabled ? "0" : "1", 1);
        EXPECT_EQ(overlay_fp_enabled(), c.enabled) << (c.value ? c.value : "(unset)");
    }
}

TEST_F(FpLog, SnapshotAndCrcMatchZlib) {
    CPUState cpu{};
    uint32_t regs[34];
    regs_for(7, false, regs);
    std::memcpy(cpu.gpr, regs, sizeof cpu.gpr);
    cpu.hi = regs[32];
    cpu.lo = regs[33];
    OverlayRegsSnapshot snap{};
    overlay_regs_snap(&snap, &cpu);
    EXPECT_EQ(0, std::memcmp(snap.gpr, regs, sizeof snap.gpr));
    EXPECT_EQ(snap.hi, regs[32]);
    EXPECT_EQ(snap.lo, regs[33]);
    EXPECT_EQ(overlay_regs_crc(&cpu), zlib_crc_r1_lo(regs));
    // r0 takes no part.
    cpu.gpr[0] = 0x12345678u;
    EXPECT_EQ(overlay_regs_crc(&cpu), zlib_crc_r1_lo(regs));
}

// 70,000 calls: the file holds the newest 65,536, oldest first, each with
// 34 registers a side and the CRCs zlib computes over r1-LO.
TEST_F(FpLog, FileHoldsTheNewestRecordsOldestFirst) {
    overlay_fp_reset();
    const uint64_t kCalls = 70000, kKept = OVERLAY_FP_RING;
    log_calls(kCalls);
    const std::string path = dir.file("fp.json");
    ASSERT_EQ(overlay_loader_write_fp_file(path.c_str()), int(kKept));
    const std::string text = slurp(path);
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(text.front(), '[');
    EXPECT_EQ(text.substr(text.size() - 2), "]\n");
    EXPECT_NE(text.find("},\n{"), std::string::npos);

    // Python reads it and lists each record as one line of numbers, after
    // checking the keys, their order and the register counts.
    const std::string flat = dir.file("fp.txt");
    const std::string script =
        "import json,sys\n"
        "d=json.load(open(sys.argv[1]))\n"
        "keys=['seq','cycle','addr','in','out','native','in_regs','out_regs']\n"
        "o=open(sys.argv[2],'w')\n"
        "for r in d:\n"
        "  assert list(r.keys())==keys, list(r.keys())\n"
        "  assert len(r['in_regs'])==34 and len(r['out_regs'])==34\n"
        "  for k in ('addr','in','out'): assert r[k].startswith('0x') and len(r[k])==10 and r[k][2:].upper()==r[k][2:]\n"
        "  v=[r['seq'],r['cycle'],int(r['addr'],16),int(r['in'],16),int(r['out'],16),r['native']]\n"
        "  v+= [int(x,16) for x in r['in_regs']]+[int(x,16) for x in r['out_regs']]\n"
        "  o.write(' '.join(map(str,v))+'\\n')\n";
    const std::string script_path = dir.file("check.py");
    write_file(script_path, script);
    ASSERT_TRUE(run("python3 '" + script_path + "' '" + path + "' '" + flat + "'"));

    std::ifstream in(flat);
    uint64_t expected_seq = kCalls - kKept, lines = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        unsigned long long seq, cycle, addr, crc_in, crc_out;
        int native;
        s >> seq >> cycle >> addr >> crc_in >> crc_out >> native;
        uint32_t got_in[34], got_out[34], want_in[34], want_out[34];
        for (uint32_t &v : got_in) s >> v;
        for (uint32_t &v : got_out) s >> v;
        ASSERT_FALSE(s.fail()) << line;
        ASSERT_EQ(seq, expected_seq);
        regs_for(seq, false, want_in);
        regs_for(seq, true, want_out);
        ASSERT_EQ(0, std::memcmp(got_in, want_in, sizeof want_in)) << seq;
        ASSERT_EQ(0, std::memcmp(got_out, want_out, sizeof want_out)) << seq;
        ASSERT_EQ(crc_in, zlib_crc_r1_lo(want_in)) << seq;
        ASSERT_EQ(crc_out, zlib_crc_r1_lo(want_out)) << seq;
        ASSERT_EQ(addr, 0x00100000u + (seq % 4096) * 4) << seq;
        ASSERT_EQ(native, int(seq & 1)) << seq;
        ASSERT_EQ(cycle, psx_get_cycle_count());
        ++expected_seq;
        ++lines;
    }
    EXPECT_EQ(lines, kKept);
}

TEST_F(FpLog, EmptyRingWritesAnEmptyArray) {
    overlay_fp_reset();
    const std::string path = dir.file("empty.json");
    ASSERT_EQ(overlay_loader_write_fp_file(path.c_str()), 0);
    EXPECT_EQ(slurp(path), "[]\n");
}

TEST_F(FpLog, UncreatableFileAnswersMinusOne) {
    overlay_fp_reset();
    log_calls(3);
    EXPECT_EQ(overlay_loader_write_fp_file(dir.file("missing/fp.json").c_str()), -1);
    EXPECT_EQ(overlay_loader_write_fp_file(""), -1);
    EXPECT_EQ(overlay_loader_write_fp_file(nullptr), -1);
    EXPECT_FALSE(fs::exists(dir.file("missing")));
}

// A write that fails part-way (the file size limit) leaves the existing
// file as it was and no temporary file behind.
TEST_F(FpLog, FailedWriteLeavesTheOldFile) {
    overlay_fp_reset();
    log_calls(2000); // about 1.5 MB of text
    const std::string path = dir.file("fp.json");
    const std::string old = "[\"the previous file\"]\n";
    write_file(path, old);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim{64 * 1024, 64 * 1024};
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(2);
        _exit(overlay_loader_write_fp_file(path.c_str()) == -1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(slurp(path), old);
    for (const auto &e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();

    // Without the limit the same write replaces it.
    EXPECT_EQ(overlay_loader_write_fp_file(path.c_str()), 2000);
    EXPECT_NE(slurp(path), old);
}
