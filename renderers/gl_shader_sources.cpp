// The OpenGL renderer's GLSL sources. Positions are native VRAM pixels
// (x 0..1024, y 0..512); VRAM row r is target row r (rows are not flipped).
//
// The geometry and textured programs map x as below, so that with u_shift
// = 0.5/S - 1/64 every target pixel samples the primitive 1/64 of a native
// pixel right of and below its top-left corner: the GPU then covers the
// pixels the console's integer rasteriser covers.
#include "renderers/gl_renderer.h"

namespace glr {

namespace {

// The common x mapping: the backdrop stretch (a negative u_xscale stretches
// only what lies outside the central band of half-width u_xhalf/s), then
// the clip position with the native-wide translation and half-extent.
#define GLR_X_MAPPING                                                                       \
    "uniform float u_shift;\n"                                                              \
    "uniform float u_xoff;\n"                                                               \
    "uniform float u_xhalf;\n"                                                              \
    "uniform float u_xscale;\n"                                                             \
    "uniform float u_xcenter;\n"                                                            \
    "vec2 clip_of(vec2 p) {\n"                                                              \
    "    float xb = p.x;\n"                                                                 \
    "    if (u_xscale < 0.0) {\n"                                                           \
    "        float s = -u_xscale;\n"                                                        \
    "        float h = u_xhalf / s;\n"                                                      \
    "        float l = u_xcenter - h;\n"                                                    \
    "        float r = u_xcenter + h;\n"                                                    \
    "        if (xb < l) xb = l + (xb - l) * s;\n"                                          \
    "        else if (xb > r) xb = r + (xb - r) * s;\n"                                     \
    "    } else {\n"                                                                        \
    "        xb = (xb - u_xcenter) * u_xscale + u_xcenter;\n"                               \
    "    }\n"                                                                               \
    "    return vec2((xb + u_shift + u_xoff) / u_xhalf - 1.0, (p.y + u_shift) / 256.0 - 1.0);\n" \
    "}\n"

// Scanlines and gamma after filtering, shared by the present and blending
// sources. v is the position inside the presented rectangle, 0 at its
// first row and 1 past its last.
#define GLR_POST_STAGE                                                                      \
    "uniform float u_gamma;\n"                                                              \
    "uniform int u_scanline;\n"                                                             \
    "uniform float u_scanline_strength;\n"                                                  \
    "uniform float u_scanline_lines;\n"                                                     \
    "uniform float u_scanline_scale;\n"                                                     \
    "uniform vec4 u_uv_rect;\n"                                                             \
    "vec3 post_stage(vec3 c) {\n"                                                           \
    "    if (u_scanline != 0) {\n"                                                          \
    "        float gate = clamp(u_scanline_scale - 1.0, 0.0, 1.0);\n"                       \
    "        if (gate > 0.0) {\n"                                                           \
    "            float span = u_uv_rect.w - u_uv_rect.y;\n"                                 \
    "            float v = span != 0.0 ? (v_uv.y - u_uv_rect.y) / span : v_uv.y;\n"         \
    "            float p = fract(v * u_scanline_lines);\n"                                  \
    "            float beam = sin(3.14159265 * p);\n"                                       \
    "            c *= 1.0 - u_scanline_strength * gate * (1.0 - beam);\n"                   \
    "        }\n"                                                                           \
    "    }\n"                                                                               \
    "    if (u_gamma > 0.0 && u_gamma != 1.0) c = pow(max(c, vec3(0.0)), vec3(1.0 / u_gamma));\n" \
    "    return c;\n"                                                                       \
    "}\n"

}  // namespace

const char *const kGeoVs =
    "#version 330\n"
    "layout(location = 0) in vec2 a_pos;\n"
    "layout(location = 1) in vec4 a_col;\n"
    "noperspective out vec4 v_col;\n" GLR_X_MAPPING
    "void main() {\n"
    "    gl_Position = vec4(clip_of(a_pos), 0.0, 1.0);\n"
    "    v_col = a_col;\n"
    "}\n";

// Alpha carries the mask bit the vertices hold.
const char *const kGeoFs =
    "#version 330\n"
    "noperspective in vec4 v_col;\n"
    "out vec4 frag;\n"
    "void main() { frag = v_col; }\n";

// With a weight q > 0 the position is scaled by 1/q, which leaves the
// divided position alone but interpolates v_uv_p hyperbolically.
const char *const kTexVs =
    "#version 330\n"
    "layout(location = 0) in vec2 a_pos;\n"
    "layout(location = 1) in vec2 a_uv;\n"
    "layout(location = 2) in vec4 a_col;\n"
    "layout(location = 3) in vec2 a_tpage;\n"
    "layout(location = 4) in vec2 a_clut;\n"
    "layout(location = 5) in float a_depth;\n"
    "layout(location = 6) in float a_raw;\n"
    "layout(location = 7) in vec4 a_limits;\n"
    "layout(location = 8) in float a_semi;\n"
    "layout(location = 9) in float a_q;\n"
    "noperspective out vec2 v_uv;\n"
    "noperspective out vec4 v_col;\n"
    "smooth out vec2 v_uv_p;\n"
    "flat out int v_persp;\n"
    "flat out ivec2 v_tpage;\n"
    "flat out ivec2 v_clut;\n"
    "flat out int v_depth;\n"
    "flat out int v_raw;\n"
    "flat out int v_semi;\n"
    "flat out ivec4 v_limits;\n" GLR_X_MAPPING
    "void main() {\n"
    "    vec2 c = clip_of(a_pos);\n"
    "    float w = a_q > 0.0 ? 1.0 / a_q : 1.0;\n"
    "    gl_Position = vec4(c.x * w, c.y * w, 0.0, w);\n"
    "    v_uv = a_uv;\n"
    "    v_uv_p = a_uv;\n"
    "    v_col = a_col;\n"
    "    v_persp = a_q > 0.0 ? 1 : 0;\n"
    "    v_tpage = ivec2(a_tpage + 0.5);\n"
    "    v_clut = ivec2(a_clut + 0.5);\n"
    "    v_depth = int(a_depth + 0.5);\n"
    "    v_raw = int(a_raw + 0.5);\n"
    "    v_semi = int(a_semi + 0.5);\n"
    "    v_limits = ivec4(floor(a_limits + 0.5));\n"
    "}\n";

// Texels come from the raw 16-bit words (or a mod bank) through the
// texture window or the sampling limits, 4- and 8-bit ones through the
// CLUT. A word of 0x0000 is transparent. Software rasterisers (llvmpipe)
// run every side of a branch for all fragments, masked, but leave a loop
// once no fragment goes on: so every depth takes one VRAM fetch and one
// palette fetch on the same path, and the filter's four taps are a loop of
// one tap when it is off.
const char *const kTexFs =
    "#version 330\n"
    "uniform usampler2D u_vram;\n"
    "uniform usampler2D u_palette;\n"
    "uniform int u_semipass;\n"
    "uniform int u_semimode;\n"
    "uniform ivec4 u_twin;\n"
    "uniform int u_maskset;\n"
    "uniform int u_filter;\n"
    "uniform float u_shift;\n"
    "noperspective in vec2 v_uv;\n"
    "noperspective in vec4 v_col;\n"
    "smooth in vec2 v_uv_p;\n"
    "flat in int v_persp;\n"
    "flat in ivec2 v_tpage;\n"
    "flat in ivec2 v_clut;\n"
    "flat in int v_depth;\n"
    "flat in int v_raw;\n"
    "flat in int v_semi;\n"
    "flat in ivec4 v_limits;\n"
    "out vec4 frag;\n"
    "out vec4 blend_factor;\n"
    "uint vram_at(int x, int y) {\n"
    "    x &= 1023; y &= 511;\n"
    "    ivec2 size = textureSize(u_vram, 0);\n"
    "    if (x >= size.x || y >= size.y) return 0u;\n"
    "    return texelFetch(u_vram, ivec2(x, y), 0).r;\n"
    "}\n"
    "uint palette_at(int x, int y) {\n"
    "    x &= 1023; y &= 511;\n"
    "    ivec2 size = textureSize(u_palette, 0);\n"
    "    if (x >= size.x || y >= size.y) return 0u;\n"
    "    return texelFetch(u_palette, ivec2(x, y), 0).r;\n"
    "}\n"
    "uint texel(int u, int v) {\n"
    "    u &= 255; v &= 255;\n"
    "    if (u_twin.x != 0 || u_twin.y != 0) {\n"
    "        u = (u & ~(u_twin.x * 8)) | ((u_twin.z & u_twin.x) * 8);\n"
    "        v = (v & ~(u_twin.y * 8)) | ((u_twin.w & u_twin.y) * 8);\n"
    "    } else {\n"
    "        u = clamp(u, v_limits.x, v_limits.z);\n"
    "        v = clamp(v, v_limits.y, v_limits.w);\n"
    "    }\n"
    "    int shift = v_depth == 0 ? 2 : v_depth == 1 ? 1 : 0;\n"
    "    uint word = vram_at(v_tpage.x + (u >> shift), v_tpage.y + v);\n"
    "    if (shift == 0) return word;\n"
    "    int bits = 16 >> shift;\n"
    "    uint index = (word >> uint((u & ((1 << shift) - 1)) * bits)) & ((1u << uint(bits)) - 1u);\n"
    "    return palette_at(v_clut.x + int(index), v_clut.y);\n"
    "}\n"
    "vec3 colour_of(uint w) {\n"
    "    return vec3(float(w & 31u), float((w >> 5) & 31u), float((w >> 10) & 31u)) / 31.0;\n"
    "}\n"
    "float weight_of(uint w) { return w == 0u ? 0.0 : 1.0; }\n"
    "float bit15_of(uint w) { return (w & 0x8000u) != 0u ? 1.0 : 0.0; }\n"
    "void main() {\n"
    "    vec2 uv = v_persp != 0 ? v_uv_p : v_uv;\n"
    "    vec2 c = u_filter == 0 ? uv : uv + vec2(u_shift);\n"
    "    int iu = int(floor(c.x));\n"
    "    int iv = int(floor(c.y));\n"
    "    float fx = 0.0, fy = 0.0;\n"
    "    int dx = 1, dy = 1;\n"
    "    if (u_filter != 0) {\n"
    "        fx = c.x - float(iu) - 0.5;\n"
    "        fy = c.y - float(iv) - 0.5;\n"
    "        dx = fx < 0.0 ? -1 : 1;\n"
    "        dy = fy < 0.0 ? -1 : 1;\n"
    "        fx = abs(fx); fy = abs(fy);\n"
    "    }\n"
    "    vec3 sum_colour = vec3(0.0);\n"
    "    float sum_bit15 = 0.0, sum = 0.0;\n"
    "    int taps = u_filter == 0 ? 1 : 4;\n"
    "    for (int k = 0; k < taps; ++k) {\n"
    "        int i = k & 1, j = k >> 1;\n"
    "        uint t = texel(iu + i * dx, iv + j * dy);\n"
    "        if (k == 0 && t == 0u) discard;\n"
    "        float w = (i != 0 ? fx : 1.0 - fx) * (j != 0 ? fy : 1.0 - fy) * weight_of(t);\n"
    "        sum_colour += colour_of(t) * w;\n"
    "        sum_bit15 += bit15_of(t) * w;\n"
    "        sum += w;\n"
    "    }\n"
    "    vec3 colour = sum_colour / sum;\n"
    "    bool semi = sum_bit15 / sum >= 0.5;\n"
    "    if (u_semipass == 1 && semi) discard;\n"
    "    if (u_semipass == 2 && !semi) discard;\n"
    "    if (v_raw == 0) colour = clamp(colour * v_col.rgb * 2.0, 0.0, 1.0);\n"
    "    float dst = 0.0;\n"
    "    if (u_semimode == 4 && v_semi != 0 && semi) {\n"
    "        dst = v_semi == 1 ? 0.5 : 1.0;\n"
    "        if (v_semi == 1) colour *= 0.5;\n"
    "        else if (v_semi == 4) colour *= 0.25;\n"
    "    }\n"
    "    frag = vec4(colour, (semi || u_maskset == 1) ? 1.0 : 0.0);\n"
    "    blend_factor = vec4(0.0, 0.0, 0.0, dst);\n"
    "}\n";

const char *const kBlitVs =
    "#version 330\n"
    "layout(location = 0) in vec2 a_pos;\n"
    "uniform float u_shift;\n"
    "void main() {\n"
    "    gl_Position = vec4((a_pos.x + u_shift) / 512.0 - 1.0, (a_pos.y + u_shift) / 256.0 - 1.0, 0.0, 1.0);\n"
    "}\n";

// Window tiles and native-wide targets: translated and of their own width.
const char *const kBlitWideVs =
    "#version 330\n"
    "layout(location = 0) in vec2 a_pos;\n"
    "uniform float u_shift;\n"
    "uniform float u_xoff;\n"
    "uniform float u_xhalf;\n"
    "void main() {\n"
    "    gl_Position = vec4((a_pos.x + u_shift + u_xoff) / u_xhalf - 1.0,\n"
    "                       (a_pos.y + u_shift) / 256.0 - 1.0, 0.0, 1.0);\n"
    "}\n";

// An exact texel per target pixel: the target position divided by
// u_src_div (S for native-resolution sources) plus u_src_off.
const char *const kBlitFs =
    "#version 330\n"
    "uniform sampler2D u_src;\n"
    "uniform int u_stp_pass;\n"
    "uniform int u_maskset;\n"
    "uniform int u_src_div;\n"
    "uniform ivec2 u_src_off;\n"
    "out vec4 frag;\n"
    "void main() {\n"
    "    int div = max(u_src_div, 1);\n"
    "    ivec2 p = ivec2(floor(gl_FragCoord.xy)) / div + u_src_off;\n"
    "    vec4 t = texelFetch(u_src, p, 0);\n"
    "    bool bit15 = t.a >= 0.5;\n"
    "    if (u_stp_pass == 1 && bit15) discard;\n"
    "    if (u_stp_pass == 2 && !bit15) discard;\n"
    "    frag = vec4(t.rgb, (bit15 || u_maskset != 0) ? 1.0 : 0.0);\n"
    "}\n";

// One triangle covering the viewport, without vertex data.
const char *const kFullscreenVs =
    "#version 330\n"
    "void main() {\n"
    "    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
    "    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
    "}\n";

// The top-left sample of each SxS block as a 16-bit word: 8-bit channels
// rounded to 5 bits, bit 15 where alpha is at least 0.5.
const char *const kPackFs =
    "#version 330\n"
    "uniform sampler2D u_hr;\n"
    "uniform int u_scale;\n"
    "out uint o_pix;\n"
    "void main() {\n"
    "    ivec2 p = ivec2(floor(gl_FragCoord.xy));\n"
    "    vec4 c = texelFetch(u_hr, p * u_scale, 0);\n"
    "    uint r = uint(c.r * 255.0 + 0.5) >> 3;\n"
    "    uint g = uint(c.g * 255.0 + 0.5) >> 3;\n"
    "    uint b = uint(c.b * 255.0 + 0.5) >> 3;\n"
    "    o_pix = r | (g << 5) | (b << 10) | (c.a >= 0.5 ? 0x8000u : 0u);\n"
    "}\n";

// Passes only where the source's alpha holds the mask bit; the caller masks
// colour writes and lets the stencil operation mark the pixel.
const char *const kStencilFs =
    "#version 330\n"
    "uniform sampler2D u_src;\n"
    "uniform ivec2 u_off;\n"
    "out vec4 frag;\n"
    "void main() {\n"
    "    ivec2 p = ivec2(floor(gl_FragCoord.xy)) - u_off;\n"
    "    if (texelFetch(u_src, p, 0).a < 0.5) discard;\n"
    "    frag = vec4(0.0);\n"
    "}\n";

// The rectangle's first row is drawn at the top of the viewport.
const char *const kPresentVs =
    "#version 330\n"
    "uniform vec4 u_uv_rect;\n"
    "out vec2 v_uv;\n"
    "void main() {\n"
    "    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
    "    v_uv = vec2(mix(u_uv_rect.x, u_uv_rect.z, p.x), mix(u_uv_rect.y, u_uv_rect.w, 1.0 - p.y));\n"
    "    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
    "}\n";

// Plain, sharp bilinear, bicubic (Catmull-Rom through nine filtered taps)
// and area filtering, then scanlines and gamma. The rectangle maps the
// source exactly (a window pixel's centre lands where it lies in the
// source); taps stay inside u_uv_clamp, half a texel within it, so
// filtering never reaches the VRAM beside the picture.
const char *const kPresentFs =
    "#version 330\n"
    "in vec2 v_uv;\n"
    "uniform sampler2D u_tex;\n"
    "uniform vec2 u_tex_size;\n"
    "uniform vec2 u_sharp_scale;\n"
    "uniform int u_sharp;\n"
    "uniform vec4 u_uv_clamp;\n"
    "out vec4 frag;\n" GLR_POST_STAGE
    "vec2 lo() { return u_uv_clamp.xy; }\n"
    "vec2 hi() { return u_uv_clamp.zw; }\n"
    "vec4 sharp_bilinear(vec2 uv) {\n"
    "    vec2 scale = max(u_sharp_scale, vec2(1.0));\n"
    "    vec2 texel = uv * u_tex_size;\n"
    "    vec2 tf = floor(texel);\n"
    "    vec2 cd = texel - tf - 0.5;\n"
    "    vec2 band = 0.5 - 0.5 / scale;\n"
    "    vec2 f = (cd - clamp(cd, -band, band)) * scale + 0.5;\n"
    "    return texture(u_tex, clamp((tf + f) / u_tex_size, lo(), hi()));\n"
    "}\n"
    "vec4 bicubic(vec2 uv) {\n"
    "    vec2 s = uv * u_tex_size;\n"
    "    vec2 t1 = floor(s - 0.5) + 0.5;\n"
    "    vec2 f = s - t1;\n"
    "    vec2 w0 = f * (-0.5 + f * (1.0 - 0.5 * f));\n"
    "    vec2 w1 = 1.0 + f * f * (-2.5 + 1.5 * f);\n"
    "    vec2 w2 = f * (0.5 + f * (2.0 - 1.5 * f));\n"
    "    vec2 w3 = f * f * (-0.5 + 0.5 * f);\n"
    "    vec2 w12 = w1 + w2;\n"
    "    vec2 tap0 = (t1 - 1.0) / u_tex_size;\n"
    "    vec2 tap12 = (t1 + w2 / w12) / u_tex_size;\n"
    "    vec2 tap3 = (t1 + 2.0) / u_tex_size;\n"
    "    vec2 pos[3] = vec2[3](tap0, tap12, tap3);\n"
    "    vec2 wt[3] = vec2[3](w0, w12, w3);\n"
    "    vec4 sum = vec4(0.0);\n"
    "    for (int j = 0; j < 3; ++j)\n"
    "        for (int i = 0; i < 3; ++i)\n"
    "            sum += texture(u_tex, vec2(pos[i].x, pos[j].y)) * (wt[i].x * wt[j].y);\n"
    "    return sum;\n"
    "}\n"
    "vec4 area(vec2 uv) {\n"
    "    vec2 fp = 1.0 / max(u_sharp_scale, vec2(0.000001));\n"
    "    ivec2 n = ivec2(clamp(ceil(fp * 0.5), vec2(1.0), vec2(8.0)));\n"
    "    vec2 st = fp / vec2(n);\n"
    "    vec2 base = uv * u_tex_size - 0.5 * fp + 0.5 * st;\n"
    "    vec4 sum = vec4(0.0);\n"
    "    for (int j = 0; j < n.y; ++j)\n"
    "        for (int i = 0; i < n.x; ++i)\n"
    "            sum += texture(u_tex, clamp((base + vec2(i, j) * st) / u_tex_size, lo(), hi()));\n"
    "    return sum / float(n.x * n.y);\n"
    "}\n"
    "void main() {\n"
    "    vec4 c;\n"
    "    if (u_sharp == 1) c = sharp_bilinear(v_uv);\n"
    "    else if (u_sharp == 2) c = bicubic(v_uv);\n"
    "    else if (u_sharp == 3) c = area(v_uv);\n"
    "    else c = texture(u_tex, clamp(v_uv, lo(), hi()));\n"
    "    frag = vec4(post_stage(c.rgb), c.a);\n"
    "}\n";

// Frame blending: linear, or change-adaptive, where strongly changed pixels
// snap to the nearer frame instead of ghosting.
const char *const kBlendFs =
    "#version 330\n"
    "in vec2 v_uv;\n"
    "uniform sampler2D u_prev;\n"
    "uniform sampler2D u_curr;\n"
    "uniform float u_alpha;\n"
    "uniform int u_blend_mode;\n"
    "out vec4 frag;\n" GLR_POST_STAGE
    "void main() {\n"
    "    vec4 a = texture(u_prev, v_uv);\n"
    "    vec4 b = texture(u_curr, v_uv);\n"
    "    float alpha = u_alpha;\n"
    "    if (u_blend_mode == 1) {\n"
    "        vec3 d = abs(a.rgb - b.rgb);\n"
    "        float change = max(d.r, max(d.g, d.b));\n"
    "        float safe = 1.0 - smoothstep(0.08, 0.20, change);\n"
    "        alpha = mix(step(0.5, u_alpha), u_alpha, safe);\n"
    "    }\n"
    "    vec4 c = mix(a, b, alpha);\n"
    "    frag = vec4(post_stage(c.rgb), c.a);\n"
    "}\n";

}  // namespace glr
