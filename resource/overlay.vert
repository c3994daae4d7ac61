#version 450 core

layout(location = 0) in vec3 position;
layout(location = 1) in vec4 colour;

uniform mat4 matrix;

out vec4 vertex_colour;

void main()
{
    vertex_colour = colour;
    gl_Position = matrix * vec4(position, 1.0);
}
