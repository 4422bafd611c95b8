// The loop's fonts, glyphs and style, read back from the UI library after
// the first frame: the main face and the merged faces, the style from the
// theme with an unmapped field at its default, the forced scale, and the
// rebuild rule with a colour sprite placed as a glyph and drawn.
#include <imgui.h>
#include <imgui_internal.h>
#include <stb_image.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "tests/support/launcher_loop_harness.h"

namespace loop_test {
namespace {

using Fonts = LoopWorld;

// Names the source file that supplied a glyph of the current font, which may be merged from
// several. The lookup goes without the fallback glyph, because otherwise a missing character would
// be answered with the face of its replacement. It needs the font of a running frame, so the test
// calls it from the draw callback.
std::string face_of(ImWchar c) {
    ImFont *font = ImGui::GetFont();
    ImFontGlyph *glyph = ImGui::GetFontBaked()->FindGlyphNoFallback(c);
    if (!glyph) return "(none)";
    return font->Sources[glyph->SourceIdx]->Name;
}

// Whether a font file maps the code point, read by fontTools.
bool maps(const std::string &file, unsigned cp) {
    // Python exits with 0 when the code point is in the font's character map and with 1 when it is
    // not. The path is quoted for the shell, so a folder with spaces works. An interpreter that
    // cannot start or a file that cannot be read also ends non-zero and reads as not mapped.
    const std::string cmd = "/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; sys.exit(0 if " +
                            std::to_string(cp) + " in TTFont(sys.argv[1]).getBestCmap() else 1)\" '" + file + "'";
    return std::system(cmd.c_str()) == 0;
}

TEST_F(Fonts, MainFaceIsLatoAndMergedFacesGiveSymbolsAndKana) {
    const std::string fonts = std::string(SDL_GetBasePath()) + "assets/fonts/";
    // These checks make the later ones mean something: the star is in the symbols face and not in
    // Lato, so finding it in the built font proves the merge. They run in the test's own process,
    // before the child is started.
    ASSERT_TRUE(maps(fonts + "NotoSansSymbols2-Regular.ttf", 0x2605));
    ASSERT_FALSE(maps(fonts + "LatoLatin-Regular.ttf", 0x2605));
    ASSERT_TRUE(maps(fonts + "NotoSansJP-Subset.ttf", 0x3042));
    // Set before the child starts so that it inherits the limit, and removed afterwards so that
    // the next test does not.
    setenv("LNG_SMOKE_FRAMES", "1", 1);
    const ChildEnd end = run_loop(
        [&](LauncherModel *) {
            // The callback runs in the child, whose memory the test cannot read, so the results
            // travel as lines on stderr and are searched for in end.err.
            g_draw = [](LauncherModel *, const LauncherTheme *, int) {
                std::fprintf(stderr, "main=%s\n", ImGui::GetFont()->GetDebugName());
                std::fprintf(stderr, "star=%s\n", face_of(0x2605).c_str());
                std::fprintf(stderr, "kana=%s\n", face_of(0x3042).c_str());
                // A plain Latin letter has to stay with the main face; a merged face that took it
                // over would show up here.
                std::fprintf(stderr, "latin=%s\n", face_of('A').c_str());
            };
        },
        nullptr);
    unsetenv("LNG_SMOKE_FRAMES");
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_NE(end.err.find("main=LatoLatin-Regular.ttf"), std::string::npos) << end.err;
    EXPECT_NE(end.err.find("latin=LatoLatin-Regular.ttf"), std::string::npos) << end.err;
    EXPECT_NE(end.err.find("star=NotoSansSymbols2-Regular.ttf"), std::string::npos) << end.err;
    EXPECT_NE(end.err.find("kana=NotoSansJP-Subset.ttf"), std::string::npos) << end.err;
}

// Every field and colour the theme sets, and one it does not, after the
// first frame; at a forced scale of 2 the same values, the density 2.
TEST_F(Fonts, StyleIsTheThemesUnscaledAtEveryDensity) {
    for (const char *scale : {"1", "2"}) {
        SCOPED_TRACE(scale);
        // The first pass leaves the variable unset and still expects a density of 1, so it covers
        // the unforced path as well.
        if (std::string(scale) == "2") setenv("LNG_FORCE_SCALE", "2", 1);
        setenv("LNG_SMOKE_FRAMES", "1", 1);
        const ChildEnd end = run_loop(
            [&](LauncherModel *) {
                g_draw = [](LauncherModel *, const LauncherTheme *t, int) {
                    const ImGuiStyle &s = ImGui::GetStyle();
                    // Colours are compared as text with six decimals a channel, which also gives
                    // the failure message a readable form.
                    auto v = [](const ImVec4 &c) { return std::to_string(c.x) + "," + std::to_string(c.y) + "," +
                                                          std::to_string(c.z) + "," + std::to_string(c.w); };
                    auto tc = [&](const LauncherColor &c) { return v(ImVec4(c.r, c.g, c.b, c.a)); };
                    struct Field {
                        const char *name;
                        float got, want;
                    };
                    // The wanted values come from the theme without any factor, at both scales. A
                    // loop that multiplied the style by the scale would pass at 1 and fail at 2.
                    // The scrollbar size is the field the theme leaves alone, so its wanted value
                    // comes from a fresh ImGuiStyle.
                    const Field fields[] = {
                        {"WindowPadding.x", s.WindowPadding.x, t->space[3]},
                        {"WindowPadding.y", s.WindowPadding.y, t->space[3]},
                        {"WindowRounding", s.WindowRounding, t->sizes[1]},
                        {"ChildRounding", s.ChildRounding, t->sizes[1]},
                        {"FrameRounding", s.FrameRounding, t->sizes[0]},
                        {"GrabRounding", s.GrabRounding, t->sizes[0]},
                        {"FramePadding.x", s.FramePadding.x, t->space[2]},
                        {"FramePadding.y", s.FramePadding.y, t->space[1]},
                        {"ItemSpacing.x", s.ItemSpacing.x, t->space[2]},
                        {"ItemSpacing.y", s.ItemSpacing.y, t->space[1]},
                        {"ChildBorderSize", s.ChildBorderSize, 1.0f},
                        {"FrameBorderSize", s.FrameBorderSize, 1.0f},
                        {"ScrollbarSize (default)", s.ScrollbarSize, ImGuiStyle().ScrollbarSize},
                        {"font size", ImGui::GetFontSize(), t->sizes[3]},
                    };
                    // Differences alone are printed, under a fixed first word that the parent
                    // counts; no such line means that all fields match. The comparison is exact on
                    // purpose, since the values should arrive unchanged.
                    for (const Field &f : fields)
                        if (f.got != f.want) std::fprintf(stderr, "style %s: %g want %g\n", f.name, f.got, f.want);
                    struct Colour {
                        ImGuiCol col;
                        const LauncherColor *want;
                    };
                    // The rows pair a colour slot with the theme field it must hold. Several slots
                    // share a field, so a new theme colour may need more than one row changed.
                    const Colour colours[] = {
                        {ImGuiCol_Text, &t->text},
                        {ImGuiCol_TextDisabled, &t->text_dim},
                        {ImGuiCol_WindowBg, &t->bg},
                        {ImGuiCol_ChildBg, &t->bg_frame},
                        {ImGuiCol_PopupBg, &t->bg_frame},
                        {ImGuiCol_Border, &t->border},
                        {ImGuiCol_FrameBg, &t->bg_raised},
                        {ImGuiCol_FrameBgHovered, &t->bg_raised_hover},
                        {ImGuiCol_FrameBgActive, &t->bg_raised_hover},
                        {ImGuiCol_ScrollbarBg, &t->bg_frame},
                        {ImGuiCol_ScrollbarGrab, &t->border},
                        {ImGuiCol_ScrollbarGrabHovered, &t->bg_raised_hover},
                        {ImGuiCol_CheckMark, &t->accent},
                        {ImGuiCol_Button, &t->bg_raised},
                        {ImGuiCol_ButtonHovered, &t->bg_raised_hover},
                        {ImGuiCol_ButtonActive, &t->accent},
                        {ImGuiCol_Header, &t->bg_raised_hover},
                        {ImGuiCol_HeaderHovered, &t->bg_raised_hover},
                        {ImGuiCol_HeaderActive, &t->accent},
                        {ImGuiCol_Separator, &t->border},
                        {ImGuiCol_TextLink, &t->accent_text},
                        {ImGuiCol_NavCursor, &t->info},
                    };
                    for (const Colour &c : colours)
                        if (v(s.Colors[c.col]) != tc(*c.want))
                            std::fprintf(stderr, "colour %s: %s want %s\n", ImGui::GetStyleColorName(c.col),
                                         v(s.Colors[c.col]).c_str(), tc(*c.want).c_str());
                    // An unmapped colour keeps the dark default.
                    ImGuiStyle dark;
                    // The dark colours go into the local style. Called without an argument, the
                    // function would overwrite the live style that is being checked.
                    ImGui::StyleColorsDark(&dark);
                    if (v(s.Colors[ImGuiCol_TitleBg]) != v(dark.Colors[ImGuiCol_TitleBg]))
                        std::fprintf(stderr, "colour TitleBg is not the default\n");
                    // The scale shows up here and not in the style: the density belongs to the
                    // library's internal context, which is why the internal header is included.
                    std::fprintf(stderr, "density=%g\n", ImGui::GetCurrentContext()->FontRasterizerDensity);
                };
            },
            nullptr);
        unsetenv("LNG_SMOKE_FRAMES");
        // Cleared inside the loop and ahead of the assertions, so that a failing pass does not
        // leave the forced scale to the tests after it.
        unsetenv("LNG_FORCE_SCALE");
        ASSERT_TRUE(end.exited && end.status == 0) << end.err;
        EXPECT_EQ(count_of(end.err, "style "), 0) << end.err;
        EXPECT_EQ(count_of(end.err, "colour "), 0) << end.err;
        // The line break closes the number, so a density of 1.5 would not pass for 1.
        EXPECT_NE(end.err.find(std::string("density=") + scale + "\n"), std::string::npos) << end.err;
    }
}

// 60 idle frames build once; a ready sprite with the dirty flag rebuilds
// once on the next frame and becomes a glyph of advance 19 drawn with the
// sprite's pixels; 60 more frames build nothing.
TEST_F(Fonts, ASpriteRebuildsOnceAndDrawsAsAGlyph) {
    const std::string shot = scratch.file("sprite.png");
    // No frame limit is set, so the run ends with the script. Waiting 130 frames leaves more than
    // 60 after the rebuild at frame 62, which the final build count needs.
    setenv("LNG_SCRIPT", ("wait:130;shot:" + shot).c_str(), 1);
    const ChildEnd end = run_loop(
        [&](LauncherModel *) {
            g_draw = [](LauncherModel *, const LauncherTheme *, int) {
                if (g_frames == 60) std::fprintf(stderr, "builds at 60=%d\n", launcher_shell_font_builds());
                if (g_frames == 61) {
                    EmojiSprite sprite;
                    sprite.text = "\xF0\x9F\x99\x82";
                    // The sprite is placed at a code point of the private use area, where no
                    // font's own character is in the way. It lies above 0xFFFF, so ImWchar has to
                    // be 32 bits wide.
                    sprite.code_point = 0xF0000;
                    sprite.width = sprite.height = 18;
                    // 18 * 18 = 324 opaque pixels of four bytes, all one colour, so that the
                    // screenshot can be checked without knowing the sprite's orientation.
                    for (int i = 0; i < 18 * 18; ++i) sprite.pixels.insert(sprite.pixels.end(), {230, 40, 160, 255});
                    sprite.ready = true;
                    // The index is taken before the push, when size() is still the position the
                    // new sprite is about to get.
                    g_emoji_lookup[sprite.text] = int(g_emoji_sprites.size());
                    g_emoji_sprites.push_back(sprite);
                    // Raised while frame 61 is being drawn, the flag takes effect before frame 62
                    // draws; the build count of 2 and the glyph are both looked for there.
                    g_emoji_atlas_dirty = true;
                }
                if (g_frames == 62) {
                    std::fprintf(stderr, "builds at 62=%d\n", launcher_shell_font_builds());
                    ImFontGlyph *glyph = ImGui::GetFontBaked()->FindGlyphNoFallback(0xF0000);
                    // The advance is one more than the sprite's width of 18. A missing glyph
                    // prints -1, so the test fails on the text and not on a null pointer.
                    std::fprintf(stderr, "advance=%g\n", glyph ? glyph->AdvanceX : -1.0f);
                }
                // Drawn on all the later frames because the shot comes long after frame 62. The
                // window is pinned to the corner, so the position printed once still holds in the
                // picture.
                if (g_frames >= 62) {
                    ImGui::SetNextWindowPos(ImVec2(0, 0));
                    ImGui::SetNextWindowSize(ImVec2(200, 100));
                    ImGui::Begin("sprite", nullptr, ImGuiWindowFlags_NoDecoration);
                    // The four bytes are the UTF-8 form of 0xF0000, the code point given to the
                    // sprite above.
                    ImGui::TextUnformatted("\xF3\xB0\x80\x80");
                    const ImVec2 at = ImGui::GetItemRectMin();
                    ImGui::End();
                    if (g_frames == 62) std::fprintf(stderr, "glyph at=%d,%d\n", int(at.x), int(at.y));
                }
            };
        },
        [&](LauncherModel *, int) {
            // Read in the child after the loop has ended and returned as the report; a 2 here
            // means that the frames after 62 built nothing.
            return std::string("builds at end=") + std::to_string(launcher_shell_font_builds()) + "\n";
        });
    unsetenv("LNG_SCRIPT");
    ASSERT_TRUE(end.exited && end.status == 0) << end.err;
    EXPECT_NE(end.err.find("builds at 60=1\n"), std::string::npos) << end.err;
    EXPECT_NE(end.err.find("builds at 62=2\n"), std::string::npos) << end.err;
    EXPECT_NE(end.err.find("advance=19\n"), std::string::npos) << end.err;
    EXPECT_EQ(end.report, "builds at end=2\n");
    int gx = -1, gy = -1;
    const size_t at = end.err.find("glyph at=");
    // The printed position is needed for the pixel check, so the test stops when it is absent. At
    // a density of 1 it is also the position in pixels.
    ASSERT_NE(at, std::string::npos) << end.err;
    ASSERT_EQ(std::sscanf(end.err.c_str() + at, "glyph at=%d,%d", &gx, &gy), 2);
    int w = 0, h = 0, n = 0;
    unsigned char *pixels = stbi_load(shot.c_str(), &w, &h, &n, 3);
    ASSERT_NE(pixels, nullptr) << end.err;
    int off = 0;
    // Two pixels are left out on every side of the 18, which keeps blended edges out of the count:
    // 14 * 14 = 196 pixels remain, and they must match exactly.
    for (int y = gy + 2; y < gy + 16; ++y)
        for (int x = gx + 2; x < gx + 16; ++x) {
            const unsigned char *p = pixels + 3 * (y * w + x);
            if (p[0] != 230 || p[1] != 40 || p[2] != 160) ++off;
        }
    stbi_image_free(pixels);
    EXPECT_EQ(off, 0) << "pixels of the glyph's inside that are not the sprite's";
}

}  // namespace
}  // namespace loop_test
