// How fast and in how much memory the editor decodes a PNG texture, against libpng's
// simplified API and libspng on the same file:
//
//   gpu_png_goals FILE [rounds (7)]
//
// Contenders: the editor's decode alone (decodePngFile, as the loader thread decodes),
// the editor's whole load (loadTexture2D and the GL done with it, in a hidden GL window),
// libpng's simplified API into RGBA, and libspng into the file's own 8-bit RGB or RGBA;
// for an RGB file also the editor's decode and libspng's into RGBA.
// Every load runs in a fresh process (run again as "once CONTENDER FILE"), after one
// unmeasured load in that process that frees its memory again: on a virtual machine a
// big image's load is mostly page faults, which are taken anew once the memory has gone
// back to the system. The contenders take turns within a round, each round starting
// with the next one, so the machine's noise falls on all of them; a first unmeasured
// round fills the page cache. Each child reports its time and its peak memory (VmHWM
// less the RSS it started the load with); the medians are compared.
//
// libpng and libspng are the benchmark's yardsticks only; the editor decodes with LodePNG
// and its own one-pass path.

#include <png.h>
#include <spng.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <glad/gl.h>

#include "bench_support.h"
#include "formats/png_decoder.h"
#include "gl/texture.h"

namespace {

// libpng's simplified API into RGBA, the form loadTexture2D hands to the GL.
bool libpngDecode(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    std::unique_ptr<png_byte[]> pixels(new png_byte[PNG_IMAGE_SIZE(image)]);
    const bool read = png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr) != 0;
    png_image_free(&image);
    return read;
}

// libspng reading the file through stdio, into 8-bit RGBA for an RGBA file and 8-bit
// RGB for an RGB one (the same pixels the editor keeps), or into RGBA whatever the file.
bool libspngDecodeAs(const std::string& path, bool rgba) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    spng_ctx* context = spng_ctx_new(0);
    bool decoded = false;
    spng_ihdr header{};
    if (context != nullptr && spng_set_png_file(context, file) == 0 && spng_get_ihdr(context, &header) == 0) {
        const int format = header.color_type == SPNG_COLOR_TYPE_TRUECOLOR && !rgba ? SPNG_FMT_RGB8 : SPNG_FMT_RGBA8;
        std::size_t size = 0;
        if (spng_decoded_image_size(context, format, &size) == 0) {
            std::unique_ptr<unsigned char[]> pixels(new unsigned char[size]);
            decoded = spng_decode_image(context, pixels.get(), size, format, 0) == 0;
        }
    }
    spng_ctx_free(context);
    std::fclose(file);
    return decoded;
}

bool libspngDecode(const std::string& path) { return libspngDecodeAs(path, false); }
bool libspngDecodeRgba(const std::string& path) { return libspngDecodeAs(path, true); }

bool editorDecode(const std::string& path) {
    return decodePngFile(path, PngLimits{16384, kMaxImagePixels}, PngPixels::RgbWhenOpaque).status ==
           PngStatus::Decoded;
}

// As a caller that wants four channels whatever the file asks for them.
bool editorDecodeRgba(const std::string& path) {
    return decodePngFile(path, PngLimits{16384, kMaxImagePixels}, PngPixels::Rgba).status == PngStatus::Decoded;
}

bool editorLoad(const std::string& path) {
    Texture2D texture = loadTexture2D(path);
    glFinish();
    const bool loaded = texture.valid();
    texture.release();
    return loaded;
}

struct Contender {
    const char* name;
    bool (*load)(const std::string& path);
    bool needsGl;
};

const Contender kContenders[] = {
    {"decodePngFile", editorDecode, false},
    {"loadTexture2D", editorLoad, true},
    {"libpng", libpngDecode, false},
    {"libspng", libspngDecode, false},
    {"decodePngFile-rgba", editorDecodeRgba, false},
    {"libspng-rgba", libspngDecodeRgba, false},
};
constexpr int kContenderCount = static_cast<int>(sizeof kContenders / sizeof kContenders[0]);

// The child: one load, then "milliseconds peak-bytes" on standard output.
int loadOnce(const std::string& which, const std::string& path) {
    for (const Contender& contender : kContenders) {
        if (which != contender.name) continue;
        if (contender.needsGl) hiddenGlWindow();
        // Once unmeasured, so that the peak is the decode's own memory and not also the
        // pages of library code first run (tens to hundreds of kilobytes, varying from run
        // to run as the kernel maps code around a fault); the image's buffers are freed
        // to the system in between, so the measured load still faults in all of its own.
        if (!contender.load(path)) return 1;
        if (!resetPeakMemory()) return 1;
        const std::uint64_t before = residentBytes();
        bool loaded = false;
        const double milliseconds = timeMilliseconds([&] { loaded = contender.load(path); });
        const std::uint64_t peak = peakResidentBytes();
        if (!loaded || peak < before) return 1;
        std::printf("%.3f %llu\n", milliseconds, static_cast<unsigned long long>(peak - before));
        return 0;
    }
    return 2;
}

struct Measures {
    std::vector<double> milliseconds;
    std::vector<double> peakBytes;
};

bool runChild(const char* self, const Contender& contender, const std::string& path, Measures& into) {
    const std::string command = std::string("'") + self + "' once " + contender.name + " '" + path + "'";
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr) return false;
    double milliseconds = 0;
    unsigned long long bytes = 0;
    const bool read = std::fscanf(child, "%lf %llu", &milliseconds, &bytes) == 2;
    if (pclose(child) != 0 || !read) return false;
    into.milliseconds.push_back(milliseconds);
    into.peakBytes.push_back(static_cast<double>(bytes));
    return true;
}

std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<double> inMegabytes(std::vector<double> bytes) {
    for (double& value : bytes) value /= 1e6;
    return bytes;
}

// Whether the file is 8-bit RGB, whose pixels a caller may want as RGBA.
bool isRgbFile(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    unsigned char head[26] = {};
    const bool read = file != nullptr && std::fread(head, 1, sizeof head, file) == sizeof head;
    if (file != nullptr) std::fclose(file);
    return read && head[24] == 8 && head[25] == 2;
}

int pngGoals(const char* self, const std::string& path, int rounds) {
    Measures measures[kContenderCount];
    // The RGBA contenders only where they differ from the others: an RGB file.
    const int contenders = isRgbFile(path) ? kContenderCount : kContenderCount - 2;
    for (int round = -1; round < rounds; ++round) {
        for (int turn = 0; turn < contenders; ++turn) {
            const int which = (turn + std::max(round, 0)) % contenders;
            Measures warm_up;
            if (!runChild(self, kContenders[which], path, round < 0 ? warm_up : measures[which])) {
                std::fprintf(stderr, "%s failed on %s\n", kContenders[which].name, path.c_str());
                return 1;
            }
        }
    }
    const Measures& decode = measures[0];
    const Measures& load = measures[1];
    const Measures& libpng = measures[2];
    const Measures& libspng = measures[3];
    const std::string name = baseName(path);
    char detail[320];

    std::snprintf(
        detail, sizeof(detail),
        "%s: loadTexture2D %.0f ms (%s) of which decoding %.0f, libpng %.0f ms (%s), %d rounds, a process each",
        name.c_str(), median(load.milliseconds), rangeOf(load.milliseconds, 0).c_str(), median(decode.milliseconds),
        median(libpng.milliseconds), rangeOf(libpng.milliseconds, 0).c_str(), rounds);
    printGoal("2 PNG load time vs libpng (" + name + ")", median(load.milliseconds) / median(libpng.milliseconds),
              "<=", 1.6, detail, ratioSpread(load.milliseconds, libpng.milliseconds));

    std::snprintf(detail, sizeof(detail),
                  "%s: decodePngFile %.0f ms (%s), libspng %.0f ms (%s), %d rounds, a process each", name.c_str(),
                  median(decode.milliseconds), rangeOf(decode.milliseconds, 0).c_str(), median(libspng.milliseconds),
                  rangeOf(libspng.milliseconds, 0).c_str(), rounds);
    printGoal("2 PNG decode time vs libspng (" + name + ")", median(decode.milliseconds) / median(libspng.milliseconds),
              "<=", 0.7, detail, ratioSpread(decode.milliseconds, libspng.milliseconds));

    std::snprintf(detail, sizeof(detail),
                  "%s: peak above start (VmHWM), decodePngFile %.1f MB (%s), libspng %.1f MB (%s), libpng %.1f MB",
                  name.c_str(), median(decode.peakBytes) / 1e6, rangeOf(inMegabytes(decode.peakBytes), 1).c_str(),
                  median(libspng.peakBytes) / 1e6, rangeOf(inMegabytes(libspng.peakBytes), 1).c_str(),
                  median(libpng.peakBytes) / 1e6);
    printGoal("2 PNG decode peak memory vs libspng (" + name + ")",
              median(decode.peakBytes) / median(libspng.peakBytes), "<=", 1.05, detail,
              ratioSpread(decode.peakBytes, libspng.peakBytes));
    if (contenders == kContenderCount) {
        const Measures& rgba = measures[4];
        const Measures& libspng_rgba = measures[5];
        std::snprintf(detail, sizeof(detail),
                      "%s as RGBA: decodePngFile %.0f ms (%s), %.1f MB; libspng into RGBA %.0f ms (%s), %.1f MB; %d "
                      "rounds, a process each",
                      name.c_str(), median(rgba.milliseconds), rangeOf(rgba.milliseconds, 0).c_str(),
                      median(rgba.peakBytes) / 1e6, median(libspng_rgba.milliseconds),
                      rangeOf(libspng_rgba.milliseconds, 0).c_str(), median(libspng_rgba.peakBytes) / 1e6, rounds);
        printGoal("2 PNG RGB decode into RGBA, time vs libspng's (" + name + ")",
                  median(rgba.milliseconds) / median(libspng_rgba.milliseconds), "<=", 1.0, detail,
                  ratioSpread(rgba.milliseconds, libspng_rgba.milliseconds));
        printGoal("2 PNG RGB decode into RGBA, peak vs libspng's (" + name + ")",
                  median(rgba.peakBytes) / median(libspng_rgba.peakBytes), "<=", 1.0, detail,
                  ratioSpread(rgba.peakBytes, libspng_rgba.peakBytes));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "once") == 0) return loadOnce(argv[2], argv[3]);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [rounds]\n", argv[0]);
        return 2;
    }
    return pngGoals(argv[0], argv[1], argc > 2 ? std::atoi(argv[2]) : 7);
}
