#version 450 core

// Grid lines every spacing units, a stronger one every ten, and the x axis (z = 0) in red
// and the z axis (x = 0) in blue; all fade out towards extent from centre. Each line is
// about a pixel wide however far away it lies, from the screen-space derivatives.

in vec3 ground;

uniform vec3 centre;
uniform float extent;
uniform float spacing;
uniform vec3 line_colour;
uniform vec3 x_axis_colour;
uniform vec3 z_axis_colour;

out vec4 frag_color;

// 1 on a line of the lattice at coord's integers, falling to 0 a pixel away.
float onLine(vec2 coord)
{
    vec2 width = max(fwidth(coord), vec2(1e-6));
    vec2 away = abs(fract(coord - 0.5) - 0.5) / width;
    return 1.0 - min(min(away.x, away.y), 1.0);
}

// 1 on the line where value is 0, falling to 0 a pixel away.
float onZero(float value)
{
    return 1.0 - min(abs(value) / max(fwidth(value), 1e-6), 1.0);
}

void main()
{
    vec2 coord = ground.xz / spacing;
    // Where cells shrink to a few pixels the minor lines would run together: they fade.
    float cell_pixels = 1.0 / max(max(fwidth(coord).x, fwidth(coord).y), 1e-6);
    float minor = onLine(coord) * smoothstep(3.0, 8.0, cell_pixels);
    float major = onLine(coord / 10.0);
    float along_x = onZero(ground.z);
    float along_z = onZero(ground.x);
    float fade = 1.0 - smoothstep(0.5 * extent, extent, distance(ground.xz, centre.xz));

    vec3 colour = line_colour;
    float opacity = max(minor * 0.3, major * 0.55);
    if (along_x > 0.0) {
        colour = mix(colour, x_axis_colour, along_x);
        opacity = max(opacity, along_x * 0.9);
    }
    if (along_z > 0.0) {
        colour = mix(colour, z_axis_colour, along_z);
        opacity = max(opacity, along_z * 0.9);
    }
    opacity *= fade;
    if (opacity < 0.004)
        discard;
    frag_color = vec4(colour, opacity);
}
