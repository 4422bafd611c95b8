// The content signature, the history folder, the latest file's sequence
// rule, the addendum log (parsed by Python) and the capture path's length.
#include "tests/overlay-capture/capture_world.h"

namespace {

// The tests reach the commit step two ways. overlay_capture_write_json() goes through the public
// call, while capture_snapshot_create() with capture_write_and_commit() lets a test choose the
// order in which snapshots finish. Both end in the latest file at capture_path and a copy in
// history_dir() named after the content signature.
class CaptureCommit : public CaptureWorld {
protected:
    // One executed page of its own bytes.
    void some_code(uint32_t seed) {
        // The seed decides the page's bytes, so a new seed gives a capture with another signature,
        // and a repeated write without a new seed gives the same one. The marked word is what
        // makes page 64 (0x40000 / 0x1000) count as executed; filled RAM alone would leave the
        // capture an empty array.
        fill_ram(0x40000, 0x41000, seed);
        mark_executed(0x40000u);
    }

    std::string signature_text(const std::string &path) {
        // Sixteen hex digits and the terminator take 17 of the 20 bytes. The zero-padded
        // upper-case form has to match the history file names and the log's fnv64 value, because
        // the tests compare them as text.
        char text[20];
        std::snprintf(text, sizeof text, "%016llX", (unsigned long long)overlay_capture_file_signature(path.c_str()));
        return text;
    }

    // Every addendum line as Python reads it: its keys in order, then the
    // values that matter (v1: whether "captures" equals the latest file).
    std::string addendum_by_python(const std::string &compare_with) {
        // The assert demands compact JSON: no space may remain once the schema's fixed text is
        // taken out. It looks only at the part before "captures", since an inline capture keeps
        // the spaces of its own layout. A v2 record is checked by opening the file it names and
        // comparing bytes; a v1 record is compared as parsed JSON.
        const std::string script =
            "import json, sys\n"
            "for line in open(sys.argv[1]):\n"
            "    r = json.loads(line)\n"
            "    assert ' ' not in line.split('\"captures\"')[0].replace('tolvane overlay capture addendum v', '')\n"
            "    extra = ''\n"
            "    if 'snapshot' in r:\n"
            "        extra = open(r['snapshot'], 'rb').read() == open(sys.argv[2], 'rb').read()\n"
            "    else:\n"
            "        extra = r['captures'] == json.load(open(sys.argv[2]))\n"
            "    print(','.join(r.keys()), r['schema'][-2:], r['game'], r['sequence'], r['reason'], r['fnv64'],\n"
            "          extra)\n";
        write_text(scratch.file("addendum.py"), script);
        // Standard error is merged in, so a failed assert or a parse error in Python shows up in
        // the returned text and breaks the caller's comparison.
        return run_output(std::string(PSX_PYTHON3) + " " + scratch.file("addendum.py") + " " + addendum_path() +
                          " " + compare_with + " 2>&1");
    }
};

TEST_F(CaptureCommit, SignatureIsFnv1aFromTheTolvaneBasis) {
    write_text(scratch.file("empty"), "");
    write_text(scratch.file("abc"), "abc");
    // With no byte to mix in, FNV-1a returns its starting basis, so this value pins the basis
    // itself and the "abc" value pins the mixing step. A file that cannot be read gives 0, which
    // differs from the result for a file without bytes.
    EXPECT_EQ(overlay_capture_file_signature(scratch.file("empty").c_str()), 0x14650FB0739D0383ull);
    EXPECT_EQ(overlay_capture_file_signature(scratch.file("abc").c_str()), 0xE16801510DB89EFDull);
    EXPECT_EQ(overlay_capture_file_signature(scratch.file("missing").c_str()), 0u);
}

TEST_F(CaptureCommit, IdenticalCapturesShareOneHistoryFileAndOneRecord) {
    activate(true);
    some_code(1);
    overlay_capture_write_json();
    // The second write finds its bytes already stored under their signature, so it adds neither a
    // history file nor a log line.
    overlay_capture_write_json();
    const std::string sig = signature_text(capture_path);
    EXPECT_EQ(history_files(), std::vector<std::string>{sig + ".json"});
    EXPECT_EQ(read_text(history_dir() + "/" + sig + ".json"), read_text(capture_path));
    EXPECT_EQ(lines_of(read_text(addendum_path())).size(), 1u);
}

TEST_F(CaptureCommit, OtherContentUnderTheSameSignatureGetsTheNextNumber) {
    activate();
    some_code(2);
    overlay_capture_write_json();
    const std::string sig = signature_text(capture_path);
    // A real collision of two 64-bit signatures is impractical to produce, so the test plants
    // foreign bytes under the name the next write will want. The genuine copy must go first, or
    // the write would find its own bytes there and stop.
    std::filesystem::remove_all(history_dir());
    std::filesystem::create_directory(history_dir());
    write_text(history_dir() + "/" + sig + ".json", "other bytes");
    overlay_capture_write_json();
    // The names are compared in order: '-' sorts before '.', so the numbered file comes first.
    EXPECT_EQ(history_files(), (std::vector<std::string>{sig + "-1.json", sig + ".json"}));
    EXPECT_EQ(read_text(history_dir() + "/" + sig + "-1.json"), read_text(capture_path));
    overlay_capture_write_json();  // found again under -1: nothing new
    EXPECT_EQ(history_files().size(), 2u);
}

TEST_F(CaptureCommit, AnOlderSnapshotFinishingLateIsOnlyRecordedInTheHistory) {
    activate();
    some_code(3);
    CaptureSnapshot *older = capture_snapshot_create(0, g_psx_ram_size, 0);
    // The same page is refilled between the two snapshots. The signatures can differ below only if
    // the older snapshot holds its own copy of the RAM bytes from before this line.
    some_code(4);
    CaptureSnapshot *newer = capture_snapshot_create(0, g_psx_ram_size, 0);
    ASSERT_TRUE(older && newer);
    ASSERT_LT(older->sequence, newer->sequence);
    const uint64_t b = capture_write_and_commit(capture_view_of(*newer), "autocap", newer->sequence);
    const std::string latest = read_text(capture_path);
    // The older snapshot still returns its nonzero signature, because its content did reach the
    // history. Only the replacement of the latest file is skipped, decided by the lower sequence
    // number.
    const uint64_t a = capture_write_and_commit(capture_view_of(*older), "autocap", older->sequence);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(read_text(capture_path), latest);
    EXPECT_EQ(history_files().size(), 2u);
    // No temporary file stays behind.
    for (const auto &e : std::filesystem::directory_iterator(scratch.path()))
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
    capture_snapshot_free(older);
    capture_snapshot_free(newer);
}

TEST_F(CaptureCommit, AddendumRecordsV2WithTheImmutableCopyAndV1Inline) {
    const std::string copies = scratch.file("copies");
    std::filesystem::create_directory(copies);
    activate(true, copies.c_str());
    some_code(5);
    overlay_capture_write_json();
    const std::string sig = signature_text(capture_path);
    const std::string v2 = addendum_by_python(capture_path);
    EXPECT_EQ(v2, "schema,game,session,sequence,reason,fnv64,snapshot v2 TEST-0001 1 shutdown-or-manual " + sig +
                      " True\n");
    // The immutable copy's name: game, run label, sequence, signature.
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(copies)) names.push_back(e.path().filename().string());
    ASSERT_EQ(names.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(names[0].rfind("TEST-0001_", 0), 0u) << names[0];
    EXPECT_NE(names[0].find("Z-p" + std::to_string(getpid()) + "_0001_" + sig + ".json"), std::string::npos)
        << names[0];

    // Without the folder: v1 with the capture inline, after a line feed
    // that the file lacked.
    std::filesystem::remove(addendum_path());
    // The null folder switches the records to v1. The new game id shows the clean-up, with the
    // space and the slash each turned into an underscore, and the expected record starts again at
    // sequence 1.
    overlay_capture_configure_history(1, nullptr, "bad id/9");
    write_text(addendum_path(), "{}");
    some_code(6);
    overlay_capture_write_json();
    const std::vector<std::string> lines = lines_of(read_text(addendum_path()));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "{}");
    std::filesystem::remove(addendum_path());
    // The planted "{}" has none of the keys the script reads, so only the new record is put back,
    // with the line feed that lines_of() took off.
    write_text(addendum_path(), lines[1] + "\n");
    EXPECT_EQ(addendum_by_python(capture_path), "schema,game,session,sequence,reason,fnv64,captures v1 bad_id_9 1 "
                                                "shutdown-or-manual " +
                                                    signature_text(capture_path) + " True\n");
}

TEST_F(CaptureCommit, AFailedHistoryCopyFailsTheCommit) {
    activate();
    some_code(7);
    // A plain file under the folder's name makes it impossible to create the folder or any file
    // below it.
    write_text(history_dir(), "a file where the history folder goes");
    CaptureSnapshot *s = capture_snapshot_create(0, g_psx_ram_size, 0);
    ASSERT_TRUE(s);
    testing::internal::CaptureStderr();
    const uint64_t result = capture_write_and_commit(capture_view_of(*s), "autocap", s->sequence);
    const std::string err = testing::internal::GetCapturedStderr();
    capture_snapshot_free(s);
    EXPECT_EQ(result, 0u);
    EXPECT_NE(err.find("tolvane: ERROR: additive capture history write failed: " + history_dir() + "/"),
              std::string::npos)
        << err;
    EXPECT_TRUE(std::filesystem::exists(capture_path));  // the latest file was still replaced
}

TEST_F(CaptureCommit, PathsUpTo767BytesAreTakenWhole) {
    // Folders of 100 characters until the path is 767 bytes long.
    std::string dir = scratch.path();
    // The loop runs while the folder is shorter than 645 bytes and adds 101 each time, so it ends
    // between 645 and 745 from any shorter start. The file name then needs 16 to 116 letters plus
    // ".json", well inside the usual 255-byte limit for one name.
    while (dir.size() + 1 + 100 + 1 + 20 < 767) {
        dir += "/" + std::string(100, 'd');
        std::filesystem::create_directory(dir);
    }
    std::string path = dir + "/";
    path += std::string(767 - path.size() - 5, 'c') + ".json";
    ASSERT_EQ(path.size(), 767u);
    capture_path = path;
    activate();
    some_code(8);
    overlay_capture_write_json();
    ASSERT_TRUE(std::filesystem::exists(path));
    // The history file's path is longer than the limit tested here: ".d/", 16 digits and ".json"
    // add 24 bytes, 791 in all.
    EXPECT_EQ(history_files(), std::vector<std::string>{signature_text(path) + ".json"});

    testing::internal::CaptureStderr();
    EXPECT_EQ(overlay_capture_set_path((path + "x").c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "tolvane: overlay capture path is too long (768 bytes)\n");
}

}  // namespace
