// The libraries the bootstrap provides are the versions the code is written
// against and work when linked into a test binary.
#include <SDL3/SDL.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <libchdr/chd.h>
#include <zlib.h>
#include <zstd.h>

#include <string>
#include <toml.hpp>
#include <vector>

TEST(Deps, Sdl3Is32x) {
    // Asks the linked library, not the headers; 3002010 would split into major 3 and minor 2.
    int v = SDL_GetVersion();
    EXPECT_EQ(SDL_VERSIONNUM_MAJOR(v), 3);
    EXPECT_EQ(SDL_VERSIONNUM_MINOR(v), 2);
}

TEST(Deps, Toml11ParsesAndReportsErrors) {
    auto ok = toml::try_parse_str("[runtime]\nwindow_title = \"x\"\n");
    ASSERT_TRUE(ok.is_ok());
    EXPECT_EQ(toml::find<std::string>(ok.unwrap(), "runtime", "window_title"), "x");
    EXPECT_TRUE(toml::try_parse_str("[runtime\n").is_err());
    EXPECT_EQ(TOML11_VERSION_MAJOR, 4);
}

TEST(Deps, ChdrRefusesAMissingFile) {
    chd_file *f = nullptr;
    EXPECT_NE(chd_open("/nonexistent/disc.chd", CHD_OPEN_READ, nullptr, &f), CHDERR_NONE);
    EXPECT_EQ(f, nullptr);
}

TEST(Deps, ImguiUsesWideCharacters) {
    // ImWchar is 4 bytes when Dear ImGui is built with IMGUI_USE_WCHAR32, and 2 by default.
    EXPECT_EQ(sizeof(ImWchar), 4u);
    // Compares the version and struct sizes seen here with those in the linked library, so
    // differing build options show up.
    IMGUI_CHECKVERSION();
    ImGuiContext *ctx = ImGui::CreateContext();
    ASSERT_NE(ctx, nullptr);
    ImGui::DestroyContext(ctx);
    EXPECT_GE(IMGUI_VERSION_NUM, 19200);
}

TEST(Deps, CompressionRoundTrips) {
    std::vector<unsigned char> in(4096);
    // A slow ramp (0, 0, 1, 1, 2) that wraps at 256, giving both compressors repetition to work
    // on.
    for (size_t i = 0; i < in.size(); i++) in[i] = static_cast<unsigned char>(i * 7 / 13);
    uLongf zlen = compressBound(in.size());
    std::vector<unsigned char> z(zlen);
    ASSERT_EQ(compress2(z.data(), &zlen, in.data(), in.size(), 1), Z_OK);
    std::vector<unsigned char> out(in.size());
    // olen goes in as the room in out and comes back as the bytes written.
    uLongf olen = out.size();
    ASSERT_EQ(uncompress(out.data(), &olen, z.data(), zlen), Z_OK);
    EXPECT_EQ(out, in);

    std::vector<unsigned char> zs(ZSTD_compressBound(in.size()));
    size_t n = ZSTD_compress(zs.data(), zs.size(), in.data(), in.size(), 3);
    ASSERT_FALSE(ZSTD_isError(n));
    std::vector<unsigned char> o2(in.size());
    // An error code is a huge size_t that cannot equal 4096, so a failed decompression is caught
    // here too.
    EXPECT_EQ(ZSTD_decompress(o2.data(), o2.size(), zs.data(), n), in.size());
    EXPECT_EQ(o2, in);
    EXPECT_EQ(fmt::format("{:08X}", 0xBFC00000u), "BFC00000");
}
