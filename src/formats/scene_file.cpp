#include "formats/scene_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <sstream>

#include <fast_float/fast_float.h>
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
// strings or nulls, four arrays of three numbers) and twenty besides. Hostile text
// (millions of empty arrays, say) would cost hundreds of bytes of heap per value once
// parsed into a tree, so a first pass counts without building anything. The count leaves
// room for a tenth more objects than a scene holds, so a file whose only fault is too
// many objects is refused by their number, which tells the user more.
constexpr std::size_t kMaxDepth = 8;
constexpr std::size_t kValuesPerObject = 20;
constexpr std::size_t kValuesBesideObjects = 20;
constexpr std::size_t kWrittenDepth = 4;
// An object has 20 values, and up to 3 more when it says its opacity, whether it shows its
// model's materials and which glTF mesh: a full scene of such objects is let by.
constexpr std::size_t kMostValuesPerObject = kValuesPerObject + 3;
constexpr std::size_t kMaxValues = kMaxSceneObjects * kMostValuesPerObject + kMaxSceneObjects / 10 * kValuesPerObject;
constexpr std::size_t kMaxReasonBytes = 200;
static_assert(kWrittenDepth <= kMaxDepth, "what the writer nests, the reader takes");

// Carries a failed check from deep in the readers up to readSceneText. It is unrelated to the JSON
// library's exceptions, so each kind has its own catch there.
struct Refusal {
    std::string why;
};

// Being noreturn lets callers go on after a failed check without an else branch: past a refuse
// line, the checked condition holds.
[[noreturn]] void refuse(const std::string& why) { throw Refusal{why}; }

// Counts bytes, not characters: 200 bytes pass unchanged, 201 become the first 200 plus three
// dots.
std::string shortened(std::string text) {
    if (text.size() > kMaxReasonBytes) text = text.substr(0, kMaxReasonBytes) + "...";
    return text;
}

// Where in the file a value lies ("objects[3].color[0]"), put in words only when a
// refusal names it: spelling it out for every value read cost more than reading them.
class Where {
public:
    static constexpr std::size_t kNoIndex = static_cast<std::size_t>(-1);

    explicit Where(const char* name, std::size_t index = kNoIndex) : name_(name), index_(index) {}
    Where(const Where& parent, const char* name, std::size_t index = kNoIndex)
        : parent_(&parent), name_(name), index_(index) {}

    // The element at index of the array this names.
    Where at(std::size_t index) const {
        Where element = *this;
        element.index_ = index;
        return element;
    }

    std::string str() const {
        std::string words = parent_ == nullptr ? std::string(name_) : parent_->str() + "." + name_;
        if (index_ != kNoIndex) words += "[" + std::to_string(index_) + "]";
        return words;
    }

private:
    const Where* parent_ = nullptr;
    const char* name_;
    std::size_t index_;
};

[[noreturn]] void refuseAt(const Where& where, const std::string& why) { refuse(where.str() + ": " + why); }

[[noreturn]] void refuseType(const Where& where, const char* expected, const char* found) {
    refuseAt(where, std::string("expected ") + expected + ", found " + found);
}

// ---- The rules on a scene's values ------------------------------------------------------
// readSceneText applies them to what it reads, and checkSceneDocument to what writing a
// document would put in the file, so what one refuses the other refuses, in the same words.
// A new field's rule goes here and is called from both walks (readX and checkX below).

std::string formatted(float number) {
    std::ostringstream text;
    text << number;
    return text.str();
}

// Empty when the count of values is one a scene file may hold.
std::string valueCountRefusal(std::size_t values) {
    if (values <= kMaxValues) return "";
    return "more than " + std::to_string(kMaxValues) + " values, far more than a scene holds";
}

void versionRule(std::int64_t version, const std::string& as_written) {
    if (version < kSceneFormatFirstVersion || version > kSceneFormatVersion)
        refuse("version " + as_written + " is not known here; this editor reads versions " +
               std::to_string(kSceneFormatFirstVersion) + " to " + std::to_string(kSceneFormatVersion));
}

// A float is what the editor keeps: a double beyond float's range is as unusable as inf.
void finiteRule(float number, const Where& where) {
    if (!std::isfinite(number)) refuseAt(where, "the number is not finite as a float");
}

void rangeRule(float number, float low, float high, const Where& where) {
    if (number < low || number > high)
        refuseAt(where, formatted(number) + " lies outside " + formatted(low) + " to " + formatted(high));
}

// What each number of the file may be, once it is a finite float.
using NumberRule = void (*)(float, const Where&);
void anyFinite(float, const Where&) {}
void colourRule(float number, const Where& where) { rangeRule(number, 0.0f, 1.0f, where); }
void fovRule(float fov, const Where& where) { rangeRule(fov, kMinFov, kMaxFov, where); }
void pitchRule(float pitch, const Where& where) { rangeRule(pitch, -kMaxPitch, kMaxPitch, where); }
void opacityRule(float opacity, const Where& where) { rangeRule(opacity, 0.0f, 1.0f, where); }
// Which mesh of a glTF model an object shows; anything not a whole number in range comes
// here as kMaxSceneFileMesh.
void fileMeshRule(std::uint64_t mesh, const Where& where) {
    if (mesh >= static_cast<std::uint64_t>(kMaxSceneFileMesh))
        refuseAt(where, "expected a whole number from 0 to " + std::to_string(kMaxSceneFileMesh - 1));
}
void distanceRule(float distance, const Where& where) {
    if (!(distance > 0.0f && distance <= kMaxCameraDistance))
        refuseAt(where, formatted(distance) + " does not lie above 0 and at most " + formatted(kMaxCameraDistance));
}

// How strings are read: version 2 keeps bytes that are not UTF-8 by an escape.
struct TextRules {
    bool escapes = false;
};

// The bytes a string of the file stands for, given its JSON content.
std::string textContent(std::string_view stored, const TextRules& rules, const Where& where) {
    if (!rules.escapes || stored.find('\0') == std::string_view::npos) return std::string(stored);
    std::optional<std::string> bytes = bytesOfStorableText(stored);
    if (!bytes) refuseAt(where, "holds a NUL character that begins no byte escape");
    return std::move(*bytes);
}

void textRule(std::string_view content, std::size_t max_bytes, const Where& where) {
    if (content.size() > max_bytes) refuseAt(where, "longer than " + std::to_string(max_bytes) + " bytes");
    // A NUL would cut the text short wherever it is handed on as a C string.
    if (content.find('\0') != std::string_view::npos) refuseAt(where, "holds a NUL character");
}

using ReferenceRule = void (*)(const std::string&, const Where&);
void nameRule(const std::string&, const Where&) {}
void meshRule(const std::string& reference, const Where& where) {
    if (reference.empty()) refuseAt(where, "empty");
    if (isBuiltinReference(reference) && builtinMeshIndex(reference) < 0)
        refuseAt(where, "no built-in shape is called \"" + shortened(reference) + "\"");
}
// An object without a texture has null there, never an empty string.
void textureRule(const std::string& reference, const Where& where) {
    if (reference.empty()) refuseAt(where, "empty (null means no texture)");
    if (isBuiltinReference(reference) && !isBuiltinTexture(reference))
        refuseAt(where, "no built-in texture is called \"" + shortened(reference) + "\"");
}

void objectCountRule(std::size_t count) {
    if (count > kMaxSceneObjects)
        refuse(std::to_string(count) + " objects, more than the " + std::to_string(kMaxSceneObjects) +
               " a scene can hold");
}

// ---- Reading the text ---------------------------------------------------------------------

// The member names seen so far of one object: a handful, so a short list scanned from the
// start costs less than a set built for each object.
class MemberNames {
public:
    // False when name is there already.
    bool add(std::string_view name) {
        if (std::find(names_.begin(), names_.end(), name) != names_.end()) return false;
        names_.emplace_back(name);
        return true;
    }
    void clear() { names_.clear(); }

private:
    std::vector<std::string> names_;
};

// Syntax and size check without building a tree: the slow way, for text whose member
// names hold escapes.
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
        // The lists of objects closed before are kept for the next ones at their depth.
        if (openObjects_ == keys_.size()) keys_.emplace_back();
        keys_[openObjects_++].clear();
        return open();
    }
    // The members seen so far of each object still open, innermost last: a member given
    // twice is refused, as a reader would silently keep one of the two.
    bool key(string_t& name) override {
        if (keys_[openObjects_ - 1].add(name)) return true;
        reason = twice(name);
        return false;
    }
    bool end_object() override {
        --openObjects_;
        return close();
    }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        reason = notJson(error);
        return false;
    }

    static std::string twice(std::string_view name) {
        return "the member \"" + shortened(std::string(name)) + "\" is given twice in one object";
    }
    // what() starts with "[json.exception.parse_error.101] "; the rest is the story.
    static std::string notJson(const std::exception& error) {
        const std::string what = error.what();
        const std::size_t story = what.find("] ");
        return "not JSON: " + shortened(story == std::string::npos ? what : what.substr(story + 2));
    }
    static std::string tooDeep() {
        return "nested more than " + std::to_string(kMaxDepth) + " deep, deeper than a scene is";
    }

    std::string reason;

private:
    bool value() {
        reason = valueCountRefusal(++values_);
        return reason.empty();
    }
    bool open() {
        if (++depth_ <= kMaxDepth) return value();
        reason = tooDeep();
        return false;
    }
    bool close() {
        --depth_;
        return true;
    }

    std::size_t depth_ = 0;
    std::size_t values_ = 0;
    std::size_t openObjects_ = 0;
    std::vector<MemberNames> keys_;
};

// What ShapeCounter finds, found over the bytes alone for text it has no trouble with:
// a value starts after a ':', after a ',' in an array, after a '[' unless the array is
// empty, and at the top; a member name starts after a '{' or a ',' in an object, and is
// compared byte for byte. Text that is not JSON is counted somehow and left to the parser.
class ShapeScan {
public:
    // Empty when the text holds nothing to refuse here; nullopt when a member name holds an
    // escape, which only ShapeCounter compares as the parser reads it.
    std::optional<std::string> refusal(std::string_view text) {
        for (std::size_t at = 0; at < text.size(); ++at) {
            const char c = text[at];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
            if (valueNext_ && c != ']') {
                if ((c == '[' || c == '{') && depth_ >= kMaxDepth) return ShapeCounter::tooDeep();
                std::string too_many = valueCountRefusal(++values_);
                if (!too_many.empty()) return too_many;
            }
            const bool key = keyNext_ && c == '"';
            valueNext_ = false;
            keyNext_ = false;
            switch (c) {
            case '"': {
                const std::size_t start = at + 1;
                bool escaped = false;
                for (++at; at < text.size() && text[at] != '"'; ++at) {
                    if (text[at] == '\\') {
                        escaped = true;
                        ++at;
                    }
                }
                if (!key) break;
                if (escaped) return std::nullopt;
                const std::string_view name = text.substr(start, std::min(at, text.size()) - start);
                std::vector<std::string_view>& names = names_[depth_ - 1];
                if (std::find(names.begin(), names.end(), name) != names.end()) return ShapeCounter::twice(name);
                names.push_back(name);
                break;
            }
            case '[':
            case '{':
                if (depth_ >= kMaxDepth) break; // only text that is not JSON gets here
                arrays_[depth_] = c == '[';
                names_[depth_].clear();
                ++depth_;
                valueNext_ = c == '[';
                keyNext_ = c == '{';
                break;
            case ']':
            case '}':
                if (depth_ > 0) --depth_;
                break;
            case ':':
                valueNext_ = true;
                break;
            case ',':
                valueNext_ = depth_ > 0 && arrays_[depth_ - 1];
                keyNext_ = depth_ > 0 && !arrays_[depth_ - 1];
                break;
            default:
                break;
            }
        }
        return std::string();
    }

private:
    std::size_t depth_ = 0;
    std::size_t values_ = 0;
    bool valueNext_ = true;
    bool keyNext_ = false;
    bool arrays_[kMaxDepth] = {};
    std::vector<std::string_view> names_[kMaxDepth];
};

// Empty when the text's nesting, values and member names are ones a scene may have.
std::string shapeRefusal(std::string_view text) {
    ShapeScan scan;
    if (std::optional<std::string> found = scan.refusal(text)) return *found;
    ShapeCounter counter;
    if (Json::sax_parse(text.begin(), text.end(), &counter)) return "";
    return counter.reason.empty() ? "not JSON" : counter.reason;
}

const Json& member(const Json& object, const char* key, const Where& where) {
    const auto found = object.find(key);
    if (found == object.end()) refuseAt(where, std::string("\"") + key + "\" is missing");
    return *found;
}

void refuseUnknownMembers(const Json& object, std::initializer_list<const char*> known, const Where& where) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        const bool is_known = std::any_of(known.begin(), known.end(), [&](const char* k) { return it.key() == k; });
        if (!is_known) refuseAt(where, "unknown member \"" + shortened(it.key()) + "\"");
    }
}

void requireObject(const Json& value, const Where& where) {
    if (!value.is_object()) refuseType(where, "an object", value.type_name());
}

// The member key of parent, at, which must be an object holding no member but the known.
const Json& objectMember(const Json& parent, const char* key, const Where& parent_at, const Where& at,
                         std::initializer_list<const char*> known) {
    const Json& value = member(parent, key, parent_at);
    requireObject(value, at);
    refuseUnknownMembers(value, known, at);
    return value;
}

float readNumber(const Json& value, NumberRule rule, const Where& where) {
    if (!value.is_number()) refuseType(where, "a number", value.type_name());
    const float number = static_cast<float>(value.get<double>());
    finiteRule(number, where);
    rule(number, where);
    return number;
}

glm::vec3 readVec3(const Json& value, NumberRule rule, const Where& where) {
    if (!value.is_array() || value.size() != 3) refuseAt(where, "expected an array of 3 numbers");
    glm::vec3 v;
    for (std::size_t i = 0; i < 3; ++i) v[static_cast<int>(i)] = readNumber(value[i], rule, where.at(i));
    return v;
}

std::string readText(const Json& value, std::size_t max_bytes, ReferenceRule rule, const TextRules& rules,
                     const Where& where) {
    if (!value.is_string()) refuseType(where, "a string", value.type_name());
    std::string content = textContent(value.get_ref<const std::string&>(), rules, where);
    textRule(content, max_bytes, where);
    rule(content, where);
    return content;
}

// The file's version, once it is one this editor reads.
std::int64_t readHeader(const Json& root) {
    const auto format = root.find("format");
    if (format == root.end() || !format->is_string() || format->get_ref<const std::string&>() != kSceneFormatName)
        refuse(std::string("not a scene of this editor: \"format\" must be \"") + kSceneFormatName + "\"");
    const Json& version = member(root, "version", Where("the file"));
    if (!version.is_number_integer()) refuse("\"version\" must be an integer");
    const std::int64_t number = version.get<std::int64_t>();
    versionRule(number, version.dump());
    return number;
}

SceneFileView readView(const Json& value) {
    const Where view_at("view");
    requireObject(value, view_at);
    refuseUnknownMembers(value, {"fov", "orbit", "camera"}, view_at);
    SceneFileView view;
    view.fov = readNumber(member(value, "fov", view_at), fovRule, Where(view_at, "fov"));

    const Where orbit_at(view_at, "orbit");
    const Json& orbit = objectMember(value, "orbit", view_at, orbit_at, {"yaw", "pitch"});
    view.yaw = readNumber(member(orbit, "yaw", orbit_at), anyFinite, Where(orbit_at, "yaw"));
    view.pitch = readNumber(member(orbit, "pitch", orbit_at), pitchRule, Where(orbit_at, "pitch"));

    const Where camera_at(view_at, "camera");
    const Json& camera = objectMember(value, "camera", view_at, camera_at, {"target", "distance"});
    view.cameraTarget = readVec3(member(camera, "target", camera_at), anyFinite, Where(camera_at, "target"));
    view.cameraDistance = readNumber(member(camera, "distance", camera_at), distanceRule, Where(camera_at, "distance"));
    return view;
}

SceneFileObject readObject(const Json& value, const TextRules& rules, const Where& where) {
    requireObject(value, where);
    refuseUnknownMembers(value,
                         {"name", "mesh", "texture", "color", "translation", "rotation", "scale", "opacity",
                          "modelMaterials", "gltfMesh"},
                         where);
    SceneFileObject object;
    object.name = readText(member(value, "name", where), kMaxSceneNameBytes, nameRule, rules, Where(where, "name"));
    object.mesh = readText(member(value, "mesh", where), kMaxScenePathBytes, meshRule, rules, Where(where, "mesh"));
    const Json& texture = member(value, "texture", where);
    if (!texture.is_null())
        object.texture = readText(texture, kMaxScenePathBytes, textureRule, rules, Where(where, "texture"));
    object.color = readVec3(member(value, "color", where), colourRule, Where(where, "color"));
    object.translation = readVec3(member(value, "translation", where), anyFinite, Where(where, "translation"));
    object.rotation = readVec3(member(value, "rotation", where), anyFinite, Where(where, "rotation"));
    object.scale = readVec3(member(value, "scale", where), anyFinite, Where(where, "scale"));
    const auto opacity = value.find("opacity");
    if (opacity != value.end()) object.opacity = readNumber(*opacity, opacityRule, Where(where, "opacity"));
    const auto model_materials = value.find("modelMaterials");
    if (model_materials != value.end()) {
        if (!model_materials->is_boolean()) refuseAt(Where(where, "modelMaterials"), "expected true or false");
        object.modelMaterials = model_materials->get<bool>();
    }
    const auto file_mesh = value.find("gltfMesh");
    if (file_mesh != value.end()) {
        const bool whole = file_mesh->is_number_unsigned();
        fileMeshRule(whole ? file_mesh->get<std::uint64_t>() : kMaxSceneFileMesh, Where(where, "gltfMesh"));
        object.fileMesh = static_cast<int>(file_mesh->get<std::uint64_t>());
    }
    return object;
}

std::vector<SceneFileObject> readObjects(const Json& value, const TextRules& rules) {
    if (!value.is_array()) refuse(std::string("\"objects\": expected an array, found ") + value.type_name());
    objectCountRule(value.size());
    std::vector<SceneFileObject> objects;
    objects.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) objects.push_back(readObject(value[i], rules, Where("objects", i)));
    return objects;
}

SceneDocument readDocument(const Json& root) {
    if (!root.is_object()) refuse(std::string("expected a JSON object at the top, found ") + root.type_name());
    TextRules rules;
    rules.escapes = readHeader(root) >= 2;
    const Where file_at("the file");
    refuseUnknownMembers(root, {"format", "version", "background", "view", "objects"}, file_at);
    SceneDocument document;
    document.background = readVec3(member(root, "background", file_at), colourRule, Where("background"));
    document.view = readView(member(root, "view", file_at));
    document.objects = readObjects(member(root, "objects", file_at), rules);
    return document;
}

// ---- Reading the text straight into a document --------------------------------------------
// A scene's text read in one pass over its bytes, with no tree between: for a big scene,
// parsing into a tree cost several times all the rest of the read. The pass takes only
// what it is sure of: plain JSON of a scene's shape (strings of printable ASCII without
// escapes, each member once, every value of its kind and within its rule). On anything
// else it gives up, and the text goes the way through the tree, which refuses in its own
// words; so the refusals read the same as ever, and what the pass gives is what the tree's
// way gives, which the tests hold it to.
class DirectRead {
public:
    explicit DirectRead(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

    std::optional<SceneDocument> document() {
        try {
            SceneDocument read = root();
            skipSpace();
            if (at_ != end_) giveUp();
            return read;
        } catch (const GiveUp&) {
            return std::nullopt;
        } catch (const Refusal&) {
            return std::nullopt;
        }
    }

private:
    struct GiveUp {};
    [[noreturn]] static void giveUp() { throw GiveUp{}; }
    // Where a rule would say the value lies: never put in words, since a refusal gives up.
    static const Where& nowhere() {
        static const Where kNowhere("");
        return kNowhere;
    }

    void skipSpace() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
    }
    bool take(char c) {
        skipSpace();
        if (at_ == end_ || *at_ != c) return false;
        ++at_;
        return true;
    }
    void expect(char c) {
        if (!take(c)) giveUp();
    }
    bool takeWord(std::string_view word) {
        skipSpace();
        if (static_cast<std::size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word)
            return false;
        at_ += word.size();
        return true;
    }

    std::string_view string() {
        expect('"');
        const char* start = at_;
        for (; at_ != end_ && *at_ != '"'; ++at_) {
            const auto byte = static_cast<unsigned char>(*at_);
            if (byte < 0x20 || byte >= 0x7f || byte == '\\') giveUp();
        }
        if (at_ == end_) giveUp();
        return std::string_view(start, static_cast<std::size_t>(at_++ - start));
    }

    // The digits of a JSON number's integer part: "0" or no leading zero.
    void integerDigits() {
        if (at_ == end_ || *at_ < '0' || *at_ > '9') giveUp();
        if (*at_++ == '0') return;
        while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
    }
    void moreDigits() {
        if (at_ == end_ || *at_ < '0' || *at_ > '9') giveUp();
        while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
    }

    // A number as the tree holds it, as a double: its nearest double, except that a
    // whole number is read as an integer first, which makes "-0" a plain 0.
    double number() {
        skipSpace();
        const char* start = at_;
        const bool negative = at_ != end_ && *at_ == '-';
        if (negative) ++at_;
        integerDigits();
        const bool whole = at_ == end_ || (*at_ != '.' && *at_ != 'e' && *at_ != 'E');
        if (at_ != end_ && *at_ == '.') {
            ++at_;
            moreDigits();
        }
        if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
            ++at_;
            if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
            moreDigits();
        }
        if (whole && negative && at_ - start == 2 && start[1] == '0') return 0.0;
        double value = 0.0;
        const fast_float::from_chars_result parsed = fast_float::from_chars(start, at_, value);
        if (parsed.ec != std::errc() || parsed.ptr != at_) giveUp();
        return value;
    }

    // A whole number of at most 18 digits, no sign: one the tree holds as unsigned.
    std::uint64_t unsignedNumber() {
        skipSpace();
        const char* start = at_;
        integerDigits();
        if (at_ != end_ && (*at_ == '.' || *at_ == 'e' || *at_ == 'E')) giveUp();
        if (at_ - start > 18) giveUp();
        std::uint64_t value = 0;
        for (const char* digit = start; digit != at_; ++digit) value = value * 10 + static_cast<unsigned>(*digit - '0');
        return value;
    }

    float checkedNumber(NumberRule rule) {
        const auto value = static_cast<float>(number());
        finiteRule(value, nowhere());
        rule(value, nowhere());
        return value;
    }

    glm::vec3 vec3(NumberRule rule) {
        glm::vec3 v;
        expect('[');
        v.x = checkedNumber(rule);
        expect(',');
        v.y = checkedNumber(rule);
        expect(',');
        v.z = checkedNumber(rule);
        expect(']');
        return v;
    }

    std::string text(std::size_t max_bytes, ReferenceRule rule) {
        std::string content(string());
        textRule(content, max_bytes, nowhere());
        rule(content, nowhere());
        return content;
    }

    // The members of an object, each handed to member with its place among names; one not
    // among them, or given twice, gives up, and so does a missing one of the first required.
    template <std::size_t N, typename Member>
    void members(const std::string_view (&names)[N], std::size_t required, Member member) {
        static_assert(N <= 32, "a member's bit in seen");
        std::uint32_t seen = 0;
        expect('{');
        if (!take('}')) {
            do {
                const std::string_view name = string();
                expect(':');
                const auto known = static_cast<std::size_t>(std::find(names, names + N, name) - names);
                if (known == N || (seen & (1u << known)) != 0) giveUp();
                seen |= 1u << known;
                member(known);
            } while (take(','));
            expect('}');
        }
        const std::uint32_t all_required = (1u << required) - 1;
        if ((seen & all_required) != all_required) giveUp();
    }

    SceneDocument root() {
        static const std::string_view kNames[] = {"format", "version", "background", "view", "objects"};
        SceneDocument read;
        members(kNames, 5, [&](std::size_t member) {
            switch (member) {
            case 0:
                if (string() != kSceneFormatName) giveUp();
                break;
            case 1: {
                const std::uint64_t version = unsignedNumber();
                versionRule(static_cast<std::int64_t>(version), std::to_string(version));
                break;
            }
            case 2:
                read.background = vec3(colourRule);
                break;
            case 3:
                read.view = view();
                break;
            default:
                objects(read.objects);
                break;
            }
        });
        return read;
    }

    SceneFileView view() {
        static const std::string_view kView[] = {"fov", "orbit", "camera"};
        static const std::string_view kOrbit[] = {"yaw", "pitch"};
        static const std::string_view kCamera[] = {"target", "distance"};
        SceneFileView read;
        members(kView, 3, [&](std::size_t member) {
            if (member == 0) {
                read.fov = checkedNumber(fovRule);
            } else if (member == 1) {
                members(kOrbit, 2, [&](std::size_t part) {
                    if (part == 0)
                        read.yaw = checkedNumber(anyFinite);
                    else
                        read.pitch = checkedNumber(pitchRule);
                });
            } else {
                members(kCamera, 2, [&](std::size_t part) {
                    if (part == 0)
                        read.cameraTarget = vec3(anyFinite);
                    else
                        read.cameraDistance = checkedNumber(distanceRule);
                });
            }
        });
        return read;
    }

    void objects(std::vector<SceneFileObject>& read) {
        // A written object takes some 400 bytes: room for them all at once.
        read.reserve(std::min(kMaxSceneObjects, static_cast<std::size_t>(end_ - at_) / 256));
        expect('[');
        if (take(']')) return;
        do {
            if (read.size() == kMaxSceneObjects) giveUp();
            read.push_back(object());
        } while (take(','));
        expect(']');
    }

    SceneFileObject object() {
        static const std::string_view kNames[] = {"name",     "mesh",  "texture", "color",          "translation",
                                                  "rotation", "scale", "opacity", "modelMaterials", "gltfMesh"};
        SceneFileObject read;
        members(kNames, 7, [&](std::size_t member) {
            switch (member) {
            case 0:
                read.name = text(kMaxSceneNameBytes, nameRule);
                break;
            case 1:
                read.mesh = text(kMaxScenePathBytes, meshRule);
                break;
            case 2:
                if (!takeWord("null")) read.texture = text(kMaxScenePathBytes, textureRule);
                break;
            case 3:
                read.color = vec3(colourRule);
                break;
            case 4:
                read.translation = vec3(anyFinite);
                break;
            case 5:
                read.rotation = vec3(anyFinite);
                break;
            case 6:
                read.scale = vec3(anyFinite);
                break;
            case 7:
                read.opacity = checkedNumber(opacityRule);
                break;
            case 8:
                if (takeWord("true"))
                    read.modelMaterials = true;
                else if (takeWord("false"))
                    read.modelMaterials = false;
                else
                    giveUp();
                break;
            default: {
                const std::uint64_t mesh = unsignedNumber();
                fileMeshRule(mesh, nowhere());
                read.fileMesh = static_cast<int>(mesh);
                break;
            }
            }
        });
        return read;
    }

    const char* at_;
    const char* end_;
};

// ---- Checking a document as it would be written -------------------------------------------
// Each value as the reader will find it in the text writeSceneText gives, put through the
// rules above in the order the reader applies them.

// Whether a name or path of the document holds bytes that are not UTF-8, which makes the
// file a version 2 one.
bool needsByteEscapes(const SceneDocument& document) {
    return std::any_of(document.objects.begin(), document.objects.end(), [](const SceneFileObject& object) {
        return !isValidUtf8(object.name) || !isValidUtf8(object.mesh) || !isValidUtf8(object.texture);
    });
}

// A file that needs no escape stays one that any reader of version 1 opens.
int writtenVersion(const SceneDocument& document) {
    return needsByteEscapes(document) ? kSceneFormatVersion : kSceneFormatFirstVersion;
}

// JSON has no inf or NaN: the writer puts null there, as a JSON tree does, which the
// reader finds where it expects a number.
void checkNumber(float number, NumberRule rule, const Where& where) {
    if (!std::isfinite(number)) refuseType(where, "a number", "null");
    rule(number, where);
}

void checkVec3(const glm::vec3& v, NumberRule rule, const Where& where) {
    for (std::size_t i = 0; i < 3; ++i) checkNumber(v[static_cast<int>(i)], rule, where.at(i));
}

// A name or path is written as storableText of its bytes (which leaves UTF-8 without a NUL
// as it is) and read back through textContent.
void checkText(const std::string& bytes, std::size_t max_bytes, ReferenceRule rule, const TextRules& rules,
               const Where& where) {
    if (bytes.find('\0') == std::string::npos && isValidUtf8(bytes)) {
        textRule(bytes, max_bytes, where);
        rule(bytes, where);
        return;
    }
    const std::string content = textContent(storableText(bytes), rules, where);
    textRule(content, max_bytes, where);
    rule(content, where);
}

void checkView(const SceneFileView& view) {
    const Where view_at("view");
    checkNumber(view.fov, fovRule, Where(view_at, "fov"));
    const Where orbit_at(view_at, "orbit");
    checkNumber(view.yaw, anyFinite, Where(orbit_at, "yaw"));
    checkNumber(view.pitch, pitchRule, Where(orbit_at, "pitch"));
    const Where camera_at(view_at, "camera");
    checkVec3(view.cameraTarget, anyFinite, Where(camera_at, "target"));
    checkNumber(view.cameraDistance, distanceRule, Where(camera_at, "distance"));
}

void checkObject(const SceneFileObject& object, const TextRules& rules, const Where& where) {
    checkText(object.name, kMaxSceneNameBytes, nameRule, rules, Where(where, "name"));
    checkText(object.mesh, kMaxScenePathBytes, meshRule, rules, Where(where, "mesh"));
    // An empty texture is written as null, which the reader takes as none.
    if (!object.texture.empty())
        checkText(object.texture, kMaxScenePathBytes, textureRule, rules, Where(where, "texture"));
    checkVec3(object.color, colourRule, Where(where, "color"));
    checkVec3(object.translation, anyFinite, Where(where, "translation"));
    checkVec3(object.rotation, anyFinite, Where(where, "rotation"));
    checkVec3(object.scale, anyFinite, Where(where, "scale"));
    // The optional members are written only when they say something, so only then are they
    // read back.
    if (object.opacity != 1.0f) checkNumber(object.opacity, opacityRule, Where(where, "opacity"));
    if (object.fileMesh >= 0) fileMeshRule(static_cast<std::uint64_t>(object.fileMesh), Where(where, "gltfMesh"));
}

// The values the reader's first pass counts for one written object: the object, its three
// texts, its four arrays of three, and each optional member written.
std::size_t writtenValues(const SceneFileObject& object) {
    return kValuesPerObject + (object.opacity != 1.0f ? 1 : 0) + (object.modelMaterials ? 1 : 0) +
           (object.fileMesh >= 0 ? 1 : 0);
}

void checkDocument(const SceneDocument& document) {
    // The reader's first pass counts the values before anything else is looked at.
    std::size_t values = kValuesBesideObjects;
    for (const SceneFileObject& object : document.objects) values += writtenValues(object);
    const std::string too_many = valueCountRefusal(values);
    if (!too_many.empty()) refuse(too_many);
    const int version = writtenVersion(document);
    versionRule(version, std::to_string(version));
    TextRules rules;
    rules.escapes = version >= 2;
    checkVec3(document.background, colourRule, Where("background"));
    checkView(document.view);
    objectCountRule(document.objects.size());
    for (std::size_t i = 0; i < document.objects.size(); ++i)
        checkObject(document.objects[i], rules, Where("objects", i));
}

SceneReadResult failedRead(SceneReadStatus status) {
    // A fresh result has status Read and no document, so the status must be overwritten here.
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
    explicit SceneTextWriter(std::size_t objects) { grow(512 + objects * 400); }

    std::string take() {
        text_.resize(used_);
        return std::move(text_);
    }

    // Text of a length known when compiled, copied without measuring it.
    template <std::size_t N>
    void raw(const char (&piece)[N]) {
        append(piece, N - 1);
    }
    void raw(std::string_view piece) { append(piece.data(), piece.size()); }

    void indent(int spaces) {
        const auto count = static_cast<std::size_t>(spaces);
        std::memset(room(count), ' ', count);
        used_ += count;
    }

    // A member's line start: the indent and the quoted key.
    void key(int spaces, std::string_view name) {
        indent(spaces);
        raw("\"");
        raw(name);
        raw("\": ");
    }

    void number(float value) {
        if (!std::isfinite(value)) { // never in a checked document; as the tree would write it
            raw("null");
            return;
        }
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        // Scenes repeat their numbers (scales of 1, turns of 0, shared colours), and finding
        // a float's shortest digits costs more than the rest of writing it. Round numbers
        // (0.5, 1, 2, 4...) differ only in a few high bits: a multiplying hash spreads them
        // over the cache, where a hash of their low bits sent 1, 2, 4 and 8 to one place.
        CachedNumber& cached = numbers_[(bits * 0x9E3779B1u) >> kCacheShift];
        if (cached.length == 0 || cached.bits != bits) {
            char* end = nlohmann::detail::to_chars(cached.text, cached.text + sizeof(cached.text), value);
            cached.bits = bits;
            cached.length = static_cast<unsigned char>(end - cached.text);
        }
        // The whole buffer, a copy of fixed size, of which the digits are kept.
        std::memcpy(room(sizeof(cached.text)), cached.text, sizeof(cached.text));
        used_ += cached.length;
    }

    // A name or path: byte for byte, escaped where it is not UTF-8 (see needsByteEscapes).
    void string(const std::string& value) {
        // Printable ASCII needs no escape; anything else goes through the library's own
        // escaping.
        const bool plain = std::all_of(value.begin(), value.end(),
                                       [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
        if (!plain) {
            raw(OutJson(storableText(value)).dump(-1, ' ', false, OutJson::error_handler_t::strict));
            return;
        }
        raw("\"");
        raw(value);
        raw("\"");
    }

    // An array of three numbers whose brackets stand at spaces.
    void vec3(const glm::vec3& v, int spaces) {
        raw("[\n");
        for (int i = 0; i < 3; ++i) {
            indent(spaces + 2);
            number(v[i]);
            if (i < 2)
                raw(",\n");
            else
                raw("\n");
        }
        indent(spaces);
        raw("]");
    }

private:
    static constexpr std::size_t kCachedNumbers = 1024;
    static constexpr unsigned kCacheShift = 22; // the top 10 bits of a 32-bit hash pick one of them
    static_assert(kCachedNumbers == std::size_t{1} << (32 - kCacheShift), "every place reachable, none beyond");
    struct CachedNumber {
        std::uint32_t bits = 0;
        unsigned char length = 0; // 0: empty
        char text[27];
    };

    // The text is written into a string sized ahead, through a cursor: appending piece by
    // piece to a std::string cost more than all the rest of the writing.
    char* room(std::size_t bytes) {
        if (used_ + bytes > text_.size()) grow(used_ + bytes);
        return &text_[used_];
    }
    void grow(std::size_t bytes) { text_.resize(std::max(bytes, 2 * text_.size())); }
    void append(const char* piece, std::size_t bytes) {
        std::memcpy(room(bytes), piece, bytes);
        used_ += bytes;
    }

    std::string text_;
    std::size_t used_ = 0;
    std::vector<CachedNumber> numbers_ = std::vector<CachedNumber>(kCachedNumbers);
};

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
    SceneReadResult result;
    result.document = readPlainSceneText(text);
    if (result.document) return result;
    return readSceneTextThroughTree(text);
}

std::optional<SceneDocument> readPlainSceneText(std::string_view text) { return DirectRead(text).document(); }

SceneReadResult readSceneTextThroughTree(std::string_view text) {
    // Hostile text (millions of empty arrays, say) is refused by its count before a tree
    // of it takes any memory.
    std::string shape = shapeRefusal(text);
    if (!shape.empty()) return refused(std::move(shape));
    Json root;
    try {
        root = Json::parse(text.begin(), text.end());
    } catch (const Json::exception& error) { // bad syntax, or a number past a double
        return refused(ShapeCounter::notJson(error));
    }
    try {
        SceneReadResult result;
        result.document = readDocument(root);
        return result;
    } catch (const Refusal& refusal) {
        return refused(refusal.why);
    } catch (const Json::exception& error) { // a safety net: every value's type is checked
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

std::string checkSceneDocument(const SceneDocument& document) {
    try {
        checkDocument(document);
        return "";
    } catch (const Refusal& refusal) {
        return refusal.why;
    }
}

std::string writeSceneText(const SceneDocument& document) {
    SceneTextWriter out(document.objects.size());
    out.raw("{\n");
    out.key(2, "format");
    out.string(kSceneFormatName);
    out.raw(",\n");
    out.key(2, "version");
    out.raw(std::to_string(writtenVersion(document)));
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

// With start position 0, rfind tests the beginning of the string alone and does not search the
// rest.
bool isBuiltinReference(const std::string& reference) { return reference.rfind(kBuiltinPrefix, 0) == 0; }

// Gives -1 both for a plain path and for an unknown shape; meshReference tells them apart by
// testing the prefix first. The comparison is case-sensitive.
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
    // From /a/b, the file /a/b/c/m.obj gives c/m.obj, and /a/x/m.obj gives ../x/m.obj. The result
    // is empty when no relative form exists, so the next test checks that before reading the first
    // element.
    const fs::path relative = file.lexically_relative(fs::path(scene_folder).lexically_normal());
    // Below the folder: no step up, and not the folder itself.
    const bool below = !relative.empty() && *relative.begin() != ".." && relative != ".";
    // The generic form separates folders with forward slashes on any platform.
    return below ? relative.generic_string() : file.generic_string();
}

// Undoes referenceForPath. In /a/b, the reference c/m.obj gives /a/b/c/m.obj; one with steps up,
// such as ../m.obj, is accepted too and gives /a/m.obj.
std::string pathForReference(const std::string& reference, const std::string& scene_folder) {
    if (isBuiltinReference(reference)) return reference;
    namespace fs = std::filesystem;
    const fs::path path(reference);
    if (path.is_absolute()) return path.lexically_normal().string();
    return (fs::path(scene_folder) / path).lexically_normal().string();
}
