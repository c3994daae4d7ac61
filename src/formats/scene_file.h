#pragma once

// The editor's scene file: JSON text to a checked document and back, with no GL and no
// scene tables, so tests and the fuzzer can call it directly.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "formats/editor_constants.h"

// The name a scene file must declare, and the versions this editor reads: 1, and 2,
// which is 1 with names and paths that keep bytes that are not UTF-8 (see
// formats/lossless_text.h). A file is written as version 1 unless it needs 2.
extern const char* const kSceneFormatName;
constexpr int kSceneFormatVersion = 2;
constexpr int kSceneFormatFirstVersion = 1;

// Limits of what opening accepts.
constexpr std::size_t kMaxSceneFileBytes = 256u * 1024u * 1024u;
constexpr std::size_t kMaxSceneObjects = 100000;
constexpr std::size_t kMaxSceneNameBytes = 1024;
constexpr std::size_t kMaxScenePathBytes = 4096;
constexpr int kMaxSceneFileMesh = 1 << 24;

struct SceneFileObject {
    std::string name;
    std::string mesh;    // "builtin:<shape>" or a file path as written in the file
    std::string texture; // the same for the texture; empty when the object has none
    glm::vec3 color = glm::vec3(1.0f);
    glm::vec3 translation = glm::vec3(0.0f);
    glm::vec3 rotation = glm::vec3(0.0f); // degrees about x, y, z
    glm::vec3 scale = glm::vec3(1.0f);
    // "opacity": 0 to 1; left out at 1.
    float opacity = 1.0f;
    // "modelMaterials": whether a model's own materials colour the object rather than
    // its colour and texture. Left out when it is what usesModelMaterials says without it.
    std::optional<bool> modelMaterials;
    // "gltfMesh": which mesh of a glTF model file (.gltf, .glb) the object shows, by its
    // place among the meshes the model's nodes use; -1, and left out, for a file of one mesh.
    int fileMesh = -1;
};

// Whether the object shows its model's own materials: as saved, or, in files that do not
// say (those of editors before materials were read), unless it has a texture or a colour
// other than white, which only the user can have given it.
bool usesModelMaterials(const SceneFileObject& object);

struct SceneFileView {
    float fov = 45.0f; // vertical field of view (the zoom), degrees
    float yaw = 0.0f;  // the orbit, degrees
    float pitch = 0.0f;
    glm::vec3 cameraTarget = glm::vec3(0.0f);
    float cameraDistance = 10.0f;
};

struct SceneDocument {
    glm::vec3 background = glm::vec3(0.0f, 0.5f, 0.5f);
    SceneFileView view;
    std::vector<SceneFileObject> objects;
};

// What reading a scene file came to. The file-level failures come from readSceneFile
// alone; Refused is text that failed one of readSceneText's checks.
enum class SceneReadStatus {
    Read,
    Missing,        // nothing of that name is there
    CannotOpen,     // there but not readable
    NotRegularFile, // a folder, FIFO, device or socket: never read
    TooLarge,       // beyond kMaxSceneFileBytes, by its size or as it was read
    ReadFailed,     // a read error part way
    Refused         // not JSON, or not a scene this editor reads: SceneReadResult::refusal says how
};

// A document that passed every check, or the status saying why there is none.
struct SceneReadResult {
    SceneReadStatus status = SceneReadStatus::Read;
    std::optional<SceneDocument> document; // only when Read
    std::string refusal;                   // only when Refused: the check that failed and where, in words for the user

    bool read() const { return status == SceneReadStatus::Read; }
};

// Checks everything before anything is returned: JSON syntax, the format name and
// version, every member's presence and type, finite numbers (as float), colours from 0
// to 1, the view's ranges, references, string lengths and the object count. Unknown
// members are refused too, so a misspelt one is not silently dropped, and so are members
// given twice, of which JSON readers would silently keep one.
SceneReadResult readSceneText(std::string_view text);

// The two ways readSceneText goes, apart for the tests that hold them to one result:
// straight from the bytes, for plain JSON of a scene's shape (strings of printable ASCII
// without escapes, each member once, every value of its kind and within its rule), giving
// nullopt for any other text; and by way of a JSON tree, for all other text and so for
// every refusal.
std::optional<SceneDocument> readPlainSceneText(std::string_view text);
SceneReadResult readSceneTextThroughTree(std::string_view text);

// readSceneText on a file that must be a regular file of at most kMaxSceneFileBytes.
SceneReadResult readSceneFile(const std::string& path);

// Why a read gave no document, in words for the user; empty for one that did.
std::string describeSceneRead(const SceneReadResult& result);

// Why readSceneText would refuse the text writeSceneText gives for document, in the
// reader's own words; empty when that text reads back as the document, bit for bit. The
// document's values go through the very rules the reader applies, in its order, without
// any text written or parsed. The file size limit, a matter of readSceneFile, is not in it.
std::string checkSceneDocument(const SceneDocument& document);

// Pretty-printed JSON ending in a newline. Numbers are written in the shortest form that
// reads back as the same float, so saving what was opened gives the same bytes. Names and
// paths are written byte for byte: when one holds bytes that are not UTF-8, the file is
// version 2 and keeps them by an escape its reader undoes.
std::string writeSceneText(const SceneDocument& document);

// "builtin:<name>" references.
bool isBuiltinReference(const std::string& reference);
// Index into kBuiltinMeshNames of "builtin:<shape>", or -1.
int builtinMeshIndex(const std::string& reference);
bool isBuiltinTexture(const std::string& reference);

// How a file is referenced from a scene file in sceneFolder: relative when it lies below
// the folder, absolute otherwise; built-in references unchanged. Both paths absolute
// and already resolved (the comparison is lexical).
std::string referenceForPath(const std::string& path, const std::string& scene_folder);
// The path a reference in a scene file in sceneFolder stands for; built-ins unchanged.
std::string pathForReference(const std::string& reference, const std::string& scene_folder);
