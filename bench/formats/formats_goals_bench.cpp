// The speed goals of the editor's newer readers and writer, each against the library
// call it is built on, measured in the same run with the contenders taking turns:
//
//   formats_goals make-glb OBJ GLB       writes the .glb the load goal reads: the OBJ's
//                                        mesh as one object, by the editor's exporter
//   formats_goals jpeg FILE [rounds (7)] decodeJpegFile (RGB, as textures are decoded)
//                                        against tjDecompress2 on the same file read whole
//   formats_goals glb FILE [rounds (7)]  readGltfFile against tinygltf's LoadBinaryFromFile
//   formats_goals export DIR [rounds (7)] writeGlb of a 50-object scene and the atomic
//                                        write of its pieces against the atomic write of
//                                        the same bytes alone, held whole in one buffer
//
// Every load runs in a fresh process (bench_support's figuresFromFreshProcess): a
// process that loaded before would reuse the pages the first load faulted in. The
// export rounds run in this process; both sides write a file of the same size to the
// same folder, flushed to the disk.

#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <lodepng.h>

#include "bench_support.h"
#include "formats/atomic_file.h"
#include "formats/gltf_reader.h"
#include "formats/gltf_tinygltf.h"
#include "formats/gltf_writer.h"
#include "formats/jpeg_decoder.h"
#include "formats/obj_parser.h"
#include "grid_obj.h"

namespace {

const ImageLimits kLimits{16384, kMaxImagePixels};

std::vector<unsigned char> readWhole(const std::string& path) {
    std::vector<unsigned char> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    std::fseek(file, 0, SEEK_END);
    bytes.resize(static_cast<std::size_t>(std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
    std::fclose(file);
    return bytes;
}

// TurboJPEG's own decode of the file into RGB, the file read whole with stdio first.
bool turboJpegDecode(const std::string& path) {
    const std::vector<unsigned char> bytes = readWhole(path);
    tjhandle handle = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colour_space = 0;
    bool decoded = false;
    if (!bytes.empty() &&
        tjDecompressHeader3(handle, bytes.data(), bytes.size(), &width, &height, &subsampling, &colour_space) == 0) {
        std::unique_ptr<unsigned char, FreeDeleter> pixels(
            static_cast<unsigned char*>(std::malloc(std::size_t(width) * height * 3)));
        decoded = tjDecompress2(handle, bytes.data(), bytes.size(), pixels.get(), width, 0, height, TJPF_RGB, 0) == 0;
    }
    tjDestroy(handle);
    return decoded;
}

bool editorJpegDecode(const std::string& path) {
    return decodeJpegFile(path, kLimits, ImagePixels::RgbWhenOpaque).status == JpegStatus::Decoded;
}

bool tinygltfLoad(const std::string& path) {
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string error, warning;
    return loader.LoadBinaryFromFile(&model, &error, &warning, path) && !model.meshes.empty();
}

bool editorGltfLoad(const std::string& path) {
    const GltfScene scene = readGltfFile(path);
    return scene.status == GltfStatus::Read && !scene.objects.empty();
}

using Load = bool (*)(const std::string&);

// The milliseconds of one load in a fresh process, or a negative number when it failed.
double timedInFreshProcess(Load load, const std::string& path) {
    const std::vector<double> figures = figuresFromFreshProcess([&] {
        bool loaded = false;
        const double milliseconds = timeMilliseconds([&] { loaded = load(path); });
        return loaded ? std::vector<double>{milliseconds} : std::vector<double>{};
    });
    return figures.empty() ? -1.0 : figures[0];
}

struct Race {
    std::vector<double> baseline;
    std::vector<double> editor;
};

// Turns about, the first round unmeasured (it fills the page cache).
bool race(int rounds, const std::function<double()>& baseline, const std::function<double()>& editor, Race& race) {
    for (int round = -1; round < rounds; ++round) {
        const bool baseline_first = round % 2 == 0;
        const double first = baseline_first ? baseline() : editor();
        const double second = baseline_first ? editor() : baseline();
        const double b = baseline_first ? first : second;
        const double e = baseline_first ? second : first;
        if (b < 0 || e < 0) return false;
        if (round < 0) continue;
        race.baseline.push_back(b);
        race.editor.push_back(e);
    }
    return true;
}

std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

int jpegGoal(const std::string& path, int rounds) {
    Race times;
    if (!race(
            rounds, [&] { return timedInFreshProcess(turboJpegDecode, path); },
            [&] { return timedInFreshProcess(editorJpegDecode, path); }, times)) {
        std::fprintf(stderr, "a JPEG decode of %s failed\n", path.c_str());
        return 1;
    }
    char detail[320];
    std::snprintf(detail, sizeof detail,
                  "%s: decodeJpegFile %.0f ms (%s), tjDecompress2 on the file read whole %.0f ms (%s), RGB, %d rounds, "
                  "a process each",
                  baseName(path).c_str(), median(times.editor), rangeOf(times.editor, 0).c_str(),
                  median(times.baseline), rangeOf(times.baseline, 0).c_str(), rounds);
    printGoal("JPEG decode time vs tjDecompress2 (" + baseName(path) + ")",
              median(times.editor) / median(times.baseline), "<=", 1.1, detail);
    return 0;
}

int glbGoal(const std::string& path, int rounds) {
    Race times;
    if (!race(
            rounds, [&] { return timedInFreshProcess(tinygltfLoad, path); },
            [&] { return timedInFreshProcess(editorGltfLoad, path); }, times)) {
        std::fprintf(stderr, "a glTF load of %s failed\n", path.c_str());
        return 1;
    }
    char detail[320];
    std::snprintf(detail, sizeof detail,
                  "%s: readGltfFile %.0f ms (%s) with the file's normals, tinygltf LoadBinaryFromFile %.0f ms (%s), "
                  "%d rounds, a process each",
                  baseName(path).c_str(), median(times.editor), rangeOf(times.editor, 0).c_str(),
                  median(times.baseline), rangeOf(times.baseline, 0).c_str(), rounds);
    printGoal("glTF load time vs tinygltf (" + baseName(path) + ")", median(times.editor) / median(times.baseline),
              "<=", 1.3, detail);
    return 0;
}

int makeGlb(const std::string& obj, const std::string& glb) {
    const ObjGeometry geometry = parseObjFile(obj);
    if (geometry.indices.empty()) return 1;
    GltfExportScene scene;
    scene.meshes.push_back({"grid", &geometry});
    GltfExportObject object;
    object.name = "grid";
    object.mesh = 0;
    scene.objects.push_back(object);
    const GltfWriteResult written = writeGlb(scene);
    return written.written() && saveFileAtomically(glb, written.pieces).saved() ? 0 : 1;
}

// Noise, so the PNG is about as large as a photograph's.
std::vector<unsigned char> noisePng(unsigned side, unsigned seed) {
    std::vector<unsigned char> pixels(std::size_t{side} * side * 3);
    for (unsigned char& value : pixels) {
        seed = seed * 1103515245u + 12345u;
        value = static_cast<unsigned char>(seed >> 16);
    }
    std::vector<unsigned char> png;
    lodepng::encode(png, pixels, side, side, LCT_RGB, 8);
    return png;
}

int exportGoal(const std::string& dir, int rounds) {
    // Five grids of 5,000 to 180,000 triangles, written and read as the editor reads them.
    const int sides[] = {300, 200, 150, 100, 50};
    std::vector<ObjGeometry> meshes;
    for (const int side : sides) {
        const std::string path = dir + "/export-grid-" + std::to_string(side) + ".obj";
        if (!writeGridObj(path, side)) return 1;
        meshes.push_back(parseObjFile(path));
        std::remove(path.c_str());
    }
    const std::vector<unsigned char> textures[] = {noisePng(512, 1), noisePng(512, 2)};
    GltfExportScene scene;
    for (std::size_t m = 0; m < meshes.size(); ++m) scene.meshes.push_back({"grid " + std::to_string(m), &meshes[m]});
    for (const std::vector<unsigned char>& png : textures) scene.textures.push_back({"noise", &png, nullptr});
    std::size_t triangles = 0;
    for (int o = 0; o < 50; ++o) {
        GltfExportObject object;
        object.name = "object " + std::to_string(o);
        object.mesh = o % 5;
        object.translation = {float(o % 10), float(o / 10), 0.0f};
        object.rotationDegrees = {float(o), float(2 * o), float(3 * o)};
        object.color = {float(o % 3) / 2, float(o % 5) / 4, 1.0f, 1.0f};
        object.texture = o % 10 == 0 ? (o / 10) % 2 : -1;
        scene.objects.push_back(object);
        triangles += meshes[static_cast<std::size_t>(object.mesh)].indices.size() / 3;
    }
    // The baseline writes the same file from one buffer that holds it whole.
    const GltfWriteResult first = writeGlb(scene);
    const std::string bytes = first.bytes();
    const std::size_t pieces = first.pieces.size();
    const std::string baseline_path = dir + "/export-baseline.glb";
    const std::string editor_path = dir + "/export-editor.glb";
    Race times;
    const bool ran = race(
        rounds, [&] { return timeMilliseconds([&] { saveFileAtomically(baseline_path, bytes); }); },
        [&] {
            bool written = false;
            const double milliseconds = timeMilliseconds([&] {
                const GltfWriteResult result = writeGlb(scene);
                written = result.written() && saveFileAtomically(editor_path, result.pieces).saved();
            });
            return written ? milliseconds : -1.0;
        },
        times);
    std::remove(baseline_path.c_str());
    std::remove(editor_path.c_str());
    if (!ran) return 1;
    char detail[320];
    std::snprintf(detail, sizeof detail,
                  "50 objects of 5 meshes (%zu triangles drawn), 2 PNG textures, %.1f MB: writeGlb and the atomic "
                  "write of its %zu pieces %.1f ms (%s), the atomic write of the file from one buffer alone "
                  "%.1f ms (%s), %d rounds",
                  triangles, bytes.size() / 1e6, pieces, median(times.editor), rangeOf(times.editor, 1).c_str(),
                  median(times.baseline), rangeOf(times.baseline, 1).c_str(), rounds);
    printGoal("glTF export time vs writing its bytes", median(times.editor) / median(times.baseline), "<=", 1.5,
              detail);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 7;
    if (mode == "make-glb" && argc > 3) return makeGlb(argv[2], argv[3]);
    if (mode == "jpeg" && argc > 2) return jpegGoal(argv[2], rounds);
    if (mode == "glb" && argc > 2) return glbGoal(argv[2], rounds);
    if (mode == "export" && argc > 2) return exportGoal(argv[2], rounds);
    std::fprintf(stderr, "usage: %s make-glb OBJ GLB | jpeg FILE [rounds] | glb FILE [rounds] | export DIR [rounds]\n",
                 argv[0]);
    return 2;
}
