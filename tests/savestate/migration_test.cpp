// The one-time move of a flat folder's slot files into per-BIOS folders:
// which files move where, which stay, the marker and the summary line, a
// second configuration that does nothing, and a root that cannot be
// listed.
#include <dirent.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "savestate_world.h"

using namespace sst;

namespace {

constexpr uint32_t kWordSum = 0x0BAD5EEDu;

Bytes header(uint32_t magic, uint32_t version, uint32_t checksum) {
    Bytes b;
    bxsp::append_u32(b, magic);
    bxsp::append_u32(b, version);
    bxsp::append_u32(b, checksum);
    b.resize(40, 0xEE);
    return b;
}

std::string marker(int moved, int skipped) {
    return "tolvane-pst-bios-isolated-v1\nmoved=" + std::to_string(moved) + "\nskipped=" + std::to_string(skipped) +
           "\n";
}

class Migration : public SavestateWorld {
protected:
    std::string root;
    void SetUp() override {
        SavestateWorld::SetUp();
        root = dir.file("root");
        ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    }
    Printed configure_root(int word_sum = int(kWordSum)) {
        return printed_by([&] { savestate_configure((root + "//").c_str(), kBios, kEntry, "scph1001", word_sum); });
    }
    std::string in(const char *folder, const std::string &name) const {
        return folder[0] ? root + "/" + folder + "/" + name : root + "/" + name;
    }
};

TEST_F(Migration, FilesMoveByTheirHeaderOrStay) {
    struct File {
        const char *name;
        Bytes bytes;
        const char *ends_in;  // folder under the root; "" stays
    };
    const File files[] = {
        {"state_80010000_slot00.pst", header(BOOT_STATE_MAGIC, 7, kWordSum), "openbios"},
        {"state_80010000_slot01.pst", header(BOOT_STATE_MAGIC, 8, kWordSum), "openbios"},
        {"state_8001abcd_slot02.pst", header(BOOT_STATE_MAGIC, 7, kWordSum + 1), "scph1001"},
        {"state_80010000_slot03.pst", header(BOOT_STATE_MAGIC, 9, kWordSum), "scph1001"},
        {"state_80010000_slot04.pst", header(0x50535843u, 7, kWordSum), "scph1001"},
        {"state_1_slot05.pst", Bytes{1, 2, 3, 4, 5}, "scph1001"},
        {"state_123456789_slot00.pst", header(BOOT_STATE_MAGIC, 7, kWordSum), ""},
        {"state_80010000_slot5.pst", header(BOOT_STATE_MAGIC, 7, kWordSum), ""},
        {"state_80010000_slot006.pst", header(BOOT_STATE_MAGIC, 7, kWordSum), ""},
        {"state_80010000_slot07.pst.bak", header(BOOT_STATE_MAGIC, 7, kWordSum), ""},
        {"state__slot07.pst", header(BOOT_STATE_MAGIC, 7, kWordSum), ""},
        {"state_8001000g_slot07.pst", header(BOOT_STATE_MAGIC, 7, kWordSum), ""},
        {"state_80010000_disc2_slot07.pst", header(BOOT_STATE_MAGIC, 7, kWordSum), ""},
    };
    for (const File &f : files) ASSERT_TRUE(bxsp::write_file(in("", f.name), f.bytes)) << f.name;
    // Already in its target folder: stays, skipped, neither copy changed.
    ASSERT_EQ(mkdir((root + "/openbios").c_str(), 0755), 0);
    const Bytes kept_there(10, 0x11), kept_here = header(BOOT_STATE_MAGIC, 7, kWordSum);
    ASSERT_TRUE(bxsp::write_file(in("openbios", "state_80010000_slot08.pst"), kept_there));
    ASSERT_TRUE(bxsp::write_file(in("", "state_80010000_slot08.pst"), kept_here));
    // A folder with a slot file's name is not a file.
    ASSERT_EQ(mkdir(in("", "state_80010000_slot09.pst").c_str(), 0755), 0);

    const Printed p = configure_root();
    EXPECT_EQ(p.out, "tolvane: savestate BIOS isolate — migrated 6 legacy .pst (skipped 1) under " + root + "\n");
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(savestate_root_dir(), root);
    EXPECT_EQ(savestate_openbios_wordsum(), kWordSum);
    EXPECT_EQ(dir.read("root/.pst_bios_isolated"), marker(6, 1));
    for (const File &f : files) {
        SCOPED_TRACE(f.name);
        EXPECT_TRUE(bxsp::read_file(in(f.ends_in, f.name)) == f.bytes);
        if (f.ends_in[0]) {
            EXPECT_NE(access(in("", f.name).c_str(), F_OK), 0) << "still in the root";
        }
    }
    EXPECT_TRUE(bxsp::read_file(in("openbios", "state_80010000_slot08.pst")) == kept_there);
    EXPECT_TRUE(bxsp::read_file(in("", "state_80010000_slot08.pst")) == kept_here);
}

// A word sum of 0 knows no OpenBIOS snapshot: one with checksum 0 goes to
// scph1001.
TEST_F(Migration, NoWordSumSortsEverythingToTheOtherBios) {
    ASSERT_TRUE(bxsp::write_file(in("", "state_80010000_slot00.pst"), header(BOOT_STATE_MAGIC, 7, 0)));
    const Printed p = configure_root(0);
    EXPECT_EQ(p.out, "tolvane: savestate BIOS isolate — migrated 1 legacy .pst (skipped 0) under " + root + "\n");
    EXPECT_EQ(access(in("scph1001", "state_80010000_slot00.pst").c_str(), F_OK), 0);
    EXPECT_EQ(dir.read("root/.pst_bios_isolated"), marker(1, 0));
}

// The marker makes the move happen once: later files stay, nothing is said.
TEST_F(Migration, SecondConfigurationMovesNothing) {
    ASSERT_TRUE(bxsp::write_file(in("", "state_80010000_slot00.pst"), header(BOOT_STATE_MAGIC, 7, kWordSum)));
    EXPECT_NE(configure_root().out, "");
    ASSERT_TRUE(bxsp::write_file(in("", "state_80010000_slot01.pst"), header(BOOT_STATE_MAGIC, 7, kWordSum)));
    savestate_reset_for_tests();
    const Printed again = configure_root();
    EXPECT_EQ(again.out + again.err, "");
    EXPECT_EQ(access(in("", "state_80010000_slot01.pst").c_str(), F_OK), 0);
    EXPECT_EQ(dir.read("root/.pst_bios_isolated"), marker(1, 0));
    // Nothing to move at all: the marker with zeros and no line.
    root = dir.file("empty_root");
    const Printed empty = configure_root();
    EXPECT_EQ(empty.out + empty.err, "");
    EXPECT_EQ(dir.read("empty_root/.pst_bios_isolated"), marker(0, 0));
}

// Drops the capabilities that let the superuser read any folder, so the
// folder's own mode bits apply (this process only).
bool drop_read_override() {
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &head, data) != 0) return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        data[cap / 32].effective &= ~(1u << (cap % 32));
        data[cap / 32].permitted &= ~(1u << (cap % 32));
    }
    return syscall(SYS_capset, &head, data) == 0;
}

// A root that can be written but not listed (mode 0300, in a child process
// without the superuser's override) gets the marker with zeros, silently,
// and its slot files stay.
TEST_F(Migration, RootThatCannotBeListed) {
    ASSERT_TRUE(bxsp::write_file(in("", "state_80010000_slot00.pst"), header(BOOT_STATE_MAGIC, 7, kWordSum)));
    ASSERT_EQ(chmod(root.c_str(), 0300), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!drop_read_override()) _exit(77);
        if (opendir(root.c_str()) != nullptr) _exit(78);  // the mode does not hold here
        testing::internal::CaptureStdout();
        savestate_configure(root.c_str(), kBios, kEntry, "scph1001", int(kWordSum));
        const std::string out = testing::internal::GetCapturedStdout();
        _exit(out.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    chmod(root.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77 || WEXITSTATUS(status) == 78) GTEST_SKIP() << "the folder's mode cannot be made to hold";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a line was printed";
    EXPECT_EQ(dir.read("root/.pst_bios_isolated"), marker(0, 0));
    EXPECT_EQ(access(in("", "state_80010000_slot00.pst").c_str(), F_OK), 0);
    EXPECT_NE(access(in("openbios", "state_80010000_slot00.pst").c_str(), F_OK), 0);
}

}  // namespace
