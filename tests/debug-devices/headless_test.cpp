// The device commands in real psx-headless runs, asked while the server
// lingers after the run (or while it runs): the guest kit's memcard_rw on
// two card images in a folder whose name holds a quote and a backslash
// (the cards, their transactions, the read summary and data-write watch,
// the port's counters, trace, interrupts and the pad); kernel_threads (the
// root counter it programs, the video timing, no roster); the machine tour
// (DMA and the CD-ROM drive); and cd_swap with its two discs as a roster
// (selection, tray, instant rate and switches).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/served_headless.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using served_headless::ask;
using Bytes = std::vector<uint8_t>;

// The build has to define both macros as string literals: the path of the psx-headless program and
// the folder holding the guest programs and their discs.
const std::string kHeadless = PSX_HEADLESS;
const std::string kGuest = PSX_GUEST_DIR;
// A card image is 1024 sectors of 128 bytes, 131072 in all, so sector 100 starts at byte 100 * 128
// = 12800.
constexpr size_t kCardBytes = 131072, kCardSector = 128, kSector100 = 12800;

// The sector memcard_rw stores for a generation, rebuilt here byte for byte, so the formula has to
// stay the same as the guest's. Sums wrap to eight bits: byte 5 is 5 * 29 + 35 = 180 for
// generation 5 and 209 for generation 6. The first four bytes are the same in both generations;
// every later one differs.
Bytes pattern(uint32_t generation) {
    Bytes p = {'M', 'C', 'R', 'W', uint8_t(generation)};
    for (uint32_t i = 5; i < kCardSector; ++i) p.push_back(uint8_t(generation * 29 + i * 7));
    return p;
}

// Two digits a byte with no separators, the form the replies use. The case has to match the reply
// compared with: card_buffer_dump and cdrom_sector_dump answer in lower case, the read summary's
// data_peek in upper.
std::string hex_of(const uint8_t *p, size_t n, bool upper) {
    std::string out;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, upper ? "%02X" : "%02x", p[i]);
        out += b;
    }
    return out;
}

// The run waited for to its end (the server lingering after it).
void wait_end(const ScratchDir &dir, const served_headless::Run &run) {
    // ASSERT_TRUE returns from the function it stands in, which is why this helper is void. On
    // failure the run's own output is printed.
    ASSERT_TRUE(run.child->wait_for_output("summary:", 240)) << dir.read("out.txt") << dir.read("err.txt");
}

// One run serves every check. Card 1 starts with generation 5 in sector 100, the guest reads it,
// writes generation 6 and reads that back; each command must then tell the same story as the image
// file.
TEST(DevicesHeadless, MemoryCardsAndTheSerialPort) {
    ScratchDir dir("debug_devices_cards");
    ASSERT_TRUE(dir.ok());
    // The folder is named ca"rd\s, so its path has to be quoted for the shell on the way in and
    // escaped in the JSON of mc_status on the way out.
    const std::string cards = dir.file("ca\"rd\\s");
    fs::create_directories(cards);
    Bytes card1(kCardBytes, 0x00);
    // Only card 1 gets the two magic letters. Card 2 stays all zeros, to show how mc_status
    // answers for an image without them.
    card1[0] = 'M';
    card1[1] = 'C';
    const Bytes gen5 = pattern(5), gen6 = pattern(6);
    // The earlier generation the guest finds; the read summary must show it as the first of its
    // two reads.
    std::copy(gen5.begin(), gen5.end(), card1.begin() + kSector100);
    write_bytes(cards + "/card1.mcd", card1);
    write_bytes(cards + "/card2.mcd", Bytes(kCardBytes, 0x00));

    // The frame count bounds a guest that does not exit by itself. The linger of 120000 ms is the
    // time the requests below have, since the server goes away with the process.
    served_headless::Run run = served_headless::start(
        dir, kHeadless,
        "--exe " + shell_word(kGuest + "/memcard_rw.exe") + "--memcard-dir " +
            shell_word(cards) + "--tty " + shell_word(dir.file("tty.txt")) +
            "--until-exit --frames 1200 --debug-linger-ms 120000");
    ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    wait_end(dir, run);
    // The guest's own verdict comes first: if its card access failed, the comparisons below would
    // mean nothing.
    ASSERT_NE(dir.read("tty.txt").find("memcard: OK"), std::string::npos) << dir.read("tty.txt");

    // The images: slot 0 with its magic, slot 1 zeros; the paths escaped.
    const JsonValue mc = ask(run, "\"cmd\":\"mc_status\"");
    EXPECT_TRUE(mc["slot0"]["present"].boolean);
    EXPECT_EQ(mc["slot0"]["magic"].text, "MC");
    EXPECT_EQ(mc["slot0"]["magic_hex"].text, "4D43");
    EXPECT_EQ(mc["slot1"]["magic"].text, "??");
    EXPECT_EQ(mc["slot1"]["magic_hex"].text, "0000");
    // Compared as paths rather than strings, so a different spelling of the separators between
    // folder and file does not matter.
    EXPECT_EQ(fs::path(mc["slot0"]["path"].text), fs::path(cards) / "card1.mcd");
    EXPECT_EQ(fs::path(mc["slot1"]["path"].text), fs::path(cards) / "card2.mcd");

    // Read while the process still lingers, so the guest's write must already have reached the
    // file and not wait for the exit.
    const Bytes on_disk = read_bytes(cards + "/card1.mcd");
    ASSERT_EQ(on_disk.size(), kCardBytes);
    const std::string sector_hex = hex_of(on_disk.data() + kSector100, kCardSector, false);
    EXPECT_EQ(sector_hex, hex_of(gen6.data(), gen6.size(), false)) << "the file holds generation 6";
    const JsonValue dump = ask(run, "\"cmd\":\"card_buffer_dump\",\"offset\":12800,\"len\":128");
    EXPECT_EQ(dump["hex"].text, sector_hex);
    // A length running past the end is cut, not refused: 131072 - 131000 leaves 72 of the 256
    // bytes asked for.
    const JsonValue tail = ask(run, "\"cmd\":\"card_buffer_dump\",\"offset\":131000,\"len\":256");
    EXPECT_EQ(tail["len"].number, 72);
    EXPECT_EQ(tail["hex"].text, hex_of(on_disk.data() + 131000, 72, false));
    struct Refusal {
        const char *keys, *error;
    };
    // Each request breaks one key and leaves the others at their defaults. Offset 131072 is one
    // past the last byte: it gets through the offset check and is refused at the read instead.
    for (const Refusal &r : {Refusal{"\"slot\":2", "bad slot"}, Refusal{"\"offset\":-1", "bad offset"},
                             Refusal{"\"len\":0", "bad len"}, Refusal{"\"offset\":131072", "slot empty or read failed"}})
        EXPECT_EQ(ask(run, std::string("\"cmd\":\"card_buffer_dump\",") + r.keys)["error"].text, r.error) << r.keys;

    // The transactions: the read and the write of sector 100.
    std::string raw;
    const JsonValue txn = ask(run, "\"cmd\":\"card_txn_dump\",\"count\":64", &raw);
    // The raw text is needed here, as the parsed value no longer shows how many lines the reply
    // came in.
    EXPECT_GT(std::count(raw.begin(), raw.end(), '\n'), 100) << "sent in pieces";
    std::set<std::string> commands;
    // 0x0064 is sector 100. Only completed transactions count, and the set folds repeated reads
    // into one entry.
    for (const JsonValue &t : txn["entries"].items)
        if (t["sector"].text == "0x0064" && t["end_reason"].text == "success") commands.insert(t["cmd"].text);
    EXPECT_TRUE(commands.count("0x52")) << raw.substr(0, 600);
    EXPECT_TRUE(commands.count("0x57"));

    const JsonValue summary = ask(run, "\"cmd\":\"card_read_summary\"");
    // Two reads, before and after the write, listed oldest first: the peeks are the first 16 bytes
    // of generation 5, then of generation 6.
    ASSERT_EQ(summary["count"].number, 2);
    EXPECT_EQ(summary["cap"].number, 32);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(summary["entries"][i]["sector"].number, 100);
    EXPECT_EQ(summary["entries"][0]["data_peek"].text, hex_of(gen5.data(), 16, true));
    EXPECT_EQ(summary["entries"][1]["data_peek"].text, hex_of(gen6.data(), 16, true));

    // The watch: the read-back sector's bytes stored one after another.
    const JsonValue writes = ask(run, "\"cmd\":\"card_data_writes\",\"count\":4096");
    const auto &w = writes["entries"].items;
    bool found = false;
    // Every record whose low byte is the sector's first byte is tried as the start of the buffer,
    // its address being the base. Both generations begin with 'M', so a start may belong to the
    // older sector; byte 4, the generation, then fails to match.
    for (size_t start = 0; start < w.size() && !found; ++start) {
        if ((uint32_t(std::stoul(w[start]["value"].text, nullptr, 16)) & 0xFF) != gen6[0]) continue;
        const uint32_t base = uint32_t(std::stoul(w[start]["addr"].text, nullptr, 16));
        // k is both the number of bytes matched and the offset of the next one wanted. Records
        // that do not fit are passed over, so other writes may lie between, but the sector's bytes
        // must come in rising address order.
        size_t k = 1;
        for (size_t i = start + 1; i < w.size() && k < kCardSector; ++i)
            if (uint32_t(std::stoul(w[i]["addr"].text, nullptr, 16)) == base + k &&
                (uint32_t(std::stoul(w[i]["value"].text, nullptr, 16)) & 0xFF) == gen6[k])
                ++k;
        found = k == kCardSector;
    }
    EXPECT_TRUE(found) << w.size() << " records";

    // The port: its counters, the bytes sent, card interrupts, hand-offs.
    EXPECT_EQ(ask(run, "\"cmd\":\"sio_state\"")["mc_reads"].number, 2);
    const JsonValue trace = ask(run, "\"cmd\":\"sio_trace\",\"count\":1048576", &raw);
    ASSERT_GE(trace["entries"].items.size(), 2u);
    // Total counts all bytes ever traced, so equality means that none has dropped out and that
    // entry 0 is the first byte the run sent.
    EXPECT_EQ(trace["entries"].items.size(), size_t(trace["total"].number));
    EXPECT_EQ(trace["entries"][0]["tx"].text, "0x81");
    EXPECT_EQ(trace["entries"][1]["tx"].text, "0x52");
    // Sequence numbers rise by exactly one, without gaps or repeats; the assert stops at the first
    // break instead of reporting every later one.
    for (size_t i = 1; i < trace["entries"].items.size(); ++i)
        ASSERT_EQ(trace["entries"][i]["seq"].number, trace["entries"][i - 1]["seq"].number + 1) << i;
    // Ten records are looked at and the source filter then drops those not from the card, so
    // emitted may be below shown.
    const JsonValue irqs = ask(run, "\"cmd\":\"sio_irq_dump\",\"src\":1,\"count\":10");
    EXPECT_LE(irqs["emitted"].number, irqs["shown"].number);
    EXPECT_EQ(irqs["shown"].number, 10);
    EXPECT_GT(irqs["emitted"].number, 0);
    for (const JsonValue &e : irqs["entries"].items) EXPECT_EQ(e["src"].text, "card");
    // The window includes the record asked for: 2 before, number 5 itself and 3 after make 6,
    // starting at 5 - 2 = 3.
    const JsonValue window = ask(run, "\"cmd\":\"sio_trace_window\",\"seq\":5,\"before\":2,\"after\":3");
    ASSERT_EQ(window["emitted"].number, 6);
    EXPECT_EQ(window["entries"][0]["seq"].number, 3);
    // A count of zero is taken literally and gives an empty list, not a default length.
    const JsonValue handoff = ask(run, "\"cmd\":\"card_handoff\",\"count\":0");
    EXPECT_EQ(handoff["count"].number, 0);
    EXPECT_TRUE(handoff["entries"].items.empty());
    EXPECT_TRUE(ask(run, "\"cmd\":\"sio_arm_audit\"")["by_device"].has("card"));

    // 0xFFEF has bit 4 clear. It comes back as the override, while the slot keeps its own state:
    // no button bit cleared, not connected, sticks centred at 128.
    ASSERT_TRUE(ask(run, "\"cmd\":\"set_input\",\"buttons\":\"0xFFEF\"")["ok"].boolean);
    const JsonValue pad = ask(run, "\"cmd\":\"pad_status\"");
    EXPECT_EQ(pad["slot1"]["buttons"].text, "0xFFFF");
    EXPECT_FALSE(pad["slot1"]["connected"].boolean);
    ASSERT_EQ(pad["slot1"]["sticks"].items.size(), 4u);
    for (const JsonValue &s : pad["slot1"]["sticks"].items) EXPECT_EQ(s.number, 128);
    EXPECT_EQ(pad["override"].number, 0xFFEF);
    // Ends the linger now instead of letting the process wait out its two minutes.
    run.child->stop(SIGTERM, 30);
}

TEST(DevicesHeadless, RootCounterAndVideoTimingOfKernelThreads) {
    ScratchDir dir("debug_devices_threads");
    ASSERT_TRUE(dir.ok());
    served_headless::Run run = served_headless::start(
        dir, kHeadless,
        "--exe " + shell_word(kGuest + "/kernel_threads.exe") + "--until-exit --frames 600 --debug-linger-ms 120000");
    ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    wait_end(dir, run);
    const JsonValue t = ask(run, "\"cmd\":\"timers_state\"");
    ASSERT_EQ(t["timers"].items.size(), 3u);
    const JsonValue &ch2 = t["timers"][2];
    EXPECT_EQ(ch2["ch"].number, 2);
    EXPECT_EQ(ch2["target"].number, 16384);
    // The mask keeps the ten bits a program sets and drops the status flags above them, which
    // change as the counter runs. 0x058 is bits 3, 4 and 6: restart at the target, interrupt at
    // the target, repeat.
    EXPECT_EQ(std::stoul(ch2["mode"].text, nullptr, 16) & 0x3FFu, 0x058u) << ch2["mode"].text;
    const JsonValue v = ask(run, "\"cmd\":\"vblank_rate\"");
    EXPECT_EQ(v["video_standard"].text, "NTSC");
    // 33868800 / 60 is 564480 cycles a frame; divided by 263 lines that gives 2146 in whole
    // cycles, the hblank figure below.
    EXPECT_EQ(v["vblank_cycles"].number, 33868800 / 60);
    EXPECT_EQ(v["hblank_cycles"].number, 2146);
    EXPECT_EQ(v["lines_per_frame"].number, 263);
    // This run was started without a disc, so there is no roster to select from.
    EXPECT_EQ(ask(run, "\"cmd\":\"disc_select\"")["error"].text, "no multi-disc roster registered");
    const JsonValue irq = ask(run, "\"cmd\":\"irq_state\"");
    // All three values come from one reply, so the relation holds whatever the registers contain
    // at that moment.
    EXPECT_EQ(std::stoul(irq["pending"].text, nullptr, 16),
              std::stoul(irq["i_stat"].text, nullptr, 16) & std::stoul(irq["i_mask"].text, nullptr, 16));
    run.child->stop(SIGTERM, 30);
}

// Little-endian, as the machine stores words: bytes 01 02 03 04 give 0x04030201. The caller must
// make sure that at + 3 lies inside the buffer.
uint32_t word_at(const Bytes &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The drive takes its positions in binary-coded decimal: "0x12" is parsed as 18, whose digits 1
// and 2 give 12. The base 16 parse accepts the 0x prefix.
int bcd(const std::string &hex) {
    const unsigned v = unsigned(std::stoul(hex, nullptr, 16));
    return int((v >> 4) * 10 + (v & 15));
}

// The checks build on each other: the DMA history yields the LBA of the guest's data file, and the
// command history must later show a Setloc to that place.
TEST(DevicesHeadless, DmaAndTheDriveOfTheMachineTour) {
    ScratchDir dir("debug_devices_tour");
    ASSERT_TRUE(dir.ok());
    const std::string disc = kGuest + "/disc/machine_tour.cue";
    served_headless::Run run = served_headless::start(
        dir, kHeadless,
        "--disc " + shell_word(disc) + "--memcard-dir " + shell_word(dir.file("cards")) + "--tty " +
            shell_word(dir.file("tty.txt")) + "--until-tty 'machine_tour done' --frames 2000 --debug-linger-ms 120000");
    ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    wait_end(dir, run);

    // DMA: the channels, the linked list's and the CD-ROM reads' records.
    const JsonValue st = ask(run, "\"cmd\":\"dma_state\"");
    ASSERT_EQ(st["channels"].items.size(), 7u);
    for (int ch = 0; ch < 7; ++ch) EXPECT_EQ(st["channels"][ch]["ch"].number, ch);
    EXPECT_LE(st["gpu_ot_cancels"].items.size(), 8u);
    const JsonValue trace = ask(run, "\"cmd\":\"dma_trace_dump\",\"count\":16384");
    std::set<std::string> seen;
    // Kind and channel joined into one key, such as "start2" for the linked list's channel and
    // "complete3" for a finished CD-ROM transfer.
    for (const JsonValue &e : trace["entries"].items) seen.insert(e["kind"].text + std::to_string(int(e["ch"].number)));
    for (const char *k : {"start2", "complete2", "start3", "complete3"}) EXPECT_TRUE(seen.count(k)) << k;

    const Bytes data = read_bytes(kGuest + "/machine_tour/TOUR.BIN");
    // Enough for comparing up to 16 first words a record without reading past the end.
    ASSERT_GE(data.size(), 64u);
    const JsonValue hist = ask(run, "\"cmd\":\"dma_cdrom_history\",\"count\":8192");
    const auto &h = hist["entries"].items;
    ASSERT_FALSE(h.empty());
    int data_lba = -1;
    for (const JsonValue &e : h) {
        const auto &fw = e["first_words"].items;
        // A record without first words would match anything, so it is skipped.
        if (fw.empty()) continue;
        bool same = true;
        for (size_t i = 0; i < fw.size() && same; ++i)
            same = std::stoul(fw[i].text, nullptr, 16) == word_at(data, 4 * i);
        // Only the first match is kept; -1 means that none has been found yet.
        if (same && data_lba < 0) data_lba = int(e["lba"].number);
    }
    EXPECT_GE(data_lba, 0) << "a transfer starts with TOUR.BIN's words";
    // Without "newest" the frame window searches from the oldest record.
    uint64_t first_late = 0;
    size_t late = 0;
    // The counter is raised only for records from frame 100 on, so first_late is taken from the
    // first of them and late ends as their number.
    for (const JsonValue &e : h)
        if (e["frame_start"].number >= 100 && late++ == 0) first_late = uint64_t(e["seq"].number);
    const JsonValue from100 = ask(run, "\"cmd\":\"dma_cdrom_history\",\"frame_lo\":100,\"count\":2");
    // With fewer than two such records the reply is shorter, hence the minimum.
    ASSERT_EQ(from100["entries"].items.size(), std::min<size_t>(late, 2));
    if (late) {
        EXPECT_EQ(uint64_t(from100["entries"][0]["seq"].number), first_late);
    }
    for (const JsonValue &e : from100["entries"].items) EXPECT_GE(e["frame_start"].number, 100);

    // The delivery contexts: the frame window inside the newest records.
    const JsonValue ctx = ask(run, "\"cmd\":\"irqctx_ring\",\"count\":4096");
    const auto &c = ctx["entries"].items;
    ASSERT_GT(c.size(), 20u);
    const double old_frame = c[0]["frame"].number;
    // The fifth record from the end must be of a later frame than the oldest one. Only then does
    // an empty answer below prove that the count is applied before the frame window.
    ASSERT_GT(c[c.size() - 5]["frame"].number, old_frame);
    const JsonValue narrow = ask(run, "\"cmd\":\"irqctx_ring\",\"count\":5,\"frame_lo\":0,\"frame_hi\":" +
                                          std::to_string(int(old_frame)));
    EXPECT_EQ(narrow["emitted"].number, 0) << "older records of that frame exist, outside the newest five";
    // The same upper frame with a wide count does find records, so the empty answer was due to the
    // count of five.
    EXPECT_GT(ask(run, "\"cmd\":\"irqctx_ring\",\"count\":4096,\"frame_hi\":" + std::to_string(int(old_frame)))["emitted"].number, 0);

    // The drive.
    const JsonValue cd = ask(run, "\"cmd\":\"cdrom_state\"");
    EXPECT_TRUE(cd["has_disc"].boolean);
    EXPECT_EQ(cd["read_hold_cycles"].number, 0);
    EXPECT_EQ(cd["read_hold_events"].number, 0);
    const Bytes image = read_bytes(kGuest + "/disc/machine_tour.bin");
    const JsonValue sd = ask(run, "\"cmd\":\"cdrom_sector_dump\",\"len\":2340");
    const int lba = int(sd["last"]["lba"].number), size = int(sd["last"]["size"].number);
    ASSERT_GT(size, 0);
    // The image holds raw sectors of 2352 bytes. A 2048-byte read is the user data after 12 sync,
    // 4 header and 8 subheader bytes; other sizes are the sector's tail, so 2340 starts at byte
    // 12. For LBA 30 and size 2048 that is 30 * 2352 + 24 = 70584.
    const size_t at = size_t(lba) * 2352 + (size == 2048 ? 24 : 2352 - size_t(size));
    ASSERT_LE(at + size_t(size), image.size());
    EXPECT_EQ(sd["hex"].text, hex_of(image.data() + at, size_t(size), false)) << "lba " << lba << " size " << size;
    // A length of zero is raised to one, unlike an offset at the sector's end, which answers with
    // nothing.
    EXPECT_EQ(ask(run, "\"cmd\":\"cdrom_sector_dump\",\"len\":0")["len"].number, 1);
    const JsonValue past = ask(run, "\"cmd\":\"cdrom_sector_dump\",\"offset\":" + std::to_string(size));
    EXPECT_EQ(past["len"].number, 0);
    EXPECT_EQ(past["hex"].text, "");

    // The sector history by LBA, read as hexadecimal.
    const JsonValue sectors = ask(run, "\"cmd\":\"cdrom_sector_history\",\"count\":8192");
    std::set<int> lbas;
    for (const JsonValue &e : sectors["entries"].items) lbas.insert(int(e["lba"].number));
    ASSERT_FALSE(lbas.empty());
    // The text "100" is read as hexadecimal, so any sectors listed must be LBA 256. The list may
    // be empty, which is why the next request uses an LBA known to be in the history.
    const JsonValue hex100 = ask(run, "\"cmd\":\"cdrom_sector_history\",\"lba\":\"100\"");
    EXPECT_TRUE(hex100["ok"].boolean);
    for (const JsonValue &e : hex100["entries"].items) EXPECT_EQ(e["lba"].number, 256);
    // The highest LBA seen, written without a 0x prefix.
    const int some = *lbas.rbegin();
    char hex_lba[16];
    std::snprintf(hex_lba, sizeof hex_lba, "%x", some);
    const JsonValue one = ask(run, std::string("\"cmd\":\"cdrom_sector_history\",\"count\":8192,\"lba\":\"") + hex_lba + "\"");
    ASSERT_FALSE(one["entries"].items.empty()) << hex_lba;
    for (const JsonValue &e : one["entries"].items) EXPECT_EQ(e["lba"].number, some);
    EXPECT_GE(one["entries"][0]["seq"].number, one["entries"].items.back()["seq"].number) << "newest first";

    // The program's Setloc (to its data file) and ReadN.
    const JsonValue cmds = ask(run, "\"cmd\":\"cdrom_command_history\",\"count\":8192");
    bool setloc = false, readn = false;
    for (const JsonValue &e : cmds["entries"].items) {
        // The history holds other kinds of record too; only executed commands count here.
        if (e["kind"].text != "exec") continue;
        if (e["cmd"].text == "0x02" && e["param_count"].number == 3) {
            const auto &p = e["params"].items;
            // Minute, second and frame to LBA, at 75 frames a second and less the 150 of the
            // two-second lead: 00:02:16 gives 2 * 75 + 16 - 150 = 16.
            const int target = (bcd(p[0].text) * 60 + bcd(p[1].text)) * 75 + bcd(p[2].text) - 150;
            if (target == data_lba) setloc = true;
        }
        if (e["cmd"].text == "0x06") readn = true;
    }
    EXPECT_TRUE(setloc) << "Setloc to LBA " << data_lba;
    EXPECT_TRUE(readn);

    const JsonValue timing = ask(run, "\"cmd\":\"cdrom_timing\"");
    ASSERT_GT(timing["records"].number, 0);
    // Only the value 1 resets. The 2 has to be tried first, while there are still records whose
    // survival can be seen.
    EXPECT_EQ(ask(run, "\"cmd\":\"cdrom_timing\",\"reset\":2")["records"].number, timing["records"].number);
    EXPECT_EQ(ask(run, "\"cmd\":\"cdrom_timing\",\"reset\":1")["records"].number, 0);
    const JsonValue log_all = ask(run, "\"cmd\":\"cd_read_log\",\"tail\":-1");
    // The log keeps at most 65536 entries while total goes on counting, so a tail of -1 returns
    // the smaller of the two.
    const double kept = std::min(log_all["total"].number, 65536.0);
    EXPECT_GT(kept, 0);
    EXPECT_EQ(log_all["count"].number, kept);
    EXPECT_EQ(log_all["entries"].items.size(), size_t(kept));
    EXPECT_TRUE(ask(run, "\"cmd\":\"cd_read_log\",\"max_entries\":0")["entries"].items.empty());
    const JsonValue ow = ask(run, "\"cmd\":\"cd_overwrite\"");
    EXPECT_EQ(ow["overwrites"].number, 0);
    EXPECT_EQ(ow["last"]["frame"].number, 0);
    EXPECT_TRUE(ask(run, "\"cmd\":\"cdrom_bursts\"")["ok"].boolean);
    EXPECT_TRUE(ask(run, "\"cmd\":\"cdrom_trace_dump\",\"count\":100")["ok"].boolean);
    EXPECT_TRUE(ask(run, "\"cmd\":\"cdrom_timing_dump\",\"tail\":50")["ok"].boolean);

    // Left to the end, since it empties the trace that the channel checks above rely on.
    ASSERT_TRUE(ask(run, "\"cmd\":\"dma_trace_clear\"")["ok"].boolean);
    const JsonValue cleared = ask(run, "\"cmd\":\"dma_trace_dump\"");
    EXPECT_EQ(cleared["total"].number, 0);
    EXPECT_TRUE(cleared["entries"].items.empty());
    run.child->stop(SIGTERM, 30);
}

// Asked while the guest is running, as it has to notice the disc change itself; so the test waits
// for frame 30 and not for the end of the run.
TEST(DevicesHeadless, RosterTrayAndSwitchesOfCdSwap) {
    ScratchDir dir("debug_devices_swap");
    ASSERT_TRUE(dir.ok());
    const fs::path discs = dir.file("di\"sc\\s");
    fs::create_directories(discs);
    // The file names are kept, because a cue sheet refers to its track file by name. The folder's
    // quote and backslash test the escaping of the roster's paths.
    for (const char *f : {"cd_swap.cue", "cd_swap.bin", "cd_swap_b.iso"})
        fs::copy_file(fs::path(kGuest) / "disc" / f, discs / f);
    const std::string a = (discs / "cd_swap.cue").string(), b = (discs / "cd_swap_b.iso").string();
    served_headless::Run run = served_headless::start(
        dir, kHeadless,
        "--disc " + shell_word(a) + "--disc " + shell_word(b) + "--tty " +
            shell_word(dir.file("tty.txt")) +
            "--frames 3000 --debug-linger-ms 120000");
    ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    ASSERT_TRUE(served_headless::wait_frame(run, 30));

    // Discs are numbered from 1 in the order of the command line. Zero only reports and leaves the
    // selection alone.
    const JsonValue report = ask(run, "\"cmd\":\"disc_select\",\"n\":0");
    EXPECT_TRUE(report["ok"].boolean);
    EXPECT_EQ(report["count"].number, 2);
    EXPECT_EQ(report["selected"].number, 1);
    ASSERT_EQ(report["discs"].items.size(), 2u);
    EXPECT_EQ(report["discs"][0].text, a);
    EXPECT_EQ(report["discs"][1].text, b);
    EXPECT_TRUE(report["has_disc"].boolean);

    const JsonValue two = ask(run, "\"cmd\":\"disc_select\",\"n\":2");
    EXPECT_TRUE(two["ok"].boolean);
    EXPECT_EQ(two["selected"].number, 2);
    // The guest sees the second volume after the drive's tray and spin-up
    // sequence: seconds of the release build, two minutes of a sanitizer
    // build's alone and more beside a full test run.
    EXPECT_TRUE(served_headless::wait_file(dir, "tty.txt", "cd_swap: volume CD_SWAP_B", 480)) << dir.read("tty.txt");

    // A number past the roster answers ok false with the usual state instead of an error text, and
    // the second disc stays selected. Asked after the guest has seen that disc, so that has_disc
    // is settled.
    const JsonValue three = ask(run, "\"cmd\":\"disc_select\",\"n\":3");
    EXPECT_FALSE(three["ok"].boolean);
    EXPECT_FALSE(three.has("error"));
    EXPECT_EQ(three["selected"].number, 2);
    EXPECT_TRUE(three["has_disc"].boolean);
    EXPECT_GT(three["sectors"].number, 0);

    // Reinserting starts by opening the tray, so it comes after the checks that need a disc in the
    // drive.
    EXPECT_FALSE(ask(run, "\"cmd\":\"cd_reinsert\"")["has_disc"].boolean) << "the tray is open";

    // 10000 is cut to the maximum of 4096, and zero then leaves that value as it is.
    EXPECT_EQ(ask(run, "\"cmd\":\"cdrom_instant_rate\",\"n\":10000")["instant_max_per_frame"].number, 4096);
    EXPECT_EQ(ask(run, "\"cmd\":\"cdrom_instant_rate\",\"n\":0")["instant_max_per_frame"].number, 4096);
    for (const char *c : {"turbo_loads", "turbo_audio_sink"}) {
        const double now = ask(run, std::string("\"cmd\":\"") + c + "\"")["enabled"].number;
        // The switches take 0 or 1; a 2 must leave the state just read unchanged.
        EXPECT_EQ(ask(run, std::string("\"cmd\":\"") + c + "\",\"n\":2")["enabled"].number, now) << c;
    }
    const JsonValue warm = ask(run, "\"cmd\":\"warm_cd_route\"");
    EXPECT_TRUE(warm.has("consumer_wait_cycles"));
    run.child->stop(SIGTERM, 30);
}

}  // namespace
