#version 450
// Textured geometry: positions as for flat geometry, scaled by 1/weight
// when a perspective weight is given so that the perspective-corrected
// texture coordinates follow it; the texture's parameters go flat and
// rounded to the fragment stage.
layout(push_constant) uniform Push {
    layout(offset = 0) float shift;
    layout(offset = 4) float x_off;
    layout(offset = 8) float x_half;
} pc;

layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_col;
layout(location = 3) in vec2 a_page;
layout(location = 4) in vec2 a_clut;
layout(location = 5) in float a_depth;
layout(location = 6) in float a_raw;
layout(location = 7) in vec4 a_clamp;
layout(location = 8) in float a_weight;

layout(location = 0) noperspective out vec2 v_uv_affine;
layout(location = 1) smooth out vec2 v_uv_persp;
layout(location = 2) noperspective out vec4 v_col;
layout(location = 3) flat out int v_persp;
layout(location = 4) flat out ivec2 v_page;
layout(location = 5) flat out ivec2 v_clut;
layout(location = 6) flat out int v_depth;
layout(location = 7) flat out int v_raw;
layout(location = 8) flat out ivec4 v_clamp;

void main() {
    float k = a_weight > 0.0 ? 1.0 / a_weight : 1.0;
    gl_Position = vec4(k * ((a_pos.x + pc.shift + pc.x_off) / pc.x_half - 1.0), k * ((a_pos.y + pc.shift) / 256.0 - 1.0),
                       0.0, k);
    v_uv_affine = a_uv;
    v_uv_persp = a_uv;
    v_col = a_col;
    v_persp = a_weight > 0.0 ? 1 : 0;
    v_page = ivec2(a_page + 0.5);
    v_clut = ivec2(a_clut + 0.5);
    v_depth = int(a_depth + 0.5);
    v_raw = int(a_raw + 0.5);
    v_clamp = ivec4(floor(a_clamp + 0.5));
}
