// The in-place INI key writer over real files: where the line goes, what
// the other lines keep, and the safe forms (the shared writer, an
// unreadable file, texts with line breaks, files of any bytes).
#include <cerrno>
#include <cstdlib>

#include "input/launcher_ini.h"
#include "model_world.h"

using namespace bmtest;
using binds_test::bytes;
using binds_test::read_file;
using binds_test::write_file;

namespace {

// One call of the writer, with the file's full text before and after it. An empty "before" is an
// existing file of no bytes, unlike null, and a null "value" is a legal input that leaves the text
// after "=" empty.
struct KvCase {
    const char *what;
    const char *before;  // null: no file
    const char *section, *key, *value;
    const char *after;
};

// Keys and sections are matched in any case, but the written line takes the caller's spelling
// ("REWIND = F2" becomes "Rewind = F5") while an existing header stays as it was ("[keymap]"). A
// new key goes after the last line of its section that is not blank, so the blank lines before the
// next header stay where they are. Each "what" also becomes a test name, so two of them may not
// differ in punctuation alone.
const KvCase kCases[] = {
    {"no file gives the header and the line", nullptr, "KeyMap", "Reset", "Ctrl+R", "[KeyMap]\nReset = Ctrl+R\n"},
    {"a commented line becomes the active one", "[KeyMap]\n# Rewind = F8\nTurbo = Tab\n", "KeyMap", "Rewind", "F5",
     "[KeyMap]\nRewind = F5\nTurbo = Tab\n"},
    {"a commented line with blanks, any case", "[KeyMap]\n  #\trewind=F8\n", "KeyMap", "Rewind", "F5",
     "[KeyMap]\nRewind = F5\n"},
    {"an active line wins over an earlier commented one", "[KeyMap]\n# Rewind = F8\nREWIND = F2\n", "KeyMap",
     "Rewind", "F5", "[KeyMap]\n# Rewind = F8\nRewind = F5\n"},
    {"of a key present twice only the first changes", "[KeyMap]\nRewind = F1\nRewind = F2\n", "KeyMap", "Rewind",
     "F5", "[KeyMap]\nRewind = F5\nRewind = F2\n"},
    {"a longer key is another key", "[KeyMap]\nRewindX = F1\n", "KeyMap", "Rewind", "F5",
     "[KeyMap]\nRewindX = F1\nRewind = F5\n"},
    {"CRLF comes back as LF", "; top\r\n[KeyMap]\r\nTurbo = Tab\r\n[Other]\r\nx = 1\r", "KeyMap", "Turbo", "F3",
     "; top\n[KeyMap]\nTurbo = F3\n[Other]\nx = 1\n"},
    {"x = 1 with a final LF", "[Video]\nx = 1\n", "KeyMap", "Reset", "None", "[Video]\nx = 1\n\n[KeyMap]\nReset = None\n"},
    {"x = 1 without a final LF", "[Video]\nx = 1", "KeyMap", "Reset", "None", "[Video]\nx = 1\n\n[KeyMap]\nReset = None\n"},
    {"a last line already empty gets no other", "[Video]\nx = 1\n\n", "KeyMap", "Reset", "None",
     "[Video]\nx = 1\n\n[KeyMap]\nReset = None\n"},
    {"a header followed by a comment, the line before the blank one", "[KeyMap]\n; note\n\n[Video]\nx = 1\n", "KeyMap",
     "Pause", "Shift+P", "[KeyMap]\n; note\nPause = Shift+P\n\n[Video]\nx = 1\n"},
    {"a section of blanks only: the line right after the header", "  [KeyMap]  \n \t\n[Video]\n", "KeyMap", "Pause",
     "P", "  [KeyMap]  \nPause = P\n \t\n[Video]\n"},
    {"keymap names the same section", "[keymap]\nTurbo = Tab\n", "KeyMap", "Turbo", "F9", "[keymap]\nTurbo = F9\n"},
    {"KeyMap2 is another section", "[KeyMap2]\nTurbo = Tab\n", "KeyMap", "Turbo", "F9",
     "[KeyMap2]\nTurbo = Tab\n\n[KeyMap]\nTurbo = F9\n"},
    {"a header without its bracket names the section", "[KeyMap\nTurbo = Tab\n", "KeyMap", "Turbo", "F9",
     "[KeyMap\nTurbo = F9\n"},
    {"a later section of the same name is left alone", "[KeyMap]\na = 1\n[Video]\n[KeyMap]\nTurbo = Tab\n", "KeyMap",
     "Turbo", "F9", "[KeyMap]\na = 1\nTurbo = F9\n[Video]\n[KeyMap]\nTurbo = Tab\n"},
    {"a missing value is written empty", "", "KeyMap", "Turbo", nullptr, "[KeyMap]\nTurbo = \n"},
    {"a value holding a section and line breaks stays one line", "[KeyMap]\nTurbo = Tab\n", "KeyMap", "Turbo",
     "F1\n[KeyMap]\nReset = X\r", "[KeyMap]\nTurbo = F1 [KeyMap] Reset = X \n"},
    {"a key and a section with line breaks stay one line each", "", "Key\nMap", "Tur\nbo", "F1",
     "[Key Map]\nTur bo = F1\n"},
};

// Taking the folder fixture as a base gives each row of the table a fresh scratch folder, so no
// row sees the config.ini of another.
class KvWrite : public ModelFolder, public ::testing::WithParamInterface<KvCase> {};

TEST_P(KvWrite, SetsTheKey) {
    const KvCase &c = GetParam();
    if (c.before) write_file(config_ini, c.before);
    launcher_ini_kv_write(config_ini.c_str(), c.section, c.key, c.value);
    EXPECT_EQ(read_file(config_ini), c.after);
    EXPECT_TRUE(binds_test::other_files(scratch.path(), {"config.ini"}).empty());  // no temporary left
}

// GoogleTest accepts only letters, digits and underscores in these names, so other characters
// become "_": "x = 1 with a final LF" turns into "x___1_with_a_final_LF". The cast is needed
// because isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Table, KvWrite, ::testing::ValuesIn(kCases), [](const auto &info) {
    std::string n;
    for (const char *s = info.param.what; *s; s++) n += std::isalnum(static_cast<unsigned char>(*s)) ? *s : '_';
    return n;
});

TEST_F(ModelFolder, AFailedWriteOrAnUnreadableFileLeavesTheFileAsItWas) {
    // The CRLF endings are deliberate bait: a successful write turns them into LF, so even a
    // rewrite that kept the same lines would fail the comparison.
    const std::string before = "[KeyMap]\r\nTurbo = Tab\r\n# kept\r\n";
    const FileWriteStep steps[] = {FILE_WRITE_STEP_CREATE, FILE_WRITE_STEP_WRITE, FILE_WRITE_STEP_CLOSE,
                                   FILE_WRITE_STEP_RENAME};
    // The steps follow a write from creating the new file to renaming it over the old one. The
    // file is written afresh in each pass, so a failure at one step cannot hide behind the result
    // of another.
    for (FileWriteStep step : steps) {
        SCOPED_TRACE(int(step));
        write_file(config_ini, before);
        file_write_inject_failure(step, ENOSPC);
        launcher_ini_kv_write(config_ini.c_str(), "KeyMap", "Turbo", "F9");
        EXPECT_EQ(read_file(config_ini), before);
        EXPECT_TRUE(binds_test::other_files(scratch.path(), {"config.ini"}).empty());
    }
    // A missing file counts as empty and gets a header and a line, but a failed read must not be
    // taken for that: the write would then replace the user's whole file with two lines.
    binding_file_inject_read_failure(EIO);
    launcher_ini_kv_write(config_ini.c_str(), "KeyMap", "Turbo", "F9");
    EXPECT_EQ(read_file(config_ini), before);
    // A folder in the file's place cannot be read either.
    fs::create_directory(at("folder.ini"));
    launcher_ini_kv_write(at("folder.ini").c_str(), "KeyMap", "Turbo", "F9");
    EXPECT_TRUE(fs::is_directory(at("folder.ini")));
    // Null arguments write nothing.
    launcher_ini_kv_write(nullptr, "KeyMap", "Turbo", "F9");
    launcher_ini_kv_write(config_ini.c_str(), nullptr, "Turbo", "F9");
    launcher_ini_kv_write(config_ini.c_str(), "KeyMap", nullptr, "F9");
    // One comparison covers both null calls on this path, since the file still holds the text from
    // the last pass of the loop.
    EXPECT_EQ(read_file(config_ini), before);
}

// Texts that are too long are cut without an error. The key's line is capped at 767 characters
// before its line break, and "Key = " takes 6 of them, which leaves 761 for the value.
TEST_F(ModelFolder, LongTextsKeepTheirCaps) {
    const std::string value(2000, 'v');
    const std::string section(300, 's');
    launcher_ini_kv_write(config_ini.c_str(), section.c_str(), "Key", value.c_str());
    const std::string file = read_file(config_ini);
    const std::string header = "[" + std::string(94, 's') + "\n";  // 95 characters: the "]" is cut
    // This has to be an ASSERT, because the next check takes the rest of the file from the
    // header's length onward.
    ASSERT_EQ(file.substr(0, header.size()), header);
    EXPECT_EQ(file.substr(header.size()), "Key = " + std::string(767 - 6, 'v') + "\n");
}

TEST_F(ModelFolder, AFileOfAnyBytesIsReadAndRewritten) {
    // The first line holds NULs around a header, so code that treats the file as a C string would
    // stop at its first byte.
    std::string garbage = bytes("\0\0[KeyMap]\0\n\xff\xfe=\x01\n");
    for (int i = 0; i < 3; i++) garbage += std::string(10000, char('a' + i)) + "=\n";
    garbage += std::string(10000, '[') + "\n";
    // 7919 is odd, so any 256 values of i in a row give each byte value once; the 4096 bytes hold
    // each value 16 times, CR and LF among them.
    for (int i = 0; i < 4096; i++) garbage += char((i * 7919) & 0xFF);
    // The last line ends in two CRs and shrinks by one per write: "\r\r\n" becomes "\r\n" and then
    // "\n".
    garbage += bytes("\n[KeyMap]\0Turbo = Tab\n\r\r\n");
    write_file(config_ini, garbage);
    launcher_ini_kv_write(config_ini.c_str(), "KeyMap", "Turbo", "F9");
    // (Compared with EXPECT_TRUE: a failure would print megabytes.)
    const std::string once = read_file(config_ini);
    // The bounds leave room for a new key line and a few dropped CRs, but losing one of the long
    // lines would cost about 10,000 bytes and fail.
    EXPECT_TRUE(once.size() > garbage.size() - 100 && once.size() < garbage.size() + 20) << once.size();
    EXPECT_TRUE(once.substr(0, 16) == garbage.substr(0, 16));  // NULs and all
    EXPECT_TRUE(once.find(std::string(10000, 'b') + "=\n") != std::string::npos);
    EXPECT_TRUE(once.find("Turbo = F9\n") != std::string::npos);
    // A second write replaces that line; it drops one more CR of a line
    // that ended in two.
    launcher_ini_kv_write(config_ini.c_str(), "KeyMap", "Turbo", "F8");
    const std::string twice = read_file(config_ini);
    EXPECT_TRUE(twice.find("Turbo = F9") == std::string::npos && twice.find("Turbo = F8\n") != std::string::npos);
    // "F9" and "F8" are equally long, so the dropped CR is the whole difference in size.
    EXPECT_EQ(twice.size(), once.size() - 1);

    make_model();
    quiet([&] { launcher_binds_load(model.get(), config_ini.c_str(), keybinds.c_str()); });
    // Index 14 is Rewind. The key code is the lower-case letter, while SDL's name for the key,
    // which goes into the file, is the capital.
    launcher_binds_set_hotkey(model.get(), 14, 'x', 0);
    EXPECT_NE(read_file(config_ini).find("Rewind = X\n"), std::string::npos);
}

TEST_F(ModelFolder, ReadWholeGivesTheBytesAndTheirLength) {
    write_file(config_ini, bytes("a\0b\n"));
    // The odd starting value shows that the call sets the length itself; the later call on a
    // missing file must in turn bring it back to 0.
    size_t n = 99;
    char *text = launcher_ini_read_whole(config_ini.c_str(), &n);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text, n), bytes("a\0b\n"));
    // A NUL follows the 4 bytes read and is not counted in n, so the text can also be handed to C
    // string functions. The buffer belongs to the caller, who releases it with free.
    EXPECT_EQ(text[n], '\0');
    std::free(text);
    EXPECT_EQ(launcher_ini_read_whole(at("missing.ini").c_str(), &n), nullptr);
    EXPECT_EQ(n, 0u);
}

}  // namespace
