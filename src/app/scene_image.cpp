/*
 * Saves a picture of the scene in two steps: a request stores the path, and a later call within
 * the frame reads the back buffer and writes the PNG. The stored path is the only link between
 * them, so a second request before the save replaces the first.
 */
#include "app/scene_image.h"

#include <vector>

#include "app/messages.h"
#include "formats/png_encoder.h"
#include "gl/read_back.h"

namespace {

std::string pendingPath;

} // namespace

void requestSceneImage(const std::string& path) { pendingPath = path; }

void saveRequestedSceneImage(int width, int height) {
    if (pendingPath.empty()) return;
    const std::string path = pendingPath;
    // Cleared before the attempt, so a save that fails is reported once instead of being tried
    // again every frame.
    pendingPath.clear();
    if (width <= 0 || height <= 0) {
        postMessage(MessageKind::Error, "Could not save the image " + path + ": the window shows nothing");
        return;
    }
    const std::vector<unsigned char> pixels = readBackBufferRgb(width, height);
    const PngSaveResult saved =
        savePixelsAsPng(path, pixels, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!saved.saved()) {
        postMessage(MessageKind::Error, "Could not save the image " + path + ": " + describePngSave(saved));
        return;
    }
    postMessage(MessageKind::Info,
                "Saved the image " + path + " (" + std::to_string(width) + "x" + std::to_string(height) + ")");
}
