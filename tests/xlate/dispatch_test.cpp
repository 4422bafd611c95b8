// The look at every dispatch over the runtime's memory map: record reading,
// redirection to the scratch place below the stack, servicing of labels,
// messages and separators every 512th call, capture and the entry gate.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "core/dirty_ram_interp.h"
#include "xlate_world.h"

namespace {

using namespace xw;

constexpr uint32_t kRecord = 0x80050010;  // records placed by the tests (a 0x00 before them)
constexpr uint32_t kSp = 0x801FF000;
// The mask aligns the place down to 8 bytes. Here 0x801FF000 - 0x900 = 0x801FE700 is already
// aligned, so TheStackPointerRules uses an uneven stack pointer to show the rounding.
constexpr uint32_t kScratch = (kSp - 0x900) & ~7u;

// The tests call the dispatch hook directly with a CPUState holding a stack pointer and then the
// argument registers from gpr[4] on. A redirection shows as a changed register, with the
// translated bytes at the address it now holds.
class Dispatch : public World {
protected:
    // A table of one entry over the record bytes (hex), translated as text.
    void table(const std::string &src_hex, const std::string &text, const char *term = "nul") {
        // The source bytes are given without their terminator; what ends the translation is chosen
        // by term and by how the record in RAM ends.
        t_.write("t.toml", "[[entry]]\nsrc_hex = \"" + src_hex + "\"\nen = \"" + text + "\"\nterm = \"" + term + "\"\n");
        t_.init();
    }
    Tables t_;
};

// The minimum depends on the kind of character, not on bytes alone: three letters pass with 3
// bytes, while a double-byte character and a letter fail with the same 3. The reported length
// leaves the terminator out.
TEST_F(Dispatch, RecordReading) {
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        bool ok;
        uint32_t length;
        tx::Term term;
    };
    // The longest record accepted is 511 bytes plus its terminator, 512 in RAM; one more byte
    // before the terminator and the whole record is refused, not cut.
    std::vector<uint8_t> a511(511, 'A'), a512(512, 'A');
    a511.push_back(0);
    a512.push_back(0);
    const std::vector<Case> cases = {
        {"two ASCII letters", {'A', 'B', 0}, false, 0, tx::Term::nul},
        {"three ASCII letters", {'A', 'B', 'C', 0}, true, 3, tx::Term::nul},
        {"two double-byte characters", {0x82, 0xA0, 0x82, 0xA2, 0}, true, 4, tx::Term::nul},
        {"one double-byte character and one letter", {0x82, 0xA0, 'A', 0}, false, 0, tx::Term::nul},
        {"511 bytes then 0x00", a511, true, 511, tx::Term::nul},
        {"512 bytes", a512, false, 0, tx::Term::nul},
        {"0xFF 0x41 continues", {'A', 'B', 0xFF, 0x41, 'C', 0}, true, 5, tx::Term::nul},
        {"FF FF ends", {0x82, 0xA0, 0x82, 0xA2, 0xFF, 0xFF, 'A', 0}, true, 4, tx::Term::ffff},
        {"a line feed is kept uncounted", {'A', 0x0A, 'B', 0}, false, 0, tx::Term::nul},
        {"a first byte of 0xA0", {0xA0, 'A', 'B', 'C', 0}, false, 0, tx::Term::nul},
    };
    uint8_t buffer[512];
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        put_ram(kRecord, c.bytes);
        // Both start at values no accepted case expects, so a reader that returned true without
        // filling them in would fail the comparison.
        uint32_t length = 0;
        tx::Term term = tx::Term::none;
        EXPECT_EQ(tx::sj_read_record(memory_get_ram_ptr(), kRecord, buffer, &length, &term), c.ok);
        // A refused record promises nothing about length or terminator; the values in those rows
        // are fillers.
        if (c.ok) {
            EXPECT_EQ(length, c.length);
            EXPECT_EQ(term, c.term);
            EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + length),
                      std::vector<uint8_t>(c.bytes.begin(), c.bytes.begin() + length));
        }
    }
    // The end of the usable window ends a record as a 0x00 would.
    put_ram(0x807FFFFD, {'A', 'B', 'C'});
    // The three letters occupy 0x807FFFFD to 0x807FFFFF, just enough for the minimum, and the next
    // address is already outside the window.
    uint32_t length = 0;
    tx::Term term = tx::Term::none;
    EXPECT_TRUE(tx::sj_read_record(memory_get_ram_ptr(), 0x807FFFFD, buffer, &length, &term));
    EXPECT_EQ(length, 3u);
    // Starting on the boundary itself leaves no bytes at all, which is a refusal and not an empty
    // record.
    EXPECT_FALSE(tx::sj_read_record(memory_get_ram_ptr(), 0x80800000, buffer, &length, &term));
}

TEST_F(Dispatch, ATabledRecordIsRedirectedBelowTheStack) {
    put_ram(kRecord, bytes_of("82a082a282a400"));
    table("82a082a282a4", "Hi");
    // Three arguments, three outcomes: a tabled record, a plain number, and a pointer into the
    // middle of the record, where reading would begin with 0xA0, a first byte the reader refuses.
    CPUState cpu = cpu_with(kSp, kRecord, 0x12345678, kRecord + 1);
    text_xlate_on_dispatch(&cpu, 0x80012000);
    EXPECT_EQ(cpu.gpr[4], kScratch);
    // Letters are written as double-byte Shift-JIS: H is 0x8260 + 7 = 0x8267 and i is 0x8281 + 8 =
    // 0x8289, high byte first, then the terminator.
    EXPECT_EQ(get_ram(kScratch, 5), bytes_of("8267828900"));
    EXPECT_EQ(cpu.gpr[5], 0x12345678u);
    EXPECT_EQ(cpu.gpr[6], kRecord + 1);  // not a record of the table
    EXPECT_EQ(get_ram(kRecord, 6), bytes_of("82a082a282a4"));  // the game's copy stays
    EXPECT_EQ(tx::g_hits.load(), 1u);
    // The address of the copy is remembered; AScratchCopyIsNeitherCapturedNorTranslatedAgain
    // depends on such copies being recognised later.
    EXPECT_EQ(tx::g_scratch_ring[0], kScratch);
}

TEST_F(Dispatch, TheStackPointerRules) {
    put_ram(kRecord, bytes_of("82a082a282a400"));
    table("82a082a282a4", "Hi");
    // The lowest stack pointer accepted: 0x80001000 - 0x900 = 0x80000700. One byte lower, in the
    // next case, the argument is left pointing at the game's own record.
    CPUState low = cpu_with(0x80001000, kRecord);
    text_xlate_on_dispatch(&low, 0x80012000);
    EXPECT_EQ(low.gpr[4], 0x80000700u);
    CPUState lower = cpu_with(0x80000FFF, kRecord);
    text_xlate_on_dispatch(&lower, 0x80012000);
    EXPECT_EQ(lower.gpr[4], kRecord);
    // 0x801FF00C - 0x900 = 0x801FE70C, which is not a multiple of 8 and loses its low 4.
    CPUState odd = cpu_with(0x801FF00C, kRecord);
    text_xlate_on_dispatch(&odd, 0x80012000);
    EXPECT_EQ(odd.gpr[4], 0x801FE708u);  // aligned down to 8
}

TEST_F(Dispatch, AScratchCopyIsNeitherCapturedNorTranslatedAgain) {
    // Has to be set before table(), because init is what turns capture on.
    setenv("PSX_XLATE_CAPTURE", "1", 1);
    put_ram(kRecord, bytes_of("82a082a282a400"));
    table("82a082a282a4", "Hi");
    CPUState first = cpu_with(kSp, kRecord);
    text_xlate_on_dispatch(&first, 0x80012000);
    ASSERT_EQ(first.gpr[4], kScratch);
    // Taken after the first dispatch, so that what that call captured does not count against the
    // second one.
    const size_t captured = tx::g_inv.size();
    // The same tabled record, 0x100 bytes into that copy, a string start.
    put_ram(kScratch + 0xFF, bytes_of("0082a082a282a400"));
    // A zero byte precedes this address and the bytes are in the table, so nothing but its lying
    // within the earlier copy can keep it from being translated. The different stack pointer would
    // put a new copy elsewhere, making a redirection plain to see.
    CPUState again = cpu_with(0x80100000, kScratch + 0x100);
    text_xlate_on_dispatch(&again, 0x80012000);
    EXPECT_EQ(again.gpr[4], kScratch + 0x100);
    EXPECT_EQ(tx::g_hits.load(), 1u);
    EXPECT_EQ(tx::g_inv.size(), captured);
    // Past the copy's reach it is a record like any other.
    put_ram(kScratch + 0x203, bytes_of("0082a082a282a400"));
    CPUState past = cpu_with(0x80100000, kScratch + 0x204);
    text_xlate_on_dispatch(&past, 0x80012000);
    EXPECT_EQ(past.gpr[4], 0x80100000u - 0x900u);
}

TEST_F(Dispatch, TerminatorsAndControlBytes) {
    struct Case {
        const char *name;
        const char *record;  // in RAM, with its terminator
        const char *src_hex;
        const char *text;
        const char *term;
        const char *allow_nul;  // PSX_XLATE_ALLOW_NUL, or null
        const char *written;    // at the scratch place, or null: no redirection
    };
    // An entry's nul gives way to a record that ends in FF FF, whereas none and ffff decide the
    // ending themselves. A 0x07 in the source blocks the redirection only when the result would
    // end in 0x00 and the variable is not 1. Control characters in the text become pairs, such as
    // FE FF for a line feed, which is dropped when the ending is 0x00.
    const std::vector<Case> cases = {
        {"nul entry over a record ending FF FF", "82a082a2ffff", "82a082a2", "Hi", "nul", nullptr, "82678289ffff"},
        {"none entry", "82a082a2ffff", "82a082a2", "Hi", "none", nullptr, "8267828900"},
        {"ffff entry over a 0x00 record", "82a082a200", "82a082a2", "Hi", "ffff", nullptr, "82678289ffff"},
        {"a record holding 0x07", "82a00782a200", "82a00782a2", "Hi", "nul", nullptr, nullptr},
        {"a record holding 0x07, PSX_XLATE_ALLOW_NUL=1", "82a00782a200", "82a00782a2", "Hi", "nul", "1",
         "8267828900"},
        {"a record holding 0x07, PSX_XLATE_ALLOW_NUL=0", "82a00782a200", "82a00782a2", "Hi", "nul", "0", nullptr},
        {"a record holding 0x07 ending FF FF", "82a00782a2ffff", "82a00782a2", "Hi", "nul", nullptr, "82678289ffff"},
        {"a line feed under ffff", "82a082a200", "82a082a2", "a\\nb", "ffff", nullptr, "8281feff8282ffff"},
        {"a line feed under nul", "82a082a200", "82a082a2", "a\\nb", "nul", nullptr, "8281828200"},
        {"form feed and carriage return", "82a082a200", "82a082a2", "\\f\\r", "nul", nullptr, "30fc10fc00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases share the same source bytes with different endings, so an entry left from
        // the case before could answer in place of the new one.
        reset_module();
        if (c.allow_nul) setenv("PSX_XLATE_ALLOW_NUL", c.allow_nul, 1);
        // The fill tells an untouched place from a written one, and keeps the bytes of the
        // previous case from passing as this one's result.
        std::memset(ram_at(kScratch), 0xEE, 32);
        put_ram(kRecord, bytes_of(c.record));
        table(c.src_hex, c.text, c.term);
        CPUState cpu = cpu_with(kSp, kRecord);
        text_xlate_on_dispatch(&cpu, 0x80012000);
        if (c.written) {
            EXPECT_EQ(cpu.gpr[4], kScratch);
            const std::vector<uint8_t> want = bytes_of(c.written);
            EXPECT_EQ(get_ram(kScratch, want.size()), want);
        } else {
            EXPECT_EQ(cpu.gpr[4], kRecord);
            EXPECT_EQ(get_ram(kScratch, 4), bytes_of("eeeeeeee"));
        }
    }
}

// Labels, messages and separators on calls 0, 512 and 1,024, once their
// Japanese bytes are in RAM.
TEST_F(Dispatch, ServicingEvery512thCall) {
    t_.write("rows.toml",
             "[[glyph_label]]\naddr = 0x80060000\nsrc_hex = \"82a082a2\"\nwidth = 5\nen = \"A\"\n"
             "[[glyph_label]]\naddr = 0x80060100\nsrc_hex = \"82\"\nwidth = 1\nen = \"A\"\n"
             "[[entry]]\nsrc_hex = \"82a082a282a4\"\nram_addr = 0x80060200\nen = \"ABCD\"\n"
             "[[msg_sep]]\naddr = 0x80060300\n");
    t_.init();
    put_ram(0x80060004, {0x77});
    // The one-byte label has its source byte in RAM from the start, so it stays pending for want
    // of room and not for want of a match.
    put_ram(0x80060100, {0x82});
    put_ram(0x80060206, {0x55});
    idle_dispatch();  // call 0: nothing of theirs in RAM yet
    EXPECT_EQ(tx::g_glyph_pending, 2);
    EXPECT_EQ(tx::g_msg_inplace_pending, 1);
    EXPECT_EQ(tx::g_msg_sep_pending, 1);

    // These arrive just after a servicing call, so they must stay as they are for the 511 calls
    // that follow.
    put_ram(0x80060000, bytes_of("82a082a2"));
    put_ram(0x80060300, {0x40, 0x81});
    for (int i = 1; i < 512; ++i) idle_dispatch();
    EXPECT_EQ(get_ram(0x80060000, 4), bytes_of("82a082a2"));  // not a servicing call
    idle_dispatch();  // call 512
    // In place, each pair is stored low byte first: A, 0x8260, becomes 60 82, and the padding
    // space 0x8140 becomes 40 81. Width 5 holds two whole pairs; the fifth byte, 0x77, is not
    // touched.
    EXPECT_EQ(get_ram(0x80060000, 5), bytes_of("6082408177"));
    EXPECT_TRUE(tx::g_glyph_labels[0].patched);
    EXPECT_FALSE(tx::g_glyph_labels[1].patched);  // width 1: nothing fits
    EXPECT_EQ(get_ram(0x80060100, 1), bytes_of("82"));
    EXPECT_EQ(tx::g_glyph_pending, 1);
    EXPECT_EQ(get_ram(0x80060300, 2), bytes_of("ffff"));
    EXPECT_EQ(tx::g_msg_sep_pending, 0);

    put_ram(0x80060200, bytes_of("82a082a282a4"));
    // The message came after call 512 and waits for the next servicing. The loop makes 512 calls,
    // and only its last, number 1,024, writes.
    for (int i = 513; i <= 1024; ++i) idle_dispatch();  // through call 1,024
    EXPECT_EQ(get_ram(0x80060200, 8), bytes_of("6082618262820000"));  // cut to 6, then its 0x00
    EXPECT_TRUE(tx::g_msg_inplace[0].patched);
    EXPECT_EQ(tx::g_msg_inplace_pending, 0);
    EXPECT_EQ(tx::g_glyph_pending, 1);
}

TEST_F(Dispatch, MessagesArePaddedUnlessTheyEndWithNothing) {
    t_.write("rows.toml",
             "[[entry]]\nsrc_hex = \"82a082a282a482a6\"\nram_addr = 0x80060400\nen = \"A\"\nterm = \"ffff\"\n"
             "[[entry]]\nsrc_hex = \"82a082a282a482a8\"\nram_addr = 0x80060500\nen = \"A\"\nterm = \"none\"\n");
    t_.init();
    put_ram(0x80060400, bytes_of("82a082a282a482a6ffff"));
    put_ram(0x80060500, bytes_of("82a082a282a482a83333"));
    // The first call is number 0 and so a servicing one; a single dispatch is enough.
    idle_dispatch();
    // One pair of text and three of padding cover the eight source bytes, so no Japanese is left
    // before the FF FF. With term none just the first pair is replaced and the rest stays.
    EXPECT_EQ(get_ram(0x80060400, 10), bytes_of("60824081408140" "81ffff"));
    EXPECT_EQ(get_ram(0x80060500, 10), bytes_of("608282a282a482a83333"));
}

// A write in place tells the code tracker the page holds the game's text:
// a page diverged by the Japanese bytes runs the translated code again.
TEST_F(Dispatch, InPlaceWritesAreBlessed) {
    // Static because the tracker keeps the pointer and later updates these bytes itself, as the
    // check of the image below shows; the storage must outlive the test.
    static std::vector<uint8_t> image(0x2000, 0);
    if (dirty_ram_text_image_registered()) GTEST_SKIP() << "needs a fresh process";
    // RAM and image start out equal, so the divergence seen below comes from the Japanese bytes
    // alone.
    std::memset(ram_at(0x80070000), 0, image.size());
    dirty_ram_register_text_image(0x80070000u, image.data(), uint32_t(image.size()));
    t_.write("rows.toml",
             "[[glyph_label]]\naddr = 0x80070010\nsrc_hex = \"82a082a2\"\nen = \"AB\"\n"
             "[[msg_sep]]\naddr = 0x80071010\n");
    t_.init();
    for (uint32_t i = 0; i < 4; ++i) psx_write_byte(0x80070010 + i, bytes_of("82a082a2")[i]);
    psx_write_byte(0x80071010, 0x40);
    psx_write_byte(0x80071011, 0x81);
    EXPECT_EQ(dirty_ram_text_native_ok(0x70000), 0);
    EXPECT_EQ(dirty_ram_text_native_ok(0x71000), 0);
    // One bit per 4 KB page, 32 pages to a word: page 0x70 is word 3, bit 16, and page 0x71 the
    // bit after it.
    auto diverged = [](uint32_t page) { return (dirty_ram_get_text_diverged_word(page >> 5) >> (page & 31)) & 1u; };
    EXPECT_TRUE(diverged(0x70));
    EXPECT_TRUE(diverged(0x71));
    idle_dispatch();
    EXPECT_FALSE(diverged(0x70));
    EXPECT_FALSE(diverged(0x71));
    // The image takes over the translated bytes, so the page compares equal to it again although
    // it differs from what was registered.
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 0x10, image.begin() + 0x14), bytes_of("60826182"));
    EXPECT_EQ(dirty_ram_text_native_ok(0x70000), 1);
    EXPECT_EQ(dirty_ram_text_native_ok(0x71000), 1);
}

// Capture: string starts that look like Japanese text, at most 60,000.
TEST_F(Dispatch, CaptureStopsAt60000DistinctRecords) {
    setenv("PSX_XLATE_CAPTURE", "1", 1);
    t_.init();
    ASSERT_EQ(g_text_xlate_active, 1);
    // Without a table nothing is armed for translation, so these dispatches only capture and the
    // registers keep pointing at the records.
    ASSERT_FALSE(tx::g_apply_armed.load());
    // Record i: 82 A0 82 A2, two pairs of its own, 0x00; ten bytes apart.
    const uint32_t base = 0x80080000;
    auto record = [&](uint32_t i) { return base + 1 + i * 10; };
    // One record more than the limit, the last being kept back for the final dispatch.
    for (uint32_t i = 0; i <= 60000; ++i) {
        // The index is split into digits of base 24, 63, 24 and 63, so no two records are alike.
        // Record 60,000 gives 0, 43, 15 and 1, hence the bytes 88 6B 97 41. The ranges 0x88 to
        // 0x9F and 0x40 to 0x7E keep every pair a valid double-byte character.
        const uint8_t l1 = uint8_t(0x88 + i % 24), t1 = uint8_t(0x40 + (i / 24) % 63);
        const uint8_t l2 = uint8_t(0x88 + (i / 1512) % 24), t2 = uint8_t(0x40 + (i / 36288) % 63);
        put_ram(record(i) - 1, {0x00, 0x82, 0xA0, 0x82, 0xA2, l1, t1, l2, t2, 0x00});
    }
    // Four argument registers take four records a call, so 15,000 dispatches fill the store
    // exactly.
    for (uint32_t i = 0; i < 60000; i += 4) {
        CPUState cpu = cpu_with(kSp, record(i), record(i + 1), record(i + 2), record(i + 3));
        text_xlate_on_dispatch(&cpu, 0x80012000);
    }
    ASSERT_EQ(tx::g_inv.size(), 60000u);
    // At the limit a new record is turned away, but a known one is still updated: record 7 gets a
    // second count and the place of its latest sighting.
    CPUState last = cpu_with(kSp, record(60000), record(7));
    last.gpr[31] = 0x80011111;
    text_xlate_on_dispatch(&last, 0x80013000);
    EXPECT_EQ(tx::g_inv.size(), 60000u);
    uint8_t buffer[512];
    uint32_t length = 0;
    tx::Term term;
    ASSERT_TRUE(tx::sj_read_record(memory_get_ram_ptr(), record(7), buffer, &length, &term));
    // The key is the hash of the record's bytes without the terminator, so it does not depend on
    // the address.
    const tx::CapRec &seen = tx::g_inv.at(tx::key_hash(buffer, length));
    EXPECT_EQ(seen.count, 2u);
    EXPECT_EQ(seen.pc, 0x80013000u);
    EXPECT_EQ(seen.ra, 0x80011111u);
    EXPECT_EQ(seen.len, 8u);
    EXPECT_FALSE(seen.xl);
}

TEST_F(Dispatch, CaptureTakesOnlyStringStartsWorthKeeping) {
    setenv("PSX_XLATE_CAPTURE", "1", 1);
    t_.init();
    put_ram(0x80090000, bytes_of("0082a082a2889f00"));     // a start: kept
    put_ram(0x80090010, bytes_of("4182a082a2889f00"));     // inside a record
    put_ram(0x80090020, bytes_of("ffff82a082a2889f00"));  // after FF FF: kept
    put_ram(0x80090030, bytes_of("00414243444500"));      // ASCII is not worth it
    put_ram(0x80090040, bytes_of("00889f889f889f00"));    // no kana
    // The arguments are looked at in register order, so the address kept for the shared record is
    // that of the later register, 0x80090022.
    CPUState cpu = cpu_with(kSp, 0x80090001, 0x80090011, 0x80090022, 0x80090031);
    text_xlate_on_dispatch(&cpu, 0x80012000);
    CPUState more = cpu_with(kSp, 0x80090041);
    text_xlate_on_dispatch(&more, 0x80012000);
    EXPECT_EQ(tx::g_inv.size(), 1u);  // the two kept ones are the same record
    EXPECT_EQ(tx::g_inv.begin()->second.count, 2u);
    EXPECT_EQ(tx::g_inv.begin()->second.addr, 0x80090022u);
    EXPECT_TRUE(tx::sj_capture_worthy(bytes_of("82a082a2").data(), 4));
    EXPECT_FALSE(tx::sj_capture_worthy(bytes_of("82a082").data(), 3));
}

// With capture and translation off the look costs two flag reads: no lock,
// no call counted.
TEST_F(Dispatch, OffTakesNoLockAndCountsNoCall) {
    put_ram(kRecord, bytes_of("82a082a282a400"));
    // Compared as a difference, since setting up may already have taken the lock.
    const uint64_t locks = text_xlate_lock_count();
    for (int i = 0; i < 1000; ++i) {
        CPUState cpu = cpu_with(kSp, kRecord, kRecord, kRecord, kRecord);
        text_xlate_on_dispatch(&cpu, 0x80012000);
    }
    EXPECT_EQ(text_xlate_lock_count(), locks);
    EXPECT_EQ(tx::g_calls.load(), 0u);
    EXPECT_EQ(g_text_xlate_active, 0);
    // Armed, the same dispatches count and look things up.
    table("82a082a282a4", "Hi");
    CPUState cpu = cpu_with(kSp, kRecord);
    text_xlate_on_dispatch(&cpu, 0x80012000);
    // Exactly 1: the thousand dispatches made while everything was off left no trace in the count
    // that paces the servicing.
    EXPECT_EQ(tx::g_calls.load(), 1u);
    EXPECT_GT(text_xlate_lock_count(), locks);
}

}  // namespace
