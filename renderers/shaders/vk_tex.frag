#version 450
// Textured fragments: texels looked up one by one in the raw 16-bit VRAM
// mirror (4-bit and 8-bit through the CLUT, 15-bit direct), with the
// texture window or the UV clamp, optional four-tap filtering, the mask
// passes and colour modulation. A texel of 0 is transparent.
layout(push_constant) uniform Push {
    layout(offset = 0) float shift;
    layout(offset = 12) int pass;      // 0 all, 1 mask clear only, 2 mask set only
    layout(offset = 16) int mask_set;  // 1: every written pixel gets the mask bit
    layout(offset = 20) int filtering; // 0 nearest, else four taps
    layout(offset = 32) ivec4 twin;    // mask x, mask y, offset x, offset y (8-texel units)
} pc;

layout(set = 0, binding = 0) uniform usampler2D u_raw;

layout(location = 0) noperspective in vec2 v_uv_affine;
layout(location = 1) smooth in vec2 v_uv_persp;
layout(location = 2) noperspective in vec4 v_col;
layout(location = 3) flat in int v_persp;
layout(location = 4) flat in ivec2 v_page;
layout(location = 5) flat in ivec2 v_clut;
layout(location = 6) flat in int v_depth;
layout(location = 7) flat in int v_raw;
layout(location = 8) flat in ivec4 v_clamp;

layout(location = 0) out vec4 o_col;

uint raw_at(int x, int y) { return texelFetch(u_raw, ivec2(x & 1023, y & 511), 0).r; }

uint texel(int u, int v) {
    u &= 255;
    v &= 255;
    if (pc.twin.x != 0 || pc.twin.y != 0) {
        u = (u & ~(8 * pc.twin.x)) | (8 * (pc.twin.z & pc.twin.x));
        v = (v & ~(8 * pc.twin.y)) | (8 * (pc.twin.w & pc.twin.y));
    } else {
        u = clamp(u, v_clamp.x, v_clamp.z);
        v = clamp(v, v_clamp.y, v_clamp.w);
    }
    if (v_depth == 0) {
        uint word = raw_at(v_page.x + (u >> 2), v_page.y + v);
        int index = int((word >> uint(4 * (u & 3))) & 15u);
        return raw_at(v_clut.x + index, v_clut.y);
    }
    if (v_depth == 1) {
        uint word = raw_at(v_page.x + (u >> 1), v_page.y + v);
        int index = int((word >> uint(8 * (u & 1))) & 255u);
        return raw_at(v_clut.x + index, v_clut.y);
    }
    return raw_at(v_page.x + u, v_page.y + v);
}

vec3 rgb5(uint t) { return vec3(float(t & 31u), float((t >> 5) & 31u), float((t >> 10) & 31u)); }

void main() {
    vec2 uv = v_persp != 0 ? v_uv_persp : v_uv_affine;
    vec3 colour;
    float mask;
    if (pc.filtering == 0) {
        uint t = texel(int(floor(uv.x)), int(floor(uv.y)));
        if (t == 0u) discard;
        colour = rgb5(t) / 31.0;
        mask = float((t >> 15) & 1u);
    } else {
        vec2 p = uv + pc.shift;
        int i = int(floor(p.x)), j = int(floor(p.y));
        float du = p.x - float(i) - 0.5, dv = p.y - float(j) - 0.5;
        int sx = du < 0.0 ? -1 : 1, sy = dv < 0.0 ? -1 : 1;
        float wu = abs(du), wv = abs(dv);
        uint t00 = texel(i, j);
        if (t00 == 0u) discard;
        uint t10 = texel(i + sx, j), t01 = texel(i, j + sy), t11 = texel(i + sx, j + sy);
        float w00 = (1.0 - wu) * (1.0 - wv);
        float w10 = t10 == 0u ? 0.0 : wu * (1.0 - wv);
        float w01 = t01 == 0u ? 0.0 : (1.0 - wu) * wv;
        float w11 = t11 == 0u ? 0.0 : wu * wv;
        float sum = w00 + w10 + w01 + w11;
        vec3 c = w00 * rgb5(t00) + w10 * rgb5(t10) + w01 * rgb5(t01) + w11 * rgb5(t11);
        float m = w00 * float(t00 >> 15) + w10 * float(t10 >> 15) + w01 * float(t01 >> 15) + w11 * float(t11 >> 15);
        colour = (c / 31.0) / sum;
        mask = m / sum >= 0.5 ? 1.0 : 0.0;
    }
    if (pc.pass == 1 && mask == 1.0) discard;
    if (pc.pass == 2 && mask == 0.0) discard;
    if (v_raw == 0) colour = clamp(2.0 * colour * v_col.rgb, 0.0, 1.0);
    o_col = vec4(colour, (mask == 1.0 || pc.mask_set == 1) ? 1.0 : 0.0);
}
