#version 450 core

in vec4 vertex_colour;

out vec4 frag_color;

// Flat colours, unlit: a handle reads the same in any light.
void main()
{
    frag_color = vertex_colour;
}
