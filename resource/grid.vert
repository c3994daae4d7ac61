#version 450 core

// A square of the ground plane (y = 0) about centre, extent out each way, made from the
// vertex number alone (a strip of four).
uniform mat4 matrix; // the view projection times the whole-scene orbit
uniform vec3 centre;
uniform float extent;

out vec3 ground;

const vec2 corners[4] = vec2[](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0));

void main()
{
    vec2 corner = corners[gl_VertexID];
    ground = vec3(centre.x + corner.x * extent, 0.0, centre.z + corner.y * extent);
    gl_Position = matrix * vec4(ground, 1.0);
}
