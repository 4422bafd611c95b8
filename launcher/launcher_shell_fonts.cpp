// The launcher's fonts, colour-emoji glyphs and style: the font atlas with
// its main face and the merged Japanese, symbol and emoji faces, the emoji
// sprites rendered at the font size and placed as custom glyphs, and the
// library style from the theme.
//
// Dear ImGui 1.92 bakes glyphs on demand and its renderer back end creates
// and updates the atlas texture itself, so a rebuild here clears the atlas
// and adds the faces again; the texture follows on the next render. The
// rasteriser density is the framebuffer scale the loop hands the library
// (the UI scale), so the faces themselves keep a density of 1; custom
// glyphs are placed in the face baked at the font size and that density.
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_boot_timing.h"
#include "launcher/launcher_shell.h"
#include "launcher/vorlin_emoji.h"
#include "launcher/vorlin_emoji_flags.h"

std::vector<EmojiSprite> g_emoji_sprites;
std::unordered_map<std::string, int> g_emoji_lookup;
int g_emoji_px = 0;
uint64_t g_emoji_sprite_bytes = 0;
bool g_emoji_atlas_dirty = false;

namespace {

constexpr ImWchar kRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0};
constexpr ImWchar kSymbolRanges[] = {0x2000, 0x206F, 0x2190, 0x21FF, 0x2300, 0x23FF, 0x2460, 0x24FF, 0x25A0,
                                     0x25FF, 0x2600, 0x26FF, 0x2700, 0x27BF, 0x2B00, 0x2BFF, 0};
constexpr ImWchar kEmojiRanges[] = {0x1F300, 0x1F5FF, 0x1F600, 0x1F64F, 0x1F680, 0x1F6FF, 0x1F900, 0x1F9FF, 0};

int s_font_builds = 0;
bool s_logged = false;

bool readable(const char *path) {
    if (!path || !path[0]) return false;
    FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

ImVec4 col(const LauncherColor &c) { return ImVec4(c.r, c.g, c.b, c.a); }

void render_sprites(int px) {
    if (px == g_emoji_px) return;
    g_emoji_px = px;
    g_emoji_sprite_bytes = 0;
    for (EmojiSprite &sprite : g_emoji_sprites) {
        sprite.ready = false;
        sprite.pixels.clear();
        sprite.width = sprite.height = 0;
        if (g_emoji_sprite_bytes > kEmojiSpriteBudget) continue;
        EmojiBitmap image{};
        if (vorlin_emoji_render(sprite.text.data(), sprite.text.size(), px, &image) && image.pixels) {
            const size_t bytes = size_t(image.width) * size_t(image.height) * 4;
            sprite.pixels.assign(image.pixels, image.pixels + bytes);
            sprite.width = image.width;
            sprite.height = image.height;
            sprite.ready = true;
            g_emoji_sprite_bytes += bytes;
        }
        vorlin_emoji_free(&image);
    }
}

void apply_style(const LauncherTheme *t) {
    ImGuiStyle style;
    ImGui::StyleColorsDark(&style);
    style.WindowPadding = ImVec2(t->space[3], t->space[3]);
    style.WindowRounding = t->sizes[1];
    style.ChildRounding = t->sizes[1];
    style.FrameRounding = t->sizes[0];
    style.GrabRounding = t->sizes[0];
    style.FramePadding = ImVec2(t->space[2], t->space[1]);
    style.ItemSpacing = ImVec2(t->space[2], t->space[1]);
    style.ChildBorderSize = 1.0f;
    style.FrameBorderSize = 1.0f;
    ImVec4 *c = style.Colors;
    c[ImGuiCol_Text] = col(t->text);
    c[ImGuiCol_TextDisabled] = col(t->text_dim);
    c[ImGuiCol_WindowBg] = col(t->bg);
    c[ImGuiCol_ChildBg] = col(t->bg_frame);
    c[ImGuiCol_PopupBg] = col(t->bg_frame);
    c[ImGuiCol_Border] = col(t->border);
    c[ImGuiCol_FrameBg] = col(t->bg_raised);
    c[ImGuiCol_FrameBgHovered] = col(t->bg_raised_hover);
    c[ImGuiCol_FrameBgActive] = col(t->bg_raised_hover);
    c[ImGuiCol_ScrollbarBg] = col(t->bg_frame);
    c[ImGuiCol_ScrollbarGrab] = col(t->border);
    c[ImGuiCol_ScrollbarGrabHovered] = col(t->bg_raised_hover);
    c[ImGuiCol_CheckMark] = col(t->accent);
    c[ImGuiCol_Button] = col(t->bg_raised);
    c[ImGuiCol_ButtonHovered] = col(t->bg_raised_hover);
    c[ImGuiCol_ButtonActive] = col(t->accent);
    c[ImGuiCol_Header] = col(t->bg_raised_hover);
    c[ImGuiCol_HeaderHovered] = col(t->bg_raised_hover);
    c[ImGuiCol_HeaderActive] = col(t->accent);
    c[ImGuiCol_Separator] = col(t->border);
    c[ImGuiCol_TextLink] = col(t->accent_text);
    c[ImGuiCol_NavCursor] = col(t->info);
    ImGui::GetStyle() = style;
}

}  // namespace

int launcher_shell_font_builds(void) { return s_font_builds; }

void apply_scale(const LauncherTheme *theme, float ui_scale, const char *main_font, const char *jp_font,
                 const char *symbol_font, const char *emoji_font) {
    ImFontAtlas *atlas = ImGui::GetIO().Fonts;
    atlas->Clear();
    const float density = ui_scale > 0.0f ? ui_scale : 1.0f;
    const float size = theme->sizes[3];

    ImFontConfig cfg;
    cfg.OversampleH = 2;
    cfg.OversampleV = 2;
    cfg.SizePixels = size;
    cfg.Flags |= ImFontFlags_NoLoadError;

    ImFont *main = nullptr;
    if (readable(main_font)) main = atlas->AddFontFromFileTTF(main_font, size, &cfg, kRanges);
    if (!main) {
        ImFontConfig builtin = cfg;
        main = atlas->AddFontDefault(&builtin);
    }

    ImFontConfig merge = cfg;
    merge.MergeMode = true;
    if (readable(jp_font)) atlas->AddFontFromFileTTF(jp_font, size, &merge, atlas->GetGlyphRangesJapanese());
    ImFontConfig snapped = merge;
    snapped.PixelSnapH = true;
    if (readable(symbol_font)) atlas->AddFontFromFileTTF(symbol_font, size, &snapped, kSymbolRanges);
    if (readable(emoji_font)) atlas->AddFontFromFileTTF(emoji_font, size, &snapped, kEmojiRanges);

    render_sprites(int(size + 0.5f));

    // Glyphs of the ready sprites, in the face baked at this size and density.
    atlas->Build();
    bool any_rect = false;
    if (main) main->CurrentRasterizerDensity = density;
    for (EmojiSprite &sprite : g_emoji_sprites) {
        sprite.glyph_rect = -1;
        if (!sprite.ready || !main) continue;
        sprite.glyph_rect = atlas->AddCustomRectFontGlyphForSize(
            main, size, ImWchar(sprite.code_point), sprite.width, sprite.height, float(sprite.width + 1),
            ImVec2(0.0f, (size - float(sprite.height)) * 0.5f));
        if (sprite.glyph_rect != ImFontAtlasRectId_Invalid) any_rect = true;
        else sprite.glyph_rect = -1;
    }
    if (any_rect && atlas->TexData && atlas->TexData->Format == ImTextureFormat_RGBA32) {
        for (const EmojiSprite &sprite : g_emoji_sprites) {
            ImFontAtlasRect r;
            if (sprite.glyph_rect < 0 || !atlas->GetCustomRect(sprite.glyph_rect, &r)) continue;
            const int rows = sprite.height < r.h ? sprite.height : r.h;
            const int width = sprite.width < r.w ? sprite.width : r.w;
            for (int y = 0; y < rows; ++y)
                std::memcpy(atlas->TexData->GetPixelsAt(r.x, r.y + y), &sprite.pixels[size_t(y) * sprite.width * 4],
                            size_t(width) * 4);
        }
    }

    g_emoji_atlas_dirty = false;
    if (!s_logged) {
        std::fprintf(stderr, "[vui] color emoji backend: %s; flags: %s\n", vorlin_emoji_backend_name(),
                     vorlin_emoji_flags_available() ? "bundled sheet" : "provider");
        s_logged = true;
    }

    apply_style(theme);
    ++s_font_builds;
}
