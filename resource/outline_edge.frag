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
    // Most of the view lies far from the silhouette: level 3 of the mask (each texel the
    // share covered of 8 x 8 pixels) tells so from the two by two of its texels that hold
    // every pixel within reach of this one.
    ivec2 coarse_size = textureSize(mask, 3);
    ivec2 low = clamp((pixel - reach) / 8, ivec2(0), coarse_size - 1);
    ivec2 high = clamp((pixel + reach) / 8, ivec2(0), coarse_size - 1);
    float near = max(max(texelFetch(mask, low, 3).r, texelFetch(mask, high, 3).r),
                     max(texelFetch(mask, ivec2(low.x, high.y), 3).r, texelFetch(mask, ivec2(high.x, low.y), 3).r));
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
