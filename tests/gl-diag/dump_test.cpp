// Dumps of promoted generations: armed for one generation, each image is
// written under its generated name and decodes to the image; a second
// generation finds a file and a symbolic link already at two of its names
// and leaves both untouched; a disarmed dump writes nothing.
#include <stb_image.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/gl-diag/pass_world.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace gl_diag_test;

std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class Dump : public PassWorld {
protected:
    // A generation of image 0 and the images of keys, each pass filling
    // the rectangle with its colour; promoted by a matching frame.
    void generation(const std::vector<uint32_t> &keys, const std::vector<uint16_t> &colours) {
        const GpuRenderBackend b = table();
        for (size_t i = 0; i < keys.size(); ++i) {
            ASSERT_EQ(gl_renderer_pass_begin(0, 0, 320, 240, i == 0, 1, 0), 1);
            b.draw_flat_rect(0, 0, 320, 240, colours[i]);
            b.draw_flat_rect(10, 20, 30, 40, 0x7FFF);
            gl_renderer_pass_end(keys[i], 1);
        }
        const GlPassGeneration &g = pass_next_gen();
        pass_gen_match(0, 0, 0, g.img_w, g.img_h);
        ASSERT_EQ(s_pgen_promote, 1);
        pass_gen_promote(0.0, 1000.0);
    }
    ScratchDir scratch{"gl_diag_dump"};
};

TEST_F(Dump, EachImageDecodesToItselfAndExistingNamesAreLeftAlone) {
    ready(1, 0x7C00);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(scratch.ok());
    gl_renderer_pass_dump_arm(scratch.path().c_str(), 1);
    generation({3, 7}, {0x001F, 0x03E0});
    if (HasFatalFailure()) return;
    const GlPassGeneration &g = s_pgen[s_pgen_cur];
    ASSERT_EQ(g.count, 3u);
    const char *names[3] = {"g000_00_a00000.png", "g000_01_a00003.png", "g000_02_a00007.png"};
    for (int i = 0; i < 3; ++i) {
        const std::string path = scratch.file(names[i]);
        int w = 0, h = 0, n = 0;
        unsigned char *p = stbi_load(path.c_str(), &w, &h, &n, 3);
        ASSERT_NE(p, nullptr) << path;
        EXPECT_EQ(w, g.img_w);
        EXPECT_EQ(h, g.img_h);
        const std::vector<uint8_t> want = image_rgb(s_pgen_tex[s_pgen_cur][i], g.img_w, g.img_h);
        EXPECT_EQ(std::vector<uint8_t>(p, p + size_t(w) * h * 3), want) << names[i];
        stbi_image_free(p);
    }
    // The second dump's names: one taken by a file, one by a link.
    const std::string kept = scratch.file("g001_00_a00000.png"), link = scratch.file("g001_01_a00004.png"),
                      target = scratch.file("target.txt");
    std::ofstream(kept) << "keep me";
    std::ofstream(target) << "not a picture";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    gl_renderer_pass_dump_arm(scratch.path().c_str(), 1);
    generation({4, 6}, {0x7FE0, 0x0C63});
    if (HasFatalFailure()) return;
    EXPECT_EQ(read_file(kept), "keep me");
    EXPECT_EQ(read_file(target), "not a picture");
    struct stat st {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    int w = 0, h = 0, n = 0;
    unsigned char *p = stbi_load(scratch.file("g001_02_a00006.png").c_str(), &w, &h, &n, 3);
    EXPECT_NE(p, nullptr) << "the free name is written";
    stbi_image_free(p);
    // Disarmed: nothing more.
    generation({2}, {0x1234});
    if (HasFatalFailure()) return;
    EXPECT_NE(access(scratch.file("g001_01_a00002.png").c_str(), F_OK), 0);
    EXPECT_NE(access(scratch.file("g002_00_a00000.png").c_str(), F_OK), 0);
    gl_renderer_pass_dump_arm("", 5);
}

}  // namespace
