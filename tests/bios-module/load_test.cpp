// Loading modules: the platform layer's dynamic loading, the checks of a
// module file (each refusal closing the library again: opens and closes
// are counted through the platform layer), the table a good module sees,
// its registration and activation, and the interface the program exports
// to modules.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "bios_module_support.h"
#include "core/bios_hle.h"
#include "core/dirty_ram_interp.h"
#include "core/fntrace.h"
#include "core/interrupts.h"
#include "core/psx_game_dispatch.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "core/psx_segment_miss.h"
#include "overlays/overlay_posix.h"

using namespace bmtest;

// Every open and close through the platform layer passes here first.
namespace {
// Both counts only grow and are shared by all tests in the program, so a test notes them first and
// compares differences.
int s_opens = 0;
int s_closes = 0;
}  // namespace

extern "C" {
// These names belong to the linker's wrap option: calls to the plain name arrive at the __wrap_
// function, and the __real_ name reaches the platform layer's own function.
void *__real_psx_overlay_posix_library_open(const char *path, char *error_buffer, size_t size);
void __real_psx_overlay_posix_library_close(void *handle);

void *__wrap_psx_overlay_posix_library_open(const char *path, char *error_buffer, size_t size) {
    void *handle = __real_psx_overlay_posix_library_open(path, error_buffer, size);
    // Failed opens are not counted, as they leave nothing to close. Together with the null check
    // in the close below, this lets opens and closes balance for every outcome.
    if (handle) ++s_opens;
    return handle;
}
void __wrap_psx_overlay_posix_library_close(void *handle) {
    if (handle) ++s_closes;
    __real_psx_overlay_posix_library_close(handle);
}
}

namespace {

// Whether the loader still holds a library (without loading it).
bool still_loaded(const std::string &path) {
    // RTLD_NOLOAD gives a handle only for a library that is already loaded, but that handle is a
    // reference of its own. It has to be closed again, or the check itself would keep the library
    // in memory.
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

TEST(OverlayPosix, OpensWithTheLoadersOwnErrorText) {
    ScratchDir dir("overlay_posix");
    char err[256] = "";
    // The text has to name the file, which shows that the loader's message was passed on and not
    // replaced by a general one.
    EXPECT_EQ(psx_overlay_posix_library_open(dir.file("missing.so").c_str(), err, sizeof err), nullptr);
    EXPECT_NE(std::string(err).find(dir.file("missing.so")), std::string::npos) << err;
    write_text(dir.file("text.so"), "not a shared object\n");
    EXPECT_EQ(psx_overlay_posix_library_open(dir.file("text.so").c_str(), err, sizeof err), nullptr);
    EXPECT_NE(std::string(err).find("text.so"), std::string::npos) << err;
    // Cut to the buffer; no buffer, nothing written.
    char small[6] = "xxxxx";
    // Six bytes keep the first five characters of the message, which begins with the path, and the
    // terminator.
    EXPECT_EQ(psx_overlay_posix_library_open(dir.file("missing.so").c_str(), small, sizeof small), nullptr);
    EXPECT_EQ(std::string(small), dir.file("missing.so").substr(0, 5));
    char untouched[4] = "abc";
    // A size of zero means that not even a terminator may be written, so the old text has to
    // survive.
    EXPECT_EQ(psx_overlay_posix_library_open(dir.file("missing.so").c_str(), untouched, 0), nullptr);
    EXPECT_STREQ(untouched, "abc");
    EXPECT_EQ(psx_overlay_posix_library_open(dir.file("missing.so").c_str(), nullptr, 16), nullptr);
    // No path is no library (never the program itself).
    EXPECT_EQ(psx_overlay_posix_library_open(nullptr, err, sizeof err), nullptr);
}

TEST(OverlayPosix, ClearsAPendingErrorAndFindsSymbolsAndEntries) {
    dlsym(RTLD_DEFAULT, "no_such_symbol_anywhere");  // leaves an error pending
    void *lib = psx_overlay_posix_library_open(PSX_BM_GOOD, nullptr, 0);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(dlerror(), nullptr);  // the stale error was cleared, and the open succeeded

    // The entry name is made from the address as func_ and eight upper-case hex digits, so
    // 0x8010A2C4 is looked up as func_8010A2C4. An address without such an export, like the one
    // four bytes on, gives null.
    void *entry = psx_overlay_posix_library_entry(lib, 0x8010A2C4u);
    EXPECT_NE(entry, nullptr);
    EXPECT_EQ(entry, psx_overlay_posix_library_symbol(lib, "func_8010A2C4"));
    EXPECT_EQ(psx_overlay_posix_library_symbol(lib, "func_8010a2c4"), nullptr);  // names are upper-case hex
    EXPECT_EQ(psx_overlay_posix_library_entry(lib, 0x8010A2C8u), nullptr);
    EXPECT_EQ(psx_overlay_posix_library_symbol(lib, "no_such_symbol"), nullptr);
    // On glibc a null handle is RTLD_DEFAULT, which would search the whole program, so the layer
    // has to answer null itself.
    EXPECT_EQ(psx_overlay_posix_library_symbol(nullptr, "psx_bios_module_abi"), nullptr);
    EXPECT_EQ(psx_overlay_posix_library_symbol(lib, nullptr), nullptr);
    psx_overlay_posix_library_close(lib);
    psx_overlay_posix_library_close(nullptr);
    EXPECT_STREQ(overlay_loader_arch_abi(), "linux-x64");
}

class BiosModuleLoad : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }

    // A private copy, so that each test loads a library of its own.
    std::string copy_of(const char *module, const std::string &name, mode_t mode = 0755) {
        // The default mode 0755 matters: a module that its group or others can write to is refused
        // before it is opened. A copy also starts with fresh module variables, such as the count
        // of init calls.
        const std::string p = dir.file(name);
        copy_module(module, p, mode);
        return p;
    }

    RegistryScope registry;
    ScratchDir dir{"bios_module_load"};
};

// One module file that has to be refused, with the exact reason expected for it.
struct RefusalCase {
    const char *name;
    const char *module;  // null: no file at all
    const char *reason;  // null: the loader's own text
};

TEST_F(BiosModuleLoad, EveryRefusalClosesTheLibraryAgain) {
    write_text(dir.file("text.so"), "not a shared object\n", 0755);
    // Apart from the first two rows, each module is a real library that fails one check: the ABI
    // tag, the codegen hash, the exports, its own init, or the two dispatch functions of its
    // descriptor.
    const RefusalCase cases[] = {
        {"missing", nullptr, "module file missing"},
        {"not_elf", "text", nullptr},
        {"bad_abi", PSX_BM_BAD_ABI, "ABI tag 00000002 != host 00000001"},
        {"bad_hash", PSX_BM_BAD_HASH, "codegen hash 12345678 != host baa243b3"},
        {"no_backend_export", PSX_BM_NO_BACKEND_EXPORT, "not a BIOS module (exports missing)"},
        {"init_refuses", PSX_BM_INIT_REFUSES, "module init refused the callback tables"},
        {"no_dispatch", PSX_BM_NO_DISPATCH, "module descriptor incomplete"},
        {"no_dispatch_call", PSX_BM_NO_DISPATCH_CALL, "module descriptor incomplete"},
    };
    const uint32_t registered = psx_bios_registry_count;
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file(std::string(c.name) + ".so");
        // "text" is a marker and not a path: it stands for the text file written above, which the
        // loader itself rejects.
        if (c.module && std::string(c.module) == "text") path = dir.file("text.so");
        else if (c.module) copy_module(c.module, path);
        const int opens = s_opens, closes = s_closes;
        char err[512] = "";
        EXPECT_EQ(psx_bios_module_load(path.c_str(), err, sizeof err), nullptr);
        if (c.reason) {
            EXPECT_STREQ(err, c.reason);
        } else {
            EXPECT_NE(std::string(err).find("text.so"), std::string::npos) << err;
        }
        EXPECT_STREQ(psx_bios_module_last_message(), err);
        // This holds both when the file was never opened (0 and 0) and when it was opened and then
        // refused (1 and 1). A library left open after a failed check would give 1 and 0.
        EXPECT_EQ(s_opens - opens, s_closes - closes);
        // Asks the loader itself, so a reference that did not pass through the counted functions
        // would be noticed too.
        EXPECT_FALSE(still_loaded(path));
        // A refused module must not stay in the registry, since its backend would point into a
        // library that has been unloaded.
        EXPECT_EQ(psx_bios_registry_count, registered);
    }
}

TEST_F(BiosModuleLoad, AFullRegistryRefusesAndClosesToo) {
    static const PsxBiosImage image = {0, 0, 0, 0, 0, 0x80000u, 0xF0F0F0F0u, 0, "", "TEST-FILLER", 0};
    static PsxBiosBackend fillers[PSX_BIOS_REGISTRY_SLOTS];
    // There are as many fillers as slots, so the registry is full at the end even if it was not
    // empty before. Results are not checked here; the count below is what has to be right.
    for (PsxBiosBackend &f : fillers) {
        f = PsxBiosBackend{&image, bundled_dispatch, bundled_dispatch_call, nullptr, 0, nullptr, 0};
        psx_bios_register(&f);
    }
    ASSERT_EQ(psx_bios_registry_count, uint32_t(PSX_BIOS_REGISTRY_SLOTS));
    const std::string path = copy_of(PSX_BM_GOOD, "good.so");
    const int opens = s_opens, closes = s_closes;
    char err[64] = "";
    EXPECT_EQ(psx_bios_module_load(path.c_str(), err, sizeof err), nullptr);
    EXPECT_STREQ(err, "backend registry full");
    // The full registry is only met after the library has been opened, so this late refusal has to
    // close it as well.
    EXPECT_EQ(s_opens - opens, 1);
    EXPECT_EQ(s_closes - closes, 1);
    EXPECT_FALSE(still_loaded(path));
}

TEST_F(BiosModuleLoad, AGoodModuleSeesTheHostTableAndRunsOnceActive) {
    const std::string path = copy_of(PSX_BM_GOOD, "good.so");
    const uint32_t registered = psx_bios_registry_count;
    const int opens = s_opens, closes = s_closes;
    char err[256] = "";
    const PsxBiosBackend *b = psx_bios_module_load(path.c_str(), err, sizeof err);
    ASSERT_NE(b, nullptr) << err;
    EXPECT_EQ(s_opens - opens, 1);
    EXPECT_EQ(s_closes - closes, 0);  // it stays loaded
    EXPECT_TRUE(still_loaded(path));
    EXPECT_EQ(psx_bios_registry_count, registered + 1);
    // New backends go at the end, so the count taken before loading is the index of this one.
    EXPECT_EQ(psx_bios_registry[registered], b);
    EXPECT_STREQ(b->image->image_id, "TEST-MODULE");
    EXPECT_EQ(std::string(psx_bios_module_last_message()), "loaded " + path + " (TEST-MODULE, CRC 12345678)");

    // What init saw, each slot read at its own offset by the module.
    void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(*static_cast<int *>(dlsym(lib, "bm_init_calls")), 1);
    // Two 32-bit fields, the size and the reserved word, make 8 bytes, and 21 pointers of 8 bytes
    // make 168, together 176. A slot added to the table changes this number.
    EXPECT_EQ(*static_cast<uint32_t *>(dlsym(lib, "bm_seen_size")), 176u);
    EXPECT_EQ(*static_cast<uint32_t *>(dlsym(lib, "bm_seen_reserved")), 0u);
    EXPECT_EQ(*static_cast<const void **>(dlsym(lib, "bm_seen_overlay")), overlay_loader_callbacks());
    const void *const *seen = static_cast<const void *const *>(dlsym(lib, "bm_seen_slots"));
    // The order is the table's layout: entry i lies at byte 8 + 8 * i, so the first is at 8 and
    // the last at 168. Modules read by offset, so moving an entry would make a built module call
    // or read the wrong thing. The last seven are addresses of variables, not their values, so a
    // module sees later changes.
    const void *const want[] = {
        reinterpret_cast<const void *>(&psx_arith_overflow),
        reinterpret_cast<const void *>(&psx_break),
        reinterpret_cast<const void *>(&psx_unaligned_access),
        reinterpret_cast<const void *>(&psx_rfe_escape_check),
        reinterpret_cast<const void *>(&dirty_ram_dispatch),
        reinterpret_cast<const void *>(&dirty_ram_is_dirty),
        reinterpret_cast<const void *>(&dirty_ram_text_native_ok),
        reinterpret_cast<const void *>(&psx_kernel_bless_dispatchable),
        reinterpret_cast<const void *>(&psx_game_address_in_text),
        reinterpret_cast<const void *>(&fntrace_is_game_started),
        reinterpret_cast<const void *>(&fntrace_record),
        reinterpret_cast<const void *>(&debug_server_trace_dispatch),
        reinterpret_cast<const void *>(&debug_server_log_probe),
        reinterpret_cast<const void *>(&psx_segment_miss_record_kind),
        &g_psx_bios_hle_hook,
        &g_psx_dispatch_depth,
        &g_dispatch_static_hits,
        &g_debug_current_func_addr,
        &g_psx_bail_flattened,
        &g_psx_ram_mask,
        &s_frame_count,
    };
    for (size_t i = 0; i < sizeof want / sizeof want[0]; ++i) EXPECT_EQ(seen[i], want[i]) << "offset " << 8 + 8 * i;

    // Registered like a compiled-in backend, and active like one.
    ASSERT_EQ(psx_bios_activate(b), 1);
    // Activating has put the module's image record in the place where the program looks for the
    // current one.
    EXPECT_STREQ(psx_bios_image.image_id, "TEST-MODULE");
    CPUState cpu = {};
    // Sends the MIPS reset address through the program's ordinary dispatch. The module's own
    // counter and last target then prove that the call arrived in the library.
    psx_dispatch(&cpu, 0xBFC00000u);
    EXPECT_EQ(*static_cast<int *>(dlsym(lib, "bm_dispatch_calls")), 1);
    EXPECT_EQ(*static_cast<uint32_t *>(dlsym(lib, "bm_last_target")), 0xBFC00000u);
    // Gives back only the reference taken by this test. The one taken by loading remains, as the
    // registry still points into the library.
    dlclose(lib);
}

TEST_F(BiosModuleLoad, FilesOthersCouldHaveChangedAreNeverOpened) {
    // The link leads to this good module, so the link itself is the only ground for refusing it.
    const std::string good = copy_of(PSX_BM_GOOD, "good.so");
    std::filesystem::create_symlink(good, dir.file("link.so"));
    // 0775 lets the group write and 0757 lets others write; either one is enough for a refusal.
    const std::string group = copy_of(PSX_BM_GOOD, "group.so", 0775);
    const std::string others = copy_of(PSX_BM_GOOD, "others.so", 0757);
    std::filesystem::create_directories(dir.file("folder.so"));
    const std::pair<std::string, const char *> cases[] = {
        {dir.file("link.so"), "module file is a symbolic link or writable by others"},
        {group, "module file is a symbolic link or writable by others"},
        {others, "module file is a symbolic link or writable by others"},
        {dir.file("folder.so"), "module file missing"},
    };
    for (const auto &[path, reason] : cases) {
        SCOPED_TRACE(path);
        const int opens = s_opens;
        char err[128] = "";
        EXPECT_EQ(psx_bios_module_load(path.c_str(), err, sizeof err), nullptr);
        EXPECT_STREQ(err, reason);
        // The file has to be judged before it is opened, because dlopen already runs a library's
        // constructors, earlier than any check of its exports could.
        EXPECT_EQ(s_opens, opens);
    }
    EXPECT_FALSE(still_loaded(good));
}

TEST_F(BiosModuleLoad, ABareFileNameIsTheFileHereNotALibrarySearch) {
    copy_of(PSX_BM_GOOD, "bm_here.so");
    WorkingDir here(dir.path());
    char err[256] = "";
    // dlopen looks for a name without a slash in the library search paths and not in the current
    // folder, so loading works here only if the name is first made into a path.
    EXPECT_NE(psx_bios_module_load("bm_here.so", err, sizeof err), nullptr) << err;
}

TEST_F(BiosModuleLoad, TheReasonIsCutToTheBuffer) {
    char err[8] = "xxxxxxx";
    EXPECT_EQ(psx_bios_module_load(dir.file("none.so").c_str(), err, sizeof err), nullptr);
    // The first seven characters of "module file missing", with the space, and then the
    // terminator.
    EXPECT_STREQ(err, "module ");
    char one[1] = {'x'};
    EXPECT_EQ(psx_bios_module_load(dir.file("none.so").c_str(), one, sizeof one), nullptr);
    EXPECT_EQ(one[0], '\0');
    // A null path together with no buffer has to fail quietly, without a reason being written
    // anywhere.
    EXPECT_EQ(psx_bios_module_load(nullptr, nullptr, 0), nullptr);
}

// The program (and this test binary) exports exactly the translated-code
// interface: every function and global of core/psx_runtime.h, and nothing
// else of the runtime.
TEST(BiosModuleInterface, TheTranslatedCodeInterfaceIsExported) {
    const std::string list = read_text(PSX_BM_DYNLIST);
    std::vector<std::string> names;
    // Each name in the list stands between two spaces and a semicolon. For "  gte_execute;" at the
    // start, at is 0 and end is 13, so 11 characters are taken from position 2. The search then
    // goes on from the semicolon.
    for (size_t at = 0; (at = list.find("  ", at)) != std::string::npos;) {
        const size_t end = list.find(';', at);
        names.push_back(list.substr(at + 2, end - at - 2));
        at = end;
    }
    // These fixed names guard the loop further down, which would pass without checking anything if
    // the list were empty or read wrongly.
    for (const char *must : {"psx_dispatch_impl", "psx_cycle_count", "g_psx_icache_tv", "psx_check_interrupts_at",
                             "psx_fatal_halt", "gte_execute", "debug_server_log_probe"})
        EXPECT_NE(std::find(names.begin(), names.end(), must), names.end()) << must;
    EXPECT_EQ(std::find(names.begin(), names.end(), "psx_cyc_step"), names.end());  // inline: each unit's own
    // dlsym sees only what is in the dynamic symbol table, so finding a name proves that it is
    // exported and not merely linked in.
    for (const std::string &n : names) EXPECT_NE(dlsym(RTLD_DEFAULT, n.c_str()), nullptr) << n;
    // These are part of the program but must stay out of a module's direct reach. A module gets
    // dirty_ram_dispatch through its slot in the host table instead.
    for (const char *inner : {"dirty_ram_dispatch", "psx_bios_module_acquire", "psx_bios_register"})
        EXPECT_EQ(dlsym(RTLD_DEFAULT, inner), nullptr) << inner;
}

}  // namespace
