// The image store's calls for the launcher and the debugger: sector access
// and its refusals, the debug views, export and import, formatting a file,
// moving the cards to another directory or path, and reloading them from
// their files.
#include "card_world.h"

#include <cerrno>
#include <cstring>

using namespace card_test;

namespace {

// Each test starts with two formatted cards, bound to card_path(0) and card_path(1), so
// formatted_reference() is the expected content of an image and its file until the test changes
// something. Calls take slot 0 or 1, while messages and port names count from 1: slot 0 is "slot
// 1" on stderr, and slot 1 is reached through kPort2.
class Store : public CardWorld {
protected:
    void SetUp() override {
        CardWorld::SetUp();
        fresh_cards();
    }
    // Reads the binding back through the debug call. The 600 bytes exceed the longest path the
    // store accepts, 511 characters, so nothing is cut here, and an unbound slot gives an empty
    // string.
    std::string bound_path(int slot) {
        char path[600] = {};
        memcard_debug_info(slot, path, sizeof path, nullptr, nullptr, nullptr);
        return path;
    }
};

TEST_F(Store, SectorAccessRefusesWhatIsNotThere) {
    uint8_t buf[128];
    const Bytes data = card::pattern(4);
    EXPECT_EQ(memcard_write_sector(0, 1023, data.data()), 0);
    // A sector write through this call changes the image in memory and marks the slot dirty. The
    // file follows only at the flush below, unlike a write over the card protocol, which is in the
    // file by its end byte.
    EXPECT_EQ(slot_dirty(0), 1);
    EXPECT_EQ(memcard_read_sector(0, 1023, buf), 0);
    EXPECT_EQ(Bytes(buf, buf + 128), data);
    // Sectors run from 0 to 1023, so 1024 is the first one past the card. 70000 does not fit in 16
    // bits.
    for (int sector : {-1, 1024, 70000}) {
        EXPECT_EQ(memcard_read_sector(0, sector, buf), -1) << sector;
        EXPECT_EQ(memcard_write_sector(0, sector, data.data()), -1) << sector;
    }
    for (int slot : {-1, 2}) {
        EXPECT_EQ(memcard_read_sector(slot, 0, buf), -1);
        EXPECT_EQ(memcard_write_sector(slot, 0, data.data()), -1);
    }
    EXPECT_EQ(memcard_read_sector(0, 0, nullptr), -1);
    EXPECT_EQ(memcard_write_sector(0, 0, nullptr), -1);
    memcard_flush(0);
    EXPECT_EQ(slot_dirty(0), 0);
    EXPECT_TRUE(sector_of(card_file(0), 1023) == data);
    memcard_flush(5);  // no such slot: nothing happens

    const MemcardSlotConfig only_slot_1 = {nullptr, 1, nullptr, 0};
    memcard_init_slots(dir().c_str(), &only_slot_1);
    EXPECT_EQ(memcard_read_sector(1, 0, buf), -1) << "an absent card";
    EXPECT_EQ(memcard_write_sector(1, 0, data.data()), -1);
}

TEST_F(Store, TheDebugViews) {
    char path[600];
    uint8_t first[2] = {0, 0};
    int present = -1, dirty = -1;
    ASSERT_EQ(memcard_debug_info(1, path, sizeof path, first, &present, &dirty), 0);
    EXPECT_EQ(std::string(path), card_path(1));
    EXPECT_EQ(first[0], 'M');
    EXPECT_EQ(first[1], 'C');
    EXPECT_EQ(present, 1);
    EXPECT_EQ(dirty, 0);
    // Eight bytes hold seven characters and the terminator, hence substr(0, 7). A path that is cut
    // still returns 0.
    char small[8];
    ASSERT_EQ(memcard_debug_info(1, small, sizeof small, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(small), card_path(1).substr(0, 7)) << "cut to the buffer";
    // Each output may be null, and the call still succeeds for a slot that exists. Only the slot
    // number decides between 0 and -1.
    EXPECT_EQ(memcard_debug_info(0, nullptr, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(memcard_debug_info(2, path, sizeof path, first, &present, &dirty), -1);
    EXPECT_EQ(memcard_debug_info(-1, nullptr, 0, nullptr, nullptr, nullptr), -1);
}

// One call of memcard_debug_read_buffer. With buffer false the test passes a null pointer, and
// copied is the byte count the call must return.
struct BufferRead {
    const char *name;
    int slot;
    uint32_t offset, length;
    bool buffer;
    uint32_t copied;
};

class DebugBuffer : public Store, public ::testing::WithParamInterface<BufferRead> {};

TEST_P(DebugBuffer, CopiesWhatTheImageHas) {
    const BufferRead &r = GetParam();
    // The buffer is larger than the 131072-byte image and filled with 0xEE, so the byte just after
    // the copied range shows an overrun. When copied is 0 the loop below does not run and that
    // byte is out[0], which must be untouched.
    Bytes out(200000, 0xEE);
    EXPECT_EQ(memcard_debug_read_buffer(r.slot, r.offset, r.length, r.buffer ? out.data() : nullptr), r.copied);
    const Bytes image = formatted_reference();
    for (uint32_t i = 0; i < r.copied; ++i) ASSERT_EQ(out[i], image[r.offset + i]) << i;
    EXPECT_EQ(out[r.copied], 0xEE) << "nothing past what was copied";
}

// Offset 8100 lies in sector 63 and the 200 bytes run on into sector 64, which starts at 8192.
// From 131000 only 131072 - 131000 = 72 bytes are left, so a request for 1000 is shortened, not
// refused.
INSTANTIATE_TEST_SUITE_P(Reads, DebugBuffer,
                         ::testing::Values(BufferRead{"header", 0, 0, 128, true, 128},
                                           BufferRead{"across_sectors", 1, 8100, 200, true, 200},
                                           BufferRead{"cut_at_the_end", 0, 131000, 1000, true, 72},
                                           BufferRead{"last_byte", 0, 131071, 1, true, 1},
                                           BufferRead{"offset_at_the_end", 0, 131072, 1, true, 0},
                                           BufferRead{"length_0", 0, 0, 0, true, 0},
                                           BufferRead{"no_buffer", 0, 0, 16, false, 0},
                                           BufferRead{"bad_slot", 2, 0, 16, true, 0}),
                         [](const ::testing::TestParamInfo<BufferRead> &i) { return std::string(i.param.name); });

TEST_F(Store, ExportAndImportWholeImages) {
    Bytes out(kImageBytes);
    EXPECT_EQ(memcard_export_raw(2, out.data()), -1);
    EXPECT_EQ(memcard_export_raw(0, nullptr), -1);
    ASSERT_EQ(memcard_export_raw(0, out.data()), 0);
    EXPECT_TRUE(out == formatted_reference());

    Bytes saved = formatted_reference();
    saved[1 * kSector] = 0x51;  // a save in directory entry 1
    saved[64 * kSector] = 0x53;
    EXPECT_EQ(memcard_import_raw(2, saved.data()), -1);
    EXPECT_EQ(memcard_import_raw(0, nullptr), -1);
    // An import replaces the whole image and writes the file at once, so the slot is not left
    // dirty.
    ASSERT_EQ(memcard_import_raw(1, saved.data()), 0);
    EXPECT_TRUE(card_file(1) == saved);
    EXPECT_EQ(slot_dirty(1), 0);
    // In a read reply the sector's data starts at index 10, so this is the first byte of sector
    // 64, set to 0x53 above.
    EXPECT_EQ(replies(command(card::read_command(64), kPort2))[10], 0x53) << "the guest sees it";

    // A failed write: the card holds the image, the file keeps the old one.
    saved[64 * kSector] = 0x54;
    // The injected failure hits one write only: the flush further down succeeds without any reset.
    file_write_inject_failure(FILE_WRITE_STEP_RENAME, ENOSPC);
    ::testing::internal::CaptureStderr();
    // The import still returns 0, because the image was taken over. The failed save shows only in
    // the message and in the dirty flag, which lets the later flush write the file.
    EXPECT_EQ(memcard_import_raw(1, saved.data()), 0);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("cannot write the card image (No space left on device)"),
              std::string::npos);
    EXPECT_EQ(card_file(1)[64 * kSector], 0x53);
    EXPECT_EQ(slot_dirty(1), 1);
    memcard_flush_all();
    EXPECT_TRUE(card_file(1) == saved);

    memcard_rebind_path(1, nullptr);
    EXPECT_EQ(memcard_import_raw(1, saved.data()), -1) << "a slot without a path";
}

TEST_F(Store, AnImportMakesABoundEmptySlotPresent) {
    // A file of 100 bytes is no card image, so the init leaves the slot empty but still bound to
    // this path. The import then has a place to write and replaces the bad file.
    write_bytes(card_path(1), Bytes(100, 0));
    ::testing::internal::CaptureStderr();
    memcard_init(dir().c_str());
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(memcard_is_present(1), 0);
    const Bytes image = formatted_reference();
    ASSERT_EQ(memcard_import_raw(1, image.data()), 0);
    EXPECT_EQ(memcard_is_present(1), 1);
    EXPECT_TRUE(card_file(1) == image);
}

TEST_F(Store, FormatFileWritesAFreshImageOrNothing) {
    const std::string path = dir() + "/fresh.mcd";
    // The old content lets the test see that a failed write leaves an existing file as it was,
    // instead of truncating it.
    write_bytes(path, {1, 2, 3});
    file_write_inject_failure(FILE_WRITE_STEP_WRITE, EIO);
    EXPECT_EQ(memcard_format_file(path.c_str()), -1);
    EXPECT_EQ(read_bytes(path), (Bytes{1, 2, 3}));
    ASSERT_EQ(memcard_format_file(path.c_str()), 0);
    EXPECT_TRUE(read_bytes(path) == formatted_reference());
    EXPECT_EQ(memcard_format_file(nullptr), -1);
    EXPECT_EQ(memcard_format_file(""), -1);
    // Formatting does not create missing parent directories, whereas rebinding a path does.
    EXPECT_EQ(memcard_format_file((dir() + "/no/such/dir/x.mcd").c_str()), -1);
    EXPECT_TRUE(temporaries(dir()).empty());
}

TEST_F(Store, RebindDirMovesBothCardsAndLaterWritesFollow) {
    const Bytes data = card::pattern(8);
    // This write makes card 1 differ from a fresh card, so the comparison after the move proves
    // that the image was carried over and not formatted anew.
    command(card::write_command(80, data));
    const Bytes old0 = card_file(0), old1 = card_file(1);
    const std::string moved = dir() + "/moved/here";
    ASSERT_EQ(memcard_rebind_dir(moved.c_str()), 0);
    EXPECT_EQ(bound_path(0), moved + "/card1.mcd");
    EXPECT_EQ(bound_path(1), moved + "/card2.mcd");
    EXPECT_TRUE(read_bytes(moved + "/card1.mcd") == old0);
    EXPECT_TRUE(read_bytes(moved + "/card2.mcd") == old1);
    EXPECT_EQ(slot_dirty(0), 0);

    const Bytes more = card::pattern(9);
    command(card::write_command(81, more));
    EXPECT_TRUE(sector_of(read_bytes(moved + "/card1.mcd"), 81) == more);
    EXPECT_TRUE(card_file(0) == old0) << "the old file is left alone";

    EXPECT_EQ(memcard_rebind_dir(nullptr), -1);
    EXPECT_EQ(memcard_rebind_dir(""), -1);
}

TEST_F(Store, RebindDirRefusesAPathTooLongAndMovesNothing) {
    // The parts after dir() add 503 characters, and "/card1.mcd" adds the 10 counted in the
    // message below. That makes at least 513, over the limit of 511 whatever dir() is, while each
    // single name stays short enough for common file systems.
    const std::string too_long = dir() + "/" + std::string(200, 'a') + "/" + std::string(200, 'b') + "/" +
                                 std::string(100, 'c');
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(memcard_rebind_dir(too_long.c_str()), -1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "memcard: " + too_long.substr(0, 64) + "...: path too long (" +
                       std::to_string(too_long.size() + 10) + " characters, at most 511); the cards stay where they "
                                                              "are\n");
    EXPECT_EQ(bound_path(0), card_path(0));
    // The length is checked before any directory is made, so a refusal leaves nothing on disk.
    EXPECT_FALSE(std::filesystem::exists(dir() + "/" + std::string(200, 'a')));
}

TEST_F(Store, RebindPathBindsUnbindsAndRefuses) {
    const std::string path = dir() + "/sub/dir/own.mcd";
    ASSERT_EQ(memcard_rebind_path(0, path.c_str()), 0);
    EXPECT_EQ(bound_path(0), path);
    EXPECT_TRUE(std::filesystem::is_directory(dir() + "/sub/dir")) << "its parent is created";
    EXPECT_EQ(memcard_is_present(0), 1) << "the card stays in";
    command(card::write_command(3, card::pattern(3)));
    EXPECT_TRUE(sector_of(read_bytes(path), 3) == card::pattern(3));

    const std::string too_long(600, 'z');
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(memcard_rebind_path(0, too_long.c_str()), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "memcard: " + too_long.substr(0, 64) +
                  "...: path too long (600 characters, at most 511); slot 1 keeps its card\n");
    EXPECT_EQ(bound_path(0), path);

    // An empty path is a valid request, not an error: it unbinds the slot, takes the card out and
    // leaves nothing dirty. A path that is too long, as above, changes nothing.
    EXPECT_EQ(memcard_rebind_path(0, ""), 0);
    EXPECT_EQ(bound_path(0), "");
    EXPECT_EQ(memcard_is_present(0), 0);
    EXPECT_EQ(slot_dirty(0), 0);
    EXPECT_EQ(memcard_rebind_path(2, path.c_str()), -1);
    EXPECT_EQ(memcard_rebind_path(-1, nullptr), -1);
}

TEST_F(Store, RebindPathsTakesTheNonEmptyOnes) {
    const std::string a = dir() + "/a.mcd";
    // Here an empty or null path means "leave this slot alone", whereas memcard_rebind_path takes
    // it as a request to unbind.
    EXPECT_EQ(memcard_rebind_paths(a.c_str(), ""), 0);
    EXPECT_EQ(bound_path(0), a);
    EXPECT_EQ(bound_path(1), card_path(1));
    EXPECT_EQ(memcard_rebind_paths(nullptr, a.c_str()), 0);
    EXPECT_EQ(bound_path(1), a);
    // 512 characters is one more than the limit, the shortest path that is refused.
    const std::string too_long(512, 'y');
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(memcard_rebind_paths(too_long.c_str(), nullptr), -1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("slot 1 keeps its card"), std::string::npos);
    EXPECT_EQ(bound_path(0), a);
}

TEST_F(Store, ReloadReadsTheFilesAgain) {
    Bytes changed = formatted_reference();
    changed[200 * kSector] = 0x77;
    write_bytes(card_path(0), changed);
    // If the reload flushed first, this dirty sector would bring back the file removed on the next
    // line, and the check that it does not exist would fail.
    memcard_write_sector(1, 5, card::pattern(1).data());  // unsaved: the reload drops it
    std::filesystem::remove(card_path(1));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(memcard_reload_bound(), 0);
    // A missing file is a normal empty slot and gives no message. A file of the wrong size, tried
    // below, is reported.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    uint8_t buf[128];
    ASSERT_EQ(memcard_read_sector(0, 200, buf), 0);
    EXPECT_EQ(buf[0], 0x77);
    EXPECT_EQ(memcard_is_present(1), 0) << "its file is gone";
    EXPECT_EQ(slot_dirty(1), 0);
    EXPECT_FALSE(std::filesystem::exists(card_path(1))) << "a reload creates nothing";

    write_bytes(card_path(0), Bytes(100, 1));
    ::testing::internal::CaptureStderr();
    memcard_reload_bound();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "memcard: " + card_path(0) + ": not a card image (100 bytes, expected 131072); slot 1 stays empty\n");
    EXPECT_EQ(memcard_is_present(0), 0);
    // The rejected file keeps its bytes: the slot goes empty, but nothing is formatted over what
    // may be somebody's data.
    EXPECT_EQ(read_bytes(card_path(0)), Bytes(100, 1));
}

}  // namespace
