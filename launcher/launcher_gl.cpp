// Pictures decoded by stb_image through stdio callbacks, the colour key,
// and their upload as OpenGL textures (entry points fetched through SDL).
#include <SDL3/SDL_opengl.h>
#include <SDL3/SDL_video.h>
#include <stb_image.h>

#include <cstdio>
#include <cstdlib>

#include "launcher/launcher_platform.h"

namespace {

// Reads a picture file into RGBA bytes, can clear the alpha of pixels close to the first pixel's
// colour, and turns the result into a 2D texture. The three callbacks give stb_image the open
// stdio file, passed as the user value. The buffer goes from the loader, through the colour key if
// wanted, to upload, which frees it whether or not a texture came of it. A failed load travels as
// a null buffer, which the later steps accept, and ends as a texture with name 0. Creating and
// deleting need a current OpenGL context.
int read_cb(void *user, char *data, int size) {
    return int(std::fread(data, 1, size_t(size), static_cast<FILE *>(user)));
}
// stb_image passes a negative n to step back over bytes already read; SEEK_CUR handles both
// directions.
void skip_cb(void *user, int n) { std::fseek(static_cast<FILE *>(user), n, SEEK_CUR); }
int eof_cb(void *user) { return std::feof(static_cast<FILE *>(user)) ? 1 : 0; }

struct GlTextureCalls {
    void (*gen)(GLsizei, GLuint *);
    void (*bind)(GLenum, GLuint);
    void (*store)(GLenum, GLint);
    void (*param)(GLenum, GLenum, GLint);
    void (*image)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void *);
    void (*del)(GLsizei, const GLuint *);
};

template <typename T>
bool fetch(T *slot, const char *name) {
    *slot = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
    return *slot != nullptr;
}

// The calls of the current context; false without one.
bool texture_calls(GlTextureCalls *gl) {
    if (!SDL_GL_GetCurrentContext()) return false;
    // The chain stops at the first entry point that is not found, leaving the later members unset,
    // so the struct may be used only after a true answer.
    return fetch(&gl->gen, "glGenTextures") && fetch(&gl->bind, "glBindTexture") &&
           fetch(&gl->store, "glPixelStorei") && fetch(&gl->param, "glTexParameteri") &&
           fetch(&gl->image, "glTexImage2D") && fetch(&gl->del, "glDeleteTextures");
}

int channel_gap(int a, int b) { return a > b ? a - b : b - a; }

// Takes ownership of pixels. Without a buffer, a context or a texture name, the answer stays {0,
// 0, 0}.
LauncherTexture upload(unsigned char *pixels, int w, int h) {
    LauncherTexture t = {0, 0, 0};
    GlTextureCalls gl;
    if (pixels && texture_calls(&gl)) {
        GLuint name = 0;
        gl.gen(1, &name);
        if (name) {
            gl.bind(GL_TEXTURE_2D, name);
            // The rows are packed without padding; this replaces whatever alignment was set on the
            // context before.
            gl.store(GL_UNPACK_ALIGNMENT, 1);
            gl.param(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            gl.param(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            gl.param(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            gl.param(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            gl.image(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
            gl.bind(GL_TEXTURE_2D, 0);
            t.name = name;
            t.width = w;
            t.height = h;
        }
    }
    launcher_image_free(pixels);
    return t;
}

}  // namespace

extern "C" {

unsigned char *launcher_image_load_rgba(const char *path, int *width, int *height) {
    // The sizes are zeroed first, so each failing return leaves 0 by 0.
    if (width) *width = 0;
    if (height) *height = 0;
    if (!path || !*path) return nullptr;
    FILE *file = std::fopen(path, "rb");
    if (!file) return nullptr;
    const stbi_io_callbacks io = {read_cb, skip_cb, eof_cb};
    int w = 0, h = 0, channels = 0;
    // The final 4 asks for four channels whatever the file holds; channels receives the file's own
    // count and is not used.
    unsigned char *pixels = stbi_load_from_callbacks(&io, file, &w, &h, &channels, 4);
    std::fclose(file);
    if (!pixels) return nullptr;
    if (w <= 0 || h <= 0) {
        stbi_image_free(pixels);
        return nullptr;
    }
    if (width) *width = w;
    if (height) *height = h;
    return pixels;
}

void launcher_image_free(unsigned char *pixels) {
    if (pixels) stbi_image_free(pixels);
}

void launcher_image_color_key(unsigned char *px, int w, int h, int tolerance) {
    if (!px || w <= 0 || h <= 0) return;
    if (tolerance < 0) tolerance = 0;
    const int kr = px[0], kg = px[1], kb = px[2];
    const size_t count = size_t(w) * size_t(h);
    for (size_t i = 0; i < count; ++i) {
        unsigned char *p = px + i * 4;
        // The gap is the largest of the three channel differences. Key (255, 0, 255) against pixel
        // (250, 4, 255) gives 5, 4 and 0, so gap 5: tolerance 5 clears the alpha, tolerance 4
        // keeps it.
        int gap = channel_gap(p[0], kr);
        if (channel_gap(p[1], kg) > gap) gap = channel_gap(p[1], kg);
        if (channel_gap(p[2], kb) > gap) gap = channel_gap(p[2], kb);
        if (gap <= tolerance) p[3] = 0;
    }
}

LauncherTexture launcher_texture_load(const char *path) {
    int w = 0, h = 0;
    unsigned char *pixels = launcher_image_load_rgba(path, &w, &h);
    return upload(pixels, w, h);
}

LauncherTexture launcher_texture_load_colorkey(const char *path, int tolerance) {
    int w = 0, h = 0;
    unsigned char *pixels = launcher_image_load_rgba(path, &w, &h);
    // After a failed load this gets null and 0 by 0 and returns at once.
    launcher_image_color_key(pixels, w, h, tolerance);
    return upload(pixels, w, h);
}

void launcher_texture_free(LauncherTexture *t) {
    if (!t || !t->name) return;
    GlTextureCalls gl;
    if (texture_calls(&gl)) {
        const GLuint name = t->name;
        gl.del(1, &name);
    }
    // With the name cleared, a second call returns at the top.
    t->name = 0;
}

}  // extern "C"
