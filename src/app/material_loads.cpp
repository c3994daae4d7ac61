/*
 * Reads an OBJ model's materials in two stages, so that decoding stays apart from the work that
 * needs the GL context and the scene. The first stage fills a ModelMaterialReads with libraries,
 * index ranges and decoded pixels, and touches no scene. The second turns each range into a
 * MeshPart, uploading a texture when the first part that needs it comes up. Indexes link the two:
 * a part names a material, and textureOfMaterial leads from that to a texture.
 */
#include "app/material_loads.h"

#include <filesystem>
#include <unordered_map>

#include "app/messages.h"
#include "gl/texture.h"

namespace {

std::string fileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

MaterialTextureRead readMaterialTexture(const std::string& path, const ImageLimits& limits,
                                        const std::function<bool()>& stop) {
    // Failures are recorded in the result rather than posted, since only the later stage reports
    // them.
    MaterialTextureRead read;
    read.file = resolveFile(path);
    RegularFile file;
    if (file.open(read.file.path) != FileOpenStatus::Opened) {
        read.failure = nothingAt(read.file.path) ? kNothingThere : "it cannot be read";
        return read;
    }
    // The decoder's callback returns true to go on, the reverse of stop; an empty stop never
    // interrupts.
    read.image = decodeTextureFile(file, limits, ImagePixels::RgbWhenOpaque,
                                   [&stop](std::uint64_t) { return !(stop && stop()); });
    if (read.image.status != TextureStatus::Decoded) {
        read.failure = describeTextureFailure(read.image, limits);
        return read;
    }
    read.translucent = hasTranslucentPixels(read.image);
    return read;
}

// The texture a read gave, found in the library or uploaded into it; null, after a
// warning, for one that could not be read.
TextureRef textureOfRead(Scene& scene, MaterialTextureRead& read, const std::string& model_path) {
    // Checked before the failure, so a file the library already holds is used even if this read of
    // it failed.
    if (const TextureRef found = scene.textures.findSource(read.file.identity)) return found;
    if (!read.failure.empty()) {
        postMessage(MessageKind::Warning,
                    "Loaded " + model_path + " without the texture " + read.file.path + ": " + read.failure);
        return nullptr;
    }
    if (!read.image.hasPixels()) return nullptr;
    const Texture2D texture = uploadTexture2D(read.image);
    if (!texture.valid()) return nullptr;
    // The pixels are on the GPU now, so the decoded copy is let go before the next texture is
    // uploaded.
    read.image.rgba.reset();
    return scene.textures.add(textureAssetForFile(texture, fileNameOf(read.file.path), read.file, read.translucent));
}

} // namespace

ModelMaterialReads readModelMaterials(const std::string& obj_path, const ObjGeometry& geometry,
                                      const ImageLimits& limits, const std::function<bool()>& stop) {
    ModelMaterialReads reads;
    if (geometry.materialGroups.empty() || geometry.materialLibraries.empty()) return reads;
    reads.libraries = readMaterialLibraries(obj_path, geometry.materialLibraries);
    reads.parts = materialParts(geometry.materialGroups, reads.libraries);
    if (reads.parts.empty()) return reads;
    std::unordered_map<std::string, int> texture_of_path;
    for (const MtlMaterial& material : reads.libraries.materials) {
        int texture = -1;
        if (!material.diffuseTexture.empty() && !(stop && stop())) {
            // The index offered is the one the next push_back will fill; a path seen before keeps
            // its first index. Materials naming a.png, b.png and a.png get 0, 1 and 0, with two
            // files read.
            const auto [found, added] =
                texture_of_path.emplace(material.diffuseTexture, static_cast<int>(reads.textures.size()));
            if (added) reads.textures.push_back(readMaterialTexture(material.diffuseTexture, limits, stop));
            texture = found->second;
        }
        // Pushed for every material, even without a texture or after a stop, so that this list
        // stays parallel to libraries.materials.
        reads.textureOfMaterial.push_back(texture);
    }
    return reads;
}

std::vector<MeshPart> modelMaterialParts(Scene& scene, ModelMaterialReads& reads, const std::string& model_path) {
    for (const std::string& warning : reads.libraries.warnings)
        postMessage(MessageKind::Warning, "Loaded " + model_path + " without some of its materials: " + warning);
    std::vector<TextureRef> textures(reads.textures.size());
    // A null texture may mean either not yet tried or failed; this tells them apart, so a broken
    // file shared by several parts is warned about once.
    std::vector<bool> tried(reads.textures.size(), false);
    std::vector<MeshPart> parts;
    parts.reserve(reads.parts.size());
    for (const ObjMaterialPart& read : reads.parts) {
        MeshPart part;
        part.firstIndex = read.firstIndex;
        part.indexCount = read.indexCount;
        // A range with a negative material keeps MeshPart's defaults.
        if (read.material >= 0) {
            const MtlMaterial& material = reads.libraries.materials[static_cast<std::size_t>(read.material)];
            part.hasMaterial = true;
            part.color = glm::vec4(material.diffuse, material.opacity);
            const int texture = reads.textureOfMaterial[static_cast<std::size_t>(read.material)];
            if (texture >= 0) {
                const auto at = static_cast<std::size_t>(texture);
                if (!tried[at]) textures[at] = textureOfRead(scene, reads.textures[at], model_path);
                tried[at] = true;
                part.texture = textures[at];
                const TexturePlacement placement = texturePlacement(material.diffuseTextureOptions);
                part.textureScale = placement.scale;
                part.textureOffset = placement.offset;
            }
        }
        parts.push_back(std::move(part));
    }
    return parts;
}
