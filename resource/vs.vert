#version 450 core

layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texcoord;
layout(location = 2) in vec3 normal;

uniform mat4 vp;
uniform mat4 model;

out vec2 frag_texcoord;
out vec3 frag_normal;

void main()
{
    frag_texcoord = texcoord;
    // A mesh without normals leaves attribute 2 at its constant (0, 0, 0): the fragment
    // stage then shades it flat.
    frag_normal = mat3(transpose(inverse(model))) * normal;
    gl_Position = vp * model * vec4(position, 1.0);
}
