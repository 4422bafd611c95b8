// The moderation tests' folder: a scratch folder holding moderation.ini,
// the list loaded from it, its entries read back through the flat
// interface, and the file's fixed header typed out.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/file_write.h"
#include "launcher/vorlin_moderation.h"
#include "tests/support/scratch_dir.h"

namespace moderation_test {

// id, label, level
using Entry = std::tuple<std::string, std::string, int>;

// Reads the table in slot order, so tests can compare positions too. The buffers are larger than
// the 39-byte id and 63-byte label limits, so nothing is cut on the way out.
inline std::vector<Entry> entries() {
    std::vector<Entry> out;
    for (int i = 0; i < vorlin_moderation_count(); i++) {
        char id[64], label[128];
        int level = -1;
        if (!vorlin_moderation_get(i, id, sizeof id, label, sizeof label, &level)) break;
        out.emplace_back(id, label, level);
    }
    return out;
}

// Typed out here so that a change to the text the launcher writes fails the tests. Each section in
// the file follows it after an empty line.
inline const std::string kHeader =
    "# Players you have chosen not to hear from, or not to meet.\n"
    "#\n"
    "# The key on the left is an opaque account id from the lobby server.\n"
    "# The name on the right is only a LABEL, so this file is readable --\n"
    "# it is never matched on, and it is whatever the player was last\n"
    "# called. Renaming does not escape this list, and nobody inherits an\n"
    "# entry by taking a name.\n"
    "#\n"
    "#   [ignored]  their chat is hidden\n"
    "#   [blocked]  hidden everywhere, and the matchmaker is asked not to\n"
    "#              pair you\n"
    "#\n"
    "# Written by the launcher; safe to edit by hand while it is closed.\n";

// The list itself is process-wide and outlives a fixture, so a test has to load before it relies
// on the entries; only the folder is new each time.
class ModerationFolder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.ok()); }
    // Takes back any write failure a test has injected, so it cannot reach the next test.
    void TearDown() override { file_write_inject_failure(FILE_WRITE_STEP_NONE, 0); }

    std::string path() const { return dir_.file("moderation.ini"); }
    std::string file() const { return dir_.read("moderation.ini"); }
    void write(const std::string &text) const {
        // The temporary stream is closed at the end of this statement, so the whole text is in the
        // file before a load reads it.
        std::ofstream(path(), std::ios::binary | std::ios::trunc) << text;
    }
    // The file written, then loaded.
    void load(const std::string &text) {
        write(text);
        vorlin_moderation_load(dir_.path().c_str());
    }
    // The same load without writing first. It reads a file that is already there, so a test can
    // also use it to read back what its own sets have written.
    void load_missing() { vorlin_moderation_load(dir_.path().c_str()); }

    ScratchDir dir_{"launcher_moderation_test"};
};

}  // namespace moderation_test
