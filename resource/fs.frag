#version 450 core

in vec2 frag_texcoord;
in vec3 frag_normal;
flat in vec4 frag_object_color;

uniform int have_texture;
uniform sampler2D text;

out vec4 frag_color;

// The light comes from the viewer's side, a little from above and to the right.
const vec3 light_direction = normalize(vec3(0.4, 0.5, 1.0));
const float ambient = 0.25;

void main()
{
    float light = 1.0;
    if (dot(frag_normal, frag_normal) > 1e-12) {
        vec3 n = normalize(frag_normal);
        light = ambient + (1.0 - ambient) * max(dot(n, light_direction), 0.0);
    }
    vec4 base = frag_object_color;
    if (have_texture == 1)
        base *= texture(text, frag_texcoord);
    frag_color = vec4(base.rgb * light, base.a);
}
