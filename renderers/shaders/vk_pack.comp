#version 450
// Packs the scaled VRAM into the raw 16-bit mirror: the top-left scaled
// pixel of each VRAM pixel to 5-5-5 with the mask bit from alpha, inside
// the inclusive rectangle (x0, y0)-(x1, y1) and VRAM only.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform Push {
    layout(offset = 0) int scale;
    layout(offset = 4) int x0;
    layout(offset = 8) int y0;
    layout(offset = 12) int x1;
    layout(offset = 16) int y1;
} pc;

layout(set = 0, binding = 0) uniform sampler2D u_vram;
layout(set = 0, binding = 1, r16ui) uniform writeonly uimage2D u_raw;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy) + ivec2(pc.x0, pc.y0);
    if (p.x > pc.x1 || p.y > pc.y1 || p.x >= 1024 || p.y >= 512) return;
    vec4 c = texelFetch(u_vram, p * pc.scale, 0);
    uint r = uint(255.0 * c.r + 0.5) >> 3;
    uint g = uint(255.0 * c.g + 0.5) >> 3;
    uint b = uint(255.0 * c.b + 0.5) >> 3;
    uint v = r | (g << 5) | (b << 10) | (c.a >= 0.5 ? 0x8000u : 0u);
    imageStore(u_raw, p, uvec4(v, 0u, 0u, 0u));
}
