#version 450 core

// The outline round what the mask covers: a band of band_width pixels outside the
// silhouette in colour, and beyond it one pixel of rim_colour, so the band stands out on
// a background of its own colour too. Inside the silhouette nothing is drawn: the object
// keeps its own colours and texture.

uniform sampler2D mask;
uniform vec4 colour;
uniform vec4 rim_colour;
uniform float band_width;

out vec4 frag_color;

// How far the band and its rim reach, in whole pixels.
const int reach = 4;

void main()
{
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    if (texelFetch(mask, pixel, 0).r > 0.5)
        discard;
    // Most of the view lies far from the silhouette: level 2 of the mask (each texel the
    // share covered of 4 x 4 pixels) tells so from nine texels about this one, which
    // reach at least 4 pixels every way.
    ivec2 coarse_size = textureSize(mask, 2);
    ivec2 coarse = pixel / 4;
    float near = 0.0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            near = max(near, texelFetch(mask, clamp(coarse + ivec2(dx, dy), ivec2(0), coarse_size - 1), 2).r);
    if (near == 0.0)
        discard;

    ivec2 size = textureSize(mask, 0);
    float nearest = 1e9;
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            ivec2 at = pixel + ivec2(dx, dy);
            if (any(lessThan(at, ivec2(0))) || any(greaterThanEqual(at, size)))
                continue;
            if (texelFetch(mask, at, 0).r > 0.5)
                nearest = min(nearest, length(vec2(dx, dy)));
        }
    }
    if (nearest <= band_width)
        frag_color = colour;
    else if (nearest <= band_width + 1.0)
        frag_color = rim_colour;
    else
        discard;
}
