#include "app/scene_image.h"

#include <vector>

#include <glad/gl.h>

#include "formats/png_encoder.h"
#include "app/messages.h"

namespace {

std::string pendingPath;

} // namespace

void requestSceneImage(const std::string& path) { pendingPath = path; }

void saveRequestedSceneImage(int width, int height) {
    if (pendingPath.empty()) return;
    const std::string path = pendingPath;
    pendingPath.clear();
    if (width <= 0 || height <= 0) {
        postMessage(MessageKind::Error, "Could not save the image " + path + ": the window shows nothing");
        return;
    }
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    // Rows of RGB are not a multiple of 4 bytes wide in general.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    const std::string failure =
        savePixelsAsPng(path, pixels, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!failure.empty()) {
        postMessage(MessageKind::Error, "Could not save the image " + path + ": " + failure);
        return;
    }
    postMessage(MessageKind::Info,
                "Saved the image " + path + " (" + std::to_string(width) + "x" + std::to_string(height) + ")");
}
