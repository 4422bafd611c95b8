// The OpenGL renderer's shader compilation, program linking and uniform
// lookups. A uniform the driver optimised away keeps the location -1,
// which the GL accepts and ignores when set.
#include <cstdio>

#include "renderers/gl_renderer.h"

namespace glr {

namespace {

// The longest log kept, without its terminator. The buffers have one more byte for that.
constexpr int kLogChars = 1024;

}  // namespace

// Returns a shader the caller must delete, or 0 when it could not be created or compiled; a
// compile failure is also printed.
GLuint compile_shader(GLenum type, const char *source) {
    const GLuint shader = p_glCreateShader(type);
    if (!shader) return 0;
    // The null length array makes GL read the source up to its terminating zero, so it must be a
    // complete C string.
    p_glShaderSource(shader, 1, &source, nullptr);
    p_glCompileShader(shader);
    GLint ok = 0;
    p_glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    char log[kLogChars + 1] = {};
    GLsizei n = 0;
    p_glGetShaderInfoLog(shader, kLogChars, &n, log);
    // The reported length is clamped before it is used as an index: -1 gives 0 and 5000 gives
    // 1024, the last byte of the buffer.
    log[n < 0 ? 0 : n > kLogChars ? kLogChars : n] = '\0';
    std::printf("tolvane: GL shader compile failed: %s\n", log);
    // Flushed at once, so the message is not lost in the buffer if the process ends abnormally
    // soon after.
    std::fflush(stdout);
    p_glDeleteShader(shader);
    return 0;
}

// Compiles both stages, links them and gives back the program, or 0 if a step fails. With
// dual_source set, the fragment shader's outputs must be called frag and blend_factor.
GLuint build_program_ex(const char *vertex_source, const char *fragment_source, int dual_source) {
    const GLuint vs = compile_shader(GL_VERTEX_SHADER, vertex_source);
    if (!vs) return 0;
    const GLuint fs = compile_shader(GL_FRAGMENT_SHADER, fragment_source);
    if (!fs) {
        // No program holds the vertex shader yet, so it has to be deleted here.
        p_glDeleteShader(vs);
        return 0;
    }
    const GLuint program = p_glCreateProgram();
    p_glAttachShader(program, vs);
    p_glAttachShader(program, fs);
    if (dual_source) {
        // Output bindings take effect at the next link, so they must be set before it. Both
        // outputs go to colour number 0: index 0 is the colour itself and index 1 the second
        // source that blend factors can use.
        p_glBindFragDataLocationIndexed(program, 0, 0, "frag");
        p_glBindFragDataLocationIndexed(program, 0, 1, "blend_factor");
    }
    p_glLinkProgram(program);
    // A shader still attached is only marked for deletion. GL frees it when the program goes, so
    // the callers have just the program to look after.
    p_glDeleteShader(vs);
    p_glDeleteShader(fs);
    GLint ok = 0;
    p_glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok) return program;
    char log[kLogChars + 1] = {};
    GLsizei n = 0;
    p_glGetProgramInfoLog(program, kLogChars, &n, log);
    log[n < 0 ? 0 : n > kLogChars ? kLogChars : n] = '\0';
    std::printf("tolvane: GL program link failed: %s\n", log);
    std::fflush(stdout);
    return 0;
}

// Locations belong to one linked program, so both the present and the blend program must be built
// before this runs, and it must run again if either is rebuilt.
void lookup_present_uniforms(void) {
    const GLuint p = s_present_prog;
    s_present_uTex = p_glGetUniformLocation(p, "u_tex");
    s_present_uUvRect = p_glGetUniformLocation(p, "u_uv_rect");
    s_present_uUvClamp = p_glGetUniformLocation(p, "u_uv_clamp");
    s_present_uTexSize = p_glGetUniformLocation(p, "u_tex_size");
    // gl_renderer_present sets this to window pixels per frame pixel: a 320-wide frame shown 1440
    // wide gives 4.5.
    s_present_uSharpScale = p_glGetUniformLocation(p, "u_sharp_scale");
    // gl_renderer_present sends 1 for video filter setting 2, sharp bilinear, and 2 for setting 3,
    // bicubic. Settings 0 and 1 both send 0 and differ only in the texture's own filter.
    s_present_uSharp = p_glGetUniformLocation(p, "u_sharp");
    s_present_uGamma = p_glGetUniformLocation(p, "u_gamma");
    s_present_uScanline = p_glGetUniformLocation(p, "u_scanline");
    s_present_uScanlineStrength = p_glGetUniformLocation(p, "u_scanline_strength");
    s_present_uScanlineLines = p_glGetUniformLocation(p, "u_scanline_lines");
    s_present_uScanlineScale = p_glGetUniformLocation(p, "u_scanline_scale");
    // The blend program shares names such as u_gamma with the present program, but a location from
    // one means nothing in the other, so each has its own variable.
    const GLuint b = s_interp_prog;
    s_interp_uPrev = p_glGetUniformLocation(b, "u_prev");
    s_interp_uCurr = p_glGetUniformLocation(b, "u_curr");
    s_interp_uAlpha = p_glGetUniformLocation(b, "u_alpha");
    s_interp_uUvRect = p_glGetUniformLocation(b, "u_uv_rect");
    s_interp_uBlendMode = p_glGetUniformLocation(b, "u_blend_mode");
    s_interp_uGamma = p_glGetUniformLocation(b, "u_gamma");
    s_interp_uScanline = p_glGetUniformLocation(b, "u_scanline");
    s_interp_uScanlineStrength = p_glGetUniformLocation(b, "u_scanline_strength");
    s_interp_uScanlineLines = p_glGetUniformLocation(b, "u_scanline_lines");
    s_interp_uScanlineScale = p_glGetUniformLocation(b, "u_scanline_scale");
}

// Goes through six programs with one variable, so each lookup belongs to the program assigned last
// above it. A line moved into another group would ask the wrong program.
void lookup_drawing_uniforms(void) {
    GLuint p = s_geo_prog;
    s_geo_uShift = p_glGetUniformLocation(p, "u_shift");
    s_geo_uXoff = p_glGetUniformLocation(p, "u_xoff");
    s_geo_uXhalf = p_glGetUniformLocation(p, "u_xhalf");
    s_geo_uXscale = p_glGetUniformLocation(p, "u_xscale");
    s_geo_uXcenter = p_glGetUniformLocation(p, "u_xcenter");
    p = s_tex_prog;
    s_uVram = p_glGetUniformLocation(p, "u_vram");
    s_uPalette = p_glGetUniformLocation(p, "u_palette");
    s_uSemiPass = p_glGetUniformLocation(p, "u_semipass");
    s_uSemiMode = p_glGetUniformLocation(p, "u_semimode");
    s_uTwin = p_glGetUniformLocation(p, "u_twin");
    s_uMaskSet = p_glGetUniformLocation(p, "u_maskset");
    s_uFilter = p_glGetUniformLocation(p, "u_filter");
    s_tex_uShift = p_glGetUniformLocation(p, "u_shift");
    s_tex_uXoff = p_glGetUniformLocation(p, "u_xoff");
    s_tex_uXhalf = p_glGetUniformLocation(p, "u_xhalf");
    s_tex_uXscale = p_glGetUniformLocation(p, "u_xscale");
    s_tex_uXcenter = p_glGetUniformLocation(p, "u_xcenter");
    p = s_blit_prog;
    s_uBlitSrc = p_glGetUniformLocation(p, "u_src");
    s_uBlitPass = p_glGetUniformLocation(p, "u_stp_pass");
    s_uBlitMaskSet = p_glGetUniformLocation(p, "u_maskset");
    s_uBlitDiv = p_glGetUniformLocation(p, "u_src_div");
    s_uBlitOff = p_glGetUniformLocation(p, "u_src_off");
    s_uBlitShift = p_glGetUniformLocation(p, "u_shift");
    // The same six uniforms as the blit program above, plus u_xoff and u_xhalf. A uniform added to
    // both shaders needs a lookup in both groups.
    p = s_blit_hi_prog;
    s_uBhSrc = p_glGetUniformLocation(p, "u_src");
    s_uBhPass = p_glGetUniformLocation(p, "u_stp_pass");
    s_uBhMaskSet = p_glGetUniformLocation(p, "u_maskset");
    s_uBhDiv = p_glGetUniformLocation(p, "u_src_div");
    s_uBhOff = p_glGetUniformLocation(p, "u_src_off");
    s_uBhShift = p_glGetUniformLocation(p, "u_shift");
    s_uBhXoff = p_glGetUniformLocation(p, "u_xoff");
    s_uBhXhalf = p_glGetUniformLocation(p, "u_xhalf");
    p = s_pack_prog;
    s_uPackHr = p_glGetUniformLocation(p, "u_hr");
    s_uPackScale = p_glGetUniformLocation(p, "u_scale");
    p = s_stencil_prog;
    s_uStencilSrc = p_glGetUniformLocation(p, "u_src");
    s_uStencilOff = p_glGetUniformLocation(p, "u_off");
}

}  // namespace glr
