// Password saves on real files: the binary save's 22-byte record written at
// its offset with the check byte computed here by hand, the file grown with
// zero bytes, texts that do not parse leaving the file byte-identical, the
// record read back (and refused with a wrong check byte), and the text
// file's first line.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/rom-patch/cart_support.h"

namespace {

namespace fs = std::filesystem;

// The config's password slots are all pointers, so a plain number travels as a pointer's value.
// The result must not be dereferenced or handed to anything that expects text.
const char *as_path_slot(intptr_t v) { return reinterpret_cast<const char *>(v); }

// The record this test expects for twelve digits, built from the layout:
// "VORLINP" and a zero byte, version 1, the digits, the check byte.
std::string record_of(const std::vector<uint8_t> &digits) {
    // The digits enter as numbers, not as ASCII characters. For digits starting 1, 2: 0x9A ^ 1 is
    // 155, 155 * 33 is 5115, and 5115 ^ 2 is 5113, which leaves 249 after the modulo.
    unsigned h = 0x9Au ^ digits[0];
    for (size_t i = 1; i < digits.size(); ++i) h = ((h * 33u) ^ digits[i]) % 256u;
    // The explicit length 9 is needed because the literal holds a zero byte, where a length-less
    // construction would stop. 9 header bytes, 12 digits and the check byte make the 22 bytes the
    // tests replace and compare.
    std::string r("VORLINP\0\x01", 9);
    for (uint8_t d : digits) r += char(d);
    r += char(h);
    return r;
}

// The digits behind the text "1234-5678-1234" that several tests commit.
const std::vector<uint8_t> kDigits = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4};

// Adds the password slots to the cartridge fixture. A test fills the slots first and calls start()
// after that.
class PasswordTest : public carttest::CartTest {
protected:
    // Slot 0 is the text file, 1 the binary save, 2 its size and 3 the record's offset. Zero and
    // negative numbers are passed on unchanged, so the code under test has to deal with them.
    void use_binary(int size, int offset) {
        text_path = at("saves/password.txt");
        save_path = at("saves/password.sav");
        config.password_paths[0] = text_path.c_str();
        config.password_paths[1] = save_path.c_str();
        config.password_paths[2] = as_path_slot(size);
        config.password_paths[3] = as_path_slot(offset);
        fs::create_directories(at("saves"));
    }
    // The config keeps raw pointers into these strings, so they are members and outlive
    // use_binary. Assigning to one means its slot must be set again.
    std::string text_path, save_path;
};

TEST_F(PasswordTest, CommitWritesTheRecordAtItsOffsetInAFileOfTheConfiguredSize) {
    use_binary(64, 10);
    LauncherModel *m = start();
    launcher_model_password_commit(m, "1234-5678-1234");
    std::string want(64, '\0');
    // The record covers bytes 10 to 31, and the other 42 of the 64 stay zero.
    want.replace(10, 22, record_of(kDigits));
    EXPECT_EQ(lmtest::read_text(save_path), want);
    EXPECT_STREQ(m->password_text, "1234-5678-1234");
}

TEST_F(PasswordTest, ShorterFileIsGrownWithZeroBytesAndLongerKeepsItsTail) {
    use_binary(48, 4);
    lmtest::write_text(save_path, "hello");
    LauncherModel *m = start();
    // Blanks, a tab and a line end are accepted as separators or padding, and the text shown
    // afterwards is in the dashed form.
    launcher_model_password_commit(m, " 1234 5678\t1234\r\n");
    std::string want = std::string("hello") + std::string(43, '\0');
    // The record starts at byte 4, so it overwrites the "o" of "hello" and runs to byte 25.
    want.replace(4, 22, record_of(kDigits));
    EXPECT_EQ(lmtest::read_text(save_path), want);

    // The file is now longer than the configured 48 bytes. It must not be cut to that size: bytes
    // 26 to 99 keep their "x".
    std::string longer(100, 'x');
    lmtest::write_text(save_path, longer);
    launcher_model_password_commit(m, "8765-4321-8765");
    longer.replace(4, 22, record_of({8, 7, 6, 5, 4, 3, 2, 1, 8, 7, 6, 5}));
    EXPECT_EQ(lmtest::read_text(save_path), longer);
    EXPECT_STREQ(m->password_text, "8765-4321-8765");
}

TEST_F(PasswordTest, SizeDefaultsTo2048AndReachesPastTheRecord) {
    struct Row {
        int size, offset;
        // A size of zero or less means 2048. A size too small for the record gives way to offset
        // plus 22: 20 + 22 is 42. A negative offset counts as 0, so size 16 with offset -3 gives
        // 22.
        size_t file_size;
    } rows[] = {{0, 0, 2048}, {-5, 100, 2048}, {30, 20, 42}, {16, -3, 22}};
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.size) + " " + std::to_string(row.offset));
        use_binary(row.size, row.offset);
        // A longer file keeps its length, so the 2048 bytes of an earlier row would spoil the 42
        // expected by a later one.
        fs::remove(save_path);
        LauncherModel *m = start();
        launcher_model_password_commit(m, "1111-2222-3333");
        const std::string file = lmtest::read_text(save_path);
        ASSERT_EQ(file.size(), row.file_size);
        const size_t at_ = row.offset > 0 ? size_t(row.offset) : 0;
        EXPECT_EQ(file.substr(at_, 22), record_of({1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}));
        EXPECT_STREQ(m->password_text, "1111-2222-3333");
    }
}

TEST_F(PasswordTest, TextsThatDoNotParseLeaveTheFileByteIdentical) {
    use_binary(64, 10);
    LauncherModel *m = start();
    launcher_model_password_commit(m, "1234-5678-1234");
    const std::string before = lmtest::read_text(save_path);
    // In order: a digit 9, thirteen digits, eleven digits, a digit 0, an underscore as separator,
    // a trailing letter, nothing, and letters alone.
    for (const char *text : {"1234-5678-1239", "1234-5678-12341", "1234-5678-123", "0234-5678-1234",
                             "1234_5678_1234", "1234-5678-1234x", "", "abcd-efgh-ijkl"}) {
        SCOPED_TRACE(text);
        launcher_model_password_commit(m, text);
        EXPECT_EQ(lmtest::read_text(save_path), before);
        EXPECT_STREQ(m->password_text, "1234-5678-1234");
    }
    launcher_model_password_commit(m, nullptr);
    EXPECT_EQ(lmtest::read_text(save_path), before);
}

TEST_F(PasswordTest, ReloadShowsTheRecordAndRefusesAWrongCheckByte) {
    use_binary(64, 10);
    LauncherModel *m = start();
    launcher_model_password_commit(m, "1234-5678-1234");
    // Emptied by hand so that the text can come back only from the file.
    m->password_text[0] = 0;
    launcher_model_password_reload(m);
    EXPECT_STREQ(m->password_text, "1234-5678-1234");

    // A new model reads it at start.
    EXPECT_STREQ(start()->password_text, "1234-5678-1234");

    std::string file = lmtest::read_text(save_path);
    // Byte 21 of the record is its last, the check byte. Flipping one bit leaves the digits
    // intact, so the refusal can come only from the check.
    file[10 + 21] = char(file[10 + 21] ^ 1);
    lmtest::write_text(save_path, file);
    launcher_model_password_reload(model.get());
    EXPECT_STREQ(model->password_text, "");
}

// Slot 1 stays unset here, which selects the text file. The text is then free-form: it is not
// parsed as twelve digits, and it is stored with a line feed.
TEST_F(PasswordTest, WithoutABinaryPathTheTextFileHoldsTheFirstLine) {
    text_path = at("saves/password.txt");
    config.password_paths[0] = text_path.c_str();
    fs::create_directories(at("saves"));
    LauncherModel *m = start();
    launcher_model_password_commit(m, "ANY TEXT-9");
    EXPECT_EQ(lmtest::read_text(text_path), "ANY TEXT-9\n");
    EXPECT_STREQ(m->password_text, "ANY TEXT-9");

    lmtest::write_text(text_path, "first line\r\nsecond line\n");
    launcher_model_password_reload(m);
    EXPECT_STREQ(m->password_text, "first line");
    // The line is longer than the model's text holds, so the reload cuts it to 127 characters
    // instead of failing.
    lmtest::write_text(text_path, std::string(300, 'q') + "\n");
    launcher_model_password_reload(m);
    EXPECT_EQ(std::strlen(m->password_text), 127u);
}

}  // namespace
