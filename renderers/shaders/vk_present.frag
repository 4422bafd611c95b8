#version 450
// The shown image's source rectangle (normalised) stretched over the
// viewport, opaque.
layout(push_constant) uniform Push {
    layout(offset = 0) vec4 rect;  // left u, top v, right u, bottom v
} pc;

layout(set = 0, binding = 0) uniform sampler2D u_image;
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 o_col;

void main() {
    vec2 uv = pc.rect.xy + (pc.rect.zw - pc.rect.xy) * v_uv;
    o_col = vec4(texture(u_image, uv).rgb, 1.0);
}
