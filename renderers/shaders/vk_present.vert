#version 450
// One triangle over the whole viewport, uv 0 to 1 across it.
layout(location = 0) out vec2 v_uv;

void main() {
    v_uv = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    gl_Position = vec4(2.0 * v_uv - 1.0, 0.0, 1.0);
}
