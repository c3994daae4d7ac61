// Writes the large inputs the load benchmarks read into one directory:
//   grid.obj        a wavy grid of about a million triangles, v/vt/vn on every corner,
//                   with a texture seam down the middle column (about 90 MB)
//   groups.obj      the same grid in 707 groups, one a row
//   quads.obj       the grid as quads, v/vt/vn on every corner
//   bare.obj        the grid as quads without normals (v/vt corners), its waves a few
//                   grid widths long: every face goes through the convexity test and
//                   every normal is computed, smooth across the whole surface
//   concave.obj     500 x 500 L-shaped hexagons and the squares between them, positions
//                   only: half a million non-convex faces
//   rgba4096.png    4096 x 4096 RGBA
//   rgb8192.png     8192 x 8192 RGB
// They are generated on every run instead of being kept: together they are hundreds of
// megabytes.
//
//   bench_make_inputs DIR [grid-size (707)]

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "grid_obj.h"

namespace {

// Smooth gradients with a little noise, which compresses about as well as a photograph.
bool writePng(const std::string& path, int side, int channels) {
    std::vector<unsigned char> pixels(std::size_t(side) * side * channels);
    unsigned seed = 12345;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t pixel = i / channels;
        const int x = static_cast<int>(pixel % side), y = static_cast<int>(pixel / side);
        const int channel = static_cast<int>(i % channels);
        if (channel == 3) {
            pixels[i] = static_cast<unsigned char>(200 + (x + y) % 56);
            continue;
        }
        const int smooth = (x * (channel + 1) / 16 + y * (3 - channel) / 16) % 240;
        pixels[i] = static_cast<unsigned char>(smooth + static_cast<int>((seed >> 16) % 16));
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(side);
    image.height = static_cast<png_uint_32>(side);
    image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    const bool written = png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
    if (!written) std::fprintf(stderr, "libpng: %s\n", image.message);
    return written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [grid-size]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const int grid = argc > 2 ? std::atoi(argv[2]) : 707;
    GridObjForm groups;
    groups.rowsPerGroup = 1;
    GridObjForm quads;
    quads.quads = true;
    GridObjForm bare;
    bare.normals = false;
    bare.quads = true;
    bare.gentle = true;
    if (!writeGridObj(dir + "/grid.obj", grid) || !writeGridObj(dir + "/groups.obj", grid, groups) ||
        !writeGridObj(dir + "/quads.obj", grid, quads) || !writeGridObj(dir + "/bare.obj", grid, bare) ||
        !writeConcaveTilesObj(dir + "/concave.obj", 500) || !writePng(dir + "/rgba4096.png", 4096, 4) ||
        !writePng(dir + "/rgb8192.png", 8192, 3)) {
        std::fprintf(stderr, "could not write the inputs into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
