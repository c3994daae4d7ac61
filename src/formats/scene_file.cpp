#include "formats/scene_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "formats/editor_constants.h"
#include "formats/lossless_text.h"
#include "formats/regular_file.h"

const char* const kSceneFormatName = "scene-editor-scene";

namespace {

using Json = nlohmann::json;
// Numbers are written in their shortest float form (0.1, not 0.10000000149011612), as
// this type dumps its float values; strings that need escaping are dumped through it.
using OutJson =
    nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t, std::uint64_t, float>;

// A valid file nests four deep and holds twenty values per object (the object, its three
// strings or nulls, four arrays of three numbers) and about twenty besides. Hostile text
// (millions of empty arrays, say) would cost hundreds of bytes of heap per value once
// parsed into a tree, so a first pass counts without building anything. The count leaves
// room for a tenth more objects than a scene holds, so a file whose only fault is too
// many objects is refused by their number, which tells the user more.
constexpr std::size_t kMaxDepth = 8;
constexpr std::size_t kValuesPerObject = 20;
constexpr std::size_t kMaxValues = (kMaxSceneObjects + kMaxSceneObjects / 10) * kValuesPerObject;
constexpr std::size_t kMaxReasonBytes = 200;

struct Refusal {
    std::string why;
};

[[noreturn]] void refuse(const std::string& why) { throw Refusal{why}; }

std::string shortened(std::string text) {
    if (text.size() > kMaxReasonBytes) text = text.substr(0, kMaxReasonBytes) + "...";
    return text;
}

// Syntax and size check without building a tree.
class ShapeCounter : public nlohmann::json_sax<Json> {
public:
    ShapeCounter() = default;
    ShapeCounter(const ShapeCounter&) = delete;
    ShapeCounter& operator=(const ShapeCounter&) = delete;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override {
        keys_.emplace_back();
        return open();
    }
    // The members seen so far of each object still open, innermost last: a member given
    // twice is refused, as a reader would silently keep one of the two.
    bool key(string_t& name) override {
        if (keys_.back().insert(name).second) return true;
        reason = "the member \"" + shortened(name) + "\" is given twice in one object";
        return false;
    }
    bool end_object() override {
        keys_.pop_back();
        return close();
    }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        // what() starts with "[json.exception.parse_error.101] "; the rest is the story.
        const std::string what = error.what();
        const std::size_t story = what.find("] ");
        reason = "not JSON: " + shortened(story == std::string::npos ? what : what.substr(story + 2));
        return false;
    }

    std::string reason;

private:
    bool value() {
        if (++values_ <= kMaxValues) return true;
        reason = "more than " + std::to_string(kMaxValues) + " values, far more than a scene holds";
        return false;
    }
    bool open() {
        if (++depth_ <= kMaxDepth) return value();
        reason = "nested more than " + std::to_string(kMaxDepth) + " deep, deeper than a scene is";
        return false;
    }
    bool close() {
        --depth_;
        return true;
    }

    std::size_t depth_ = 0;
    std::size_t values_ = 0;
    std::vector<std::set<std::string>> keys_;
};

const Json& member(const Json& object, const char* key, const std::string& where) {
    const auto found = object.find(key);
    if (found == object.end()) refuse(where + ": \"" + key + "\" is missing");
    return *found;
}

void refuseUnknownMembers(const Json& object, std::initializer_list<const char*> known, const std::string& where) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        const bool is_known = std::any_of(known.begin(), known.end(), [&](const char* k) { return it.key() == k; });
        if (!is_known) refuse(where + ": unknown member \"" + shortened(it.key()) + "\"");
    }
}

void requireObject(const Json& value, const std::string& where) {
    if (!value.is_object()) refuse(where + ": expected an object, found " + value.type_name());
}

// A float is what the editor keeps: a double beyond float's range is as unusable as inf.
float finiteFloat(const Json& value, const std::string& where) {
    if (!value.is_number()) refuse(where + ": expected a number, found " + value.type_name());
    const float number = static_cast<float>(value.get<double>());
    if (!std::isfinite(number)) refuse(where + ": the number is not finite as a float");
    return number;
}

std::string formatted(float number) {
    std::ostringstream text;
    text << number;
    return text.str();
}

float floatInRange(const Json& value, float low, float high, const std::string& where) {
    const float number = finiteFloat(value, where);
    if (number < low || number > high)
        refuse(where + ": " + formatted(number) + " lies outside " + formatted(low) + " to " + formatted(high));
    return number;
}

glm::vec3 vec3(const Json& value, const std::string& where) {
    if (!value.is_array() || value.size() != 3) refuse(where + ": expected an array of 3 numbers");
    return glm::vec3(finiteFloat(value[0], where + "[0]"), finiteFloat(value[1], where + "[1]"),
                     finiteFloat(value[2], where + "[2]"));
}

glm::vec3 colour(const Json& value, const std::string& where) {
    if (!value.is_array() || value.size() != 3) refuse(where + ": expected an array of 3 numbers");
    return glm::vec3(floatInRange(value[0], 0.0f, 1.0f, where + "[0]"),
                     floatInRange(value[1], 0.0f, 1.0f, where + "[1]"),
                     floatInRange(value[2], 0.0f, 1.0f, where + "[2]"));
}

// How strings are read: version 2 keeps bytes that are not UTF-8 by an escape.
struct TextRules {
    bool escapes = false;
};

std::string text(const Json& value, std::size_t max_bytes, const TextRules& rules, const std::string& where) {
    if (!value.is_string()) refuse(where + ": expected a string, found " + value.type_name());
    const std::string& stored = value.get_ref<const std::string&>();
    std::string content = stored;
    if (rules.escapes && stored.find('\0') != std::string::npos) {
        std::optional<std::string> bytes = bytesOfStorableText(stored);
        if (!bytes) refuse(where + ": holds a NUL character that begins no byte escape");
        content = std::move(*bytes);
    }
    if (content.size() > max_bytes) refuse(where + ": longer than " + std::to_string(max_bytes) + " bytes");
    // A NUL would cut the text short wherever it is handed on as a C string.
    if (content.find('\0') != std::string::npos) refuse(where + ": holds a NUL character");
    return content;
}

std::string meshReference(const Json& value, const TextRules& rules, const std::string& where) {
    std::string reference = text(value, kMaxScenePathBytes, rules, where);
    if (reference.empty()) refuse(where + ": empty");
    if (isBuiltinReference(reference) && builtinMeshIndex(reference) < 0)
        refuse(where + ": no built-in shape is called \"" + shortened(reference) + "\"");
    return reference;
}

std::string textureReference(const Json& value, const TextRules& rules, const std::string& where) {
    if (value.is_null()) return "";
    std::string reference = text(value, kMaxScenePathBytes, rules, where);
    if (reference.empty()) refuse(where + ": empty (null means no texture)");
    if (isBuiltinReference(reference) && !isBuiltinTexture(reference))
        refuse(where + ": no built-in texture is called \"" + shortened(reference) + "\"");
    return reference;
}

// The file's version, once it is one this editor reads.
std::int64_t readHeader(const Json& root) {
    const auto format = root.find("format");
    if (format == root.end() || !format->is_string() || format->get_ref<const std::string&>() != kSceneFormatName)
        refuse(std::string("not a scene of this editor: \"format\" must be \"") + kSceneFormatName + "\"");
    const Json& version = member(root, "version", "the file");
    if (!version.is_number_integer()) refuse("\"version\" must be an integer");
    const std::int64_t number = version.get<std::int64_t>();
    if (number < kSceneFormatFirstVersion || number > kSceneFormatVersion)
        refuse("version " + version.dump() + " is not known here; this editor reads versions " +
               std::to_string(kSceneFormatFirstVersion) + " to " + std::to_string(kSceneFormatVersion));
    return number;
}

SceneFileView readView(const Json& value) {
    requireObject(value, "view");
    refuseUnknownMembers(value, {"fov", "orbit", "camera"}, "view");
    SceneFileView view;
    view.fov = floatInRange(member(value, "fov", "view"), kMinFov, kMaxFov, "view.fov");

    const Json& orbit = member(value, "orbit", "view");
    requireObject(orbit, "view.orbit");
    refuseUnknownMembers(orbit, {"yaw", "pitch"}, "view.orbit");
    view.yaw = finiteFloat(member(orbit, "yaw", "view.orbit"), "view.orbit.yaw");
    view.pitch = floatInRange(member(orbit, "pitch", "view.orbit"), -kMaxPitch, kMaxPitch, "view.orbit.pitch");

    const Json& camera = member(value, "camera", "view");
    requireObject(camera, "view.camera");
    refuseUnknownMembers(camera, {"target", "distance"}, "view.camera");
    view.cameraTarget = vec3(member(camera, "target", "view.camera"), "view.camera.target");
    view.cameraDistance = finiteFloat(member(camera, "distance", "view.camera"), "view.camera.distance");
    if (!(view.cameraDistance > 0.0f && view.cameraDistance <= kMaxCameraDistance))
        refuse("view.camera.distance: " + formatted(view.cameraDistance) + " does not lie above 0 and at most " +
               formatted(kMaxCameraDistance));
    return view;
}

SceneFileObject readObject(const Json& value, const TextRules& rules, const std::string& where) {
    requireObject(value, where);
    refuseUnknownMembers(value,
                         {"name", "mesh", "texture", "color", "translation", "rotation", "scale", "opacity",
                          "modelMaterials", "gltfMesh"},
                         where);
    SceneFileObject object;
    object.name = text(member(value, "name", where), kMaxSceneNameBytes, rules, where + ".name");
    object.mesh = meshReference(member(value, "mesh", where), rules, where + ".mesh");
    object.texture = textureReference(member(value, "texture", where), rules, where + ".texture");
    object.color = colour(member(value, "color", where), where + ".color");
    object.translation = vec3(member(value, "translation", where), where + ".translation");
    object.rotation = vec3(member(value, "rotation", where), where + ".rotation");
    object.scale = vec3(member(value, "scale", where), where + ".scale");
    const auto opacity = value.find("opacity");
    if (opacity != value.end()) object.opacity = floatInRange(*opacity, 0.0f, 1.0f, where + ".opacity");
    const auto model_materials = value.find("modelMaterials");
    if (model_materials != value.end()) {
        if (!model_materials->is_boolean()) refuse(where + ".modelMaterials: expected true or false");
        object.modelMaterials = model_materials->get<bool>();
    }
    const auto file_mesh = value.find("gltfMesh");
    if (file_mesh != value.end()) {
        if (!file_mesh->is_number_unsigned() || file_mesh->get<std::uint64_t>() >= kMaxSceneFileMesh)
            refuse(where + ".gltfMesh: expected a whole number from 0 to " + std::to_string(kMaxSceneFileMesh - 1));
        object.fileMesh = static_cast<int>(file_mesh->get<std::uint64_t>());
    }
    return object;
}

std::vector<SceneFileObject> readObjects(const Json& value, const TextRules& rules) {
    if (!value.is_array()) refuse(std::string("\"objects\": expected an array, found ") + value.type_name());
    if (value.size() > kMaxSceneObjects)
        refuse(std::to_string(value.size()) + " objects, more than the " + std::to_string(kMaxSceneObjects) +
               " a scene can hold");
    std::vector<SceneFileObject> objects;
    for (std::size_t i = 0; i < value.size(); ++i)
        objects.push_back(readObject(value[i], rules, "objects[" + std::to_string(i) + "]"));
    return objects;
}

SceneDocument readDocument(const Json& root) {
    if (!root.is_object()) refuse(std::string("expected a JSON object at the top, found ") + root.type_name());
    TextRules rules;
    rules.escapes = readHeader(root) >= 2;
    refuseUnknownMembers(root, {"format", "version", "background", "view", "objects"}, "the file");
    SceneDocument document;
    document.background = colour(member(root, "background", "the file"), "background");
    document.view = readView(member(root, "view", "the file"));
    document.objects = readObjects(member(root, "objects", "the file"), rules);
    return document;
}

SceneReadResult failedRead(SceneReadStatus status) {
    SceneReadResult result;
    result.status = status;
    return result;
}

SceneReadResult refused(std::string why) {
    SceneReadResult result = failedRead(SceneReadStatus::Refused);
    result.refusal = std::move(why);
    return result;
}

// The scene's text written straight into one string, byte for byte what dumping it as an
// OutJson tree with an indent of 2 gives (the tests hold it to that), without building
// the tree: for a big scene the tree cost five times the writing.
class SceneTextWriter {
public:
    explicit SceneTextWriter(std::size_t objects) { text_.reserve(512 + objects * 400); }

    std::string take() { return std::move(text_); }

    void raw(const char* piece) { text_ += piece; }

    void indent(int spaces) { text_.append(static_cast<std::size_t>(spaces), ' '); }

    // A member's line start: the indent and the quoted key.
    void key(int spaces, const char* name) {
        indent(spaces);
        text_ += '"';
        text_.append(name);
        text_.append("\": ", 3);
    }

    void number(float value) {
        if (!std::isfinite(value)) { // never in a checked document; as the tree would write it
            text_ += "null";
            return;
        }
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        // Scenes repeat their numbers (scales of 1, turns of 0, shared colours), and finding
        // a float's shortest digits costs more than the rest of writing it.
        CachedNumber& cached = numbers_[(bits ^ (bits >> 13)) % kCachedNumbers];
        if (cached.length == 0 || cached.bits != bits) {
            char* end = nlohmann::detail::to_chars(cached.text, cached.text + sizeof(cached.text), value);
            cached.bits = bits;
            cached.length = static_cast<unsigned char>(end - cached.text);
        }
        text_.append(cached.text, cached.length);
    }

    // A name or path: byte for byte, escaped where it is not UTF-8 (see needsByteEscapes).
    void string(const std::string& value) {
        // Printable ASCII needs no escape; anything else goes through the library's own
        // escaping.
        const bool plain = std::all_of(value.begin(), value.end(),
                                       [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
        if (!plain) {
            text_ += OutJson(storableText(value)).dump(-1, ' ', false, OutJson::error_handler_t::strict);
            return;
        }
        text_ += '"';
        text_ += value;
        text_ += '"';
    }

    // An array of three numbers whose brackets stand at spaces.
    void vec3(const glm::vec3& v, int spaces) {
        text_ += "[\n";
        for (int i = 0; i < 3; ++i) {
            indent(spaces + 2);
            number(v[i]);
            text_ += i < 2 ? ",\n" : "\n";
        }
        indent(spaces);
        text_ += ']';
    }

private:
    static constexpr std::size_t kCachedNumbers = 1024;
    struct CachedNumber {
        std::uint32_t bits = 0;
        unsigned char length = 0; // 0: empty
        char text[27];
    };

    std::string text_;
    std::vector<CachedNumber> numbers_ = std::vector<CachedNumber>(kCachedNumbers);
};

// Whether a name or path of the document holds bytes that are not UTF-8, which makes the
// file a version 2 one.
bool needsByteEscapes(const SceneDocument& document) {
    return std::any_of(document.objects.begin(), document.objects.end(), [](const SceneFileObject& object) {
        return !isValidUtf8(object.name) || !isValidUtf8(object.mesh) || !isValidUtf8(object.texture);
    });
}

void writeObject(SceneTextWriter& out, const SceneFileObject& object) {
    out.raw("    {\n");
    out.key(6, "name");
    out.string(object.name);
    out.raw(",\n");
    out.key(6, "mesh");
    out.string(object.mesh);
    out.raw(",\n");
    out.key(6, "texture");
    if (object.texture.empty()) {
        out.raw("null");
    } else {
        out.string(object.texture);
    }
    const std::pair<const char*, const glm::vec3*> vectors[] = {{"color", &object.color},
                                                                {"translation", &object.translation},
                                                                {"rotation", &object.rotation},
                                                                {"scale", &object.scale}};
    for (const auto& [name, value] : vectors) {
        out.raw(",\n");
        out.key(6, name);
        out.vec3(*value, 6);
    }
    if (object.opacity != 1.0f) {
        out.raw(",\n");
        out.key(6, "opacity");
        out.number(object.opacity);
    }
    if (object.modelMaterials) {
        out.raw(",\n");
        out.key(6, "modelMaterials");
        out.raw(*object.modelMaterials ? "true" : "false");
    }
    if (object.fileMesh >= 0) {
        out.raw(",\n");
        out.key(6, "gltfMesh");
        out.raw(std::to_string(object.fileMesh).c_str());
    }
    out.raw("\n    }");
}

void writeView(SceneTextWriter& out, const SceneFileView& view) {
    out.raw("{\n");
    out.key(4, "fov");
    out.number(view.fov);
    out.raw(",\n");
    out.key(4, "orbit");
    out.raw("{\n");
    out.key(6, "yaw");
    out.number(view.yaw);
    out.raw(",\n");
    out.key(6, "pitch");
    out.number(view.pitch);
    out.raw("\n    },\n");
    out.key(4, "camera");
    out.raw("{\n");
    out.key(6, "target");
    out.vec3(view.cameraTarget, 6);
    out.raw(",\n");
    out.key(6, "distance");
    out.number(view.cameraDistance);
    out.raw("\n    }\n  }");
}

} // namespace

SceneReadResult readSceneText(std::string_view text) {
    ShapeCounter counter;
    if (!Json::sax_parse(text.begin(), text.end(), &counter))
        return refused(counter.reason.empty() ? "not JSON" : counter.reason);
    try {
        SceneReadResult result;
        result.document = readDocument(Json::parse(text.begin(), text.end()));
        return result;
    } catch (const Refusal& refusal) {
        return refused(refusal.why);
    } catch (const Json::exception& error) {
        // The first pass accepted the syntax, so this is only a safety net.
        return refused(shortened(error.what()));
    }
}

SceneReadResult readSceneFile(const std::string& path) {
    RegularFile file;
    switch (file.open(path)) {
    case FileOpenStatus::CannotOpen:
        return failedRead(nothingAt(path) ? SceneReadStatus::Missing : SceneReadStatus::CannotOpen);
    case FileOpenStatus::NotRegularFile:
        return failedRead(SceneReadStatus::NotRegularFile);
    case FileOpenStatus::Opened:
        break;
    }
    if (file.size() > kMaxSceneFileBytes) return failedRead(SceneReadStatus::TooLarge);
    std::vector<unsigned char> bytes;
    switch (file.readAll(bytes, kMaxSceneFileBytes)) {
    case FileReadStatus::Read:
        return readSceneText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    case FileReadStatus::TooLarge:
        return failedRead(SceneReadStatus::TooLarge);
    case FileReadStatus::ReadFailed:
    case FileReadStatus::Stopped:
        break;
    }
    return failedRead(SceneReadStatus::ReadFailed);
}

std::string describeSceneRead(const SceneReadResult& result) {
    switch (result.status) {
    case SceneReadStatus::Read:
        return "";
    case SceneReadStatus::Missing:
        return kNothingThere;
    case SceneReadStatus::CannotOpen:
        return "it cannot be opened";
    case SceneReadStatus::NotRegularFile:
        return "not a regular file";
    case SceneReadStatus::TooLarge:
        return "larger than " + std::to_string(kMaxSceneFileBytes / (1024 * 1024)) + " MB";
    case SceneReadStatus::ReadFailed:
        return "reading it failed";
    case SceneReadStatus::Refused:
        return result.refusal;
    }
    return "";
}

std::string writeSceneText(const SceneDocument& document) {
    SceneTextWriter out(document.objects.size());
    out.raw("{\n");
    out.key(2, "format");
    out.string(kSceneFormatName);
    out.raw(",\n");
    out.key(2, "version");
    // A file that needs no escape stays one that any reader of version 1 opens.
    out.raw(std::to_string(needsByteEscapes(document) ? kSceneFormatVersion : kSceneFormatFirstVersion).c_str());
    out.raw(",\n");
    out.key(2, "background");
    out.vec3(document.background, 2);
    out.raw(",\n");
    out.key(2, "view");
    writeView(out, document.view);
    out.raw(",\n");
    out.key(2, "objects");
    if (document.objects.empty()) {
        out.raw("[]");
    } else {
        out.raw("[\n");
        for (std::size_t i = 0; i < document.objects.size(); ++i) {
            if (i > 0) out.raw(",\n");
            writeObject(out, document.objects[i]);
        }
        out.raw("\n  ]");
    }
    out.raw("\n}\n");
    return out.take();
}

bool usesModelMaterials(const SceneFileObject& object) {
    if (object.modelMaterials) return *object.modelMaterials;
    return object.texture.empty() && object.color == glm::vec3(1.0f);
}

bool isBuiltinReference(const std::string& reference) { return reference.rfind(kBuiltinPrefix, 0) == 0; }

int builtinMeshIndex(const std::string& reference) {
    if (!isBuiltinReference(reference)) return -1;
    const std::string name = reference.substr(std::char_traits<char>::length(kBuiltinPrefix));
    for (int i = 0; i < kBuiltinMeshCount; ++i)
        if (name == kBuiltinMeshNames[i]) return i;
    return -1;
}

bool isBuiltinTexture(const std::string& reference) {
    return reference == std::string(kBuiltinPrefix) + kBuiltinTextureName;
}

std::string referenceForPath(const std::string& path, const std::string& scene_folder) {
    if (isBuiltinReference(path)) return path;
    namespace fs = std::filesystem;
    const fs::path file = fs::path(path).lexically_normal();
    const fs::path relative = file.lexically_relative(fs::path(scene_folder).lexically_normal());
    // Below the folder: no step up, and not the folder itself.
    const bool below = !relative.empty() && *relative.begin() != ".." && relative != ".";
    return below ? relative.generic_string() : file.generic_string();
}

std::string pathForReference(const std::string& reference, const std::string& scene_folder) {
    if (isBuiltinReference(reference)) return reference;
    namespace fs = std::filesystem;
    const fs::path path(reference);
    if (path.is_absolute()) return path.lexically_normal().string();
    return (fs::path(scene_folder) / path).lexically_normal().string();
}
