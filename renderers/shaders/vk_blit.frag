#version 450
// Texel copies: the destination pixel divided by the source divisor plus
// the source offset picks the texel; the mask passes skip by its alpha.
layout(push_constant) uniform Push {
    layout(offset = 4) int pass;      // 0 all, 1 skip mask set, 2 skip mask clear
    layout(offset = 8) int mask_set;  // non-zero: every written pixel gets the mask bit
    layout(offset = 12) int divisor;
    layout(offset = 16) ivec2 src_off;
} pc;

layout(set = 0, binding = 0) uniform sampler2D u_src;
layout(location = 0) out vec4 o_col;

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy) / pc.divisor + pc.src_off;
    vec4 t = texelFetch(u_src, p, 0);
    bool mask = t.a >= 0.5;
    if (pc.pass == 1 && mask) discard;
    if (pc.pass == 2 && !mask) discard;
    o_col = vec4(t.rgb, (mask || pc.mask_set != 0) ? 1.0 : 0.0);
}
