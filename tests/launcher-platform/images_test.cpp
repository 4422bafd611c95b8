// Pictures decoded and uploaded: PNG and TGA files written by the
// pictures script decode to its bytes, bad files give nothing without a
// message, the colour key's tolerance, and textures read back from the
// GL of a real window.
#include "window_support.h"

#include <fstream>

#include "tests/support/scratch_dir.h"

namespace {

using namespace lptest;

// 3 x 2 pixels, rows top first, alpha varied.
const char *kPixels = "ff000080" "00ff00ff" "0000ff10" "10203040" "50607080" "90a0b0c0";

// Two lower-case digits per byte, high half first, the same form as kPixels, so that decoded bytes
// can be compared as text.
std::string hex(const unsigned char *p, size_t n) {
    static const char *d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

class LauncherImages : public WindowWorld {
protected:
    // The base class goes first. A fatal failure in here keeps the test body from running, so no
    // test starts without its scratch directory.
    void SetUp() override {
        WindowWorld::SetUp();
        ASSERT_TRUE(scratch.ok());
    }
    // Has the script write a w x h picture from px, which holds eight hex digits (RGBA) per pixel,
    // and returns its path. The status starts at -1 so that a run which never reports one fails
    // the check.
    std::string picture(const char *kind, const std::string &name, int w, int h, const std::string &px) {
        const std::string path = scratch.file(name);
        int status = -1;
        pictures({kind, path, std::to_string(w), std::to_string(h), px}, &status);
        EXPECT_EQ(status, 0);
        return path;
    }
    // The texture's level 0 as RGBA bytes.
    std::vector<unsigned char> read_back(const LauncherTexture &t) {
        // The GL functions are looked up by name at run time, so a test must have opened its
        // window before it reads a texture back.
        auto bind = gl_call<void (*)(GLenum, GLuint)>("glBindTexture");
        auto get = gl_call<void (*)(GLenum, GLint, GLenum, GLenum, void *)>("glGetTexImage");
        auto store = gl_call<void (*)(GLenum, GLint)>("glPixelStorei");
        auto param = gl_call<void (*)(GLenum, GLenum, GLint *)>("glGetTexParameteriv");
        // Four bytes per pixel; the sizes are widened before they are multiplied.
        std::vector<unsigned char> px(size_t(t.width) * size_t(t.height) * 4);
        bind(GL_TEXTURE_2D, t.name);
        // No padding between rows, so the data fills exactly width x height x 4 bytes.
        store(GL_PACK_ALIGNMENT, 1);
        get(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        // GL's default minifying filter expects mipmaps, and a texture with level 0 alone would
        // then be incomplete. Linear filtering needs only that level.
        GLint value = 0;
        param(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
        EXPECT_EQ(value, GL_LINEAR);
        param(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
        EXPECT_EQ(value, GL_LINEAR);
        // Clamping keeps linear filtering at a border from blending in texels of the opposite
        // edge, as the default repeat would.
        param(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
        EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
        param(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
        EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
        bind(GL_TEXTURE_2D, 0);
        return px;
    }
    ScratchDir scratch{"launcher_images"};
};

TEST_F(LauncherImages, PngAndTgaDecodeToTheScriptsBytes) {
    for (const char *kind : {"png", "tga"}) {
        SCOPED_TRACE(kind);
        const std::string path = picture(kind, std::string("p.") + kind, 3, 2, kPixels);
        int w = 0, h = 0;
        unsigned char *px = launcher_image_load_rgba(path.c_str(), &w, &h);
        ASSERT_NE(px, nullptr);
        EXPECT_EQ(w, 3);
        EXPECT_EQ(h, 2);
        // 3 x 2 pixels of 4 bytes each make the 24 bytes compared.
        EXPECT_EQ(hex(px, 24), kPixels);
        launcher_image_free(px);
    }
    // Freeing null has to be accepted.
    launcher_image_free(nullptr);
}

TEST_F(LauncherImages, BadFilesGiveNothingQuietly) {
    const std::string good = picture("png", "good.png", 3, 2, kPixels);
    std::ifstream in(good, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Half of a real PNG begins like a picture and then ends early. Each of these temporary
    // streams closes at the end of its statement, so the files are complete on disk before the
    // loader opens them.
    std::ofstream(scratch.file("cut.png"), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::ofstream(scratch.file("empty.png"), std::ios::binary) << "";
    std::ofstream(scratch.file("text.png"), std::ios::binary) << "not a picture";
    // Started after the script has run, so only the loader's own output is captured.
    StderrCapture capture;
    // Besides the damaged files, the list holds a missing file, an empty name and the scratch
    // directory itself.
    for (const std::string &path : {scratch.file("cut.png"), scratch.file("empty.png"), scratch.file("text.png"),
                                    scratch.file("missing.png"), std::string(""), scratch.path()}) {
        SCOPED_TRACE(path);
        // Non-zero at the start, so the zeros expected below prove that a failed load writes both
        // sizes.
        int w = 7, h = 7;
        EXPECT_EQ(launcher_image_load_rgba(path.c_str(), &w, &h), nullptr);
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
    }
    EXPECT_EQ(launcher_image_load_rgba(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(capture.finish(), "");
}

TEST_F(LauncherImages, TexturesReadBackAndTheColourKey) {
    // Uploading needs a current GL context, which the window provides.
    ASSERT_TRUE(open(32, 24)) << open_out;
    const std::string path = picture("png", "t.png", 3, 2, kPixels);
    LauncherTexture t = launcher_texture_load(path.c_str());
    ASSERT_NE(t.name, 0u);
    EXPECT_EQ(t.width, 3);
    EXPECT_EQ(t.height, 2);
    std::vector<unsigned char> px = read_back(t);
    EXPECT_EQ(hex(px.data(), px.size()), kPixels);
    // The free resets the name to 0, and the second call below must accept a texture already in
    // that state.
    launcher_texture_free(&t);
    EXPECT_EQ(t.name, 0u);
    launcher_texture_free(&t);

    // The key is the first pixel (100, 100, 100); each pixel's largest channel gap.
    const std::string keyed = picture("png", "k.png", 4, 2,
                                      "646464ff" "7c6464ff" "644c64ff" "64647dff"   // gaps 0, 24, 24, 25
                                      "7c4c7cff" "00000080" "646464c0" "656565ff"); // 24, 100, 0, 1
    // The expected alpha bytes of all eight pixels in order, two hex digits each.
    struct Case {
        int tolerance;
        const char *alphas;
    };
    // A gap equal to the tolerance still matches: at 24, the pixels with gaps of 24 turn
    // transparent, while those with gaps of 25 and 100 keep their own ff and 80. A negative
    // tolerance acts as 0, where only exact matches are cleared. At 1 the last pixel, with a gap
    // of 1, goes too.
    const Case cases[] = {{24, "000000ff00800000"}, {-5, "00ffffffff8000ff"}, {0, "00ffffffff8000ff"},
                          {1, "00ffffffff800000"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tolerance);
        LauncherTexture k = launcher_texture_load_colorkey(keyed.c_str(), c.tolerance);
        ASSERT_NE(k.name, 0u);
        std::vector<unsigned char> kp = read_back(k);
        std::string alphas;
        // Alpha is the fourth byte of each pixel, hence the start at 3 and the step of 4.
        for (size_t i = 3; i < kp.size(); i += 4) alphas += hex(&kp[i], 1);
        EXPECT_EQ(alphas, c.alphas);
        // The colours stay.
        EXPECT_EQ(hex(kp.data(), 3), "646464");
        // The second pixel. At tolerance 24 it has become transparent and must still hold its
        // colour.
        EXPECT_EQ(hex(&kp[4], 3), "7c6464");
        launcher_texture_free(&k);
    }

    StderrCapture capture;
    for (const std::string &bad : {scratch.file("missing.png"), std::string("")}) {
        LauncherTexture none = launcher_texture_load(bad.c_str());
        EXPECT_EQ(none.name, 0u);
        EXPECT_EQ(none.width, 0);
        EXPECT_EQ(none.height, 0);
        none = launcher_texture_load_colorkey(bad.c_str(), 24);
        EXPECT_EQ(none.name, 0u);
        EXPECT_EQ(none.width, 0);
    }
    // Read before the icon calls, so the silence is required of the texture loaders only.
    EXPECT_EQ(capture.finish(), "");

    // The icon from a picture, and quietly nothing from a bad one.
    launcher_platform_set_icon(&platform, path.c_str());
    launcher_platform_set_icon(&platform, scratch.file("missing.png").c_str());
    launcher_platform_set_icon(&platform, "");
}

}  // namespace
