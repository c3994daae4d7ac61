// The names scenes and images are saved under.

#include <gtest/gtest.h>

#include "app/save_names.h"

namespace {

TEST(SaveNames, ASceneWithoutAnExtensionGetsJsonAnImageMustBeAPng) {
    const struct {
        const char* typed;
        const char* scene; // as a scene is saved
        const char* image; // as an image is saved; null: refused
    } rows[] = {
        {"mine", "mine.json", "mine.png"},
        {"mine.json", "mine.json", nullptr},
        {"/tmp/a folder/mine", "/tmp/a folder/mine.json", "/tmp/a folder/mine.png"},
        {"shot.png", "shot.png", "shot.png"},
        {"SHOT.PNG", "SHOT.PNG", "SHOT.PNG"},
        {"grid_big.obj", "grid_big.obj", nullptr}, // a picture never replaces a model
        {"scene.", "scene.json", "scene.png"},
        {"v1.2/mine", "v1.2/mine.json", "v1.2/mine.png"}, // a dot in a folder's name is no extension
        {".hidden", ".hidden.json", ".hidden.png"},
        {"archive.tar.gz", "archive.tar.gz", nullptr},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.scene, sceneFileName(row.typed)) << row.typed;
        const std::optional<std::string> image = imageFileName(row.typed);
        if (row.image == nullptr) {
            EXPECT_FALSE(image.has_value()) << row.typed << " gave " << image.value_or("");
        } else {
            EXPECT_EQ(row.image, image.value_or("(refused)")) << row.typed;
        }
    }
}

} // namespace
