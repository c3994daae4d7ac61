#pragma once

// A look at a glTF file's JSON as its bytes arrive, before any parser builds a tree of
// it: tinygltf and the JSON library it uses hold every value in memory at many times
// its size, so ten million nodes or a gigabyte data URI must be refused from the text.
// Part of the glTF reader (gltf_reader.h).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/gltf_scene.h"

namespace gltf_reader {

// What the JSON may hold. tinygltf and its JSON tree take about 200 bytes a value and
// 500 a node: these keep what a file of any size makes them hold well under a gigabyte.
struct JsonLimits {
    std::size_t maxArrayEntries = 250000;                // in each top-level array (nodes, meshes, accessors, ...)
    std::size_t maxValues = 2000000;                     // values of any kind in the whole text
    std::size_t maxDepth = 64;                           // arrays and objects inside each other
    std::size_t maxStringBytes = std::size_t{128} << 20; // one string: a data URI, say
};

// An integer member of an element of a top-level array, as the text writes it.
struct JsonInteger {
    bool present = false;
    bool plain = false; // a non-negative integer literal that fits 64 bits, as a parser reads it unsigned
    std::uint64_t value = 0;
};

// The members the reader checks before tinygltf trusts them: tinygltf points into a
// buffer at an image's buffer view without checking the view against the buffer.
struct ImageViewMembers {
    std::vector<JsonInteger> bufferByteLength;          // buffers[i].byteLength
    std::vector<std::array<JsonInteger, 3>> bufferView; // bufferViews[i]: buffer, byteOffset, byteLength
    std::vector<JsonInteger> imageBufferView;           // images[i].bufferView
};

class JsonScan {
public:
    explicit JsonScan(const JsonLimits& limits = {});

    // The next bytes of the text. False once the text is refused: refusal() says why.
    bool feed(const unsigned char* bytes, std::size_t size);
    // The end of the text. False when it is refused.
    bool finish();

    const std::string& refusal() const { return refusal_; }
    // TooLarge for a string (a data URI) beyond the limit, NotGltf when the JSON is not
    // an object, Refused for the other limits.
    GltfStatus refusalStatus() const { return refusalStatus_; }
    const ImageViewMembers& members() const { return members_; }

    // Whether every image's buffer view lies within its buffer (by the lengths the text
    // declares, which the parser holds the buffers to); when not, why, naming them.
    std::string checkImageViews() const;

private:
    enum class Container : unsigned char { Object, Array };
    struct Level {
        Container container;
        bool expectingKey;
        std::string key; // the member being read, kept short
        std::size_t entries = 0;
    };
    enum class State { BetweenTokens, InString, InEscape, InWord };

    void refuse(std::string why, GltfStatus status = GltfStatus::Refused);
    void readBetweenTokens(unsigned char c);
    void startValue();
    void push(Container container);
    void pop(Container container);
    void endString();
    void endWord();
    JsonInteger* recordedMember();

    JsonLimits limits_;
    std::string refusal_;
    GltfStatus refusalStatus_ = GltfStatus::Read;
    std::vector<Level> levels_;
    State state_ = State::BetweenTokens;
    bool ended_ = false;     // the root object's closing brace was read
    bool malformed_ = false; // text the JSON parser refuses itself: not looked at further
    std::size_t values_ = 0;
    std::size_t stringBytes_ = 0;
    std::size_t wordBytes_ = 0;
    bool stringIsKey_ = false;
    bool stringHasEscape_ = false;
    std::string head_; // the first bytes of the string or word being read
    std::vector<std::string> rootKeys_;
    ImageViewMembers members_;
};

} // namespace gltf_reader
