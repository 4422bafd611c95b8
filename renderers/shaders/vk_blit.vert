#version 450
// A rectangle of six vertices over the destination (VRAM pixels) of the
// scaled VRAM.
layout(push_constant) uniform Push {
    layout(offset = 0) float shift;
    layout(offset = 32) ivec4 dst;  // x0, y0, x1, y1
} pc;

const vec2 kCorners[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(0.0, 1.0), vec2(1.0, 0.0), vec2(0.0, 1.0),
                                 vec2(1.0, 1.0));

void main() {
    vec2 c = kCorners[gl_VertexIndex];
    vec2 lo = vec2(pc.dst.xy), hi = vec2(pc.dst.zw);
    vec2 p = lo + (hi - lo) * c;
    gl_Position = vec4((p.x + pc.shift) / 512.0 - 1.0, (p.y + pc.shift) / 256.0 - 1.0, 0.0, 1.0);
}
