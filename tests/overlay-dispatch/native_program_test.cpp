// The overlay host's images turned into shards by our code generator
// (tolvane shard, gcc and tcc) and run natively: the manifests name the
// image's bytes, the loader accepts the shards, and psx-headless running
// the overlay program from its disc with --overlay-cache gives the same
// text and mailbox natively as interpreted, interprets fewer instructions
// by at least what the overlay functions (all but the patched pair)
// execute, ends the quiet variant on the same cycle, loads each image's
// shard once, and gives the patched function's new answers interpreted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "config/config_loader.h"
#include "core/dirty_ram_interp.h"
#include "core/memory.h"
#include "guest/overlay_host/overlay_host.h"
#include "host_images.h"
#include "overlays/overlay_cache.h"
#include "overlays/overlay_loader.h"
#include "overlays/overlay_loader_tables.h"
#include "overlays/overlay_manifest.h"
#include "overlays/overlay_messages.h"
#include "tests/support/device_world.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"


namespace {

const std::string kGuest = PSX_GUEST_DIR;
// Initialised from kGuest, so it has to stay below it: globals of one file are set up in the order
// they are written.
const std::string kToml = kGuest + "/overlay_host.toml";
const char *kGame = "TOLV-00005";

// A file that cannot be opened gives an empty vector and no error, so a caller that indexes the
// result needs the file to be there.
std::vector<uint8_t> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Puts the word together byte by byte, so the host's own byte order does not matter: 01 02 00 80
// gives 0x80000201. The index is not checked; four bytes must exist from at on.
uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Eight upper-case digits, zero-padded and without 0x: 0x100000 gives "00100000".
std::string hex8(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

// Reads the table at the head of an image: a count word, then that many entry addresses. With a
// count of 3 they lie at offsets 4, 8 and 12. The order is kept, because overlay_instructions
// picks an entry by its position here.
std::vector<uint32_t> entries_of(const std::vector<uint8_t> &image) {
    std::vector<uint32_t> e;
    for (uint32_t i = 0; i < le32(image, 0); ++i) e.push_back(le32(image, 4 + 4 * i));
    return e;
}

// Taken from the same TOML that headless() passes as --game-config, and given both to the
// generator and to overlay_loader_init, so that all sides work from one configuration.
uint32_t config_hash() { return TolvaneV4::overlay_codegen_config_hash(TolvaneV4::load_game_config(kToml)); }

// The generator's shard of an image in the cache root; its summary line.
ToolRun generate(const std::string &image, const std::string &root, const char *compiler, const char *cc) {
    std::string args = shell_word(std::string(PSX_SOURCE_DIR) + "/tolvane/tolvane_cli.py") + "shard --image " +
                       shell_word(image) + "--load-address 0x80100000 --out-dir " + shell_word(root) +
                       "--game-id " + kGame + " --config-hash " + hex8(config_hash()) + " --compiler " + compiler +
                       " --cc " + shell_word(cc) + "--runtime-include " + shell_word(PSX_SOURCE_DIR);
    // The entries come from the image's own table, which is why the tests can expect as many
    // functions in a shard as entries_of returns.
    for (uint32_t e : entries_of(read_file(image))) args += " --entry " + hex8(e);
    return run_tool(PSX_PYTHON3, args);
}

// Takes the text between "shard: " (7 characters) and the next space: "shard: /c/x.so 5" gives
// "/c/x.so". With no such text the result is empty, and the manifest test stops on that.
std::string shard_path_of(const ToolRun &r) {
    const size_t at = r.output.find("shard: ");
    if (at == std::string::npos) return "";
    const size_t end = r.output.find(' ', at + 7);
    return r.output.substr(at + 7, end - at - 7);
}

// The position counts: 0 is A and 1 is B, both here and in Caches::shards.
const char *const kImages[] = {"OVLA.BIN", "OVLB.BIN"};
// The name serves twice, as the generator's --compiler value and in the scratch directory's name;
// cc is the path of the compiler to run.
struct Flavour {
    const char *name, *cc;
};
const Flavour kFlavours[] = {{"gcc", PSX_SHARD_GCC_PATH}, {"tcc", PSX_SHARD_TCC_PATH}};

// The caches of the suite: one per flavour, each with both images' shards.
class Caches {
public:
    // Runs the generator four times, two flavours by two images. A failed run still pushes its
    // path, possibly empty, so that shards[f][i] keeps matching kImages[i]; the failure itself is
    // kept in ok and outputs.
    Caches() {
        for (int f = 0; f < 2; ++f) {
            dirs[f] = new ScratchDir(std::string("overlay_cache_") + kFlavours[f].name);
            chmod(dirs[f]->path().c_str(), 0755);
            for (const char *image : kImages) {
                const ToolRun r = generate(kGuest + "/overlay_host/" + image, dirs[f]->path(), kFlavours[f].name,
                                           kFlavours[f].cc);
                outputs[f] += r.output;
                ok[f] = ok[f] && r.status == 0;
                shards[f].push_back(shard_path_of(r));
            }
        }
    }
    ~Caches() {
        for (ScratchDir *d : dirs) delete d;
    }
    ScratchDir *dirs[2] = {};
    bool ok[2] = {true, true};
    std::string outputs[2];
    std::vector<std::string> shards[2]; // A's, then B's
};

// Built on the first call and shared by both suites, so the generator runs once per process
// whichever test comes first. The directories last until the program exits.
Caches &caches() {
    static Caches c;
    return c;
}

TEST(GeneratedShards, ManifestsNameTheImagesBytesAndTheirRangesHoldTheirEntries) {
    for (int f = 0; f < 2; ++f) {
        ASSERT_TRUE(caches().ok[f]) << caches().outputs[f];
        for (int i = 0; i < 2; ++i) {
            const std::vector<uint8_t> image = read_file(kGuest + "/overlay_host/" + kImages[i]);
            const std::string &so = caches().shards[f][size_t(i)];
            SCOPED_TRACE(so);
            // Has to stop on an empty path, since the manifest's name is made below by cutting
            // three characters off it.
            ASSERT_FALSE(so.empty());
            // The name: the image's physical base and its CRC-32.
            const uint32_t crc = uint32_t(crc32(0, image.data(), uInt(image.size())));
            char name[40];
            // A CRC of 0x1A2B would give "/00100000_00001A2B.so". The name is searched for within
            // the path, so the directories above it are left open.
            std::snprintf(name, sizeof name, "/%08X_%08X.so", 0x00100000u, crc);
            EXPECT_NE(so.find(name), std::string::npos);
            int count = 0, has_pair = 0, provenance = 0;
            uint64_t pair = 0;
            uint32_t segment = 0;
            // The manifest lies beside the shard, with .ranges in place of .so. The array returned
            // belongs to this test, which frees it after the loop.
            PsxOverlayManifestFunc *funcs =
                parse_manifest((so.substr(0, so.size() - 3) + ".ranges").c_str(), &count, &pair, &has_pair,
                               &provenance, &segment);
            ASSERT_NE(funcs, nullptr) << overlay_manifest_last_error();
            EXPECT_EQ(count, int(entries_of(image).size()));
            EXPECT_EQ(has_pair, 1);
            EXPECT_EQ(provenance, OVERLAY_MANIFEST_PROVENANCE_HOSTED);
            EXPECT_EQ(segment, 0x80000000u);
            for (int k = 0; k < count; ++k) {
                const PsxOverlayManifestFunc &fn = funcs[k];
                // The starting value of zlib's CRC. Each range continues from the one before, so
                // the result is the CRC of all the function's ranges joined in manifest order;
                // another order would give another value.
                uLong want = crc32(0, Z_NULL, 0);
                bool holds_entry = false;
                for (int r = 0; r < fn.range_count; ++r) {
                    const uint32_t off = fn.range_start[r] - OVL_BASE, len = fn.range_len[r];
                    // Checked before the bytes are read. A range starting below OVL_BASE wraps to
                    // a huge offset, and the 64-bit sum keeps it huge: offset 0xFFFFFFFC with
                    // length 8 gives 0x100000004, where a 32-bit sum would give 4 and pass.
                    ASSERT_LE(uint64_t(off) + len, image.size()) << "a range beyond the image";
                    want = crc32(want, image.data() + off, len);
                    holds_entry = holds_entry || (fn.entry >= fn.range_start[r] && fn.entry < fn.range_start[r] + len);
                }
                EXPECT_EQ(fn.crc, uint32_t(want)) << hex8(fn.entry);
                EXPECT_TRUE(holds_entry) << hex8(fn.entry);
                EXPECT_TRUE(man_structurally_valid(&fn)) << hex8(fn.entry);
            }
            std::free(funcs);
        }
    }
}

TEST(GeneratedShards, TheLoaderAcceptsThemWithEveryFunctionValidOverItsImage) {
    CPUState cpu{};
    device_world_init(&cpu, 1000000);
    // With nothing in the cache directory, the shards come in through the load_one_dll calls
    // below.
    ScratchDir empty("overlay_empty_cache");
    overlay_loader_init(empty.path().c_str(), kGame, config_hash());
    for (int i = 0; i < 2; ++i) {
        const std::vector<uint8_t> image = read_file(kGuest + "/overlay_host/" + kImages[i]);
        // The image goes into RAM before its shards are loaded, as their functions are to be valid
        // over these bytes. The mask turns the address into a RAM offset: 0x80100000 becomes
        // 0x00100000.
        std::memcpy(memory_get_ram_ptr() + (OVL_BASE & 0x1FFFFFFFu), image.data(), image.size());
        for (int f = 0; f < 2; ++f) {
            const std::string &so = caches().shards[f][size_t(i)];
            // New candidates are added at the end of the table, so those from here up to the new
            // count are this shard's. Earlier ones are left out: A's no longer have their image in
            // RAM once B is copied over it.
            const int before = g_overlay_cand_count;
            EXPECT_EQ(load_one_dll(so.c_str(), nullptr), int(entries_of(image).size()))
                << so << ": " << overlay_loader_last_msg();
            for (int c = before; c < g_overlay_cand_count; ++c)
                EXPECT_EQ(g_overlay_cands[c].state, OVERLAY_CAND_VALID) << so << " " << hex8(g_overlay_cands[c].entry);
        }
    }
}

// ------------------------------------------------------------ end to end

struct HostRun {
    ToolRun run;
    std::string tty;
    std::vector<uint8_t> mailbox;
    // Reads the number after key on the first line that begins with line_start: "summary:
    // cycles=900" with "cycles=" gives 900. All ones means that the line, or the key on it, is
    // missing; later lines are not tried.
    uint64_t figure(const std::string &line_start, const std::string &key) const {
        std::istringstream in(run.output);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(line_start, 0) != 0) continue;
            const size_t at = line.find(key);
            if (at == std::string::npos) return ~0ull;
            return std::stoull(line.substr(at + key.size()));
        }
        return ~0ull;
    }
    uint64_t interpreted() const { return figure("interpreted:", "interpreted: "); }
    uint64_t cycles() const { return figure("summary:", "cycles="); }
    uint64_t overlay(const char *key) const { return figure("overlay:", std::string(key) + "="); }
};

HostRun headless(const ScratchDir &dir, const std::string &disc, const std::string &cache, const std::string &env) {
    // The text and the RAM dump go to fixed names inside dir, so runs going on at the same time
    // each need a directory of their own. 0x60 bytes from 0x801FFF00 are the mailbox.
    const std::string args = "--bios " + shell_word(PSX_KIT_BIOS) + "--disc " +
                             shell_word(kGuest + "/disc/" + disc + ".cue") + "--tty " +
                             shell_word(dir.file("tty.txt")) + "--ram " + shell_word(dir.file("mbx")) +
                             "0x801FFF00 0x60 --game-config " + shell_word(kToml) + "--overlay-cache " +
                             shell_word(cache) + "--until-tty 'overlay_host done' --frames 1200";
    // The tool has to finish before its two output files are read back.
    HostRun r{run_tool(PSX_HEADLESS_OVERLAY_HOST, args, env), "", {}};
    r.tty = dir.read("tty.txt");
    r.mailbox = read_file(dir.file("mbx"));
    return r;
}

// Indexes into the runs[] table of SetUpTestSuite, whose rows must keep this order; kRuns is their
// number and sizes the arrays.
enum { kGccFixed, kTccFixed, kOffFixed, kGccQuiet, kOffQuiet, kRuns };

// Makes the five runs once for the whole suite; the tests just read the stored results, so they do
// not depend on each other's order.
class Program : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Caches &c = caches();
        const std::string gcc = c.dirs[0]->path(), tcc = c.dirs[1]->path();
        // The interpreted runs get the same gcc cache as the native ones and differ by this
        // variable alone. The trailing space parts it from the command it is put in front of.
        const std::string off = "PSX_OVERLAY_NATIVE_OFF=1 ";
        const struct {
            const char *disc;
            std::string cache, env;
        } runs[kRuns] = {{"overlay_host", gcc, ""},
                         {"overlay_host", tcc, ""},
                         {"overlay_host", gcc, off},
                         {"overlay_host_quiet", gcc, ""},
                         {"overlay_host_quiet", gcc, off}};
        std::vector<std::future<HostRun>> pending;
        for (int i = 0; i < kRuns; ++i) {
            // Set before the thread is started, because the thread reads dirs_[i].
            dirs_[i] = new ScratchDir("overlay_program");
            // The index is captured by value, as the loop goes on changing it. The table is
            // captured by reference, which holds because every future is waited for before this
            // function returns.
            pending.push_back(std::async(std::launch::async, [i, &runs] {
                return headless(*dirs_[i], runs[i].disc, runs[i].cache, runs[i].env);
            }));
        }
        for (int i = 0; i < kRuns; ++i) runs_[i] = new HostRun(pending[size_t(i)].get());
    }
    static void TearDownTestSuite() {
        for (HostRun *r : runs_) delete r;
        for (ScratchDir *d : dirs_) delete d;
    }
    static const HostRun &run(int i) { return *runs_[i]; }
    static ScratchDir *dirs_[kRuns];
    static HostRun *runs_[kRuns];
};
// Static storage starts out as null pointers, so the teardown can delete entries that a broken-off
// setup never filled.
ScratchDir *Program::dirs_[kRuns];
HostRun *Program::runs_[kRuns];

TEST_F(Program, NativeAndInterpretedRunsGiveTheSameTextAndMailbox) {
    for (int i = 0; i < kRuns; ++i) {
        ASSERT_EQ(run(i).run.status, 0) << run(i).run.output;
        ASSERT_NE(run(i).tty.find("overlay_host done"), std::string::npos) << run(i).tty;
    }
    // The gcc run is the reference for the fixed disc. The quiet disc is another program image, so
    // its two runs are compared just with each other.
    for (int i : {kTccFixed, kOffFixed}) {
        EXPECT_EQ(run(i).tty, run(kGccFixed).tty) << i;
        EXPECT_EQ(run(i).mailbox, run(kGccFixed).mailbox) << i;
    }
    EXPECT_EQ(run(kOffQuiet).tty, run(kGccQuiet).tty);
    EXPECT_EQ(run(kOffQuiet).mailbox, run(kGccQuiet).mailbox);
    // The native runs ran shards, the interpreted ones none.
    EXPECT_GT(run(kGccFixed).overlay("native"), 0u);
    EXPECT_GT(run(kTccFixed).overlay("native"), 0u);
    EXPECT_EQ(run(kOffFixed).overlay("native"), 0u);
}

TEST_F(Program, TheQuietVariantEndsOnTheSameCycleNativeAndInterpreted) {
    // Two missing figures would both be all ones and compare equal, so the figure must be shown to
    // exist first.
    ASSERT_NE(run(kGccQuiet).cycles(), ~0ull) << run(kGccQuiet).run.output;
    EXPECT_EQ(run(kGccQuiet).cycles(), run(kOffQuiet).cycles());
    EXPECT_GT(run(kGccQuiet).overlay("native"), 0u);
}

TEST_F(Program, EachImagesShardLoadsOnceAndAComesBackValid) {
    for (int i : {kGccFixed, kTccFixed}) {
        const HostRun &r = run(i);
        SCOPED_TRACE(r.run.output);
        // A's shard and B's, each once: A placed again needs no second load.
        EXPECT_EQ(r.overlay("shards"), 2u);
        // B over A left A's code out of RAM: a candidate at an entry both
        // images use was found stale.
        EXPECT_GE(r.overlay("invalidations"), 1u);
        // What is valid at the end: A's entries but the patched function,
        // and B's entries (stale now, their pages rewritten, but not yet
        // looked at again).
        EXPECT_GE(r.overlay("valid"), uint64_t(A_COUNT - 1));
    }
}

// The instructions the guest runs in each overlay entry, measured by
// running the images' own code in the interpreter on a machine here, call
// by call with the round's arguments (the host model's, recorded).
struct Call {
    int entry; // kA + A_x or kB + B_x
    // What these hold depends on the entry. For a pointer and a length, a0 is 0 and a1 the length;
    // for A_FILL they are length and seed; for A_CALL_BACK a1 is the callback's argument.
    uint32_t a0, a1;
    std::vector<uint32_t> words; // the buffer behind a pointer argument
};
// The recorders are plain function pointers with no context argument, so they find their list
// here. It points at a local of record_round and is good just while that function runs.
std::vector<Call> *g_calls;
// The entries' numbers as calls[] counts them.
constexpr int kA = OVL_CALLS_A, kB = OVL_CALLS_B;
// Like the other recorders, notes the arguments and then calls the host model, so the round goes
// on with real results and later calls get the arguments they should.
uint32_t rec_mix(uint32_t a, uint32_t b) {
    g_calls->push_back({kA + A_MIX, a, b, {}});
    return a_mix(a, b);
}
uint32_t rec_sum(const uint32_t *p, uint32_t n) {
    g_calls->push_back({kA + A_SUM, 0, n, std::vector<uint32_t>(p, p + n)});
    return a_sum(p, n);
}
void rec_fill(uint32_t *p, uint32_t n, uint32_t seed) {
    g_calls->push_back({kA + A_FILL, n, seed, {}});
    a_fill(p, n, seed);
}
uint32_t rec_call_back(OvlCallback cb, uint32_t x) {
    // The callback is a host address that means nothing to the guest, so 0 is noted and the replay
    // passes its own stub.
    g_calls->push_back({kA + A_CALL_BACK, 0, x, {}});
    return a_call_back(cb, x);
}
uint32_t rec_dispatch(uint32_t n, uint32_t seed) {
    g_calls->push_back({kA + A_DISPATCH, n, seed, {}});
    return a_dispatch(n, seed);
}
uint32_t rec_scale(uint32_t a, uint32_t b) {
    g_calls->push_back({kB + B_SCALE, a, b, {}});
    return b_scale(a, b);
}
void rec_reverse(uint32_t *p, uint32_t n) {
    // The words are copied before the call, because b_reverse changes the buffer in place.
    g_calls->push_back({kB + B_REVERSE, 0, n, std::vector<uint32_t>(p, p + n)});
    b_reverse(p, n);
}
uint32_t rec_fold(const uint8_t *p, uint32_t n) {
    // The byte count is rounded up to whole words: 5 bytes take (5 + 3) / 4 = 2 words. The buffer
    // must therefore be word-aligned and readable to the end of its last word.
    g_calls->push_back({kB + B_FOLD, 0, n,
                        std::vector<uint32_t>(reinterpret_cast<const uint32_t *>(p),
                                              reinterpret_cast<const uint32_t *>(p) + (n + 3) / 4)});
    return b_fold(p, n);
}

std::vector<Call> record_round() {
    std::vector<Call> calls;
    g_calls = &calls;
    OvlHost host{};
    host.load_a = [](OvlHost *) -> const OvlA * {
        // Static, since the pointer is used after the lambda has returned. a_patch and a_variant
        // go in without a recorder, so the patched pair stays out of the count.
        static const OvlA a{rec_mix, rec_sum, rec_fill, rec_call_back, rec_dispatch, a_patch, a_variant};
        ovl_a_model_reset();
        return &a;
    };
    host.load_b = [](OvlHost *) -> const OvlB * {
        static const OvlB b{rec_scale, rec_reverse, rec_fold};
        return &b;
    };
    host.after_patch = [](OvlHost *) {};
    host.between_phases = [](OvlHost *) {};
    uint32_t sums[3];
    ovl_round(&host, sums);
    return calls;
}

// Interpreted instructions of every recorded call.
uint64_t overlay_instructions(const std::vector<Call> &calls) {
    // Replays the calls one at a time on a fresh machine and adds up how far g_dirty_ram_insns_run
    // moves during each.
    CPUState cpu{};
    device_world_init(&cpu, 1000000);
    constexpr uint32_t kBuffer = 0x80180000u, kStub = 0x80190000u, kRet = 0x80190100u;
    uint8_t *ram = memory_get_ram_ptr();
    const uint32_t stub[2] = {0x03E00008u, 0u}; // jr ra; nop: the callback
    std::memcpy(ram + (kStub & 0x1FFFFFFFu), stub, sizeof stub);
    std::memcpy(ram + (kRet & 0x1FFFFFFFu), stub, sizeof stub);
    dirty_ram_mark_executable_range(OVL_BASE & 0x1FFFFFFFu, OVL_MAX_BYTES);
    // One range of 0x1000 bytes covers both the stub and the return address 0x100 above it.
    dirty_ram_mark_executable_range(kStub & 0x1FFFFFFFu, 0x1000);
    const std::vector<uint8_t> a = read_file(kGuest + "/overlay_host/OVLA.BIN");
    const std::vector<uint8_t> b = read_file(kGuest + "/overlay_host/OVLB.BIN");
    const std::vector<uint32_t> ea = entries_of(a), eb = entries_of(b);
    uint64_t total = 0;
    bool a_placed = false;
    for (const Call &c : calls) {
        const bool in_a = c.entry < kB;
        // The image is copied again just when the calls change sides, so data an image keeps in
        // itself lasts between its calls. As a_placed starts out false, the first call must be one
        // of A's for an image to be placed at all.
        if (in_a != a_placed) {
            const std::vector<uint8_t> &img = in_a ? a : b;
            std::memcpy(ram + (OVL_BASE & 0x1FFFFFFFu), img.data(), img.size());
            a_placed = in_a;
        }
        if (!c.words.empty())
            std::memcpy(ram + (kBuffer & 0x1FFFFFFFu), c.words.data(), c.words.size() * 4);
        // Comes before the registers are set, or the reset would undo them. By the MIPS calling
        // convention 29 is the stack pointer, 31 the return address, and 4 to 6 the first three
        // arguments.
        memory_reset_cpu(&cpu);
        cpu.gpr[29] = 0x801FF000u;
        cpu.gpr[31] = kRet;
        switch (c.entry) {
        case kA + A_SUM:
        case kB + B_REVERSE:
        case kB + B_FOLD: cpu.gpr[4] = kBuffer; cpu.gpr[5] = c.a1; break;
        case kA + A_FILL: cpu.gpr[4] = kBuffer; cpu.gpr[5] = c.a0; cpu.gpr[6] = c.a1; break;
        case kA + A_CALL_BACK: cpu.gpr[4] = kStub; cpu.gpr[5] = c.a1; break;
        default: cpu.gpr[4] = c.a0; cpu.gpr[5] = c.a1; break;
        }
        const uint32_t entry = in_a ? ea[size_t(c.entry - kA)] : eb[size_t(c.entry - kB)];
        const uint64_t before = g_dirty_ram_insns_run;
        uint32_t pc = entry;
        // Each dispatch leaves the next address in cpu.pc, and the call is over when that is kRet.
        // The limit of 1000 ends a call that never returns; the check after the loop then reports
        // it.
        for (int steps = 0; pc != kRet && steps < 1000; ++steps) {
            cpu.pc = 0;
            if (!dirty_ram_dispatch(&cpu, pc, kRet)) break;
            pc = cpu.pc;
        }
        EXPECT_EQ(pc, kRet) << "call of entry " << c.entry << " did not return";
        uint64_t n = g_dirty_ram_insns_run - before;
        // The stub stands in for the callback and is no overlay code, so its share is taken out
        // again.
        if (c.entry == kA + A_CALL_BACK) n -= 4; // the stub's two instructions, twice
        total += n;
    }
    return total;
}

TEST_F(Program, NativeRunsInterpretAtLeastTheOverlayFunctionsInstructionsFewer) {
    const std::vector<Call> calls = record_round();
    // Makes sure no call was missed, as that would lower the bound tested below. The factors are
    // recorded calls per step: five in phase 1, and three for each image in phase 2.
    ASSERT_EQ(calls.size(), size_t(5 * OVL_PHASE1_STEPS + 3 * OVL_PHASE2_B_STEPS + 3 * OVL_PHASE2_A_STEPS));
    const uint64_t overlay = overlay_instructions(calls);
    // Keeps the comparison below from holding trivially with a tiny overlay count.
    ASSERT_GT(overlay, 10000u);
    const uint64_t interpreted = run(kOffFixed).interpreted();
    for (int i : {kGccFixed, kTccFixed}) {
        ASSERT_NE(run(i).interpreted(), ~0ull) << run(i).run.output;
        EXPECT_GE(interpreted - run(i).interpreted(), overlay)
            << "interpreted " << interpreted << " natively " << run(i).interpreted() << ", overlay " << overlay;
    }
}

TEST_F(Program, ThePatchedFunctionGivesItsNewAnswersInterpreted) {
    // Phase 3's checksum folds the patched variant's answers: equal to the
    // interpreted run's (and to the host model's, which the host program
    // test checks), so the new instruction was run.
    const size_t phase3 = 0x20 + 4 * 2;
    // Phase 3's word is the third from 0x20, at 0x28, so the mailbox must have at least 0x2C bytes
    // before le32 reads there.
    ASSERT_GE(run(kGccFixed).mailbox.size(), phase3 + 4);
    EXPECT_EQ(le32(run(kGccFixed).mailbox, phase3), le32(run(kOffFixed).mailbox, phase3));
    EXPECT_NE(run(kGccFixed).tty.find("phase 3 checksum A5AC2FD3"), std::string::npos) << run(kGccFixed).tty;
}

} // namespace
