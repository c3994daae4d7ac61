// Times the editor's OBJ parse against a bare tinyobj::LoadObj (no triangulation), and its
// PNG decode against lodepng::decode, on inputs generated at start-up. Compare each pair's
// times as a ratio; the inputs are never committed.
//
//   gpu_load_bench [--grid=N] [--image=N] [benchmark flags]

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <lodepng.h>
#include <malloc.h>
#include <tiny_obj_loader.h>

#include "formats/obj_parser.h"
#include "formats/png_decoder.h"
#include "grid_obj.h"

namespace {

int gridSize = 300;   // a grid of N x N quads, 2 N^2 triangles
int imageSize = 2048; // an N x N RGBA image
std::string objPath;
std::string pngPath;

// Smooth gradients with a little noise, which compresses about as well as a photograph.
void writeImage(const std::string& path, int n) {
    std::vector<unsigned char> rgba(std::size_t(n) * n * 4);
    unsigned seed = 12345;
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t pixel = i / 4;
        const int x = static_cast<int>(pixel % n), y = static_cast<int>(pixel / n), channel = static_cast<int>(i % 4);
        const int smooth = channel == 3 ? 255 : (x * (channel + 1) / 8 + y * (3 - channel) / 8) % 240;
        rgba[i] = static_cast<unsigned char>(channel == 3 ? 255 : smooth + static_cast<int>((seed >> 16) % 16));
    }
    lodepng_encode32_file(path.c_str(), rgba.data(), n, n);
}

void BM_TinyObjLoadObj(benchmark::State& state) {
    for (auto _ : state) {
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warn, err;
        tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, objPath.c_str(), nullptr, false);
        benchmark::DoNotOptimize(shapes.data());
    }
}

void BM_ParseObjFile(benchmark::State& state) {
    for (auto _ : state) {
        ObjGeometry geometry = parseObjFile(objPath);
        benchmark::DoNotOptimize(geometry.indices.data());
    }
}

void BM_LodePngDecode(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<unsigned char> rgba;
        unsigned width = 0, height = 0;
        lodepng::decode(rgba, width, height, pngPath);
        benchmark::DoNotOptimize(rgba.data());
    }
}

void BM_DecodePngFile(benchmark::State& state) {
    for (auto _ : state) {
        DecodedPng image = decodePngFile(pngPath, PngLimits{16384, kMaxImagePixels});
        benchmark::DoNotOptimize(image.rgba.get());
    }
}

BENCHMARK(BM_TinyObjLoadObj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseObjFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LodePngDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePngFile)->Unit(benchmark::kMillisecond);

// Takes this program's own flags out of argv before the benchmark library sees it.
void takeOwnFlags(int& argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--grid=", 7) == 0)
            gridSize = std::atoi(argv[i] + 7);
        else if (std::strncmp(argv[i], "--image=", 8) == 0)
            imageSize = std::atoi(argv[i] + 8);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
}

} // namespace

int main(int argc, char** argv) {
    takeOwnFlags(argc, argv);
    // Keep freed memory in the process: otherwise glibc hands large buffers back to the
    // kernel or not depending on the order of frees, and the page faults of refilling them
    // swamp the work being compared.
    mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, -1);
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    objPath = (dir / "editor-bench-grid.obj").string();
    pngPath = (dir / "editor-bench-image.png").string();
    if (!writeGridObj(objPath, gridSize)) {
        std::fprintf(stderr, "Cannot write %s\n", objPath.c_str());
        return 1;
    }
    writeImage(pngPath, imageSize);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(objPath);
    std::filesystem::remove(pngPath);
    return 0;
}
