// The game.toml reader on files it accepts: the defaults of a minimal file,
// [game] and [program], paths, the executable layout read from the PS-X EXE
// header, [netplay], [recompiler] with its patches, the function lists,
// [load_accel.vsync_query], and the widescreen tables' typed readers.
#include <gtest/gtest.h>

#include <atomic>
#include <array>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/config_loader.h"
#include "config/config_loader_internal.h"
#include "config/ps1_exe_parser.h"
#include "config_test_util.h"

namespace fs = std::filesystem;
using config_test::GameDir;
using config_test::kBase;
using config_test::kGame;
using config_test::kRecompiler;
using TolvaneV4::GameConfig;

namespace {

// ---- defaults ----

TEST(GameDefaults, OnlyGameAndSeedsGiveEveryTableDefault) {
    // This minimal file is the only input, so the test pins what the loader fills in for absent
    // keys and tables.
    GameDir dir;
    // The layout comes from GAME.EXE: t_addr and pc0 0x80010000, t_size 2,048
    // (one page once rounded), s_addr 0.
    GameConfig got = dir.load("[game]\nname = \"Brimwald\"\nexe = \"GAME.EXE\"\n[recompiler]\nseeds = \"seeds.toml\"\n");

    // The expected members are written out by hand instead of being trusted to the struct's
    // initializers. If a default changes in the struct, got moves with it but want does not, and
    // the comparison at the end fails. A member added to GameConfig needs a line here, or its
    // default is only compared with itself.
    GameConfig want;
    const fs::path root = dir.path();
    want.config_path = root / "game.toml";
    want.project_root = root;
    want.name = "Brimwald";
    want.id = "";
    want.region = "";
    want.players = 1;
    want.exe = root / "GAME.EXE";
    want.load_address = 0x80010000u;
    want.entry_pc = 0x80010000u;
    // The header's 2,048 bytes are 0x800, which fill half of a 0x1000 page and so count as one
    // whole page.
    want.text_size = 0x1000u;
    // s_addr is 0 in the header, and 0 selects this fixed address instead of a stack at address 0.
    want.stack_base = 0x801FFFF0u;
    want.discs = {};
    want.disc_serials = {};
    want.has_disc_crc = false;
    want.disc_crc = 0;
    want.disc_sha1 = "";
    want.netplay_expect = TolvaneV4::NetplayDiscExpect{false, 0, false, 0, ""};
    want.required_disc_fps = {};
    want.local_viewport = "";
    want.local_viewport_aspect = "";
    want.seeds = root / "seeds.toml";
    // An absent path stays empty. It is not joined to the project root, which would make it look
    // like a path that was given.
    want.bios_thunks = fs::path();
    want.bios_config = fs::path();
    // Unlike the two optional paths above, the output folder has a default name, taken relative to
    // the project root.
    want.out_dir = root / "generated";
    want.strict = true;
    want.discovery = "whole-image";
    want.out_stem = "GAME";
    want.patches = {};
    want.runtime = TolvaneV4::RuntimeConfig{};  // its own defaults, checked member by member elsewhere
    want.sprite_tag_funcs = {};
    want.sprite_anchor_addr = 0;
    want.hud_sprt_squash = false;
    want.auto_ui_squash = false;
    want.data_shard_funcs = {};
    want.mod_function_entry_funcs = {};
    want.hot_funcs = {};
    want.load_charge_batch = false;
    want.load_charge_batch_funcs = {};
    want.vsync_query_func = want.counter_addr = want.gpustat_ptr_addr = 0;
    want.timer1_ptr_addr = want.timer1_cache_addr = 0;
    want.event_horizon_sites = want.event_horizon_extra_sites = {};
    want.event_horizon_any = false;
    // The loop clears the lists through pointers to the members, so a new list of sites is covered
    // by adding its address here.
    for (std::vector<uint32_t> *list :
         {&want.bias_sites, &want.bias_lower_sites, &want.range_sites, &want.a1_sites, &want.screen_x_sites,
          &want.slti_sites, &want.slti_lower_sites, &want.bltz_sites, &want.negsub_sites, &want.vxrange_sites,
          &want.depth_sites, &want.plane_nx_sites, &want.xclip_load_sites, &want.nclip_keep_sites,
          &want.nclip_exact_sites, &want.branch_keep_sites, &want.backdrop_x_sites, &want.backdrop_unsquash_funcs,
          &want.dome_call_sites, &want.gameplay_state_values, &want.bgez_sites, &want.clip_edge_x_load_sites})
        *list = {};
    want.cull_keep = {};
    want.cull_angle = {};
    want.aspect_cone = TolvaneV4::WidescreenAspectCone{};
    want.guard_pixels = want.activation_guard_pixels = 0;
    // In decimal the widths are 320 and 321 and the heights 224 and 241. The loader fills in these
    // pairs although the file has no table for them, so these two lists do not default to empty as
    // the ones above do.
    want.screen_w_imms = {0x140, 0x141};
    want.screen_h_imms = {0xE0, 0xF1};
    want.auto_screen_x = want.auto_backdrop = want.full_2d = want.gte_game_mode = want.precise_nclip = false;
    want.gameplay_state_addr = 0;
    want.native_wide = true;
    want.nw_hud_corners = false;
    want.nw_left_hud_packet_lo = want.nw_left_hud_packet_hi = 0;
    want.nw_backdrop = want.clear_reveal = want.nw_flat_backdrop = want.nw_phase_backdrop = false;
    want.nw_textured_edges = false;
    want.nw_textured_edge_scale = 0;
    want.nw_full_mirror = false;
    want.signed_x_bound = {};
    want.offer = true;
    want.offer_vulkan = false;
    want.adaptive_view = want.offer_ultrawide = false;
    want.count_site = want.startcol_site = want.startx_site = want.stream_left_site = 0;
    want.stream_right_site = want.bufbase_site = want.cap_site = 0;
    // These four addresses and the sizes after them have non-zero defaults, while the code sites
    // above default to 0. Zero therefore cannot serve as the sign of "not configured" for this
    // group.
    want.layer_base = 0x800971F8u;
    want.ring_base = 0x800A21B8u;
    want.map_size_addr = 0x800CD338u;
    want.layer_stride_addr = 0x8008EC10u;
    want.ring_cols = 64;
    want.layer_count = 3;
    want.layer_struct_stride = 84;
    want.init_func = 0;
    want.packet_cap = 1000;
    want.clip_edge_width = 0;

    // These single checks repeat part of the full comparison below. They are here for the failure
    // output: a mismatch prints both values of the member, whereas the last line can only say that
    // something differs.
    EXPECT_EQ(got.config_path, want.config_path);
    EXPECT_EQ(got.project_root, want.project_root);
    EXPECT_EQ(got.exe, want.exe);
    EXPECT_EQ(got.seeds, want.seeds);
    EXPECT_EQ(got.out_dir, want.out_dir);
    EXPECT_EQ(got.out_stem, want.out_stem);
    EXPECT_EQ(got.text_size, want.text_size);
    EXPECT_EQ(got.stack_base, want.stack_base);
    EXPECT_EQ(got.screen_w_imms, want.screen_w_imms);
    EXPECT_EQ(got.layer_base, want.layer_base);
    // This covers the members that have no line of their own above.
    EXPECT_TRUE(got == want);
}

// ---- [game] ----

TEST(GameTable, GameWinsOverProgramAndExeOverRom) {
    GameDir dir;
    // Both tables give a name and an executable. The results must be those of [game], so [program]
    // only matters when [game] does not supply the value.
    GameConfig cfg = dir.load(kGame + "\n[program]\nname = \"P\"\nexe = \"P.EXE\"\n" + kRecompiler);
    EXPECT_EQ(cfg.name, "Brimwald - Gate of Ostermere");
    EXPECT_EQ(cfg.exe, dir.file("GAME.EXE"));

    // With no [game] table, [program] is read in its place. "rom" is written before "exe" on
    // purpose: "exe" wins by its key and not by its position in the file.
    cfg = dir.load("[program]\nname = \"Only program\"\nrom = \"bin/GAME.BIN\"\nexe = \"GAME.EXE\"\n"
                   "load_address = \"0x80010000\"\ntext_size = \"0x1000\"\n" + kRecompiler);
    EXPECT_EQ(cfg.name, "Only program");
    EXPECT_EQ(cfg.exe, dir.file("GAME.EXE"));
    // "rom" alone takes the place of "exe". The load address and text size are given so that the
    // load does not depend on what the executable holds. The stem loses both the folder and the
    // suffix: bin/GAME.BIN becomes GAME.
    cfg = dir.load("[game]\nname = \"x\"\nrom = \"bin/GAME.BIN\"\nload_address = \"0\"\ntext_size = \"4\"\n" + kRecompiler);
    EXPECT_EQ(cfg.exe, dir.file("bin/GAME.BIN"));
    EXPECT_EQ(cfg.out_stem, "GAME");
}

TEST(GameTable, PathsResolveAgainstTheProjectRoot) {
    GameDir dir;
    // game.toml one folder down: the root is the scratch folder with its marker.
    const fs::path file = dir.write(kGame + "discs = [\"disc1.cue\", \"/media/disc2.cue\"]\ndisc = \"ignored.cue\"\n" +
                                        "\n[recompiler]\nseeds = \"gen/seeds.toml\"\nbios_thunks = \"/abs/thunks.toml\"\n"
                                        "bios_config = \"bios.toml\"\nout_dir = \"out\"\n",
                                    "config/game.toml");
    // The search for the root starts in config/ and stops at the marker in the scratch folder, so
    // relative paths in the file count from there. "disc1.cue" becomes <scratch>/disc1.cue and not
    // <scratch>/config/disc1.cue, and absolute paths stay as they are.
    GameConfig cfg = TolvaneV4::load_game_config(file);
    EXPECT_EQ(cfg.project_root, fs::path(dir.path()));
    EXPECT_EQ(cfg.exe, dir.file("GAME.EXE"));
    // "disc" is present too but contributes nothing once "discs" exists.
    EXPECT_EQ(cfg.discs, (std::vector<fs::path>{dir.file("disc1.cue"), "/media/disc2.cue"}));
    EXPECT_EQ(cfg.seeds, dir.file("gen/seeds.toml"));
    EXPECT_EQ(cfg.bios_thunks, fs::path("/abs/thunks.toml"));
    EXPECT_EQ(cfg.bios_config, dir.file("bios.toml"));
    EXPECT_EQ(cfg.out_dir, dir.file("out"));

    // A relative file name is made absolute against the working directory.
    const fs::path relative = fs::relative(file, fs::current_path());
    // Without this check an absolute path could slip through, and the lines below would prove
    // nothing about relative names.
    ASSERT_FALSE(relative.has_root_directory());
    cfg = TolvaneV4::load_game_config(relative);
    EXPECT_TRUE(cfg.config_path.has_root_directory());
    // The two are compared as files and not as text, because the absolute form may still lead
    // through ".." parts.
    EXPECT_TRUE(fs::equivalent(cfg.config_path, file));
}

TEST(GameTable, DiscsSerialsChecksums) {
    GameDir dir;
    GameConfig cfg = dir.load(kGame + "discs = []\ndisc = \"one.cue\"\n" + kRecompiler);
    EXPECT_TRUE(cfg.discs.empty());  // an empty "discs" still wins over "disc"
    // Without "discs", the single "disc" becomes a list of one.
    cfg = dir.load(kGame + "disc = \"one.cue\"\nid = \"SLUS-00001\"\nregion = \"NTSC-U\"\nplayers = -2\n"
                           "disc_serials = [\"SLUS-00001\", \"\"]\ndisc_crc = \"0xDEADBEEF\"\n"
                           "disc_sha1 = \"ABCDEF0123-Ä\"\n" + kRecompiler);
    EXPECT_EQ(cfg.discs, std::vector<fs::path>{dir.file("one.cue")});
    EXPECT_EQ(cfg.id, "SLUS-00001");
    EXPECT_EQ(cfg.region, "NTSC-U");
    EXPECT_EQ(cfg.players, -2);  // no range check
    // The empty serial is kept as an entry, so code that walks this list has to expect one.
    EXPECT_EQ(cfg.disc_serials, (std::vector<std::string>{"SLUS-00001", ""}));
    // The flag is separate from the value, so a written checksum of 0 can be told from an absent
    // key.
    EXPECT_TRUE(cfg.has_disc_crc);
    EXPECT_EQ(cfg.disc_crc, 0xDEADBEEFu);
    // The text is neither 40 characters long nor all hexadecimal digits, yet it loads: the reader
    // changes its case and checks neither length nor content. The two UTF-8 bytes of the last
    // letter pass through untouched.
    EXPECT_EQ(cfg.disc_sha1, "abcdef0123-Ä");  // ASCII bytes only
}

// ---- executable layout ----

class Layout : public testing::Test {
protected:
    GameDir dir;
    // Each call writes LAYOUT.EXE again from the given header fields and then loads a file naming
    // it. The keys land inside [game], ahead of the recompiler table, so each of them has to end
    // with a newline.
    GameConfig load_with(const guestkit::ExeFields &fields, const std::string &keys) {
        dir.write_exe("LAYOUT.EXE", fields);
        return dir.load("[game]\nname = \"x\"\nexe = \"LAYOUT.EXE\"\n" + keys + kRecompiler);
    }
};

TEST_F(Layout, HeaderSuppliesWhatTheFileLeavesOut) {
    guestkit::ExeFields f;
    // The load address and the entry point differ by 0x10 so that a mix-up of the two header
    // fields would show below.
    f.t_addr = 0x80020000;
    f.pc0 = 0x80020010;
    f.t_size = 0x1234;
    f.s_addr = 0x801FFF00;
    GameConfig cfg = load_with(f, "");
    EXPECT_EQ(cfg.load_address, 0x80020000u);
    EXPECT_EQ(cfg.entry_pc, 0x80020010u);
    // 0x1234 reaches into a second 0x1000 page, hence 0x2000.
    EXPECT_EQ(cfg.text_size, 0x2000u);  // rounded up to a whole page
    EXPECT_EQ(cfg.stack_base, 0x801FFF00u);

    // Only the size and the stack change. The addresses set above carry over to this header and
    // the next.
    f.t_size = 0x3000;
    f.s_addr = 0;
    cfg = load_with(f, "");
    EXPECT_EQ(cfg.text_size, 0x3000u);        // a whole page count stays
    EXPECT_EQ(cfg.stack_base, 0x801FFFF0u);  // 0 means the default

    f.t_size = 0x1234;
    // Each key replaces just its own header field: the size and the entry point come from the file
    // here, while the load address is still the header's.
    cfg = load_with(f, "text_size = \"0x1234\"\nentry_pc = \"0x80020100\"\n");
    EXPECT_EQ(cfg.text_size, 0x1234u);  // written: never rounded
    EXPECT_EQ(cfg.entry_pc, 0x80020100u);
    EXPECT_EQ(cfg.load_address, 0x80020000u);
}

// Two of the four layout values are enough to do without a header, because the other two have
// fallbacks: the entry point takes the load address and the stack takes its fixed default. The
// loop runs this over four ways in which reading the executable fails: no such file, a folder,
// plain text, and a header with refused addresses.
TEST_F(Layout, UnreadableExecutableWithLoadAddressAndTextSizeIsNoError) {
    const std::string keys = "load_address = \"0x80030000\"\ntext_size = \"0x800\"\n";
    fs::create_directory(dir.file("FOLDER.EXE"));
    dir.write("not an executable", "TEXT.EXE");
    guestkit::ExeFields bad;
    bad.t_addr = bad.pc0 = 0xC0000000;  // refused by the header checks
    dir.write_exe("BAD.EXE", bad);
    for (const char *exe : {"MISSING.EXE", "FOLDER.EXE", "TEXT.EXE", "BAD.EXE"}) {
        GameConfig cfg = dir.load(std::string("[game]\nname = \"x\"\nexe = \"") + exe + "\"\n" + keys + kRecompiler);
        EXPECT_EQ(cfg.load_address, 0x80030000u) << exe;
        // No pc0 could be read, so the entry point equals the written load address.
        EXPECT_EQ(cfg.entry_pc, 0x80030000u) << exe;
        // 0x800 is less than a page and stays as written. Only a size taken from the header is
        // rounded.
        EXPECT_EQ(cfg.text_size, 0x800u) << exe;
        EXPECT_EQ(cfg.stack_base, 0x801FFFF0u) << exe;
    }
}

// Whether the loader opens the named FIFO: a thread offers a writer for as
// long as the load runs, which an opening reader needs to get past open.
bool load_opens_fifo(const GameDir &dir, const std::string &keys) {
    const fs::path fifo = dir.file("FIFO.EXE");
    // The helper runs twice in the same folder, and mkfifo fails when the name already exists.
    fs::remove(fifo);
    if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
    // Both flags are shared between the loading thread and the writer thread, so they have to be
    // atomic.
    std::atomic<bool> done{false}, opened{false};
    // The loop does not stop at the first success. It goes on offering a writer until the load is
    // over, so a load that opened the FIFO a second time would not hang either. Closing the
    // descriptor at once, with nothing written, gives the reader an end of file, and the load
    // continues as with an empty executable.
    std::thread writer([&] {
        while (!done) {
            int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // fails with ENXIO without a reader
            if (fd >= 0) {
                opened = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Whether the load succeeds is of no interest here, only whether it opened the file. The
    // exception must not leave the function at this point: destroying a std::thread that has not
    // been joined ends the process.
    try {
        dir.load("[game]\nname = \"x\"\nexe = \"FIFO.EXE\"\n" + keys + kRecompiler);
    } catch (...) {
    }
    // This is set only after the load has returned. Set earlier, the writer could stop while the
    // load still waits in open, and neither side would finish.
    done = true;
    // The join comes before the result is read, so an open seen in the writer's last round is
    // counted.
    writer.join();
    return opened;
}

TEST_F(Layout, AllFourKeysGivenTheExecutableIsNeverOpened) {
    // "stack_base" has to stay the last key: the second probe cuts the text from that word onward
    // to get a file with three keys.
    const std::string four = "load_address = \"0x80010000\"\nentry_pc = \"0x80010000\"\ntext_size = \"0x1000\"\n"
                             "stack_base = \"0x801FFFF0\"\n";
    EXPECT_FALSE(load_opens_fifo(dir, four));
    // The same probe sees the open when one key is left out.
    EXPECT_TRUE(load_opens_fifo(dir, four.substr(0, four.find("stack_base"))));

    // With all four values written, a missing executable is no obstacle, and its path is still
    // recorded in the configuration.
    GameConfig cfg = dir.load("[game]\nname = \"x\"\nexe = \"MISSING.EXE\"\n" + four + kRecompiler);
    EXPECT_EQ(cfg.exe, dir.file("MISSING.EXE"));
}

// On Linux ru_maxrss is the highest resident size the process has reached, in KiB. It never goes
// down again, so it is useful only as a difference between a reading before the work and one after
// it.
long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST_F(Layout, ExecutableNamingAHugeFileIsNotReadWhole) {
    // A 1 GiB sparse file whose first 2,048 bytes are a valid header for a
    // 2,048-byte payload: the size check refuses it from the header alone.
    const fs::path big = dir.file("DISC.BIN");
    std::vector<uint8_t> header = guestkit::make_exe(guestkit::ExeFields{});
    // make_exe returns the header and its payload. Cutting to 2,048 bytes keeps the header alone.
    header.resize(2048);
    {
        // The inner block closes the stream, so the header is on file before truncate changes the
        // size.
        std::ofstream out(big, std::ios::binary);
        out.write(reinterpret_cast<const char *>(header.data()), std::streamsize(header.size()));
    }
    // 1 << 30 is 1,073,741,824 bytes, the size quoted in the message below. Extending a file with
    // truncate writes no data, so the test does not need that much disk space.
    ASSERT_EQ(::truncate(big.c_str(), 1l << 30), 0);

    const long before = peak_rss_kib();
    std::string reason;
    EXPECT_FALSE(Tolvane::PS1ExeParser::parse_file(big, reason));
    // The expected total is the 2,048-byte header plus the t_size of 2,048 it declares, which
    // makes 4,096.
    EXPECT_EQ(reason, "File size mismatch: header specifies 4096 bytes total (2048 + 2048), got 1073741824");
    // The same refusal happens inside a load, where the two written values stand in for the header
    // and the load succeeds.
    GameConfig cfg = dir.load("[game]\nname = \"x\"\nexe = \"DISC.BIN\"\nload_address = \"0x80010000\"\n"
                              "text_size = \"0x1000\"\n" + kRecompiler);
    EXPECT_EQ(cfg.entry_pc, 0x80010000u);
    EXPECT_EQ(cfg.out_stem, "DISC");
    // The limit is 16 MiB of growth, while reading the file whole would add about 1,024 MiB. The
    // gap leaves room for ordinary allocations.
    EXPECT_LT(peak_rss_kib() - before, 16 * 1024);

    // A header that fails its own checks stops there too.
    ASSERT_EQ(::truncate(big.c_str(), 0), 0);
    // Cutting to 0 and extending again replaces the header with zero bytes, since the old contents
    // do not come back.
    ASSERT_EQ(::truncate(big.c_str(), 1l << 30), 0);
    EXPECT_FALSE(Tolvane::PS1ExeParser::parse_file(big, reason));
    // The size is wrong here as well, but the magic is what gets reported, so it is checked first.
    // Its bytes are all zero and print as an empty string.
    EXPECT_EQ(reason, "Invalid magic identifier. Expected 'PS-X EXE', got ''");
    EXPECT_LT(peak_rss_kib() - before, 16 * 1024);
}

// ---- [netplay] ----

TEST(NetplayTable, ExpectationsAndViewports) {
    GameDir dir;
    GameConfig cfg = dir.load(kBase + R"(
[netplay]
require_cue = true
required_tracks = -3
required_leadout_lba = 0
required_disc_fp = "ABCdef09"
required_disc_fps = ["", "FFEE"]
local_viewport = "Vertical_Split"
local_viewport_aspect = "ADAPTIVE"
)");
    // The values are, in order, the cue flag, the track count, whether a lead-out was written, the
    // lead-out and the fingerprint. The written 0 sets the third to true, and the track count of
    // -3 is taken without a range check. The fingerprint is changed to lower case.
    EXPECT_EQ(cfg.netplay_expect, (TolvaneV4::NetplayDiscExpect{true, -3, true, 0, "abcdef09"}));
    // The empty fingerprint remains as an entry, and the other one is changed to lower case.
    EXPECT_EQ(cfg.required_disc_fps, (std::vector<std::string>{"", "ffee"}));
    EXPECT_EQ(cfg.local_viewport, "vertical_split");
    EXPECT_EQ(cfg.local_viewport_aspect, "adaptive");

    // An empty string is accepted for both viewport keys and gives the same values as leaving them
    // out.
    cfg = dir.load(kBase + "\n[netplay]\nlocal_viewport = \"\"\nlocal_viewport_aspect = \"\"\n");
    EXPECT_EQ(cfg.local_viewport, "");
    EXPECT_EQ(cfg.local_viewport_aspect, "");
    // Here the lead-out key is absent, in contrast to the written 0 above, which did set the flag.
    EXPECT_FALSE(cfg.netplay_expect.has_required_leadout_lba);
    for (const char *aspect : {"16:9", "21:9"}) {
        cfg = dir.load(kBase + "\n[netplay]\nlocal_viewport = \"vertical_split\"\nlocal_viewport_aspect = \"" + aspect +
                       "\"\n");
        EXPECT_EQ(cfg.local_viewport_aspect, aspect);
    }
}

// ---- [recompiler] and its patches ----

TEST(RecompilerTable, SwitchesStemsAndPatchesInFileOrder) {
    GameDir dir;
    GameConfig cfg = dir.load(kGame + R"(
[recompiler]
seeds = "seeds.toml"
strict = false
discovery = "reachable"
out_stem = "brimwald"

[[recompiler.patch]]
id = "skip_logo"
address = "0x80010004"
expected = "0x0C004000"
replacement = "0x00000000"
note = "the logo wait"

[[recompiler.patch]]
id = "fix_timer"
address = "0x00010000"
expected = "27BDFFE8"
replacement = "0x27BDFFF0"

[[recompiler.patch]]
id = "kseg1"
address = "0xA0010008"
expected = "0x1"
replacement = "0x2"
)");
    EXPECT_FALSE(cfg.strict);
    EXPECT_EQ(cfg.discovery, "reachable");
    EXPECT_EQ(cfg.out_stem, "brimwald");
    ASSERT_EQ(cfg.patches.size(), 3u);
    // The members are the id, the address, the expected word, the replacement word and the note.
    EXPECT_EQ(cfg.patches[0], (TolvaneV4::RecompilerPatch{"skip_logo", 0x80010004u, 0x0C004000u, 0, "the logo wait"}));
    // The second patch has a lower address than the first and still comes second, so the list is
    // not sorted. Its expected word has no 0x prefix and reads as hexadecimal all the same, and a
    // missing note becomes an empty string.
    EXPECT_EQ(cfg.patches[1], (TolvaneV4::RecompilerPatch{"fix_timer", 0x00010000u, 0x27BDFFE8u, 0x27BDFFF0u, ""}));
    EXPECT_EQ(cfg.patches[2].address, 0xA0010008u);  // as written
}

TEST(RecompilerTable, OutStemDefaultsFromTheExecutableAsWritten) {
    GameDir dir;
    // With these two values written, the names in the table do not have to exist as executables.
    const std::string keys = "load_address = \"0\"\ntext_size = \"4\"\n";
    const std::pair<const char *, const char *> cases[] = {
        {"bin/GAME.EXE", "GAME"}, {"track.BIN", "track"}, {"bin/", ""}, {"SLUS_907.13", "SLUS_907.13"}, {"", ""},
    };
    // The stem comes from the last part of the path as written in the file. "bin/" ends in a
    // separator and leaves no file name, so its stem is empty, and ".13" is no suffix that gets
    // removed.
    for (auto [exe, stem] : cases) {
        GameConfig cfg = dir.load(std::string("[game]\nname = \"x\"\nexe = \"") + exe + "\"\n" + keys + kRecompiler);
        EXPECT_EQ(cfg.out_stem, stem) << exe;
    }
}

TEST(RecompilerTable, FunctionListsAndTheLoadChargeDefault) {
    GameDir dir;
    // The rule behind the table: a batch list with entries is used as written, even without the
    // switch. If it is absent or empty, the switch decides: on, the batch takes over hot_funcs, as
    // in the first two cases; off, it stays empty.
    const struct {
        const char *keys;
        std::vector<uint32_t> batch;
    } cases[] = {
        {"load_charge_batch = true\nhot_funcs = [\"0x80011000\", \"0x80012000\"]\n", {0x80011000u, 0x80012000u}},
        {"load_charge_batch = true\nhot_funcs = [\"0x80011000\"]\nload_charge_batch_funcs = []\n", {0x80011000u}},
        {"load_charge_batch = true\nhot_funcs = [\"0x80011000\"]\nload_charge_batch_funcs = [\"0x80013000\"]\n",
         {0x80013000u}},
        {"load_charge_batch = false\nhot_funcs = [\"0x80011000\"]\n", {}},
        {"hot_funcs = [\"0x80011000\"]\nload_charge_batch_funcs = [\"0x80013000\"]\n", {0x80013000u}},
    };
    for (const auto &c : cases) {
        // The keys follow the base text directly, so they belong to its last table, [recompiler].
        GameConfig cfg = dir.load(kBase + c.keys);
        EXPECT_EQ(cfg.load_charge_batch_funcs, c.batch) << c.keys;
    }
    GameConfig cfg = dir.load(kBase + "mod_function_entry_funcs = [\"80020000\", \"80020000\", \"0x80010000\"]\n"
                                      "\n[data_shards]\nfuncs = [\"0x80040000\", \"0x80030000\"]\n");
    // Repeated addresses are kept, in the order written, and the 0x prefix is optional.
    EXPECT_EQ(cfg.mod_function_entry_funcs, (std::vector<uint32_t>{0x80020000u, 0x80020000u, 0x80010000u}));
    EXPECT_EQ(cfg.data_shard_funcs, (std::vector<uint32_t>{0x80040000u, 0x80030000u}));  // file order, unsorted
}

TEST(RecompilerTable, PatchesFourBytesApartAndDistinctAliasesPass) {
    GameDir dir;
    std::string patches;
    // The four spellings use three address prefixes but name the neighbouring words 0x10000,
    // 0x10004, 0x10008 and 0x1000C of main memory. Each patch covers one four-byte word, so none
    // of them overlaps another.
    const char *addresses[] = {"0x80010000", "0x80010004", "0xA0010008", "0x0001000C"};
    for (int i = 0; i < 4; i++)
        patches += "\n[[recompiler.patch]]\nid = \"p" + std::to_string(i) + "\"\naddress = \"" + addresses[i] +
                   "\"\nexpected = \"0\"\nreplacement = \"0\"\n";
    EXPECT_EQ(dir.load(kBase + patches).patches.size(), 4u);
}

// ---- [video] "offer_vulkan" and [load_accel.vsync_query] ----

TEST(LoadTables, VsyncQueryAllOrNone) {
    GameDir dir;
    GameConfig cfg = dir.load(kBase + R"(
[video]
offer_vulkan = true

[load_accel.vsync_query]
func = "0x80050000"
counter_addr = "0x800A0000"
gpustat_ptr_addr = "0x800A0004"
timer1_ptr_addr = "0x800A0008"
timer1_cache_addr = "0x800A000C"
event_horizon_sites = ["0x80050010", "0x80050020"]
event_horizon_extra_sites = ["0x80060000"]
event_horizon_any = true
)");
    EXPECT_TRUE(cfg.offer_vulkan);
    EXPECT_TRUE(cfg.runtime.offer_vulkan);  // the runtime preferences read it too
    // All five addresses are given here, which is the condition for the site lists below to be
    // read.
    EXPECT_EQ(cfg.vsync_query_func, 0x80050000u);
    EXPECT_EQ(cfg.counter_addr, 0x800A0000u);
    EXPECT_EQ(cfg.gpustat_ptr_addr, 0x800A0004u);
    EXPECT_EQ(cfg.timer1_ptr_addr, 0x800A0008u);
    EXPECT_EQ(cfg.timer1_cache_addr, 0x800A000Cu);
    EXPECT_EQ(cfg.event_horizon_sites, (std::vector<uint32_t>{0x80050010u, 0x80050020u}));
    EXPECT_EQ(cfg.event_horizon_extra_sites, (std::vector<uint32_t>{0x80060000u}));
    EXPECT_TRUE(cfg.event_horizon_any);

    // None of the five: the sites are not read at all, not even checked.
    cfg = dir.load(kBase + "\n[load_accel.vsync_query]\nevent_horizon_sites = [\"0x80050010\", \"zz\"]\n"
                           "event_horizon_any = \"yes\"\n");
    EXPECT_TRUE(cfg.event_horizon_sites.empty());
    EXPECT_FALSE(cfg.event_horizon_any);
    // [load_accel] may exist without its vsync_query table, and a key the loader does not know is
    // no error in it.
    cfg = dir.load(kBase + "\n[load_accel]\nother = 1\n");
    EXPECT_EQ(cfg.vsync_query_func, 0u);
}

// ---- typed readers of the widescreen tables ----

class TypedReaders : public testing::Test {
protected:
    // The document is a member, so it is parsed anew for each test and outlives the readers made
    // from it. The path serves as a name in error messages; the text itself comes from memory.
    TolvaneV4::TomlDocument doc = TolvaneV4::TomlDocument::parse_text(R"(
[cull]
bias_sites = ["0x80010000", "0x80010000"]
bad_sites = ["0x80010000", 5]
not_table = 3

[cone]
queue_count_addrs = ["0x800A0000", "0x800A0002", "0x800A0004"]
two = ["0x1", "0x2"]
four = ["0x1", "0x2", "0x3", "0x4"]
object_reg = 31
x_reg = 32
z_reg = -1

[bg2d]
ring_cols = 4294967295
zero = 0
big = 4294967296
negative = -4
init_func = "0x80070000"
ring_base = 5
)",
                                                                            "/p/game.toml");
    // Gives a reader for one top-level table of the document above, so the typed readers can be
    // called without a complete game.toml.
    TolvaneV4::GameTomlReader reader(const char *table) const {
        return TolvaneV4::GameTomlReader(doc.root().at(table), "/p/game.toml");
    }
    // Returns the message of the exception, or an empty string when the call goes through. A read
    // that wrongly succeeds therefore fails the comparison with the expected message.
    static std::string error_of(const std::function<void()> &read) {
        try {
            read();
        } catch (const std::exception &e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(TypedReaders, CullSiteListsAppend) {
    // The list starts with an entry of its own, which shows that reading adds to the list and does
    // not replace it. The repeated address stays repeated.
    std::vector<uint32_t> list = {7};
    reader("cull").read_cull_site_list("bias_sites", list);
    EXPECT_EQ(list, (std::vector<uint32_t>{7, 0x80010000u, 0x80010000u}));
    // An absent key is no error and leaves the list at its three entries.
    reader("cull").read_cull_site_list("absent", list);
    EXPECT_EQ(list.size(), 3u);
    EXPECT_THROW(reader("cull").read_cull_site_list("bad_sites", list), std::exception);
    // This reader sits on the number 3 instead of a table. That is an error even though the key
    // asked for does not exist either, so a value of the wrong kind is not mistaken for an absent
    // key.
    EXPECT_THROW(TolvaneV4::GameTomlReader(doc.root().at("cull").at("not_table"), "/p/game.toml")
                     .read_cull_site_list("x", list),
                 std::exception);
}

TEST_F(TypedReaders, TriplesAndSiteRegisters) {
    std::array<uint32_t, 3> triple{};
    reader("cone").read_hex_triple("queue_count_addrs", triple);
    EXPECT_EQ(triple, (std::array<uint32_t, 3>{0x800A0000u, 0x800A0002u, 0x800A0004u}));
    // One value too few and one too many. The table name in the message is fixed text of the
    // reader: the table used here is called "cone".
    for (const char *key : {"two", "four"}) {
        EXPECT_EQ(error_of([&] { reader("cone").read_hex_triple(key, triple); }),
                  std::string("/p/game.toml: [widescreen.cull.aspect_cone] ") + key + " must contain exactly three values");
    }
    EXPECT_THROW(reader("cone").read_hex_triple("absent", triple), std::exception);  // required

    // 31 is the highest register number accepted, and the given default of 4 is ignored because
    // the key exists.
    EXPECT_EQ(reader("cone").read_site_reg("object_reg", 4), 31);
    EXPECT_EQ(reader("cone").read_site_reg("y_reg", 4), 4);  // absent: the table's default
    // 32 and -1 lie just outside the two ends of the range. They are refused and not replaced by
    // the default.
    for (const char *key : {"x_reg", "z_reg"}) {
        EXPECT_EQ(error_of([&] { reader("cone").read_site_reg(key, 0); }),
                  std::string("/p/game.toml: [[widescreen.cull.aspect_cone.sites]] ") + key + " must be in [0, 31]");
    }
}

TEST_F(TypedReaders, Bg2dValues) {
    // 4294967295 is the largest value that fits in 32 bits, and it must come back without loss.
    EXPECT_EQ(reader("bg2d").read_bg2d_positive("ring_cols", 64), 0xFFFFFFFFu);
    EXPECT_EQ(reader("bg2d").read_bg2d_positive("absent", 64), 64u);
    // The range has to be checked before narrowing to 32 bits: 4294967296 would turn into 0 and -4
    // into 4294967292, which would pass as a positive number.
    for (const char *key : {"zero", "big", "negative"}) {
        EXPECT_EQ(error_of([&] { reader("bg2d").read_bg2d_positive(key, 1); }),
                  std::string("widescreen.bg2d.") + key + " must be a positive 32-bit integer");
    }
    EXPECT_EQ(reader("bg2d").read_bg2d_hex("init_func"), 0x80070000u);
    // This reader takes no default from its caller; an absent address is 0.
    EXPECT_EQ(reader("bg2d").read_bg2d_hex("absent"), 0u);
    EXPECT_THROW(reader("bg2d").read_bg2d_hex("ring_base"), std::exception);  // an integer for a hex key
}

} // namespace
