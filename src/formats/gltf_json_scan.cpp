/*
 * Walks JSON text byte by byte, over as many feed calls as it takes, and counts values, array
 * entries, depth and string length without building a tree. The state, the open levels and the
 * current token live in the object, so a token may be split between two calls. Opening a container
 * pushes a level and closing it pops one; the names at levels 1 and 3 tell which integers to note
 * for checkImageViews. The order of calls is feed until the text ends, then finish, then
 * checkImageViews. A refusal stops the scan with a reason, while malformed text stops it with none
 * and feed still returns true.
 */
#include "formats/gltf_json_scan.h"

#include <algorithm>
#include <limits>

namespace gltf_reader {

namespace {

// Enough of a string or word to tell a member name, a data URI or an integer.
constexpr std::size_t kHeadBytes = 32;

bool isWhitespace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool endsWord(unsigned char c) { return isWhitespace(c) || c == ',' || c == ']' || c == '}' || c == ':'; }

// A non-negative integer literal that fits 64 bits, as the JSON parser reads an unsigned.
bool plainInteger(const std::string& word, std::size_t length, std::uint64_t& value) {
    // The largest 64-bit value, 18446744073709551615, has 20 digits, so a longer word cannot fit.
    // The size comparison catches a word of which only the head was kept.
    if (length == 0 || length > 20 || word.size() != length) return false;
    // JSON allows 0 but no leading zero, so 01 is not plain.
    if (length > 1 && word[0] == '0') return false;
    value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so value cannot wrap: at 1844674407370955161 a next digit of
        // 5 passes, while 6 fails because (max - 6) / 10 is one less.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

} // namespace

JsonScan::JsonScan(const JsonLimits& limits) : limits_(limits) {}

void JsonScan::refuse(std::string why, GltfStatus status) {
    // The first refusal stays: after startValue refuses, its caller still goes on to push, which
    // may refuse again.
    if (!refusal_.empty()) return;
    refusal_ = std::move(why);
    refusalStatus_ = status;
}

// Where a member of an element of a top-level array is recorded, or null.
JsonInteger* JsonScan::recordedMember() {
    // The levels must be exactly root object, array and element object, so a byteLength nested
    // deeper in an element is not taken for the element's own.
    if (levels_.size() != 3 || levels_[0].container != Container::Object || levels_[1].container != Container::Array ||
        levels_[2].container != Container::Object || levels_[1].entries == 0)
        return nullptr;
    const std::string& array = levels_[0].key;
    const std::string& member = levels_[2].key;
    // startValue counted the element when it opened, so during the third one entries is 3 and the
    // index 2.
    const std::size_t index = levels_[1].entries - 1;
    if (array == "buffers" && member == "byteLength") return &members_.bufferByteLength[index];
    if (array == "images" && member == "bufferView") return &members_.imageBufferView[index];
    if (array == "bufferViews") {
        if (member == "buffer") return &members_.bufferView[index][0];
        if (member == "byteOffset") return &members_.bufferView[index][1];
        if (member == "byteLength") return &members_.bufferView[index][2];
    }
    return nullptr;
}

void JsonScan::startValue() {
    // Containers count as values and member names do not: {"a":[1,2]} comes to 4.
    if (++values_ > limits_.maxValues) {
        refuse("more than " + std::to_string(limits_.maxValues) + " JSON values");
        return;
    }
    // With two levels open, a new value is an element of a top-level array. The vectors below grow
    // for an element of whatever kind, which keeps their indexes equal to the file's.
    if (levels_.size() == 2 && levels_[0].container == Container::Object && levels_[1].container == Container::Array) {
        const std::string& array = levels_[0].key;
        if (++levels_[1].entries > limits_.maxArrayEntries) {
            refuse("more than " + std::to_string(limits_.maxArrayEntries) + " entries in its " +
                   (array.empty() ? std::string("top-level array") : "\"" + array + "\""));
            return;
        }
        if (array == "buffers") members_.bufferByteLength.emplace_back();
        if (array == "bufferViews") members_.bufferView.emplace_back();
        if (array == "images") members_.imageBufferView.emplace_back();
    }
    // A member recorded is present; only a plain integer word makes it usable.
    if (JsonInteger* member = recordedMember()) *member = JsonInteger{true, false, 0};
}

void JsonScan::push(Container container) {
    // Checked before pushing: with maxDepth at 64, the 64th level opens and the 65th is refused.
    if (levels_.size() == limits_.maxDepth) {
        refuse("arrays and objects nested more than " + std::to_string(limits_.maxDepth) + " deep");
        return;
    }
    levels_.push_back(Level{container, container == Container::Object, std::string(), 0});
}

void JsonScan::pop(Container container) {
    if (levels_.empty() || levels_.back().container != container) {
        malformed_ = true; // the parser refuses this text itself
        return;
    }
    levels_.pop_back();
    if (levels_.empty()) ended_ = true;
}

void JsonScan::endString() {
    state_ = State::BetweenTokens;
    if (!stringIsKey_) return;
    Level& level = levels_.back();
    // A name of more than 32 bytes is stored as empty rather than cut short, so it matches none of
    // the names looked for.
    level.key = stringBytes_ <= kHeadBytes ? head_ : std::string();
    // A member name the parser would read otherwise than this scan (written with escapes)
    // could hide a top-level array or a checked member from it.
    if (stringHasEscape_ && (levels_.size() == 1 || levels_.size() == 3)) {
        refuse("a member name written with escapes");
        return;
    }
    // A second array of the same name would start its entries at 0 again while the member vector
    // went on growing, so its integers would land on the first array's elements.
    if (levels_.size() == 1 && (level.key == "buffers" || level.key == "bufferViews" || level.key == "images")) {
        for (const std::string& seen : rootKeys_) {
            if (seen == level.key) {
                refuse("\"" + level.key + "\" twice");
                return;
            }
        }
        rootKeys_.push_back(level.key);
    }
}

void JsonScan::endWord() {
    state_ = State::BetweenTokens;
    std::uint64_t value = 0;
    // The levels are as they were when startValue marked the member present, so this is the same
    // slot. A word such as 1.5, -1 or null leaves it present but not plain.
    JsonInteger* member = recordedMember();
    if (member != nullptr && plainInteger(head_, wordBytes_, value)) *member = JsonInteger{true, true, value};
}

bool JsonScan::feed(const unsigned char* bytes, std::size_t size) {
    std::size_t at = 0;
    while (at < size && refusal_.empty() && !malformed_) {
        const unsigned char c = bytes[at];
        switch (state_) {
        case State::InString: {
            // The bulk of a big file is strings (data URIs): skip to the next quote or backslash.
            std::size_t end = at;
            while (end < size && bytes[end] != '"' && bytes[end] != '\\') ++end;
            const std::size_t run = end - at;
            // Only the head is copied, so a data URI of many megabytes takes 33 bytes here.
            if (head_.size() < kHeadBytes + 1)
                head_.append(reinterpret_cast<const char*>(bytes + at), std::min(run, kHeadBytes + 1 - head_.size()));
            stringBytes_ += run;
            // Tested after each run and not just at the closing quote, so an overlong string is
            // refused while it is still arriving.
            if (stringBytes_ > limits_.maxStringBytes) {
                refuse((head_.compare(0, 5, "data:") == 0 ? "a data URI of more than " : "a string of more than ") +
                           std::to_string(limits_.maxStringBytes) + " bytes",
                       GltfStatus::TooLarge);
                break;
            }
            at = end;
            // The bytes ran out inside the string: the state stays InString and the next call goes
            // on from there.
            if (at == size) break;
            if (bytes[at] == '\\') {
                state_ = State::InEscape;
                stringHasEscape_ = true;
            } else {
                endString();
            }
            ++at;
            break;
        }
        case State::InEscape:
            ++stringBytes_;
            if (head_.size() < kHeadBytes + 1) head_.push_back(static_cast<char>(c));
            state_ = State::InString;
            ++at;
            break;
        case State::InWord:
            if (endsWord(c)) {
                endWord();
                break; // the delimiter is read between tokens
            }
            if (head_.size() < kHeadBytes + 1) head_.push_back(static_cast<char>(c));
            ++wordBytes_;
            ++at;
            break;
        case State::BetweenTokens:
            readBetweenTokens(c);
            ++at;
            break;
        }
    }
    return refusal_.empty();
}

void JsonScan::readBetweenTokens(unsigned char c) {
    if (isWhitespace(c)) return;
    if (ended_) {
        malformed_ = true; // text after the root object, which the parser refuses
        return;
    }
    // Past this check a level is open unless c is '{', which is what lets the cases below use
    // levels_.back().
    if (levels_.empty() && c != '{') {
        refuse("its JSON is not an object", GltfStatus::NotGltf);
        return;
    }
    switch (c) {
    case '{':
    case '[':
        startValue();
        push(c == '{' ? Container::Object : Container::Array);
        return;
    case '}':
    case ']':
        pop(c == '}' ? Container::Object : Container::Array);
        return;
    case ':':
        if (levels_.back().container == Container::Object) levels_.back().expectingKey = false;
        return;
    case ',':
        if (levels_.back().container == Container::Object) levels_.back().expectingKey = true;
        return;
    case '"':
        // Inside an object a string is a name until the colon clears expectingKey, and a value
        // from there to the next comma.
        stringIsKey_ = levels_.back().container == Container::Object && levels_.back().expectingKey;
        if (!stringIsKey_) startValue();
        state_ = State::InString;
        head_.clear();
        stringBytes_ = 0;
        stringHasEscape_ = false;
        return;
    default:
        startValue();
        state_ = State::InWord;
        head_.assign(1, static_cast<char>(c));
        wordBytes_ = 1;
        return;
    }
}

bool JsonScan::finish() {
    // A word has no closing mark of its own, so one that runs to the end of the text is completed
    // here.
    if (state_ == State::InWord) endWord();
    return refusal_.empty();
}

std::string JsonScan::checkImageViews() const {
    const std::size_t views = members_.bufferView.size();
    const std::size_t buffers = members_.bufferByteLength.size();
    for (std::size_t image = 0; image < members_.imageBufferView.size(); ++image) {
        const JsonInteger& view_index = members_.imageBufferView[image];
        if (!view_index.present) continue;
        const std::string name = "image " + std::to_string(image);
        // The index is compared before it is used on the vector.
        if (!view_index.plain || view_index.value >= views) return name + " names no buffer view of the file";
        const std::array<JsonInteger, 3>& view = members_.bufferView[view_index.value];
        const JsonInteger& buffer_index = view[0];
        const JsonInteger& offset = view[1];
        const JsonInteger& length = view[2];
        if (!buffer_index.plain || buffer_index.value >= buffers)
            return name + "'s buffer view names no buffer of the file";
        const JsonInteger& buffer_length = members_.bufferByteLength[buffer_index.value];
        // Without these the parser refuses the file itself.
        if (!length.plain || !buffer_length.plain) continue;
        // An absent byteOffset means 0 in glTF.
        const std::uint64_t start = offset.plain ? offset.value : 0;
        // Subtracting, instead of adding start and length, keeps huge values from wrapping. In a
        // buffer of 100 bytes a view at 40 may be 60 long; one of 70 is refused.
        if (start > buffer_length.value || length.value > buffer_length.value - start)
            return name + "'s buffer view reaches past the end of its buffer";
    }
    return std::string();
}

} // namespace gltf_reader
