// Slot file names and the folder layout, the slot queries with their
// refusals, thumbnails read back and captured, and prepared snapshots
// written as slot files (whole or not at all).
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "savestate_world.h"

using namespace sst;

namespace {

using Files = SavestateWorld;

// Drives the savestate slot functions against real files in a scratch folder and checks their
// answers together with the printed lines and the names left in the folder. A test configures a
// root, BIOS checksum, entry address and token, then acts on a slot and reads its files back.
// Configuration is process-wide state, so loops over several setups reset it before each row. The
// helper here plants raw files, which lets tests use damaged or foreign ones. The last fixture
// keeps an existing slot file and the process's file-size limit, so failing writes can be provoked
// and undone.
bool put(const std::string &path, const Bytes &b) { return bxsp::write_file(path, b); }

// ---- names and layout -------------------------------------------------------------------

// The root's trailing separators, the slot folder under it, and the file
// names with and without a disc token.
TEST_F(Files, RootAndSlotFolder) {
    // An empty token puts the slots right in the root and leaves savestate_root_dir() empty.
    // Otherwise the root loses its trailing separators, so saves/// becomes saves, and the token
    // is added as a folder below it.
    struct Row {
        const char *root;   // under the scratch folder ("" for none)
        const char *token;
        const char *root_dir;  // savestate_root_dir, under the scratch folder
        const char *slot_dir;  // savestate_dir, under the scratch folder
    };
    const Row rows[] = {
        {"saves///", "scph1001", "saves", "saves/scph1001"},
        {"saves", "openbios", "saves", "saves/openbios"},
        {"flat", "", "", "flat"},  // no token: the root itself, no migration
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.root);
        savestate_reset_for_tests();
        const std::string root = dir.file(r.root);
        const Printed p = printed_by([&] { savestate_configure(root.c_str(), kBios, kEntry, r.token, 0); });
        EXPECT_EQ(p.out + p.err, "");
        EXPECT_EQ(savestate_root_dir(), r.root_dir[0] ? dir.file(r.root_dir) : std::string());
        EXPECT_EQ(savestate_dir(), dir.file(r.slot_dir));
        EXPECT_EQ(savestate_bios_token(), std::string(r.token));
        struct stat st{};
        EXPECT_EQ(stat(savestate_dir(), &st), 0) << "the slot folder is made";
        // The name is the entry address in eight hex digits and the slot in two, here 80010000 and
        // 00, with no disc part because no disc scope was set.
        EXPECT_EQ(slot_path(0), dir.file(r.slot_dir) + "/state_80010000_slot00.pst");
    }
    // No root: the working directory.
    savestate_reset_for_tests();
    // With an empty root the token folder is not used either, so the slot path is a bare file name
    // relative to the working directory.
    savestate_configure("", kBios, kEntry, "scph1001", 0);
    EXPECT_STREQ(savestate_dir(), "");
    EXPECT_EQ(slot_path(4), "state_80010000_slot04.pst");
}

// A root of "/" stays "/" (a child process with the scratch folder as its
// file-system root, so the real one is not touched).
TEST_F(Files, RootOfSlashStaysSlash) {
    // chroot changes the whole process and cannot simply be taken back, so it happens in a child
    // that reports through its exit status.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // chroot needs privilege; 77 tells the parent to skip rather than fail. _exit ends the
        // child without running the test program's exit handlers or flushing its inherited output
        // buffers.
        if (chroot(dir.path().c_str()) != 0 || chdir("/") != 0) _exit(77);
        savestate_reset_for_tests();
        savestate_configure("/", kBios, kEntry, "scph1001", 0);
        // Stripping trailing separators must stop at the last one, or the root would become empty
        // and mean the working directory. Joining / with /scph1001 then gives the double slash.
        const bool ok = std::string(savestate_root_dir()) == "/" && std::string(savestate_dir()) == "//scph1001";
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no chroot here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "root or slot folder differ";
    // The child's / was the scratch folder, so what it made there is visible to the parent under
    // dir.path().
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{".pst_bios_isolated", "scph1001"}));
}

TEST_F(Files, FileNamesCarryEntryPcDiscAndSlot) {
    struct Row {
        // Disc scopes 0 and -1 both leave the disc part out, while 2 adds _disc2. Letters in the
        // entry address are upper case, and slot 5 is padded to 05.
        int disc;
        uint32_t entry;
        int slot;
        const char *name;
    };
    const Row rows[] = {
        {0, 0x80010000u, 0, "state_80010000_slot00.pst"},
        {-1, 0x80010000u, 5, "state_80010000_slot05.pst"},
        {2, 0x8001ABCDu, 3, "state_8001ABCD_disc2_slot03.pst"},
        {1, 0x800FFFF0u, 11, "state_800FFFF0_disc1_slot11.pst"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        savestate_reset_for_tests();
        savestate_set_disc_scope(r.disc);
        savestate_configure(dir.path().c_str(), kBios, r.entry, "scph1001", 0);
        EXPECT_EQ(slot_path(r.slot), slot_folder() + "/" + r.name);
        // The thumbnail beside it.
        ASSERT_EQ(savestate_capture_thumb(r.slot), 1);
        std::string thumb = r.name;
        // Swaps the four characters of .pst for .thumb, so state_80010000_slot05.pst becomes
        // state_80010000_slot05.thumb.
        thumb.replace(thumb.size() - 4, 4, ".thumb");
        struct stat st{};
        EXPECT_EQ(stat((slot_folder() + "/" + thumb).c_str(), &st), 0) << thumb;
        uint32_t checksum = 0, entry = 0;
        savestate_get_integrity(&checksum, &entry);
        EXPECT_EQ(checksum, kBios);
        EXPECT_EQ(entry, r.entry);
    }
}

// Before configuration and for slot 12 every slot operation answers 0 and
// no file is made or changed; slot 11 is the last one.
TEST_F(Files, SlotOutsideTheRangeOrUnconfiguredIsRefused) {
    // The unconfigured row uses a valid slot number, so the missing configuration alone causes its
    // refusal. The others sit just outside either end of 0 to 11.
    struct Case {
        const char *label;
        int slot;
        bool configured;
        const char *reason;  // savestate_slot_compatible's
    };
    const Case cases[] = {{"unconfigured", 0, false, "not_configured"}, {"slot 12", 12, true, "missing"},
                          {"slot -1", -1, true, "missing"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        savestate_reset_for_tests();
        if (c.configured) {
            configure();
            // Slot 11 is the last: its files exist and answer.
            ASSERT_TRUE(put(slot_path(11), Bytes(64, 1)));
            ASSERT_EQ(savestate_capture_thumb(11), 1);
        }
        const std::vector<std::string> before = names_in(slot_folder());
        char buf[700] = "x";
        // The outputs start with values that are neither zero nor null, so a refusal has to clear
        // them actively to pass the checks below.
        time_t when = 12345;
        uint32_t pixels[SAVESTATE_THUMB_W * SAVESTATE_THUMB_H];
        void *data = &when;
        size_t size = 9;
        char reason[64] = "";
        const uint8_t blob[4] = {1, 2, 3, 4};
        const Printed p = printed_by([&] {
            EXPECT_EQ(savestate_slot_path(c.slot, buf, sizeof buf), 0);
            EXPECT_EQ(savestate_slot_exists(c.slot), 0);
            EXPECT_EQ(savestate_slot_mtime(c.slot, &when), 0);
            EXPECT_EQ(savestate_capture_thumb(c.slot), 0);
            EXPECT_EQ(savestate_read_thumb(c.slot, pixels, SAVESTATE_THUMB_W, SAVESTATE_THUMB_H), 0);
            EXPECT_EQ(savestate_read_slot(c.slot, &data, &size), 0);
            EXPECT_EQ(savestate_slot_compatible(c.slot, reason, sizeof reason), 0);
            EXPECT_EQ(savestate_write_slot(c.slot, blob, sizeof blob), 0);
            EXPECT_EQ(savestate_request_save(c.slot), 0);
            EXPECT_EQ(savestate_request_load(c.slot), 0);
        });
        EXPECT_EQ(when, 0);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(size, 0u);
        EXPECT_STREQ(reason, c.reason);
        EXPECT_EQ(savestate_pending(), 0);
        EXPECT_EQ(names_in(slot_folder()), before) << "a file was touched";
        // write_slot prints its own line in all three cases. The two "not configured" lines come
        // from the save and load requests, which run after it, so the order of the calls above
        // fixes the expected text; with a bad slot the requests stay silent.
        const std::string write_line = "savestate: write_slot=" + std::to_string(c.slot) +
                                       " failed (not configured / bad slot) dir='" +
                                       (c.configured ? slot_folder() : "") + "' configured=" +
                                       (c.configured ? "1" : "0") + "\n";
        EXPECT_EQ(p.err, write_line + (c.configured ? "" : "savestate: not configured\nsavestate: not configured\n"));
        EXPECT_EQ(p.out, "");
        if (c.configured) {
            EXPECT_EQ(savestate_slot_exists(11), 1);
            EXPECT_EQ(file_name(slot_path(11)), "state_80010000_slot11.pst");
            EXPECT_EQ(savestate_read_thumb(11, pixels, SAVESTATE_THUMB_W, SAVESTATE_THUMB_H), 1);
        }
    }
}

// A slot file of 0 bytes is no slot; one byte is.
TEST_F(Files, EmptySlotFileIsAbsent) {
    configure();
    ASSERT_TRUE(put(slot_path(2), {}));
    time_t when = 777;
    EXPECT_EQ(savestate_slot_exists(2), 0);
    EXPECT_EQ(savestate_slot_mtime(2, &when), 0);
    EXPECT_EQ(when, 0);
    EXPECT_EQ(savestate_slot_mtime(2, nullptr), 0);

    ASSERT_TRUE(put(slot_path(2), {7}));
    struct stat st{};
    ASSERT_EQ(stat(slot_path(2).c_str(), &st), 0);
    EXPECT_EQ(savestate_slot_exists(2), 1);
    EXPECT_EQ(savestate_slot_mtime(2, &when), 1);
    EXPECT_EQ(when, st.st_mtime);
    // A folder of the slot file's name is no slot either.
    ASSERT_EQ(mkdir(slot_path(3).c_str(), 0755), 0);
    EXPECT_EQ(savestate_slot_exists(3), 0);
    EXPECT_EQ(savestate_slot_mtime(3, &when), 0);
}

// Slot files without a disc token in a per-disc configuration: one line
// with their count.
TEST_F(Files, FilesPredatingPerDiscNamingAreCounted) {
    // The files must be in place before configuration, which counts them, so the folder is made by
    // hand. Of the five, only slot00.pst and slot01.pst without a disc part count: the others have
    // a disc part, the .thumb ending or a name of another form.
    ASSERT_EQ(mkdir(slot_folder().c_str(), 0755), 0);
    for (const char *name : {"state_80010000_slot00.pst", "state_80010000_slot01.pst",
                             "state_80010000_disc1_slot00.pst", "state_80010000_slot02.thumb", "notes.pst"})
        ASSERT_TRUE(put(slot_folder() + "/" + name, {1}));
    savestate_set_disc_scope(2);
    const Printed p = printed_by([&] { savestate_configure(dir.path().c_str(), kBios, kEntry, "scph1001", 0); });
    EXPECT_EQ(p.out, "tolvane: 2 savestate(s) in " + slot_folder() +
                         " predate per-disc naming and are not listed; nothing in them says which disc they were "
                         "taken on, so rename with the disc token to use one.\n");
    EXPECT_EQ(p.err, "");
    // Without a disc token nothing is said.
    savestate_reset_for_tests();
    savestate_set_disc_scope(0);
    EXPECT_EQ(printed_by([&] { savestate_configure(dir.path().c_str(), kBios, kEntry, "scph1001", 0); }).out, "");
}

// A root too long for the slot folder or the slot files' names leaves
// savestates off: at 511 characters root/scph1001 no longer fits the
// folder's field (the root alone would mix both BIOS kinds' slots); at 502
// it still does.
TEST_F(Files, RootTooLongForTheNames) {
    // A path under the scratch folder of exactly `length` characters, in
    // components the file system takes.
    const auto root_of = [&](size_t length) {
        // Grows the path by a slash and up to 100 letters at a time, since file systems limit one
        // component's length. From 20 characters to 511 that is four steps of 101 to reach 424,
        // then a slash and 86 letters.
        std::string r = dir.path();
        while (r.size() < length) {
            r.append(1, '/');
            r.append(std::min<size_t>(100, std::max<size_t>(length - r.size(), 1)), 'r');
        }
        r.resize(length);
        return r;
    };
    struct Row {
        size_t length;
        bool on;
        bool under_token;  // the slot folder is root/scph1001
    };
    // /scph1001 adds 9 characters: 502 becomes 511 and fits, 511 becomes 520 and does not.
    const Row rows[] = {{590, false, false}, {512, false, false}, {511, false, false}, {502, true, true}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.length);
        savestate_reset_for_tests();
        const std::string root = root_of(r.length);
        ASSERT_EQ(root.size(), r.length);
        // A trailing slash would be stripped by configuration, so the root tested would be shorter
        // than the row says.
        ASSERT_NE(root.back(), '/');
        const Printed p = printed_by([&] {
            savestate_configure(root.c_str(), kBios, kEntry, "scph1001", 0);
            EXPECT_EQ(savestate_request_save(0), r.on ? 1 : 0);
        });
        if (r.on) {
            const std::string folder = r.under_token ? root + "/scph1001" : root;
            EXPECT_EQ(p.out + p.err, "");
            EXPECT_EQ(savestate_dir(), folder);
            EXPECT_EQ(slot_path(11), folder + "/state_80010000_slot11.pst");
            EXPECT_EQ(savestate_capture_thumb(11), 1);
            EXPECT_EQ(access((folder + "/state_80010000_slot11.thumb").c_str(), F_OK), 0);
        } else {
            EXPECT_EQ(p.out, "savestate: path too long under " + root + " — savestates off\n");
            EXPECT_EQ(p.err, "savestate: not configured\n");
            EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{}) << "nothing is made";
        }
        std::filesystem::remove_all(dir.file("r"));
    }
}

// ---- thumbnails -------------------------------------------------------------------------

Bytes thumb_file(uint32_t magic, uint32_t width, uint32_t height, size_t pixel_bytes) {
    Bytes b;
    bxsp::append_u32(b, magic);
    bxsp::append_u32(b, width);
    bxsp::append_u32(b, height);
    // Byte i is i * 7 cut to 8 bits, so byte 37 is 259 - 256 = 3. Neighbouring pixels then differ,
    // and a shifted read is noticed.
    for (size_t i = 0; i < pixel_bytes; ++i) b.push_back(uint8_t(i * 7));
    return b;
}

TEST_F(Files, ThumbnailIsReadOnlyWhole) {
    configure();
    // 128 * 96 pixels of 4 bytes are 49152 bytes; the 12-byte header brings a whole file to 49164.
    constexpr size_t kPixels = 4u * SAVESTATE_THUMB_W * SAVESTATE_THUMB_H;
    // Refused rows change either the size asked for or one part of the file, so a failure points
    // at one check. The length must match exactly: a byte too many is refused like a byte too few.
    struct Row {
        const char *label;
        Bytes file;
        int width, height;
        int read;
    };
    const Row rows[] = {
        {"whole", thumb_file(SAVESTATE_THUMB_MAGIC, 128, 96, kPixels), 128, 96, 1},
        {"128x95 asked", thumb_file(SAVESTATE_THUMB_MAGIC, 128, 96, kPixels), 128, 95, 0},
        {"96x128 asked", thumb_file(SAVESTATE_THUMB_MAGIC, 128, 96, kPixels), 96, 128, 0},
        {"wrong magic", thumb_file(0x48545351u, 128, 96, kPixels), 128, 96, 0},
        {"width 127 in the header", thumb_file(SAVESTATE_THUMB_MAGIC, 127, 96, kPixels), 128, 96, 0},
        {"height 95 in the header", thumb_file(SAVESTATE_THUMB_MAGIC, 128, 95, kPixels), 128, 96, 0},
        {"one byte short", thumb_file(SAVESTATE_THUMB_MAGIC, 128, 96, kPixels - 1), 128, 96, 0},
        {"one byte long", thumb_file(SAVESTATE_THUMB_MAGIC, 128, 96, kPixels + 1), 128, 96, 0},
        {"header only", thumb_file(SAVESTATE_THUMB_MAGIC, 128, 96, 0), 128, 96, 0},
    };
    std::vector<uint32_t> pixels(SAVESTATE_THUMB_W * SAVESTATE_THUMB_H);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.label);
        ASSERT_TRUE(put(thumb_path(1), r.file));
        std::fill(pixels.begin(), pixels.end(), 0x12345678u);
        EXPECT_EQ(savestate_read_thumb(1, pixels.data(), r.width, r.height), r.read);
        if (r.read) {
            EXPECT_EQ(r.file.size(), size_t(SAVESTATE_THUMB_BYTES));
            // Pixels follow the 12-byte header, 4 bytes each, so pixel 2 starts at byte 20.
            for (size_t i = 0; i < pixels.size(); ++i)
                ASSERT_EQ(pixels[i], bxsp::u32_at(r.file, 12 + 4 * i)) << "pixel " << i;
        }
    }
    EXPECT_EQ(savestate_read_thumb(1, nullptr, 128, 96), 0);
    unlink(thumb_path(1).c_str());
    EXPECT_EQ(savestate_read_thumb(1, pixels.data(), 128, 96), 0);
}

// The capture: the exact header, opaque pixels, and all black while the
// display is off.
TEST_F(Files, CapturedThumbnail) {
    configure();
    std::vector<uint32_t> pixels(SAVESTATE_THUMB_W * SAVESTATE_THUMB_H);
    struct Row {
        const char *label;
        uint32_t gp1;  // display enable command
        bool disabled;
    };
    const Row rows[] = {{"display off", 0x03000001u, true}, {"display on", 0x03000000u, false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.label);
        // Something other than black in VRAM, so an enabled display shows it.
        for (int i = 0; i < 1024 * 512; ++i) gpu_get_vram()[i] = 0x7FFF;
        // VRAM is the same in both rows, so the display command alone decides the picture. Bit 0
        // of this GP1 command set means display off.
        gpu_write_gp1(r.gp1);
        ASSERT_EQ(savestate_capture_thumb(7), 1);
        const Bytes file = bxsp::read_file(thumb_path(7));
        ASSERT_EQ(file.size(), size_t(SAVESTATE_THUMB_BYTES));
        EXPECT_EQ(bxsp::u32_at(file, 0), SAVESTATE_THUMB_MAGIC);
        EXPECT_EQ(bxsp::u32_at(file, 4), 128u);
        EXPECT_EQ(bxsp::u32_at(file, 8), 96u);
        ASSERT_EQ(savestate_read_thumb(7, pixels.data(), 128, 96), 1);
        // With the display off the exact value is known, opaque black. With it on, the loop can
        // fix just the top byte, the alpha, for each pixel.
        for (size_t i = 0; i < pixels.size(); ++i) {
            if (r.disabled) {
                ASSERT_EQ(pixels[i], 0xFF000000u) << "pixel " << i;
            } else {
                ASSERT_EQ(pixels[i] >> 24, 0xFFu) << "pixel " << i;
            }
        }
        if (!r.disabled) {
            EXPECT_NE(pixels[0], 0xFF000000u) << "the display's picture";
        }
        EXPECT_EQ(names_in(slot_folder()), std::vector<std::string>{file_name(thumb_path(7))});
    }
}

// ---- prepared snapshots as slot files ---------------------------------------------------

class WriteSlot : public Files {
protected:
    // The limit applies to the whole process, so the value found in SetUp is put back in TearDown
    // even when a test stops at a failed assertion.
    struct rlimit saved_limit {};
    // Differs from fresh in length and content, so a partly replaced file cannot pass for the old
    // one.
    Bytes old_file = Bytes(3000, 0x5A);
    Bytes fresh;

    void SetUp() override {
        Files::SetUp();
        configure();
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved_limit), 0);
        // Exceeding the file-size limit raises SIGXFSZ, which ends the process by default.
        // Ignored, it lets the write fail with an error that can be checked.
        signal(SIGXFSZ, SIG_IGN);
        for (size_t i = 0; i < 100000; ++i) fresh.push_back(uint8_t(i * 13));
        ASSERT_TRUE(put(slot_path(5), old_file));
    }
    void TearDown() override {
        setrlimit(RLIMIT_FSIZE, &saved_limit);
        Files::TearDown();
    }
};

TEST_F(WriteSlot, WritesThePreparedBytes) {
    EXPECT_EQ(savestate_write_slot(5, fresh.data(), fresh.size()), 1);
    EXPECT_TRUE(bxsp::read_file(slot_path(5)) == fresh);
    EXPECT_EQ(names_in(slot_folder()), std::vector<std::string>{file_name(slot_path(5))});
    // The folder is made again when it went away.
    std::filesystem::remove_all(slot_folder());
    EXPECT_EQ(savestate_write_slot(6, fresh.data(), 10), 1);
    EXPECT_TRUE(bxsp::read_file(slot_path(6)) == Bytes(fresh.begin(), fresh.begin() + 10));
    // Nothing to write: refused without a line.
    const Printed p = printed_by([&] {
        EXPECT_EQ(savestate_write_slot(6, nullptr, 10), 0);
        EXPECT_EQ(savestate_write_slot(6, fresh.data(), 0), 0);
    });
    EXPECT_EQ(p.out + p.err, "");
}

TEST_F(WriteSlot, FailedWriteKeepsTheOldFile) {
    const std::string path = slot_path(5);
    // line_start and line_end leave the middle of the message open, since the number of bytes
    // written before the failure is not fixed by the test.
    struct Row {
        const char *label;
        std::function<void()> arrange, undo;
        std::string line_start, line_end;
    };
    const Row rows[] = {
        {"temporary name taken by a folder", [&] { ASSERT_EQ(mkdir((path + ".tmp").c_str(), 0755), 0); },
         [&] { rmdir((path + ".tmp").c_str()); }, "savestate: write_slot fopen('" + path + "') failed: ",
         "Is a directory\n"},
        {"file-size limit below the bytes",
         [&] {
             // 4096 lies below the 100000 bytes to write, so the write cannot complete. Only the
             // soft limit is lowered; the hard one stays, which lets undo raise it again without
             // privilege.
             struct rlimit l = saved_limit;
             l.rlim_cur = 4096;
             ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &l), 0);
         },
         [&] { setrlimit(RLIMIT_FSIZE, &saved_limit); }, "savestate: write_slot fwrite('" + path + "') ",
         "/100000 failed: File too large\n"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.label);
        r.arrange();
        const Printed p = printed_by([&] { EXPECT_EQ(savestate_write_slot(5, fresh.data(), fresh.size()), 0); });
        // Runs before the checks, because the folder planted as .tmp would otherwise be listed by
        // names_in and taken for a leftover.
        r.undo();
        EXPECT_EQ(p.out, "");
        EXPECT_EQ(p.err.rfind(r.line_start, 0), 0u) << p.err;
        EXPECT_GE(p.err.size(), r.line_end.size());
        // The min keeps the start position at 0 for a message shorter than line_end; a plain
        // subtraction would wrap and make substr throw.
        EXPECT_EQ(p.err.substr(p.err.size() - std::min(p.err.size(), r.line_end.size())), r.line_end) << p.err;
        EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1) << p.err;
        EXPECT_TRUE(bxsp::read_file(path) == old_file) << "the old slot file changed";
        EXPECT_EQ(names_in(slot_folder()), std::vector<std::string>{file_name(path)}) << "a temporary file remains";
    }
}

}  // namespace
