// Capture files turned into overlay shards by our compile script, run from
// the overlay toolchain folder of the build as the runtime runs it: capture
// files written here (the capture file's format) from the overlay host's
// images, whose shards the loader takes with every function valid over the
// image, with gcc and with tcc; the configuration folder named by the
// overlay configuration hash of each game.toml; the result line, a window
// that fails, a window without entries, a second run that skips, bad
// capture files and bad game ids; the folder's paths, a unit compiled
// against its headers alone and the BIOS module probe over it; and
// psx-config-check --overlay-hash.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bundled_backend.h"
#include "config/config_loader.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_bios_module.h"
#include "core/psx_overlay_abi.h"
#include "overlays/overlay_loader.h"
#include "overlays/overlay_loader_tables.h"
#include "overlays/overlay_messages.h"
#include "tests/support/device_world.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

// Both folders come in as macros from the build, so the tests run from any working directory. The
// toolchain paths built from kToolchain below mirror the layout that
// TheFolderHoldsEveryPathTheRuntimeAndTheBiosBuilderName checks.
const std::string kToolchain = PSX_TOOLCHAIN_DIR;
const std::string kGuest = PSX_GUEST_DIR;
const std::string kHostToml = kGuest + "/overlay_host.toml";
const char *kGame = "TOLV-00005";
constexpr uint32_t kBase = 0x80100000u;  // where both images are linked and loaded

// Both cases are needed: shard file names and capture addresses use upper-case digits, while
// psx-config-check prints its hash in lower case. Leading zeros stay, so 0x100000 gives
// "00100000".
std::string hex8(uint32_t v, bool upper = true) {
    char b[16];
    std::snprintf(b, sizeof b, upper ? "%08X" : "%08x", v);
    return b;
}

// Each byte is widened before its shift, since a plain uint8_t would be promoted to int and a top
// byte of 0x80 or more would shift into the sign bit. There is no bounds check: at + 4 must not
// exceed the size.
uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// An image opens with a word holding its entry count, followed by that many linked addresses. With
// a count of 3 the addresses are the words at offsets 4, 8 and 12.
std::vector<uint32_t> entries_of(const std::vector<uint8_t> &image) {
    std::vector<uint32_t> e;
    for (uint32_t i = 0; i < le32(image, 0); ++i) e.push_back(le32(image, 4 + 4 * i));
    return e;
}

// Three bytes become a 24-bit number that is read out as four 6-bit digits, with missing bytes at
// the end taken as zero and their digits written as '='. A window of 4100 bytes is 1366 full
// groups and 2 bytes over, so it gives 5468 characters ending in one '='.
std::string base64(const std::vector<uint8_t> &in) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        const uint32_t n = uint32_t(in[i]) << 16 | (i + 1 < in.size() ? uint32_t(in[i + 1]) << 8 : 0u) |
                           (i + 2 < in.size() ? uint32_t(in[i + 2]) : 0u);
        out += kAlphabet[n >> 18 & 63];
        out += kAlphabet[n >> 12 & 63];
        out += i + 1 < in.size() ? kAlphabet[n >> 6 & 63] : '=';
        out += i + 2 < in.size() ? kAlphabet[n & 63] : '=';
    }
    return out;
}

// Addresses are written as quoted "0x" strings, because JSON has no hexadecimal numbers. An empty
// list gives "[]", which is how a window says that a segment has no entries.
std::string address_array(const std::vector<uint32_t> &addrs) {
    std::string s = "[";
    for (size_t i = 0; i < addrs.size(); ++i) s += (i ? ", \"0x" : "\"0x") + hex8(addrs[i]) + "\"";
    return s + "]";
}

// One capture window as the capture writes it: the page holding an image,
// its guard word, and its entries (KSEG0 addresses), by default all reached
// through KSEG0.
struct Window {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> entries;
    std::vector<uint32_t> kuseg, kseg0, kseg1;  // as the capture lists them
    // The sum covers the padding and the guard word as well as the image, and it is worked out
    // anew from the bytes on each call. Entries play no part in it, so two windows with the same
    // bytes and different entries share one shard name.
    uint32_t crc() const { return uint32_t(crc32(0, bytes.data(), uInt(bytes.size()))); }
};

// The entry table is read from the image itself, so the tests follow a rebuilt guest without any
// address being written here.
Window window_of(const std::string &image_name) {
    Window w;
    w.bytes = read_bytes(kGuest + "/overlay_host/" + image_name);
    w.entries = entries_of(w.bytes);
    w.kseg0 = w.entries;
    // The image is padded with zeros to one 4096-byte page plus the 4-byte guard word, 4100 bytes
    // in all. An image longer than that would be cut off here.
    w.bytes.resize(4096 + 4, 0);
    return w;
}

// The same entries serve as executed addresses, dispatch entries and seeds; only the segment lists
// can differ. Each key has a line of its own, and the bad-capture test depends on that when it
// removes a key by deleting its line.
std::string record_text(const Window &w) {
    const std::string entries = address_array(w.entries);
    return "  {\n"
           "    \"schema\": \"tolvane overlay capture v3\",\n"
           "    \"load_addr\": \"0x" + hex8(kBase) + "\",\n"
           "    \"size\": " + std::to_string(w.bytes.size()) + ",\n"
           "    \"guard_bytes\": 4,\n"
           "    \"bytes_b64\": \"" + base64(w.bytes) + "\",\n"
           "    \"executed_pcs\": " + entries + ",\n"
           "    \"dispatch_entry_pcs\": " + entries + ",\n"
           "    \"dispatch_entry_segments\": {\"kuseg\": " + address_array(w.kuseg) + ", \"kseg0\": " +
           address_array(w.kseg0) + ", \"kseg1\": " + address_array(w.kseg1) + "},\n"
           "    \"function_entry_pcs\": [],\n"
           "    \"seeds\": " + entries + "\n"
           "  }";
}

// Records keep the order of the windows, which matters to tests where one window fails before
// another, and to messages that number the records from 1.
std::string capture_text(const std::vector<Window> &windows) {
    std::string s = "[\n";
    for (size_t i = 0; i < windows.size(); ++i) s += (i ? ",\n" : "") + record_text(windows[i]);
    return s + "\n]\n";
}

// The temporary stream is closed at the end of the statement, so the file is complete before a
// tool is started on it. Binary mode keeps the text byte for byte.
void write_text(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

std::string read_text(const std::string &path) {
    const std::vector<uint8_t> b = read_bytes(path);
    return std::string(b.begin(), b.end());
}

// The hash is worked out inside the test process, which gives an expectation to hold against the
// folder the script chooses. Reader errors arrive as exceptions.
uint32_t hash_of(const std::string &toml) {
    return TolvaneV4::overlay_codegen_config_hash(TolvaneV4::load_game_config(toml));
}

// The version is written in decimal and both hashes as eight lower-case digits, so a configuration
// hash of 0x1A2B appears as "gc00001a2b". A change to any of the three leads to another folder,
// which keeps old shards from being found under new settings.
std::string config_folder(uint32_t config_hash) {
    char b[64];
    std::snprintf(b, sizeof b, "cg%d_%08x_gc%08x_f0", int(PSX_OVERLAY_CODEGEN_VERSION),
                  unsigned(PSX_OVERLAY_CODEGEN_HASH), unsigned(config_hash));
    return b;
}

// Where a window's shard lands, without its extension; seg_dir is
// "seg-kuseg/" or "seg-kseg1/" for the shards of those segments.
std::string shard_stem(const std::string &root, const std::string &game, const char *flavour, uint32_t config_hash,
                       const Window &w, const std::string &seg_dir = "") {
    // The segment bits are masked off the address: 0x80100000 becomes 00100000. The shards of one
    // window for different segments therefore have the same file name, and only seg_dir keeps them
    // apart.
    return root + "/" + game + "/" + flavour + "/linux-x64/" + config_folder(config_hash) + "/" + seg_dir +
           hex8(kBase & 0x1FFFFFFFu) + "_" + hex8(w.crc());
}

// The name is both the value of --compiler and the cache folder of that compiler's shards. cc is a
// path relative to the toolchain folder, or null when the compiler is the one named in
// compiler.txt.
struct Flavour {
    const char *name, *option, *cc;
};
const Flavour kFlavours[] = {{"gcc", "--gcc", nullptr}, {"tcc", "--tcc", "tcc/tcc"}};

// The compile script as the runtime starts it: the toolchain's interpreter,
// its script and its own paths; gcc from compiler.txt, tcc from its folder.
ToolRun compile(const std::string &captures, const std::string &toml, const std::string &out,
                const Flavour &f = kFlavours[0]) {
    std::string cc;
    if (f.cc) cc = kToolchain + "/" + f.cc;
    else std::getline(std::ifstream(kToolchain + "/compiler.txt"), cc);
    // The options are appended straight after each shell_word result, which relies on it ending
    // its word with a space. The flavour's name and option do not pass through it and need their
    // spaces written out.
    const std::string args = shell_word(kToolchain + "/compile_overlays.py") + "--captures " + shell_word(captures) +
                             "--game-toml " + shell_word(toml) + "--recompiler " +
                             shell_word(kToolchain + "/tolvane-game") + "--runtime-include " +
                             shell_word(kToolchain + "/include") + "--project-root " + shell_word(kToolchain) +
                             "--out-dir " + shell_word(out) + "--cps --compiler " + f.name + " " + f.option + " " +
                             shell_word(cc);
    return run_tool(kToolchain + "/python/bin/python3", args);
}

// A newline at the end adds no empty line: "x\ny\n" gives two lines. The tests that ask for
// exactly one line of output rely on this.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// A root that does not exist counts as zero files, where the iterator would throw. That lets a
// test ask about a cache the script may never have created. Folders are not counted.
size_t files_under(const std::string &root) {
    size_t n = 0;
    if (fs::exists(root))
        for (const auto &e : fs::recursive_directory_iterator(root)) n += e.is_regular_file();
    return n;
}

// googletest builds a new fixture object for each test, so each one has its own scratch folder and
// its own copies of the two windows, which it may change freely.
class OverlayCompile : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        chmod(dir.path().c_str(), 0755);
        a = window_of("OVLA.BIN");
        b = window_of("OVLB.BIN");
        // Without entries the later comparisons would have nothing to compare, so a bad image
        // stops the test here.
        ASSERT_FALSE(a.entries.empty());
        ASSERT_FALSE(b.entries.empty());
    }
    std::string capture(const std::string &name, const std::string &text) {
        write_text(dir.file(name), text);
        return dir.file(name);
    }
    ScratchDir dir{"overlay_compile"};
    Window a, b;
};

TEST_F(OverlayCompile, ItsShardsAreOnesTheLoaderTakesWithGccAndTcc) {
    // Both images are linked at the same address: their windows follow one
    // another in the file as the captures of two moments would.
    const std::string captures = capture("captures.json", capture_text({a, b}));
    const uint32_t config_hash = hash_of(kHostToml);
    // Both compilers write below one cache root. The compiler's name is part of the shard path, so
    // the tcc run must still build two shards after gcc has built its own, rather than skip them.
    const std::string cache = dir.file("cache");
    for (const Flavour &f : kFlavours) {
        SCOPED_TRACE(f.name);
        const ToolRun first = compile(captures, kHostToml, cache, f);
        EXPECT_EQ(first.status, 0) << first.output;
        // The newlines on both sides make this match a whole line, so a longer count such as ok=20
        // cannot pass for it.
        EXPECT_NE(first.output.find("\nPSX_SHARD_RESULT ok=2 failed=0 skipped=0\n"), std::string::npos)
            << first.output;
        for (const Window *w : {&a, &b}) {
            const std::string stem = shard_stem(cache, kGame, f.name, config_hash, *w);
            EXPECT_TRUE(fs::is_regular_file(stem + ".so")) << stem << "\n" << first.output;
            EXPECT_TRUE(fs::is_regular_file(stem + ".ranges")) << stem;
        }
        // Nothing to do the second time.
        const ToolRun again = compile(captures, kHostToml, cache, f);
        EXPECT_EQ(again.status, 0) << again.output;
        // With the same capture and configuration both shards are already in place, so both
        // windows move from the ok count to the skipped count.
        EXPECT_NE(again.output.find("\nPSX_SHARD_RESULT ok=0 failed=0 skipped=2\n"), std::string::npos)
            << again.output;
    }

    CPUState cpu{};
    device_world_init(&cpu, 1000000);
    // The loader is started on an empty folder so that it finds no shards by itself. The
    // candidates looked at below then come from the files handed to load_one_dll by path.
    ScratchDir empty("overlay_compile_empty_cache");
    overlay_loader_init(empty.path().c_str(), kGame, config_hash);
    for (const Window *w : {&a, &b}) {
        // The window goes to RAM offset 0x100000, the address without its segment bits. It must be
        // there before its shards are loaded, as they are expected to be valid over these bytes.
        // The second window overwrites the first.
        std::memcpy(memory_get_ram_ptr() + (kBase & 0x1FFFFFFFu), w->bytes.data(), w->bytes.size());
        for (const Flavour &f : kFlavours) {
            const std::string so = shard_stem(cache, kGame, f.name, config_hash, *w) + ".so";
            // Only candidates added by this load are checked. Those of earlier loads may belong to
            // the image that has since been overwritten.
            const int before = g_overlay_cand_count;
            // The loader returns the number of functions it took, so one entry missing from the
            // shard is enough to fail this.
            EXPECT_EQ(load_one_dll(so.c_str(), nullptr), int(w->entries.size())) << so << ": "
                                                                                  << overlay_loader_last_msg();
            for (int c = before; c < g_overlay_cand_count; ++c)
                EXPECT_EQ(g_overlay_cands[c].state, OVERLAY_CAND_VALID) << so << " " << hex8(g_overlay_cands[c].entry);
        }
    }
}

struct GameCase {
    const char *name;
    const char *id;
    const char *extra;  // what follows the [game] and [recompiler] tables
};

// Each case writes a game.toml, and three parties must agree on its hash: the reader called here,
// psx-config-check, and the script through the folder it writes to. At the end the hashes must
// also differ from each other, so that a changed setting cannot reuse a shard of another one.
TEST_F(OverlayCompile, TheConfigurationFolderIsNamedByTheGameTomlsHash) {
    const GameCase cases[] = {
        {"plain", "TOLV-00005", ""},
        {"bias_site", "TOLV-00005", "[widescreen.cull]\nbias_sites = [\"0x80100030\"]\n"},
        {"two_sites_other_game", "TOLV-00042", "[widescreen.cull]\nbias_sites = [\"0x80100030\", \"0x80100078\"]\n"},
        {"patch", "TOLV-00005",
         "[[recompiler.patch]]\nid = \"nop\"\naddress = \"0x80100030\"\nexpected = \"0x03E00008\"\n"
         "replacement = \"0x00000000\"\n"},
    };
    const std::string captures = capture("captures.json", capture_text({a}));
    write_text(dir.file(".gitignore"), "");
    // Each game.toml names GAME.EXE as its program. An empty file is enough, since only overlay
    // windows are compiled here.
    write_text(dir.file("GAME.EXE"), "");
    std::vector<uint32_t> hashes;
    for (const GameCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string toml = dir.file(std::string(c.name) + ".toml");
        write_text(toml, std::string("[game]\nname = \"overlay host\"\nid = \"") + c.id +
                             "\"\nexe = \"GAME.EXE\"\nload_address = \"0x80010000\"\nentry_pc = \"0x80010000\"\n"
                             "text_size = \"0x1000\"\n\n[recompiler]\nseeds = \"none\"\n\n" + c.extra);
        uint32_t config_hash = 0;
        // The catch puts the reader's message into the failure along with the case name. FAIL
        // leaves the whole test, so the cases after it do not run.
        try {
            config_hash = hash_of(toml);
        } catch (const std::exception &e) {
            FAIL() << e.what();
        }
        hashes.push_back(config_hash);
        // The program's reader says the same through psx-config-check.
        const ToolRun said = run_tool(PSX_CONFIG_CHECK, "--overlay-hash " + shell_word(toml));
        EXPECT_EQ(said.status, 0);
        // The comparison is on the whole output: eight lower-case digits and a newline, with
        // nothing before or after.
        EXPECT_EQ(said.output, hex8(config_hash, false) + "\n");

        const std::string cache = dir.file(std::string("cache_") + c.name);
        const ToolRun r = compile(captures, toml, cache);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(fs::is_regular_file(shard_stem(cache, c.id, "gcc", config_hash, a) + ".so")) << r.output;
        // Each case has its own cache, so the two files are this shard's .so and .ranges, with no
        // intermediate file left among them.
        EXPECT_EQ(files_under(cache), 2u);
    }
    // Comparing each pair once takes six comparisons for the four cases. The traced numbers are
    // positions in the cases table.
    for (size_t i = 0; i < hashes.size(); ++i)
        for (size_t j = i + 1; j < hashes.size(); ++j) EXPECT_NE(hashes[i], hashes[j]) << i << " " << j;
}

// The id becomes one folder level below the output folder, as shard_stem shows. An id of ".."
// would lead back out of it, and a separator would split it into two levels.
TEST_F(OverlayCompile, AGameIdThatIsNotOneFolderNameIsRefused) {
    const std::string captures = capture("captures.json", capture_text({a}));
    write_text(dir.file(".gitignore"), "");
    write_text(dir.file("GAME.EXE"), "");
    // The four backslashes are two in the toml text, where a basic string reads them as one, so
    // the id holds a single backslash.
    for (const char *id : {"..", ".", "TOLV/00005", "TOLV\\\\00005", ""}) {
        SCOPED_TRACE(id);
        const std::string toml = dir.file("game.toml");
        write_text(toml, std::string("[game]\nname = \"overlay host\"\nid = \"") + id +
                             "\"\nexe = \"GAME.EXE\"\nload_address = \"0x80010000\"\nentry_pc = \"0x80010000\"\n"
                             "text_size = \"0x1000\"\n\n[recompiler]\nseeds = \"none\"\n");
        const std::string cache = dir.file("cache");
        const ToolRun r = compile(captures, toml, cache);
        // Status 2 stands for input that is refused before any window is compiled; a window that
        // fails gives 1 instead. The single line of output also means that no result line is
        // printed.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(lines_of(r.output).size(), 1u) << r.output;
        EXPECT_NE(r.output.find(toml + ": game id \""), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("is not one folder name"), std::string::npos) << r.output;
        EXPECT_EQ(files_under(cache), 0u);
    }
}

// The failing window comes first and the good one last, so the good shard can only appear if the
// script carries on after the failure.
TEST_F(OverlayCompile, AWindowWhoseEntryLiesOutsideItFailsAndTheOthersGoOn) {
    Window outside = b;
    // This is 0x80102000, while the 4100 bytes of the window end at 0x80101004.
    outside.entries.push_back(kBase + 0x2000);  // past the window's page and guard word
    outside.kseg0 = outside.entries;
    // This window keeps A's bytes and so shares A's shard name. Having no entries, it counts as
    // skipped, and the shard found below comes from the third window.
    Window none = a;
    none.entries.clear();
    none.kseg0.clear();
    const std::string captures = capture("captures.json", capture_text({outside, none, a}));
    const std::string cache = dir.file("cache");
    const ToolRun r = compile(captures, kHostToml, cache);
    // One failed window is enough to make the status 1, even though another window succeeded.
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("\nPSX_SHARD_RESULT ok=1 failed=1 skipped=1\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("compile_overlays: window 0x80100000 (4100 bytes, KSEG0): "), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("entry 0x80102000 lies outside the image"), std::string::npos) << r.output;
    const uint32_t config_hash = hash_of(kHostToml);
    EXPECT_TRUE(fs::is_regular_file(shard_stem(cache, kGame, "gcc", config_hash, a) + ".so"));
    // The added entry does not change the bytes, so this is the path B's shard would have. Nothing
    // may be there, not even a shard made from the valid entries.
    EXPECT_FALSE(fs::exists(shard_stem(cache, kGame, "gcc", config_hash, outside) + ".so"));
    EXPECT_EQ(files_under(cache), 2u);
}

TEST_F(OverlayCompile, EachSegmentsEntriesMakeAShardOfThatSegment) {
    // A reached through KUSEG and KSEG1; B's entries in no segment's list
    // count as KSEG0.
    Window both = a;
    both.kseg0.clear();
    // Each entry is given its aliases in the other two segments: 0x80100030 would be listed as
    // 0x00100030 for KUSEG and 0xA0100030 for KSEG1. The window's own entries stay KSEG0
    // addresses.
    for (uint32_t e : a.entries) {
        both.kuseg.push_back(e & 0x1FFFFFFFu);
        both.kseg1.push_back((e & 0x1FFFFFFFu) | 0xA0000000u);
    }
    Window plain = b;
    plain.kseg0.clear();
    const std::string captures = capture("captures.json", capture_text({both, plain}));
    const std::string cache = dir.file("cache");
    const ToolRun r = compile(captures, kHostToml, cache);
    EXPECT_EQ(r.status, 0) << r.output;
    // The count is of shards, not windows: the first window gives two and the second gives one.
    EXPECT_NE(r.output.find("\nPSX_SHARD_RESULT ok=3 failed=0 skipped=0\n"), std::string::npos) << r.output;
    const uint32_t config_hash = hash_of(kHostToml);
    struct Expect {
        const Window *w;
        const char *seg_dir;
        const char *segment_line;  // the manifest's second line
    };
    // A segment shard states its segment's base after "S", 0 for KUSEG and A0000000 for KSEG1. A
    // KSEG0 shard has no such line and no segment folder, so its second line already starts with
    // "P ".
    for (const Expect &e : {Expect{&both, "seg-kuseg/", "S 0"}, Expect{&both, "seg-kseg1/", "S A0000000"},
                            Expect{&plain, "", "P "}}) {
        SCOPED_TRACE(e.seg_dir);
        const std::string stem = shard_stem(cache, kGame, "gcc", config_hash, *e.w, e.seg_dir);
        EXPECT_TRUE(fs::is_regular_file(stem + ".so"));
        const std::vector<std::string> manifest = lines_of(read_text(stem + ".ranges"));
        // The second line is indexed next, so a missing or short manifest has to end the test
        // here.
        ASSERT_GE(manifest.size(), 2u);
        EXPECT_EQ(manifest[1].substr(0, std::strlen(e.segment_line)), e.segment_line);
    }
    // Three shards with a .so and a .ranges each make six files.
    EXPECT_EQ(files_under(cache), 6u);
}

struct BadCapture {
    const char *name;
    std::string text;
    const char *what;  // follows "compile_overlays: <file>: "
};

TEST_F(OverlayCompile, ABadCaptureFileFailsWithOneLineNamingIt) {
    const std::string good = capture_text({a, b});
    // Deletes the whole line of the first match, which lies in record 1, with its newline. The key
    // must be present, as erase throws on a failed search, and must not be the last of its record,
    // or the comma left before it would make the JSON invalid instead.
    auto without = [&](const std::string &key) {
        std::string t = good;
        const size_t at = t.find("    \"" + key + "\"");
        t.erase(at, t.find('\n', at) + 1 - at);
        return t;
    };
    // Only the first match is changed, so record 1 is at fault and record 2 stays good. The
    // messages in the table below count from 1 accordingly.
    auto replaced = [&](const std::string &from, const std::string &to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    const BadCapture cases[] = {
        {"cut_in_half", good.substr(0, good.size() / 2), "not valid JSON: "},
        {"no_bytes", without("bytes_b64"), "record 1: no \"bytes_b64\""},
        {"no_segments", without("dispatch_entry_segments"), "record 1: no \"dispatch_entry_segments\""},
        {"other_schema", replaced("capture v3", "capture v2"),
         "record 1: schema \"tolvane overlay capture v2\", not \"tolvane overlay capture v3\""},
        {"short_bytes", replaced("\"size\": 4100", "\"size\": 4104"),
         "record 1: \"bytes_b64\" holds 4100 bytes, \"size\" says 4104"},
        {"not_an_array", "{}\n", "not a JSON array of capture records"},
        {"empty_file", "", "not valid JSON: "},
    };
    // One cache serves all the cases, because each must leave it without files. A shard written
    // from the good second record would show up in the count.
    const std::string cache = dir.file("cache");
    for (const BadCapture &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = capture(std::string(c.name) + ".json", c.text);
        const ToolRun r = compile(file, kHostToml, cache);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(lines_of(r.output).size(), 1u) << r.output;
        // A position of 0 means that the output begins with this text. The rest is left open
        // because the JSON parser's own words follow "not valid JSON: ".
        EXPECT_EQ(r.output.find("compile_overlays: " + file + ": " + c.what), 0u) << r.output;
        EXPECT_EQ(files_under(cache), 0u);
    }
}

// ------------------------------------------------------------ the toolchain folder

TEST(OverlayToolchain, TheFolderHoldsEveryPathTheRuntimeAndTheBiosBuilderName) {
    for (const char *path : {"python/bin/python3", "compile_overlays.py", "tolvane-game", "include/core/psx_runtime.h",
                             "include/core/psx_overlay_abi.h", "include/core/psx_overlay_shard.h",
                             "include/core/psx_irq_gate.h", "include/core/psx_tables.h",
                             "include/core/psx_bios_module_abi.h", "tcc/tcc", "compiler.txt", "psx-config-check",
                             "bios_module_build.py", "tolvane-bios"}) {
        SCOPED_TRACE(path);
        // is_regular_file follows symbolic links, so the linked programs pass only if their
        // targets exist.
        EXPECT_TRUE(fs::is_regular_file(kToolchain + "/" + path));
    }
    // The machine's own programs.
    EXPECT_EQ(fs::read_symlink(kToolchain + "/python/bin/python3").parent_path(), "/usr/bin");
    // read_symlink gives the target as stored, without following it further, so the link itself
    // must name a program in /usr/bin. It throws if the path is not a link.
    EXPECT_EQ(fs::read_symlink(kToolchain + "/tcc/tcc").parent_path(), "/usr/bin");
    std::string gcc;
    std::getline(std::ifstream(kToolchain + "/compiler.txt"), gcc);
    EXPECT_EQ(fs::path(gcc).parent_path(), "/usr/bin");
    EXPECT_EQ(access(gcc.c_str(), X_OK), 0) << gcc;
    // tomllib joined Python's standard library in 3.11. With an older interpreter the import fails
    // and "True" is never printed.
    const ToolRun version =
        run_tool(kToolchain + "/python/bin/python3", "-c 'import sys, tomllib; print(sys.version_info >= (3, 11))'");
    EXPECT_EQ(version.output, "True\n");
}

TEST(OverlayToolchain, AShardAndABiosModuleUnitCompileAgainstItsHeadersAlone) {
    ScratchDir dir("overlay_toolchain_headers");
    ASSERT_TRUE(dir.ok());
    // The shard mode, and the BIOS module builder's glue (the runtime's
    // translated-code mode with the module interface).
    write_text(dir.file("shard.c"), "#define PSX_OVERLAY_SHARD 1\n#include \"core/psx_runtime.h\"\n"
                                    "uint32_t probe(void) { return PSX_OVERLAY_CODEGEN_HASH; }\n");
    write_text(dir.file("module.c"), "#include \"core/psx_runtime.h\"\n#include \"core/psx_bios_module_abi.h\"\n"
                                     "uint32_t probe(void) { return PSX_BIOS_MODULE_ABI; }\n");
    std::string gcc;
    std::getline(std::ifstream(kToolchain + "/compiler.txt"), gcc);
    // Both compilers take both units. The object file is overwritten each time, since only the
    // exit status is of interest.
    for (const std::string &cc : {gcc, kToolchain + "/tcc/tcc"})
        for (const char *unit : {"shard.c", "module.c"}) {
            SCOPED_TRACE(cc + " " + unit);
            // The units lie in a scratch folder and the only include path given is the
            // toolchain's, so a header that needs another one from the source tree fails here. -c
            // stops before linking, so the runtime's functions need not be present.
            const ToolRun r = run_tool(cc, "-std=c11 -I " + shell_word(kToolchain + "/include") + "-c -o " +
                                               shell_word(dir.file("unit.o")) + shell_word(dir.file(unit)));
            EXPECT_EQ(r.status, 0) << r.output;
        }
}

TEST(OverlayToolchain, TheBiosModuleProbePassesOverItAndFailsWithoutTheBuilder) {
    // The backend is registered before the probe is asked, and a failure here ends the test, so
    // the answers below are not taken without one.
    ASSERT_EQ(psx_bios_register(bmtest::bundled_backend()), 1);
    EXPECT_EQ(psx_bios_module_supported(PSX_TOOLCHAIN_ROOT), 1);
    ScratchDir dir("overlay_toolchain_copy");
    ASSERT_TRUE(dir.ok());
    // The probe is given the folder that contains overlay_toolchain, not the toolchain itself, so
    // the copy is laid out the same way under "exe".
    const std::string copy = dir.file("exe/overlay_toolchain");
    fs::create_directories(copy);
    // copy_symlinks copies python3 and tcc as links, so they still lead to the machine's programs
    // instead of becoming separate copies.
    fs::copy(kToolchain, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    // The complete copy has to pass first. Only then does the 0 after the removal show that the
    // missing builder is the cause.
    EXPECT_EQ(psx_bios_module_supported(dir.file("exe").c_str()), 1);
    fs::remove(copy + "/bios_module_build.py");
    EXPECT_EQ(psx_bios_module_supported(dir.file("exe").c_str()), 0);
}

// ------------------------------------------------------------ psx-config-check

TEST(OverlayHash, PsxConfigCheckPrintsTheReadersHashOrItsErrorLine) {
    const ToolRun ok = run_tool(PSX_CONFIG_CHECK, "--overlay-hash " + shell_word(kHostToml));
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.output, hex8(hash_of(kHostToml), false) + "\n");

    ScratchDir dir("overlay_hash_bad");
    ASSERT_TRUE(dir.ok());
    write_text(dir.file(".gitignore"), "");
    // The first text is not valid TOML, as its table header is never closed. The second parses but
    // has no [game] table. Both must end in the same kind of error line.
    for (const char *text : {"[game\nname = 1\n", "[recompiler]\nseeds = \"none\"\n"}) {
        SCOPED_TRACE(text);
        write_text(dir.file("game.toml"), text);
        const ToolRun bad = run_tool(PSX_CONFIG_CHECK, "--overlay-hash " + shell_word(dir.file("game.toml")));
        EXPECT_EQ(bad.status, 2);
        EXPECT_EQ(lines_of(bad.output).size(), 1u) << bad.output;
        // The line has to start with the path of the file, which tells the user which game.toml is
        // meant.
        EXPECT_EQ(bad.output.find(dir.file("game.toml") + ": "), 0u) << bad.output;
    }
}

}  // namespace
