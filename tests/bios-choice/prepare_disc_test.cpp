// The launcher's disc conversion: our script run on dumps made here from
// generated raw images (each 2,352-byte sector followed by 96 subchannel
// bytes), with the interpreters the PATH offers; hostile dump names; where
// the script is looked for; and outputs that this run did not write. The
// script alone for its own refusals.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "bios_choice_support.h"
#include "cdrom/disc_path.h"
#include "cdrom/disc_prepare.h"
#include "identity_fixtures.h"

using namespace bctest;

namespace {

// The 96 bytes between the two sizes are the subchannel tail that dump_of() adds and the
// conversion has to drop. A dump's length must be a whole multiple of 2448.
constexpr size_t kDumpSector = 2448;
constexpr size_t kRawSector = 2352;

// The name the results are expected under. It does not follow the dump's name: game.2448 and the
// hostile name below both end up as this .cue and .bin.
const std::string kBase = "Brimwald - Gate of Ostermere";

// A raw image of ours: a cooked volume as Mode 2 Form 1 sectors.
discfix::Bytes raw_image() { return discfix::wrap_raw(idfix::cnf_volume(40, idfix::boot_line("SLUS_900.01"))); }

// The dump of a raw image: every sector followed by 96 subchannel bytes
// that differ from sector to sector.
discfix::Bytes dump_of(const discfix::Bytes &raw) {
    // Precondition: raw.size() is a multiple of kRawSector. The loop copies whole sectors, so with
    // a part sector at the end the second iterator would pass raw.end().
    discfix::Bytes dump;
    for (size_t s = 0; s * kRawSector < raw.size(); s++) {
        dump.insert(dump.end(), raw.begin() + long(s * kRawSector), raw.begin() + long((s + 1) * kRawSector));
        // The top bit is set and the low seven bits count up from s * 3: sector 0 starts 0x80,
        // 0x81, sector 1 starts 0x83, 0x84. A conversion that cut at the wrong offset would carry
        // such bytes into the .bin and fail the comparison with the raw image.
        for (size_t i = 0; i < kDumpSector - kRawSector; i++) dump.push_back(uint8_t(0x80 | ((s * 3 + i) & 0x7F)));
    }
    return dump;
}

std::string text_of(const fs::path &p) {
    const discfix::Bytes bytes = discfix::read_file(p);
    return std::string(bytes.begin(), bytes.end());
}

// Gives each test a small project, a PATH of one folder and g_lnch_argv0 pointing into that
// project, then calls the launcher's conversion through prepare(). Tests vary one of these parts:
// the dump, the interpreters, the script or the executable's path.
class PrepareDisc : public BiosTest {
protected:
    void SetUp() override {
        BiosTest::SetUp();
        // Copied into a string because the setenv() in path_with() may replace the storage that
        // getenv() points to.
        const char *path = getenv("PATH");
        saved_path = path ? path : "";
        // A project: its root marker, our script, the executable in build/.
        write_text(at("proj/.gitignore"), "");
        fs::create_directories(at("proj/tools"));
        fs::copy_file(PSX_PREPARE_DISC, at("proj/tools/prepare_disc.py"));
        fs::create_directories(at("proj/build"));
        // Only the path is needed; no file is made at build/prog. g_lnch_argv0 holds a bare
        // pointer, so the string has to be a member that lives as long as the test and stays
        // unchanged.
        argv0 = at("proj/build/prog").string();
        g_lnch_argv0 = argv0.c_str();
        // By default only python3 can be found, not python. Tests that expect exit 127 depend on
        // this.
        path_with({{"python3", PSX_PYTHON3}});
    }
    void TearDown() override {
        // PATH is process-wide, so it is put back before the next test runs.
        setenv("PATH", saved_path.c_str(), 1);
        BiosTest::TearDown();
    }

    // PATH becomes one folder holding these programs: links to a program,
    // or, for a target starting with "exit ", a shell script exiting so.
    void path_with(const std::vector<std::pair<std::string, std::string>> &programs) {
        // A new folder for each call (path1, path2, ...), so programs offered by an earlier call
        // in the same test cannot be found any more.
        const fs::path dir = at("path" + std::to_string(++path_dirs));
        fs::create_directories(dir);
        for (const auto &[name, target] : programs) {
            // With a start position of 0, rfind() can match only at the beginning, which makes
            // this a prefix test.
            if (target.rfind("exit ", 0) == 0) {
                write_text(dir / name, "#!/bin/sh\n" + target + "\n");
                // A freshly written file has no execute permission. The script names /bin/sh by
                // its full path, so it runs although PATH holds nothing else.
                chmod((dir / name).c_str(), 0755);
            } else {
                fs::create_symlink(target, dir / name);
            }
        }
        // PATH is replaced, not extended; otherwise the machine's own interpreters would answer in
        // place of the ones given here.
        setenv("PATH", dir.c_str(), 1);
    }

    fs::path cue() const { return at("proj/quib/" + kBase + ".cue"); }
    fs::path bin() const { return at("proj/quib/" + kBase + ".bin"); }

    // What one conversion returned and wrote: ok is 1 for a converted image and 0 for a refusal,
    // out is the cue sheet's path, error the message for the user.
    struct Result {
        int ok;
        std::string out;
        std::string error;
        std::string log;  // standard error, the script's included
    };
    Result prepare(const std::string &source) {
        char out[512], error[256];
        // Both buffers start full of 'Z' with no terminator, so the memchr() checks below pass
        // only if the call itself ended both strings, on success and on refusal alike. The 512
        // bytes of out are also the limit that the test of the long path goes beyond.
        std::memset(out, 'Z', sizeof out);
        std::memset(error, 'Z', sizeof error);
        Result r{};
        r.log = stderr_of([&] { r.ok = ae_prepare_disc(source.c_str(), out, sizeof out, error, sizeof error); });
        EXPECT_NE(std::memchr(out, 0, sizeof out), nullptr);
        EXPECT_NE(std::memchr(error, 0, sizeof error), nullptr);
        r.out = out;
        r.error = error;
        return r;
    }

    std::string saved_path;
    std::string argv0;
    // Numbers the folders made by path_with().
    int path_dirs = 0;
};

TEST_F(PrepareDisc, ConvertsADumpIntoAMountableCueAndBin) {
    const discfix::Bytes raw = raw_image();
    write_bytes(at("dumps/game.2448"), dump_of(raw));
    const Result r = prepare(at("dumps/game.2448").string());
    ASSERT_EQ(r.ok, 1) << r.error << r.log;
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.out, cue().string());
    // Equality with the raw image shows that the 96 extra bytes of each sector are gone and that
    // nothing else changed.
    EXPECT_EQ(discfix::read_file(bin()), raw);
    // The cue sheet is resolved as it would be for mounting, which shows that its FILE entry leads
    // to the .bin beside it.
    const TolvaneV4::DiscPathResolution mount = TolvaneV4::resolve_disc_path(r.out);
    EXPECT_TRUE(mount.mount_is_cue);
    EXPECT_EQ(mount.data_path, bin());
    // Nothing but the two files: no temporary file is left behind.
    int entries = 0;
    for (const auto &e : fs::directory_iterator(at("proj/quib"))) entries += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 2);
}

TEST_F(PrepareDisc, RunsPythonWhenThereIsNoPython3) {
    // The same interpreter under its other name only, so success means that the second name was
    // tried.
    path_with({{"python", PSX_PYTHON3}});
    const discfix::Bytes raw = raw_image();
    write_bytes(at("dumps/game.2448"), dump_of(raw));
    const Result r = prepare(at("dumps/game.2448").string());
    ASSERT_EQ(r.ok, 1) << r.error << r.log;
    EXPECT_EQ(r.out, cue().string());
    EXPECT_EQ(discfix::read_file(bin()), raw);
}

// The program is tried as python3, then as python, and the message carries the exit status of the
// last attempt. Exits 3 and 5 give 5; exit 3 with no python gives 127, the status for a command
// that was not found; an empty folder gives 127 too.
TEST_F(PrepareDisc, WhenBothInterpretersFailTheSecondExitIsNamed) {
    write_bytes(at("dumps/game.2448"), dump_of(raw_image()));
    const struct {
        std::vector<std::pair<std::string, std::string>> programs;
        const char *error;
    } cases[] = {
        {{{"python3", "exit 3"}, {"python", "exit 5"}},
         "prepare_disc.py failed (exit 5). Check the dump is 2448 bytes/sector."},
        {{{"python3", "exit 3"}}, "prepare_disc.py failed (exit 127). Check the dump is 2448 bytes/sector."},
        {{}, "prepare_disc.py failed (exit 127). Check the dump is 2448 bytes/sector."},
    };
    for (const auto &c : cases) {
        path_with(c.programs);
        const Result r = prepare(at("dumps/game.2448").string());
        EXPECT_EQ(r.ok, 0);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(cue()));
    }
}

TEST_F(PrepareDisc, ADumpOfPartSectorsIsRefusedAndTheEarlierImageKept) {
    const discfix::Bytes raw = raw_image();
    write_bytes(at("dumps/game.2448"), dump_of(raw));
    // The first conversion must succeed, since its two files are what the refused one has to leave
    // alone.
    ASSERT_EQ(prepare(at("dumps/game.2448").string()).ok, 1);
    const std::string cue_text = text_of(cue());

    // 24 * 2448 = 58752 bytes, and the byte added next makes the 58753 in the expected line.
    discfix::Bytes bad = dump_of(discfix::wrap_raw(idfix::cnf_volume(24, "")));
    bad.push_back(0);  // 24 sectors and 1 byte
    write_bytes(at("dumps/bad.2448"), bad);
    const Result r = prepare(at("dumps/bad.2448").string());
    EXPECT_EQ(r.ok, 0);
    // The script itself exits with 1 when it refuses. The launcher then tries python, which this
    // PATH does not hold, and 127 is the status it reports. The script's own reason reaches
    // standard error, checked next.
    EXPECT_EQ(r.error, "prepare_disc.py failed (exit 127). Check the dump is 2448 bytes/sector.");
    EXPECT_EQ(r.log, "prepare_disc: " + at("dumps/bad.2448").string() +
                         ": 58753 bytes is not a whole number of 2448-byte sectors (24 sectors and 1 bytes)\n");
    EXPECT_EQ(discfix::read_file(bin()), raw);
    EXPECT_EQ(text_of(cue()), cue_text);
}

TEST_F(PrepareDisc, AHostileDumpNameIsNeitherAnOptionNorShellText) {
    const discfix::Bytes raw = raw_image();
    // The leading dash would be read as an option by a careless argument list, and a shell would
    // run touch at the semicolon or the $( ).
    const std::string name = "-o;$(touch x)";
    write_bytes(at("dumps") / name, dump_of(raw));
    // The name must be passed relative: a full path would begin with a slash and hide the dash.
    fs::current_path(at("dumps"));
    const Result r = prepare(name);  // relative, from the dump's own folder
    ASSERT_EQ(r.ok, 1) << r.error << r.log;
    EXPECT_EQ(r.out, cue().string());
    EXPECT_EQ(discfix::read_file(bin()), raw);
    // A shell could have been started in any of several folders, so the file x is looked for in
    // each likely one.
    for (const char *dir : {"dumps", "work", "proj", "proj/build", "proj/quib", "proj/tools", "."})
        EXPECT_FALSE(fs::exists(at(dir) / "x")) << dir;
    EXPECT_FALSE(fs::exists(at("dumps/o;$(touch x)")));
}

TEST_F(PrepareDisc, TheScriptIsLookedForOnlyUpToTheProjectRoot) {
    // A script above the project root would leave its mark.
    const std::string planted = "import pathlib\npathlib.Path('" + at("planted_ran").string() + "').touch()\n";
    write_text(at("tools/prepare_disc.py"), planted);
    write_text(at("loose/tools/prepare_disc.py"), planted);
    // The .git folder marks the root here, as .gitignore does in proj. The planted script lies one
    // level above it and must not be reached.
    fs::create_directories(at("repo/.git"));
    fs::create_directories(at("repo/build"));
    fs::create_directories(at("loose/bin"));
    write_bytes(at("dumps/game.2448"), dump_of(raw_image()));

    const struct {
        std::string exe;
        fs::path root;
    } cases[] = {
        {at("repo/build/prog").string(), fs::path()},   // the root holds no script
        {at("loose/bin/prog").string(), fs::path()},    // no root: the executable's folder only
        {at("proj/build/prog").string(), at("proj")},
        {at("proj/build/deeper/prog").string(), at("proj")},
        {at("proj/prog").string(), at("proj")},
    };
    // Each path is checked twice: as the answer of prepare_disc_script_root() and through a whole
    // conversion. The folder proj/build/deeper is not created, so the search works from the path
    // alone. The later proj cases also convert over the results of the earlier ones.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exe);
        EXPECT_EQ(prepare_disc_script_root(c.exe.c_str()), c.root);
        g_lnch_argv0 = c.exe.c_str();
        const Result r = prepare(at("dumps/game.2448").string());
        if (c.root.empty()) {
            EXPECT_EQ(r.ok, 0);
            EXPECT_EQ(r.error, "tools/prepare_disc.py not found near the executable.");
        } else {
            EXPECT_EQ(r.ok, 1) << r.error << r.log;
        }
    }
    EXPECT_FALSE(fs::exists(at("planted_ran")));
    // Without a root marker the executable's own folder still counts. An empty file is enough
    // because the script is only located here, not run.
    write_text(at("loose/bin/tools/prepare_disc.py"), "");
    EXPECT_EQ(prepare_disc_script_root(at("loose/bin/prog").c_str()), at("loose/bin"));
}

TEST_F(PrepareDisc, ARelativeExecutableIsLookedUpFromTheWorkingDirectory) {
    // The folder sub has to exist for the two spellings that go through it to name real places.
    fs::create_directories(at("proj/build/sub"));
    fs::current_path(at("proj/build"));
    for (const char *exe : {"./prog", "prog", "sub/../prog", "../build/sub/prog"})
        EXPECT_EQ(prepare_disc_script_root(exe), at("proj")) << exe;
    // The same from outside the project: nothing above the executable's
    // folder counts without a root marker.
    write_text(at("tools/prepare_disc.py"), "");
    fs::current_path(at("work"));
    EXPECT_EQ(prepare_disc_script_root("./prog"), fs::path());
}

TEST_F(PrepareDisc, OutputsLeftByAnEarlierRunAreNotThisRunsOutput) {
    write_bytes(at("dumps/game.2448"), dump_of(raw_image()));
    write_text(cue(), "FILE \"old.bin\" BINARY\n");
    write_text(bin(), "old");
    write_text(at("proj/tools/prepare_disc.py"), "import sys\nsys.exit(0)\n");
    const Result r = prepare(at("dumps/game.2448").string());
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.error, "prepare_disc finished but no .cue/.bin was written.");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(text_of(bin()), "old");
}

TEST_F(PrepareDisc, RefusesWhatItCannotConvert) {
    // A folder exists at its path but is not a dump, so it gets the same message as a missing
    // file.
    fs::create_directories(at("dumps/folder.2448"));
    for (const std::string &source : {at("dumps/missing.2448").string(), at("dumps/folder.2448").string()}) {
        const Result r = prepare(source);
        EXPECT_EQ(r.ok, 0);
        EXPECT_EQ(r.error, "Source dump not found.");
    }
    // Without a source or a place for the result nothing is written.
    char out[8], error[16];
    std::memset(out, 'Z', sizeof out);
    std::memset(error, 'Z', sizeof error);
    // For these four calls not even an empty string may be stored, so the first byte of both
    // buffers is still 'Z' afterwards. The call with a null error buffer comes after those checks
    // because its out buffer is valid and may be written.
    EXPECT_EQ(ae_prepare_disc(nullptr, out, sizeof out, error, sizeof error), 0);
    EXPECT_EQ(ae_prepare_disc("", out, sizeof out, error, sizeof error), 0);
    EXPECT_EQ(ae_prepare_disc("x", nullptr, 8, error, sizeof error), 0);
    EXPECT_EQ(ae_prepare_disc("x", out, 0, error, sizeof error), 0);
    EXPECT_EQ(out[0], 'Z');
    EXPECT_EQ(error[0], 'Z');
    EXPECT_EQ(ae_prepare_disc(at("dumps/missing.2448").c_str(), out, sizeof out, nullptr, 0), 0);
}

TEST_F(PrepareDisc, APathTooLongForTheBufferIsNotCut) {
    // The project 500 characters deep: its cue sheet's path does not fit 512.
    fs::path deep = at("p");
    while (deep.string().size() < 500) deep /= std::string(40, 'd');
    write_text(deep / ".gitignore", "");
    fs::create_directories(deep / "tools");
    fs::copy_file(PSX_PREPARE_DISC, deep / "tools/prepare_disc.py");
    const std::string exe = (deep / "prog").string();
    g_lnch_argv0 = exe.c_str();
    write_bytes(at("dumps/game.2448"), dump_of(raw_image()));
    const Result r = prepare(at("dumps/game.2448").string());
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.out, "");
    // The path does not fit the 256 bytes of the error buffer either, so only the start of the
    // message is compared.
    EXPECT_EQ(r.error.rfind("The converted image's path is too long: ", 0), 0u) << r.error;
}

// The script by itself, with the machine's python3.
TEST_F(PrepareDisc, TheScriptNamesTheFileItRefuses) {
    write_text(at("dumps/empty.2448"), "");
    // A folder cannot be created beneath a regular file; the system's own text for that error is
    // the end of the third expected line.
    write_text(at("blocker"), "a file where the output folder would go");
    write_bytes(at("dumps/game.2448"), dump_of(raw_image()));
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{at("dumps/missing.2448").string(), "--out-dir", at("out").string()},
         "prepare_disc: " + at("dumps/missing.2448").string() + ": no such file\n"},
        {{at("dumps/empty.2448").string(), "--out-dir", at("out").string()},
         "prepare_disc: " + at("dumps/empty.2448").string() + ": the dump is empty\n"},
        {{at("dumps/game.2448").string(), "--out-dir", at("blocker/out").string()},
         "prepare_disc: " + at("blocker/out").string() + ": cannot create the output folder (Not a directory)\n"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> argv = {PSX_PYTHON3, PSX_PREPARE_DISC};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const bmtest::ProgramRun run = bmtest::run_program(argv);
        EXPECT_EQ(run.status, 1) << run.output;
        // The whole output is compared, so a Python traceback or a second line would fail.
        EXPECT_EQ(run.output, c.line);
    }
    // The first two cases name this folder: a dump must be refused before its output folder is
    // created.
    EXPECT_FALSE(fs::exists(at("out")));
}

}  // namespace
