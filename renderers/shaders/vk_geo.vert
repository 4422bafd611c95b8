#version 450
// Flat and Gouraud geometry: VRAM pixel positions to clip space over the
// target's width (scaled VRAM or a native-wide surface) and 512 rows.
layout(push_constant) uniform Push {
    layout(offset = 0) float shift;   // pixel-centre shift
    layout(offset = 4) float x_off;   // x offset of the target
    layout(offset = 8) float x_half;  // half the target's width in VRAM pixels
} pc;

layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec4 a_col;
layout(location = 0) noperspective out vec4 v_col;

void main() {
    gl_Position = vec4((a_pos.x + pc.shift + pc.x_off) / pc.x_half - 1.0, (a_pos.y + pc.shift) / 256.0 - 1.0, 0.0, 1.0);
    v_col = a_col;
}
