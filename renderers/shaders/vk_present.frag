#version 450
// The shown image's source rectangle (normalised) stretched over the
// viewport, opaque. The rectangle maps exactly, so every window pixel
// samples where its centre lies; taps are clamped half a texel of the
// image inside the rectangle, so smoothing never reaches past its edges.
layout(push_constant) uniform Push {
    layout(offset = 0) vec4 rect;  // left u, top v, right u, bottom v
} pc;

layout(set = 0, binding = 0) uniform sampler2D u_image;
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 o_col;

void main() {
    vec2 uv = pc.rect.xy + (pc.rect.zw - pc.rect.xy) * v_uv;
    vec2 half_texel = 0.5 / vec2(textureSize(u_image, 0));
    vec2 lo = min(pc.rect.xy, pc.rect.zw) + half_texel;
    vec2 hi = max(pc.rect.xy, pc.rect.zw) - half_texel;
    o_col = vec4(texture(u_image, clamp(uv, lo, min(hi, max(lo, hi)))).rgb, 1.0);
}
