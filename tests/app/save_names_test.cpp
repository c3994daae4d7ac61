// The names scenes, images and exports are saved under.

#include <gtest/gtest.h>

#include "app/save_names.h"

namespace {

void expectNameOrRefusal(const char* expected, const std::optional<std::string>& name, const char* typed) {
    if (expected == nullptr) {
        EXPECT_FALSE(name.has_value()) << typed << " gave " << name.value_or("");
    } else {
        EXPECT_EQ(expected, name.value_or("(refused)")) << typed;
    }
}

TEST(SaveNames, ASceneWithoutAnExtensionGetsJsonAnImageMustBeAPngAnExportAGlb) {
    const struct {
        const char* typed;
        const char* scene; // as a scene is saved
        const char* image; // as an image is saved; null: refused
        const char* glb;   // as a scene is exported; null: refused
    } rows[] = {
        {"mine", "mine.json", "mine.png", "mine.glb"},
        {"mine.json", "mine.json", nullptr, nullptr}, // an export never replaces a scene
        {"/tmp/a folder/mine", "/tmp/a folder/mine.json", "/tmp/a folder/mine.png", "/tmp/a folder/mine.glb"},
        {"shot.png", "shot.png", "shot.png", nullptr},
        {"SHOT.PNG", "SHOT.PNG", "SHOT.PNG", nullptr},
        {"out.glb", "out.glb", nullptr, "out.glb"},
        {"OUT.GLB", "OUT.GLB", nullptr, "OUT.GLB"},
        {"grid_big.obj", "grid_big.obj", nullptr, nullptr}, // a picture never replaces a model
        {"scene.", "scene.json", "scene.png", "scene.glb"},
        {"v1.2/mine", "v1.2/mine.json", "v1.2/mine.png", "v1.2/mine.glb"}, // a dot in a folder's name is no extension
        {".hidden", ".hidden.json", ".hidden.png", ".hidden.glb"},
        {"archive.tar.gz", "archive.tar.gz", nullptr, nullptr},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.scene, sceneFileName(row.typed)) << row.typed;
        expectNameOrRefusal(row.image, imageFileName(row.typed), row.typed);
        expectNameOrRefusal(row.glb, glbFileName(row.typed), row.typed);
    }
}

} // namespace
