#version 450 core

layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texcoord;
layout(location = 2) in vec3 normal;
// An instanced draw's per-object inputs: its model matrix (locations 3 to 6) and colour.
layout(location = 3) in mat4 instance_model;
layout(location = 7) in vec4 instance_color;
// Where the instance's texture lies: read at texcoord * xy + zw.
layout(location = 8) in vec4 instance_texture_transform;

uniform mat4 vp;
// 1: every instance brings its own model and colour; 0: one object drawn with the two
// uniforms below.
uniform int instanced;
uniform mat4 model;
uniform vec3 object_color;

out vec2 frag_texcoord;
out vec3 frag_normal;
flat out vec4 frag_object_color;

void main()
{
    mat4 placed = instanced == 1 ? instance_model : model;
    frag_object_color = instanced == 1 ? instance_color : vec4(object_color, 1.0);
    frag_texcoord = instanced == 1 ? texcoord * instance_texture_transform.xy + instance_texture_transform.zw : texcoord;
    // A mesh without normals leaves attribute 2 at its constant (0, 0, 0): the fragment
    // stage then shades it flat.
    frag_normal = mat3(transpose(inverse(placed))) * normal;
    gl_Position = vp * placed * vec4(position, 1.0);
}
