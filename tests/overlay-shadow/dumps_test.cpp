// The JSON dumps: with room for everything each parses (Python) with its
// keys in order; for every buffer size from 1 to 4096 and a few large ones
// each stays inside the buffer, is terminated, answers its length, and
// parses (its array a prefix of the whole one) whenever its opening
// members and closing brackets fit.
#include "diag_world.h"

using namespace diag_test;

namespace {

// The entries are 0x400 bytes apart and their functions 0x40 bytes long, so no function reaches
// into the next and changing the code of one leaves the others' CRCs alone.
constexpr uint32_t kEntries[] = {0x80100000u, 0x80100400u, 0x80100800u, 0x80100C00u};
constexpr uint32_t kShared = 0x80100000u; // two candidates and two lazy rows

// One row for each dump, so that the tests can treat them alike. The function answers the length
// it wrote, without the terminator. The key strings are compared literally, so a new, renamed or
// moved member in a dump has to be changed here too.
struct Dump {
    const char *name;
    size_t (*fn)(char *, size_t);
    const char *array_key;   // the array's key, "" for a top-level array
    const char *top_keys;    // the object's keys in order ("" for an array)
    const char *elem_keys;   // an element's keys in order
    size_t room;             // bytes that must remain before an element is begun (0: none)
};

// This and the next adapter fix the address, which gives the two dumps for one address the same
// signature as the rest.
size_t dump_candidates_at(char *b, size_t n) { return overlay_loader_dump_candidates_at(kShared, b, n); }
size_t dump_lazy_at(char *b, size_t n) { return overlay_loader_dump_lazy_at(kShared, b, n); }

// The order matters: the test of the values picks its dumps by their index in this table.
const Dump kDumps[] = {
    {"shadow", overlay_loader_dump_shadow, "records",
     "diff_mode,shadow_calls,divergences,skipped_device,interior_gated,in_shadow,native_exec,escapes,escapes_native,"
     "records",
     "seq,addr,kind,index,reg,reg_native,reg_interp,hi,lo,ram_off,ram_native,ram_interp,cycle_native,cycle_interp,"
     "trace_ops,replay_ops,trace_kind,trace_pc,trace_addr,trace_expected,trace_actual",
     200},
    {"shadow_detail", overlay_loader_dump_shadow_detail, "regs", "captured,addr,regs,hi,lo", "r,name,native,interp", 0},
    {"native_ring", overlay_loader_dump_native_ring, "recent", "native_exec,calls_total,would_run,in_progress,recent",
     "addr,crc,frame,seq,returned", 140},
    {"candidates", overlay_loader_dump_candidates, "", "",
     "addr,state,nranges,crc,live,match,val_gen,gen,dll,diff_passes", 160},
    {"candidates_at", dump_candidates_at, "", "",
     "index,addr,seg,state,nranges,crc,live,match,val_gen,gen,dll,diff_passes,device_touch", 180},
    {"lazy_at", dump_lazy_at, "entries", "recovered_region,entries",
     "li,ci,region,entry,file,funcs,indexed,loaded,crc,live,match,contains", 320},
};

// Python: line 1 the whole dump, then one truncated dump a line. Prints the
// top keys, the first element's keys and the element count of the whole
// one, and checks every other line parses to the same keys with an array
// that is a prefix of the whole one.
constexpr const char *kCheck = R"PY(
import json,sys
lines=open(sys.argv[1]).read().split('\n')[:-1]
key=sys.argv[2]
def arr(d): return d if key=='' else d[key]
full=json.loads(lines[0])
a=arr(full)
print(','.join(full.keys()) if isinstance(full,dict) else '')
print(','.join(a[0].keys()) if a else '')
print(len(a))
for i,l in enumerate(lines[1:]):
    d=json.loads(l)
    if isinstance(full,dict): assert list(d.keys())==list(full.keys()),(i,l)
    assert arr(d)==a[:len(arr(d))],(i,l)
    for k,v in (d.items() if isinstance(d,dict) else []):
        if k!=key: assert v==full[k],(i,k)
print('ok',len(lines)-1)
)PY";

// Offset just past the array's opening bracket and of its closing one.
bool array_span(const std::string &text, const char *key, size_t *open, size_t *close) {
    // Both offsets are set only on success. For "[{...}]" with no key, open is 1 and close is the
    // index of the last character; an empty array gives the same offset for both.
    size_t at = 0;
    if (key[0]) {
        const std::string k = std::string("\"") + key + "\":[";
        at = text.find(k);
        if (at == std::string::npos) return false;
        at += k.size();
    } else {
        if (text.empty() || text[0] != '[') return false;
        at = 1;
    }
    // Starts at 1 for the bracket already passed, so the array ends where the depth falls to 0.
    // Brackets inside strings are skipped, and a backslash takes the following character with it,
    // so an escaped quote does not end a string.
    int depth = 1;
    bool in_string = false;
    for (size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if ((c == ']' || c == '}') && --depth == 0) {
            *open = at;
            *close = i;
            return true;
        }
    }
    // The text ended with the array still open, as in a dump cut off in the middle.
    return false;
}

// Fills every table the dumps read, so that none of the arrays is empty. The order counts: code is
// placed and candidates registered first, then they are called to fill the ring, and the manifests
// take their CRCs from the same RAM.
class Dumps : public DiagWorld {
protected:
    void SetUp() override {
        DiagWorld::SetUp();
        // Set directly, without the loader's own start; the dispatches below would otherwise run
        // nothing natively.
        g_overlay_loader_active = 1;
        // Candidates: one of each entry, and a second (shorter) one at the shared entry.
        for (int i = 0; i < 4; ++i) ASSERT_EQ(add_candidate(kEntries[i], 16, uint32_t(i) * 32), i);
        const PsxOverlayManifestFunc shorter = record_of(kShared, 8 * 4);
        ASSERT_EQ(overlay_cand_register(&shorter, native_fn, 1, 1), 4);
        g_overlay_cands[4].device_touch = 1;
        g_overlay_cands[4].diff_passes = 7;
        // Native calls in the ring.
        for (int i = 0; i < 24; ++i) {
            cpu.gpr[31] = 0x80010000u;
            ASSERT_EQ(overlay_loader_dispatch(&cpu, kEntries[i % 4]), 1);
        }
        // Lazy rows: two shards with a function at the shared entry.
        add_cache_entry(0x00100000u, 1, {record_of(kShared, 64), record_of(kEntries[1], 64)});
        add_cache_entry(0x00100000u, 2, {record_of(kShared, 32)});
        rebuild_lazy_manifest_index();
        ASSERT_EQ(g_overlay_lazy_row_count, 3);
        // Shadow records and a captured divergence.
        g_fake_shadow.stats = OverlayShadowStats{90, 6, 2, 1, 1, 0};
        // Odd records are register differences in register 2, even ones replay differences with no
        // register, so both the filled and the -1 form get printed. Record 1, for example, has
        // address 0x00100400 and native value 0xDEAD0001.
        for (int i = 0; i < 6; ++i) {
            OverlayShadowRecord r{};
            r.seq = uint64_t(10 + i);
            r.addr = kEntries[i % 4] & 0x1FFFFFFFu;
            r.kind = i % 2 ? OVERLAY_DIV_GPR : OVERLAY_DIV_REPLAY;
            r.index = i % 2 ? 2 : -1;
            r.reg = i % 2 ? 2 : -1;
            r.reg_native = 0xDEAD0000u + uint32_t(i);
            r.reg_interp = 0xBEEF0000u + uint32_t(i);
            r.cycle_native = 1000 + uint64_t(i);
            r.cycle_interp = 2000 + uint64_t(i);
            r.trace_ops = 12;
            r.replay_ops = 11;
            r.trace_kind = 3;
            r.trace_pc = 0x80100010u;
            r.trace_addr = 0x1F801070u;
            r.trace_expected = 1;
            r.trace_actual = 2;
            r.ram_off = -1;
            g_fake_shadow.records.push_back(r);
        }
        OverlayShadowDetail &d = g_fake_shadow.detail;
        d.captured = 1;
        d.addr = 0x00100400u;
        // Slots 0 to 31 are the general registers, 32 is hi and 33 is lo. Both sides start out
        // equal, and the next line flips the top bit of six native values: register 2 holds 0x22
        // on one side and 0x80000022 on the other.
        for (int r = 0; r < 34; ++r) d.native[r] = d.interp[r] = uint32_t(r) * 0x11u;
        for (int r : {2, 4, 29, 31, 32, 33}) d.native[r] ^= 0x80000000u;
    }
    void TearDown() override { g_overlay_loader_active = 0; }

    std::string whole(const Dump &d) {
        std::vector<char> buf(1 << 20);
        const size_t n = d.fn(buf.data(), buf.size());
        // A dump stops adding elements when little room is left, so a length near the buffer's
        // size could hide a cut. 4096 spare bytes are far more than the largest room in the table.
        EXPECT_LT(n, buf.size() - 4096) << d.name;
        return std::string(buf.data(), n);
    }
};

} // namespace

TEST_F(Dumps, WholeDumpsParseWithTheirKeysInOrder) {
    for (const Dump &d : kDumps) {
        const std::string text = whole(d);
        const std::string path = dir.file(std::string(d.name) + ".jsonl");
        // The line break is needed: the checker splits at line breaks and drops the last piece, so
        // a dump without one would be lost.
        write_file(path, text + "\n");
        const std::string script = dir.file("check.py");
        write_file(script, kCheck);
        std::string out;
        ASSERT_TRUE(run("python3 '" + script + "' '" + path + "' '" + d.array_key + "'", &out)) << d.name << "\n"
                                                                                               << text;
        std::istringstream s(out);
        std::string top, elem, count;
        std::getline(s, top);
        std::getline(s, elem);
        std::getline(s, count);
        EXPECT_EQ(top, d.top_keys) << d.name;
        EXPECT_EQ(elem, d.elem_keys) << d.name;
        EXPECT_GT(std::stoi(count), 0) << d.name;
    }
}

TEST_F(Dumps, ValuesAreWhatTheTablesHold) {
    const std::string shadow = whole(kDumps[0]);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the given one.
    EXPECT_EQ(shadow.rfind("{\"diff_mode\":0,\"shadow_calls\":90,\"divergences\":6,\"skipped_device\":2,", 0), 0u)
        << shadow;
    EXPECT_NE(shadow.find("\"addr\":\"0x00100400\",\"kind\":2,\"index\":2,\"reg\":2,\"reg_native\":\"0xDEAD0001\""),
              std::string::npos);
    EXPECT_NE(shadow.find("\"ram_off\":-1,\"ram_native\":\"0x00000000\""), std::string::npos);

    const std::string detail = whole(kDumps[1]);
    // The 28 registers that agree are left out of the array, while hi and lo have members of their
    // own after it.
    EXPECT_EQ(detail,
              "{\"captured\":1,\"addr\":\"0x00100400\",\"regs\":["
              "{\"r\":2,\"name\":\"v0\",\"native\":\"0x80000022\",\"interp\":\"0x00000022\"},"
              "{\"r\":4,\"name\":\"a0\",\"native\":\"0x80000044\",\"interp\":\"0x00000044\"},"
              "{\"r\":29,\"name\":\"sp\",\"native\":\"0x800001ED\",\"interp\":\"0x000001ED\"},"
              "{\"r\":31,\"name\":\"ra\",\"native\":\"0x8000020F\",\"interp\":\"0x0000020F\"}],"
              "\"hi\":{\"native\":\"0x80000220\",\"interp\":\"0x00000220\"},"
              "\"lo\":{\"native\":\"0x80000231\",\"interp\":\"0x00000231\"}}");

    // Newest call first.
    const std::string ring = whole(kDumps[2]);
    EXPECT_NE(ring.find("\"calls_total\":24,"), std::string::npos) << ring;
    EXPECT_NE(ring.find("\"recent\":[{\"addr\":\"0x00100C00\""), std::string::npos) << ring;
    EXPECT_NE(ring.find("\"seq\":24,\"returned\":1}"), std::string::npos) << ring;

    char crc[16];
    std::snprintf(crc, sizeof crc, "0x%08X", ram_crc(kShared, 64));
    const std::string at = whole(kDumps[4]);
    EXPECT_EQ(at.rfind("[{\"index\":0,\"addr\":\"0x00100000\",\"seg\":\"0x80000000\",\"state\":0,\"nranges\":1,", 0),
              0u)
        << at;
    EXPECT_NE(at.find(std::string("\"crc\":\"") + crc + "\",\"live\":\"" + crc + "\",\"match\":1"), std::string::npos);
    EXPECT_NE(at.find("{\"index\":4,"), std::string::npos);
    EXPECT_NE(at.find("\"diff_passes\":7,\"device_touch\":1}"), std::string::npos);
    // Candidate 1 belongs to another entry and must not turn up in a dump for the shared address.
    EXPECT_EQ(at.find("\"index\":1,"), std::string::npos);

    // Change the shared function's code: live no longer matches.
    place_words(kShared, plain_code(4, 999));
    // The four new words lie at the start of both functions, so neither row's live CRC can match
    // any more. The recorded CRC printed beside it is still the old one, taken before the change.
    const std::string lazy = whole(kDumps[5]);
    EXPECT_EQ(lazy.rfind("{\"recovered_region\":\"0x", 0), 0u) << lazy;
    EXPECT_NE(lazy.find("\"file\":\"00100000_00000001.so\""), std::string::npos) << lazy;
    EXPECT_NE(lazy.find("\"file\":\"00100000_00000002.so\""), std::string::npos) << lazy;
    EXPECT_NE(lazy.find(std::string("\"crc\":\"") + crc + "\""), std::string::npos) << lazy;
    EXPECT_NE(lazy.find("\"match\":0,\"contains\":1}"), std::string::npos) << lazy;
    EXPECT_EQ(lazy.find("\"match\":1"), std::string::npos) << lazy;
}

TEST_F(Dumps, EveryBufferSizeStaysInsideAndParsesWhenItsOpeningFits) {
    // Bytes past the size given to the dump. They are filled with a pattern, and one changed byte
    // among them shows a write beyond the end.
    constexpr size_t kGuard = 64;
    std::vector<size_t> sizes;
    for (size_t n = 1; n <= 4096; ++n) sizes.push_back(n);
    for (size_t n : {size_t(16) << 10, size_t(64) << 10, size_t(1) << 20}) sizes.push_back(n);

    for (const Dump &d : kDumps) {
        const std::string full = whole(d);
        size_t open = 0, close = 0;
        ASSERT_TRUE(array_span(full, d.array_key, &open, &close)) << d.name;
        // The text up to the opening bracket plus the text from the closing one on. For a bare
        // array that is "[]", 2 characters, so parsing is expected from size 3, which has room for
        // the terminator as well. Smaller buffers are checked only for staying inside.
        const size_t minimal = open + (full.size() - close); // without any element

        const std::string path = dir.file(std::string(d.name) + ".jsonl");
        std::ofstream lines(path, std::ios::binary);
        lines << full << "\n";
        std::vector<char> buf;
        size_t parsed = 0;
        for (size_t n : sizes) {
            buf.assign(n + kGuard, '\x5A');
            const size_t got = d.fn(buf.data(), n);
            for (size_t g = n; g < n + kGuard; ++g) ASSERT_EQ(buf[g], '\x5A') << d.name << " size " << n;
            // The answer is the length really written, so unlike that of snprintf it stays below
            // the size even when the dump was cut short.
            ASSERT_LT(got, n) << d.name << " size " << n;
            ASSERT_EQ(buf[got], '\0') << d.name << " size " << n;
            ASSERT_EQ(std::strlen(buf.data()), got) << d.name << " size " << n;
            const std::string text(buf.data(), got);
            if (n > minimal) {
                // Elements only while the room remained: the last one began
                // with at least that much of the buffer left.
                size_t o = 0, c = 0;
                ASSERT_TRUE(array_span(text, d.array_key, &o, &c)) << d.name << " size " << n << ": " << text;
                if (c > o && d.room) {
                    // Walks back from the array's last character, counting closing braces, until
                    // the brace that opens the last element. Members nested in the element are
                    // passed over in this way.
                    size_t last = c - 1, depth = 0;
                    for (; last > o; --last) { // the start of the last element
                        if (text[last] == '}') ++depth;
                        if (text[last] == '{' && --depth == 0) break;
                    }
                    // If the walk got back to the array's start, this is the only element and it
                    // began right after the bracket. With a room of 160 and a size of 400, the
                    // last element may begin at offset 240 at the latest.
                    const size_t began = last > o ? last - 1 : o; // its comma, or the bracket
                    ASSERT_GE(n - began, d.room) << d.name << " size " << n;
                }
                lines << text << "\n";
                ++parsed;
            }
        }
        // Closing writes out what is still buffered; the checker would otherwise read an
        // incomplete file.
        lines.close();
        // Keeps the test from passing on nothing: if few sizes got past the minimal length, the
        // script would have had almost no dumps to check.
        EXPECT_GT(parsed, 1000u) << d.name;
        const std::string script = dir.file("check.py");
        write_file(script, kCheck);
        std::string out;
        EXPECT_TRUE(run("python3 '" + script + "' '" + path + "' '" + d.array_key + "'", &out)) << d.name << out;
        // The script prints how many lines it checked after the first, which must be the number of
        // cut dumps written here.
        EXPECT_NE(out.find("ok " + std::to_string(parsed)), std::string::npos) << d.name << out;
    }
}

TEST_F(Dumps, NoBufferWritesNothing) {
    for (const Dump &d : kDumps) {
        EXPECT_EQ(d.fn(nullptr, 100), 0u) << d.name;
        char b = 'x';
        // A size of 0 leaves no room even for the terminator, so the byte behind the pointer must
        // keep its value.
        EXPECT_EQ(d.fn(&b, 0), 0u) << d.name;
        EXPECT_EQ(b, 'x') << d.name;
    }
}
