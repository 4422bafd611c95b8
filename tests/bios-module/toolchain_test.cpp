// The toolchain probe and the builder's run, with a recording stand-in for
// the builder: which files make a toolchain, the argument vector for each
// compiler, absolute paths that no parser or shell can misread, the length
// limit, the progress each output line reports, and the outcomes of the run.
#include <gtest/gtest.h>

#include <optional>

#include "bios_module_support.h"

using namespace bmtest;

namespace {

// The refusal reads the same whether a program or the compiler is absent, so the tests remove one
// thing at a time to learn which absence caused it.
const char kNoToolchain[] = "no overlay toolchain beside the executable (or no compiler)";

// Every test starts with a registered backend and a scratch folder holding bios/SCPH1001.BIN, an
// image made to have the CRC that the backend is looked up by. Tests then lay a toolchain with
// tree(), script its builder with plan(), call acquire() and compare the error text or the
// recorded arguments. Members are destroyed in reverse order, so the trees go before the scratch
// folder they lie in.
class BiosModuleToolchain : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
        // folder or its backend.
        ASSERT_TRUE(dir.ok());
        ASSERT_EQ(psx_bios_register(bundled_backend()), 1);
        std::filesystem::create_directories(dir.file("bios"));
        bios = dir.file("bios/SCPH1001.BIN");
        write_file(bios, image_with_crc(kScph1001Crc));
    }

    // A toolchain with the recording builder under <scratch>/<name>.
    ToolchainTree &tree(const std::string &name = "exe") {
        // Held by pointer, so a reference returned earlier stays valid when a later call makes the
        // vector grow.
        trees.emplace_back(std::make_unique<ToolchainTree>(dir.file(name)));
        trees.back()->lay_fake_builder();
        return *trees.back();
    }

    // Gives the error text, or an empty string on success. A failure that wrote no text would look
    // the same, so a test that needs the backend itself passes `out`.
    std::string acquire(const std::string &image, const std::string &root, int allow_build = 1,
                        const PsxBiosBackend **out = nullptr) {
        char err[512] = "";
        const PsxBiosBackend *b = psx_bios_module_acquire(image.c_str(), root.c_str(), allow_build, err, sizeof err);
        if (out) *out = b;
        return b ? std::string() : std::string(err);
    }

    // What the builder is given before the compiler's arguments.
    static std::vector<std::string> expected_head(const ToolchainTree &t, const std::string &image,
                                                  const std::string &compiler) {
        // Thirteen entries, with the script at index 0 because the interpreter is not recorded.
        // The image is at 2, the output path at 8 and the compiler's name at 12. A compiler's own
        // option and path follow as 13 and 14.
        return {t.file("bios_module_build.py"), "--dump", image, "--toolchain", t.dir(), "--stem", "SCPH1001",
                "--out", module_path(t.root(), "SCPH1001", kScph1001Crc), "--flavor", "0", "--compiler", compiler};
    }

    RegistryScope registry;
    ScratchDir dir{"bios_module_toolchain"};
    std::string bios;
    std::vector<std::unique_ptr<ToolchainTree>> trees;
};

TEST_F(BiosModuleToolchain, TheProbeNeedsARootTheThreeProgramsAndACompiler) {
    ToolchainTree &t = tree();
    t.lay_tcc();
    EXPECT_EQ(psx_bios_module_supported(t.root().c_str()), 1);
    EXPECT_EQ(psx_bios_module_supported(""), 0);
    EXPECT_EQ(psx_bios_module_supported(nullptr), 0);
    // Each program is moved aside and put back, so exactly one is absent per round and the
    // complete tree returns for the next.
    for (const char *name : {"python/bin/python3", "bios_module_build.py", "tolvane-bios"}) {
        SCOPED_TRACE(name);
        std::filesystem::rename(t.file(name), t.file("aside"));
        EXPECT_EQ(psx_bios_module_supported(t.root().c_str()), 0);
        EXPECT_EQ(acquire(bios, t.root()), kNoToolchain);
        std::filesystem::rename(t.file("aside"), t.file(name));
    }
    // A folder where a program should be is no program.
    std::filesystem::rename(t.file("tolvane-bios"), t.file("aside"));
    // Something of the right name now exists, so a probe that asked for mere existence would
    // answer 1 here.
    std::filesystem::create_directories(t.file("tolvane-bios"));
    EXPECT_EQ(psx_bios_module_supported(t.root().c_str()), 0);
    // The folder has to go first, since a file cannot be renamed over a directory.
    std::filesystem::remove(t.file("tolvane-bios"));
    std::filesystem::rename(t.file("aside"), t.file("tolvane-bios"));
    // Without a compiler.
    std::filesystem::remove(t.file("tcc/tcc"));
    // The three programs are back in place and the wrapped PATH probe answers 0, so the absent tcc
    // alone decides this.
    EXPECT_EQ(psx_bios_module_supported(t.root().c_str()), 0);
    EXPECT_EQ(acquire(bios, t.root()), kNoToolchain);
    // Checked once at the end, this covers the refused calls above too: none of them got as far as
    // starting the builder.
    EXPECT_FALSE(t.builder_ran());
}

struct CompilerCase {
    const char *name;
    bool tcc;
    // No value means that compiler.txt is not written, which differs from an empty string, a file
    // with nothing in it.
    std::optional<std::string> compiler_txt;  // "@GCC@" stands for a compiler file that exists
    // The first two entries are "--compiler" and its name. The name goes to expected_head(), and
    // the entries from index 2 on are appended after it.
    std::vector<std::string> tail;            // "@TCC@" / "@GCC@" for the paths; empty: refused
};

TEST_F(BiosModuleToolchain, TheCompilerArgumentsFollowWhatThereIs) {
    const std::string gcc = dir.file("bin/gcc");
    std::filesystem::create_directories(dir.file("bin"));
    write_text(gcc, "", 0755);
    // The named compiler wins over tcc when its file exists, and a missing one falls back to tcc
    // or, without tcc, to a refusal. The name is the first line without trailing blanks: three
    // spaces and CR LF after the path still give the bare path, and "second line" is ignored.
    const CompilerCase cases[] = {
        {"tcc_only", true, std::nullopt, {"--compiler", "tcc", "--tcc", "@TCC@"}},
        {"gcc_named", true, "@GCC@   \r\n", {"--compiler", "gcc", "--gcc", "@GCC@"}},
        {"gcc_named_no_tcc", false, "@GCC@\nsecond line\n", {"--compiler", "gcc", "--gcc", "@GCC@"}},
        {"missing_gcc_named", true, dir.file("bin/none") + "\n", {"--compiler", "tcc", "--tcc", "@TCC@"}},
        {"missing_gcc_no_tcc", false, dir.file("bin/none"), {}},
        {"empty_compiler_txt", false, "", {}},
    };
    for (const CompilerCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A tree per case, so that no compiler.txt or tcc from the case before can influence the
        // choice.
        ToolchainTree &t = tree(c.name);
        if (c.tcc) t.lay_tcc();
        auto fill = [&](std::string s) {
            // Replaces a placeholder until none is left, which ends because the paths put in do
            // not contain the placeholders themselves.
            for (auto [key, value] : {std::pair<std::string, std::string>{"@GCC@", gcc}, {"@TCC@", t.file("tcc/tcc")}})
                for (size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, key.size(), value);
            return s;
        };
        if (c.compiler_txt) t.compiler_txt(fill(*c.compiler_txt));
        // A builder that succeeds without writing a module makes the run end in a known error
        // after the arguments are recorded, with nothing loaded.
        t.plan("exit 0\n");
        const std::string err = acquire(bios, t.root());
        if (c.tail.empty()) {
            EXPECT_EQ(err, kNoToolchain);
            EXPECT_FALSE(t.builder_ran());
            continue;
        }
        // This error comes after the builder's exit, so it also proves that the run took place.
        EXPECT_EQ(err, "builder reported success but wrote no module");
        std::vector<std::string> want = expected_head(t, bios, c.tail[1]);
        for (size_t i = 2; i < c.tail.size(); ++i) want.push_back(fill(c.tail[i]));
        EXPECT_EQ(t.recorded_argv(), want);
    }
}

TEST_F(BiosModuleToolchain, ACompilerNamedRelativelyIsTheToolchainsOwn) {
    // No tcc is laid here, so the relative name has to resolve for the build to start at all.
    ToolchainTree &t = tree();
    std::filesystem::create_directories(t.file("gcc/bin"));
    write_text(t.file("gcc/bin/gcc"), "", 0755);
    t.compiler_txt("gcc/bin/gcc\n");
    t.plan("exit 0\n");
    // The result is dropped because the recorded arguments are what this test checks.
    acquire(bios, t.root());
    std::vector<std::string> want = expected_head(t, bios, "gcc");
    want.push_back("--gcc");
    want.push_back(t.file("gcc/bin/gcc"));
    EXPECT_EQ(t.recorded_argv(), want);
}

TEST_F(BiosModuleToolchain, EveryPathIsAbsoluteAndNoShellReadsThem) {
    ToolchainTree &t = tree();
    t.lay_tcc();
    t.plan("exit 0\n");
    const std::string cwd = dir.file("bios");
    WorkingDir here(cwd);
    // Read back after the change of folder, because the system may report the folder with symbolic
    // links resolved, and the expected paths start with what it reports.
    const std::string base = std::filesystem::current_path().string();
    // The first name would pass for an option if handed over as it stands; the other two would
    // create a file x if a shell read them.
    for (const std::string name : {"-SCPH1001.BIN", "b; touch x; b.BIN", "$(touch x).BIN"}) {
        SCOPED_TRACE(name);
        // Drops the previous round's record, so the arguments checked below belong to this name.
        t.forget_run();
        write_file(name, image_with_crc(kScph1001Crc));
        // The root relative too: "../exe" from the BIOS folder.
        acquire(name, "../exe");
        const std::vector<std::string> argv = t.recorded_argv();
        // Thirteen entries from the head plus "--tcc" and its path. It is fatal because the checks
        // below index up to 14.
        ASSERT_EQ(argv.size(), 15u);
        // The "/../" stays in the expected text: a relative path is made absolute by putting the
        // current folder in front, without being simplified.
        EXPECT_EQ(argv[0], base + "/../exe/overlay_toolchain/bios_module_build.py");
        EXPECT_EQ(argv[2], base + "/" + name);
        EXPECT_EQ(argv[4], base + "/../exe/overlay_toolchain");
        // The stem is SCPH1001 for all three file names, so it does not come from the name of the
        // image.
        EXPECT_EQ(argv[8], base + "/../exe/cache/bios/linux-x64/bm1_baa243b3_f0/SCPH1001_37157331.so");
        EXPECT_EQ(argv[14], base + "/../exe/overlay_toolchain/tcc/tcc");
        // These are the folders in which a shell's touch would most likely have left its file.
        for (const std::string &where : {cwd, dir.path(), t.dir()}) EXPECT_FALSE(std::filesystem::exists(where + "/x"));
    }
}

TEST_F(BiosModuleToolchain, WithoutPermissionToBuildNothingRuns) {
    ToolchainTree &t = tree();
    t.lay_tcc();
    // The toolchain is complete, so the refusal comes from the permission alone, and it has a text
    // of its own.
    EXPECT_EQ(acquire(bios, t.root(), 0), "not built yet");
    EXPECT_FALSE(t.builder_ran());
    EXPECT_FALSE(std::filesystem::exists(t.root() + "/cache"));
}

TEST_F(BiosModuleToolchain, TheArgumentTextIsLimitedTo6143Characters) {
    // A root of 1,000 characters makes the paths long enough to reach the
    // limit with a BIOS path the file system still takes.
    const std::string root = path_of_length(dir.path(), 1000);
    // Made directly rather than by tree(), which would put it at a short path under the scratch
    // folder.
    ToolchainTree t(root);
    t.lay_fake_builder();
    t.lay_tcc();
    t.plan("exit 0\n");

    // A first run with the short BIOS path measures how long the text is before the limit is
    // approached.
    acquire(bios, root);
    std::vector<std::string> argv = t.recorded_argv();
    ASSERT_EQ(argv.size(), 15u);
    size_t text = t.file("python/bin/python3").size();  // the interpreter, then one space per argument
    for (const std::string &a : argv) text += 1 + a.size();
    // Has to be strictly below, or the difference taken from it further down would not lengthen
    // the path.
    ASSERT_LT(text, 6143u);

    // A BIOS path longer by the difference brings the text to 6,143, and one
    // character more over it.
    auto image_at = [&](size_t length) {
        const std::string p = path_of_length(dir.file("long"), length);
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        write_file(p, image_with_crc(kScph1001Crc));
        return p;
    };
    // The image path occurs once among the arguments, so each character added to it adds one to
    // the text. A measured text of 6,000 would need a path longer by 143.
    const std::string exact = image_at(bios.size() + (6143 - text));
    const std::string over = image_at(exact.size() + 1);
    t.forget_run();
    EXPECT_EQ(acquire(exact, root), "builder reported success but wrote no module");
    EXPECT_TRUE(t.builder_ran());
    t.forget_run();
    EXPECT_EQ(acquire(over, root), "build command too long");
    // The length is checked before the start, so a text of 6,144 characters is refused with no
    // process run.
    EXPECT_FALSE(t.builder_ran());
}

TEST_F(BiosModuleToolchain, TheBuildersLinesReportProgress) {
    ToolchainTree &t = tree();
    t.lay_tcc();
    const std::string long_line(300, 'a');
    // Eleven lines are printed and seven of them become events. The empty line, the blank one, the
    // unknown opcode and the PUBLISHED marker do not. With one event at the start and one at the
    // end that makes nine.
    t.plan("print dump: SCPH1001.BIN, 524288 bytes\n"
           "print emit: tolvane: translating\n"
           "print     compile: gcc, 3 units\n"
           "print compile: warning\r\n"
           "print \n"
           "print    \n"
           "print emit: unknown opcode 0x2F at 0xBFC01234\n"
           "print self-check: the four exports are present\n"
           "print " + long_line + "\n"
           "print note: a line of its own\r\n"
           "print PSX_BIOS_MODULE_PUBLISHED out.so\n"
           "module " PSX_BM_GOOD "\n");
    ProgressLog progress;
    testing::internal::CaptureStdout();
    const PsxBiosBackend *b = nullptr;
    const std::string err = acquire(bios, t.root(), 1, &b);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_NE(b, nullptr) << err << log;
    // This name is in the test module's own image record, so the backend came from the built file
    // and not from the bundled one.
    EXPECT_STREQ(b->image->image_id, "TEST-MODULE");

    // Known steps map to a fixed text and fraction, even when indented or ended by CR LF, and a
    // repeated step is reported again. Other lines pass as their own text with -1, cut to 199
    // characters.
    const std::vector<std::pair<std::string, float>> want = {
        {"Starting the BIOS build\u2026", 0.02f},
        {"dump: SCPH1001.BIN, 524288 bytes", 0.05f},
        {"Recompiling your BIOS image\u2026", 0.15f},
        {"Compiling the BIOS backend (this is the long step)\u2026", 0.3f},
        {"Compiling the BIOS backend (this is the long step)\u2026", 0.3f},
        {"Checking the built backend\u2026", 0.9f},
        {std::string(199, 'a'), -1.0f},
        {"note: a line of its own", -1.0f},
        {"BIOS backend ready.", 1.0f},
    };
    // Fatal, because the loop below indexes both lists by the length of the expected one.
    ASSERT_EQ(progress.events.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(progress.events[i].first, want[i].first) << i;
        EXPECT_FLOAT_EQ(progress.events[i].second, want[i].second) << i;
    }
    // Every line is echoed as it came, the ignored ones too.
    EXPECT_NE(log.find("psx_bios_module: building SCPH1001 backend from " + bios +
                       " with tcc (one-time; this can take a while)\n"),
              std::string::npos);
    // The log keeps the indentation that the progress match ignores, and further down the full 300
    // characters that the event cut to 199.
    EXPECT_NE(log.find("\n    compile: gcc, 3 units\n"), std::string::npos);
    EXPECT_NE(log.find("\nemit: unknown opcode 0x2F at 0xBFC01234\n"), std::string::npos);
    EXPECT_NE(log.find("\n" + long_line + "\n"), std::string::npos);
    EXPECT_NE(log.find("psx_bios_module: loaded " + module_path(t.root(), "SCPH1001", kScph1001Crc) +
                       " (TEST-MODULE, CRC 12345678)\n"),
              std::string::npos);
}

struct OutcomeCase {
    const char *name;
    std::string plan;
    const char *error;
};

TEST_F(BiosModuleToolchain, TheRunsOutcomeDecides) {
    // The exit status is looked at before the module: a good module with exit 1 is still a
    // failure. A builder ended by a signal counts as -1, and exit 0 is not enough without a file
    // that loads.
    const OutcomeCase cases[] = {
        {"exit_3", "print dump: x\nexit 3\n", "bios_module_build.py exited 3 (see log above)"},
        {"killed", "signal 9\n", "bios_module_build.py exited -1 (see log above)"},
        {"no_module", "print PSX_BIOS_MODULE_PUBLISHED\nexit 0\n", "builder reported success but wrote no module"},
        {"bad_module", "module " PSX_BM_BAD_ABI "\n",
         "freshly built module rejected: ABI tag 00000002 != host 00000001"},
        {"module_but_failed", "module " PSX_BM_GOOD "\nexit 1\n", "bios_module_build.py exited 1 (see log above)"},
    };
    for (const OutcomeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh root per case means a fresh cache, so a module left by one case cannot satisfy
        // another.
        ToolchainTree &t = tree(c.name);
        t.lay_tcc();
        t.plan(c.plan);
        EXPECT_EQ(acquire(bios, t.root()), c.error);
        EXPECT_TRUE(t.builder_ran());
    }
}

TEST_F(BiosModuleToolchain, AnInterpreterThatCannotStartIsAFailedRun) {
    ToolchainTree &t = tree();
    t.lay_tcc();
    std::filesystem::remove(t.file("python/bin/python3"));
    // The file exists, so the probe still accepts the toolchain, but without execute permission it
    // cannot be started. The failure then reads like that of a killed builder, with -1.
    write_text(t.file("python/bin/python3"), "not a program", 0644);
    EXPECT_EQ(acquire(bios, t.root()), "bios_module_build.py exited -1 (see log above)");
    EXPECT_FALSE(t.builder_ran());
}

}  // namespace
