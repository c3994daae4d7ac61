// The .glb writer: what it writes reads back as the same scene, here and in another
// reader (assimp), and what it refuses to write.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "formats/gltf_reader.h"
#include "formats/gltf_writer.h"
#include "formats/obj_parser.h"
#include "jpeg_fixtures.h"
#include "temp_file.h"

namespace {

// The geometry goes through the real OBJ parser. The texts below have no vn lines, so the normals
// the writer is given are those the parser computes.
ObjGeometry parsed(const std::string& text) {
    std::istringstream in(text);
    return parseObj(in);
}

// A unit cube (12 triangles) and a two-quad strip (4 triangles) with texture coordinates.
const ObjGeometry& cube() {
    // Static, so the arrays keep their addresses for the whole run: export scenes hold pointers to
    // this geometry, and a test below compares the addresses. OBJ indices count from 1, and the
    // six quads become two triangles each.
    static const ObjGeometry kCube = parsed("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
                                            "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 4 8 7 3\nf 1 5 8 4\nf 2 3 7 6\n");
    return kCube;
}

const ObjGeometry& strip() {
    // The first quad gives indices 0 to 5 and the second 6 to 11. The export fixture's two parts
    // are cut at exactly that place.
    static const ObjGeometry kStrip =
        parsed("v 0 0 0\nv 1 0 0\nv 2 0 0\nv 0 1 0\nv 1 1 0\nv 2 1 0\nvt 0 0\nvt 0.5 0\nvt 1 0\nvt 0 1\nvt 0.5 1\n"
               "vt 1 1\nf 1/1 2/2 5/5 4/4\nf 2/2 3/3 6/6 5/5\n");
    return kStrip;
}

DecodedImage checkerPixels() {
    DecodedImage image;
    image.width = 2;
    image.height = 2;
    image.channels = 4;
    // Four RGBA pixels with alphas 255, 128, 255 and 0. The last is white but fully transparent,
    // so an encoder that dropped or multiplied in the alpha would change the bytes.
    static const unsigned char kPixels[16] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 255, 255, 255, 0};
    image.rgba.reset(static_cast<unsigned char*>(std::malloc(sizeof kPixels)));
    std::memcpy(image.rgba.get(), kPixels, sizeof kPixels);
    return image;
}

// The scene points at the checker and jpeg members beside it, so a fixture must stay where it was
// built and outlive both the scene and the results written from it.
struct ExportFixture {
    DecodedImage checker = checkerPixels();
    std::vector<unsigned char> jpeg = encodeJpeg(TestJpeg{8, 8, std::vector<unsigned char>(8 * 8 * 3, 200)});
    GltfExportScene scene;

    ExportFixture() {
        // No object uses the third mesh, which should therefore be missing from the file.
        scene.meshes = {{"cube", &cube()}, {"strip", &strip()}, {"unused", &cube()}};
        // A texture comes either as the bytes of an encoded image or as decoded pixels; the other
        // pointer is null.
        scene.textures = {{"checker", nullptr, &checker}, {"photo", &jpeg, nullptr}};
        GltfExportObject red;
        red.name = "red cube";
        red.mesh = 0;
        red.translation = {1, 2, 3};
        // Turns about all three axes with a different scale on each, so a wrong order of rotation
        // or of scale and rotation shows up in the matrices.
        red.rotationDegrees = {30, 45, 60};
        red.scale = {1, 2, 0.5};
        red.color = {1, 0, 0, 1};
        GltfExportObject glass = red;
        glass.name = "glass cube";
        glass.translation = {-4, 0, 0};
        // At y = -90 the x and z turns act about the same axis, so different angles describe one
        // rotation and the reader may return others than were written.
        glass.rotationDegrees = {0, -90, 10};
        glass.color = {0.2f, 0.4f, 1, 0.5f};
        GltfExportObject again = red; // the red cube's mesh and material: its glTF mesh too
        again.name = "red cube again";
        again.translation = {0, 0, 9};
        GltfExportObject parts;
        parts.name = "textured strip";
        parts.mesh = 1;
        // The numbers are the first index, the index count, the colour and the texture: the first
        // quad in white with the checker, the second in green with the photo.
        parts.parts = {{0, 6, {1, 1, 1, 1}, 0}, {6, 6, {0, 1, 0, 1}, 1}};
        scene.objects = {red, glass, again, parts};
    }
};

// The last argument is empty because a .glb from the writer carries its buffer and images inside,
// with no files beside it to look up.
GltfScene readBack(const std::string& bytes) {
    return readGltf(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), "");
}

TEST(GltfWriter, WhatItWritesReadsBackAsTheSameObjectsTransformsColoursAndTriangles) {
    const ExportFixture fixture;
    const GltfWriteResult written = writeGlb(fixture.scene);
    ASSERT_TRUE(written.written()) << describeGltfWrite(written);
    const std::string bytes = written.bytes();
    const GltfScene scene = readBack(bytes);
    ASSERT_EQ(GltfStatus::Read, scene.status) << describeGltfFailure(scene);
    ASSERT_EQ(fixture.scene.objects.size(), scene.objects.size());
    // Objects are matched by position, so this also requires the writer and the reader to keep
    // their order.
    for (std::size_t o = 0; o < scene.objects.size(); ++o) {
        const GltfExportObject& out = fixture.scene.objects[o];
        const GltfObject& in = scene.objects[o];
        EXPECT_EQ(out.name, in.name);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(out.translation[i], in.transform.translation[i], 1e-5) << out.name;
            EXPECT_NEAR(out.scale[i], in.transform.scale[i], 1e-5) << out.name;
        }
        // The same turn, whichever angles name it (y at -90 has many).
        const glm::mat4 expected(
            composeTransform(glm::dvec3(out.translation), glm::dvec3(out.rotationDegrees), glm::dvec3(out.scale)));
        // Compares whole world matrices, column by column, instead of angles.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) EXPECT_NEAR(expected[c][r], in.world[c][r], 1e-5) << out.name;
        // The two mesh numbers index different lists. The strip is mesh 1 of the export scene, but
        // the file has a mesh for the red cube and another for the glass one before it.
        const GltfMesh& mesh = scene.meshes[static_cast<std::size_t>(in.mesh)];
        const ObjGeometry& geometry = *fixture.scene.meshes[static_cast<std::size_t>(out.mesh)].geometry;
        // Compared without a tolerance: the arrays are written as raw 32-bit values, so vertices
        // must come back in the same order and with the same bits.
        EXPECT_EQ(geometry.indices, mesh.geometry.indices) << out.name;
        EXPECT_EQ(geometry.positions, mesh.geometry.positions) << out.name;
        EXPECT_EQ(geometry.normals, mesh.geometry.normals) << out.name;
        EXPECT_EQ(geometry.texcoords, mesh.geometry.texcoords) << out.name;
    }
    // Colours, and the parts' own colours and textures.
    const auto colour_of = [&](std::size_t object, std::size_t part) {
        const GltfMesh& mesh = scene.meshes[static_cast<std::size_t>(scene.objects[object].mesh)];
        return scene.materials[static_cast<std::size_t>(mesh.parts.at(part).material)];
    };
    EXPECT_EQ(glm::vec4(1, 0, 0, 1), colour_of(0, 0).baseColor);
    EXPECT_EQ(glm::vec4(0.2f, 0.4f, 1, 0.5f), colour_of(1, 0).baseColor);
    // An alpha of 0.5 in the export colour has to turn on blending in the file; otherwise the
    // glass cube would be drawn opaque.
    EXPECT_EQ(GltfAlphaMode::Blend, colour_of(1, 0).alphaMode);
    EXPECT_EQ(scene.objects[0].mesh, scene.objects[2].mesh) << "one mesh and material: one glTF mesh";
    // colour_of returns a copy, and binding it to a const reference keeps that copy alive to the
    // end of the test.
    const GltfMaterial& checker = colour_of(3, 0);
    const GltfMaterial& photo = colour_of(3, 1);
    EXPECT_EQ(glm::vec4(0, 1, 0, 1), photo.baseColor);
    ASSERT_GE(checker.baseColorTexture, 0);
    ASSERT_GE(photo.baseColorTexture, 0);
    const DecodedTexture& checker_pixels = scene.images[static_cast<std::size_t>(checker.baseColorTexture)].pixels;
    ASSERT_TRUE(checker_pixels.hasPixels());
    // Decoded pixels have no file format yet, so the writer encodes them. PNG is lossless, which
    // lets the next checks compare all 16 bytes.
    EXPECT_EQ(ImageFileFormat::Png, checker_pixels.format);
    EXPECT_EQ(4u, checker_pixels.channels);
    EXPECT_EQ(0, std::memcmp(fixture.checker.rgba.get(), checker_pixels.rgba.get(), 16)) << "the PNG holds the pixels";
    EXPECT_EQ(ImageFileFormat::Jpeg, scene.images[static_cast<std::size_t>(photo.baseColorTexture)].pixels.format)
        << "a JPEG is embedded as it is";

    // Each distinct mesh once: the red and the glass cube are two glTF meshes (two
    // materials) over the same accessors; the unused mesh is not written.
    const std::uint32_t json_length = static_cast<unsigned char>(bytes[12]) |
                                      static_cast<unsigned char>(bytes[13]) << 8 |
                                      static_cast<unsigned char>(bytes[14]) << 16;
    // A .glb starts with a 12-byte header, then the JSON chunk's length and type in 4 bytes each,
    // so the JSON begins at byte 20. The length is little-endian; its top byte is left out above,
    // which is fine below 16 MiB.
    const nlohmann::json json = nlohmann::json::parse(bytes.substr(20, json_length));
    ASSERT_EQ(3u, json["meshes"].size());
    // Equal attributes mean the same accessor numbers, so the two cubes share one copy of their
    // vertices.
    EXPECT_EQ(json["meshes"][0]["primitives"][0]["attributes"], json["meshes"][1]["primitives"][0]["attributes"]);
    const std::size_t vertex_bytes =
        4 * (cube().positions.size() + cube().normals.size() + cube().indices.size() + strip().positions.size() +
             strip().normals.size() + strip().texcoords.size() + strip().indices.size());
    // The 200 bytes leave room for the small PNG and for padding. A second copy of the cube would
    // not fit: its 36 indices and at least 8 positions alone take 144 + 96 = 240 bytes.
    EXPECT_LT(json["buffers"][0]["byteLength"].get<std::size_t>(), vertex_bytes + fixture.jpeg.size() + 200);
}

// A file that cannot be opened gives an empty string, which the caller has to check for.
std::string fileContents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Where two files first differ, for a failure message.
std::string firstDifference(const std::string& expected, const std::string& actual) {
    if (expected == actual) return "none";
    // If one file is the start of the other, this ends at the shorter one's length. "abc" against
    // "abd" gives "at byte 2 of 3 (written 3)".
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    return "at byte " + std::to_string(at) + " of " + std::to_string(expected.size()) + " (written " +
           std::to_string(actual.size()) + ")";
}

// The file comes as pieces, the meshes' arrays among them where they lie; joined, they are
// byte for byte the files the writer made when it still copied everything into one buffer
// (kept in tests/formats/data), the fixture's scene and an empty one.
TEST(GltfWriter, ThePiecesJoinedAreTheFileWithTheMeshArraysNotCopied) {
    // Has to outlive the result below, whose pieces point into the fixture's JPEG.
    const ExportFixture fixture;
    const GltfWriteResult scene = writeGlb(fixture.scene);
    const GltfWriteResult empty = writeGlb(GltfExportScene());
    ASSERT_TRUE(scene.written() && empty.written());
    const std::string data = std::string(EDITOR_SOURCE_DIR) + "/tests/formats/data/";
    const std::string expected_scene = fileContents(data + "export_fixture.glb");
    const std::string expected_empty = fileContents(data + "export_empty.glb");
    ASSERT_FALSE(expected_scene.empty() || expected_empty.empty()) << "no files in " << data;
    // Compared inside EXPECT_TRUE so that a failure names the first differing byte instead of
    // printing two binary files. Any change to the output, even to the order of JSON keys, needs
    // new data files.
    EXPECT_TRUE(expected_scene == scene.bytes())
        << "the fixture's file differs " << firstDifference(expected_scene, scene.bytes());
    EXPECT_TRUE(expected_empty == empty.bytes())
        << "the empty scene's file differs " << firstDifference(expected_empty, empty.bytes());

    // Compares addresses, not contents: a copy would hold equal bytes but start somewhere else.
    const auto is_piece = [&](const void* data) {
        return std::any_of(scene.pieces.begin(), scene.pieces.end(),
                           [&](std::string_view piece) { return piece.data() == data; });
    };
    for (const ObjGeometry* geometry : {&cube(), &strip()}) {
        EXPECT_TRUE(is_piece(geometry->positions.data())) << "the positions were copied";
        EXPECT_TRUE(is_piece(geometry->normals.data())) << "the normals were copied";
        EXPECT_TRUE(is_piece(geometry->indices.data())) << "the indices were copied";
    }
    // The strip alone is checked here, as the cube's text has no texture coordinates.
    EXPECT_TRUE(is_piece(strip().texcoords.data())) << "the texture coordinates were copied";
    EXPECT_TRUE(is_piece(fixture.jpeg.data())) << "the JPEG's bytes were copied";
}

// What `assimp info` says of a file: its node, mesh and face counts.
std::array<long, 3> assimpCounts(const std::string& path, std::string& output) {
    // A count stays -1 if its line is never found or the command cannot be started, so it cannot
    // pass for a real count.
    std::array<long, 3> counts{-1, -1, -1};
    // 2>&1 brings error messages into the output too, so a failing test shows why assimp, or the
    // shell, gave up.
    const std::string command = "assimp info '" + path + "' 2>&1";
    // The pipe is closed on every return, which also waits for the command to end. Its exit status
    // is dropped; the caller judges by the output.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return counts;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        output += line;
        const char* const names[3] = {"Nodes:", "Meshes:", "Faces:"};
        // A label counts only at the start of a line, and its first match wins. strtol skips the
        // blanks after it and stops at the first character that is no digit, so "Faces:   28"
        // gives 28.
        for (int i = 0; i < 3; ++i)
            if (counts[i] < 0 && std::strncmp(line, names[i], std::strlen(names[i])) == 0)
                counts[i] = std::strtol(line + std::strlen(names[i]), nullptr, 10);
    }
    return counts;
}

TEST(GltfWriter, AnotherReaderReadsWhatItWritesWithTheSameNodesMeshesAndTriangles) {
    const ExportFixture fixture;
    const GltfWriteResult written = writeGlb(fixture.scene);
    ASSERT_TRUE(written.written());
    const std::string path = writeTempFile("gltf-writer/scene.glb", written.bytes());
    std::string output;
    const std::array<long, 3> counts = assimpCounts(path, output);
    // This text appears once assimp has read the file, so a missing program or a rejected file
    // stops the test here with the output, before the counts are compared.
    ASSERT_NE(std::string::npos, output.find("Node hierarchy")) << "assimp (assimp-utils, scripts/install-deps.sh) "
                                                                   "did not read the file:\n"
                                                                << output;
    // assimp adds a root node above the scene's, and counts a mesh per glTF primitive of
    // each glTF mesh: the red cube (both objects), the glass cube, the strip's two parts.
    EXPECT_EQ(static_cast<long>(fixture.scene.objects.size()) + 1, counts[0]) << output;
    EXPECT_EQ(4, counts[1]) << output;
    // Triangles per glTF mesh: 12 for the red cube, 12 for the glass one and 2 for each part of
    // the strip. The second red object adds none, because it shares its mesh.
    EXPECT_EQ(12 + 12 + 2 + 2, counts[2]) << output;
    for (const GltfExportObject& object : fixture.scene.objects)
        EXPECT_NE(std::string::npos, output.find(object.name)) << object.name << " missing in:\n" << output;
}

// Sets what the refusal cases vary and leaves the transform and colour at their defaults. A
// texture of -1 means none.
GltfExportObject objectOf(const std::string& name, int mesh, int texture = -1, std::vector<GltfExportPart> parts = {}) {
    GltfExportObject object;
    object.name = name;
    object.mesh = mesh;
    object.texture = texture;
    object.parts = std::move(parts);
    return object;
}

TEST(GltfWriter, RefusesWhatItCannotWriteAndSaysWhy) {
    // Changed copies, so that the shared static cube stays intact for the other tests.
    ObjGeometry past_end = cube();
    // The cube has 36 indices and so at most 36 vertices, which puts 99 past the end however its
    // corners are split.
    past_end.indices[5] = 99;
    ObjGeometry not_finite = cube();
    not_finite.positions[4] = std::numeric_limits<float>::infinity();
    const std::vector<unsigned char> not_an_image = {'G', 'I', 'F', '8'};
    // The scenes hold pointers to the local meshes and bytes above, which must outlive the loop.
    // In the last case the part starts at index 3 and has 40: that is no multiple of 3, and 3 + 40
    // = 43 runs past the cube's 36.
    const struct {
        const char* name;
        GltfExportScene scene;
        GltfWriteStatus status;
        std::string why;
    } cases[] = {
        {"a mesh that is not there",
         {{{"cube", &cube()}}, {}, {objectOf("a", 3)}},
         GltfWriteStatus::BadReference,
         "cannot be written: object 0 (a) names no mesh of the scene"},
        {"a texture that is not there",
         {{{"cube", &cube()}}, {}, {objectOf("a", 0, 2)}},
         GltfWriteStatus::BadReference,
         "cannot be written: object 0 (a) names no texture of the scene"},
        {"an index past the vertices",
         {{{"bad", &past_end}}, {}, {objectOf("a", 0)}},
         GltfWriteStatus::BadMesh,
         "cannot be written: mesh 0 (bad) has an index past its vertices"},
        {"a position that is not finite",
         {{{"bad", &not_finite}}, {}, {objectOf("a", 0)}},
         GltfWriteStatus::BadMesh,
         "cannot be written: mesh 0 (bad) has a value that is not finite"},
        {"bytes that are no image",
         {{{"cube", &cube()}}, {{"gif", &not_an_image, nullptr}}, {objectOf("a", 0, 0)}},
         GltfWriteStatus::BadTexture,
         "cannot be written: texture 0 (gif) is no PNG or JPEG"},
        {"a part that is not whole triangles",
         {{{"cube", &cube()}}, {}, {objectOf("a", 0, -1, {{3, 40, glm::vec4(1), -1}})}},
         GltfWriteStatus::BadMesh,
         "cannot be written: object 0 (a) has a part that is not whole triangles of its mesh"},
    };
    for (const auto& c : cases) {
        const GltfWriteResult result = writeGlb(c.scene);
        EXPECT_EQ(c.status, result.status) << c.name;
        EXPECT_EQ(c.why, describeGltfWrite(result)) << c.name;
        // A refused scene must leave no pieces behind, so a caller cannot save half a file by
        // mistake.
        EXPECT_TRUE(result.pieces.empty()) << c.name;
    }
    // An empty scene is a file with an empty scene.
    const GltfWriteResult empty = writeGlb(GltfExportScene());
    ASSERT_TRUE(empty.written());
    const GltfScene read = readBack(empty.bytes());
    EXPECT_EQ(GltfStatus::Read, read.status) << describeGltfFailure(read);
    EXPECT_TRUE(read.objects.empty());
}

} // namespace
