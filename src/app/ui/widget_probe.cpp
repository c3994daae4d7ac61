/*
 * Gathers named rectangles in one map while a frame is built, then writes them out as text when
 * they differ from the last set written. The item and window probes read Dear ImGui's current
 * state and pass it to probeRect, which alone fills the map. Publishing empties the map, so a
 * widget that is no longer drawn drops out of the next one. The map is a plain static without a
 * lock, so probes and publishing belong on one thread.
 */
#include "app/ui/widget_probe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

#include <imgui.h>

namespace {

struct Rect {
    int x0, y0, x1, y1;
    bool operator==(const Rect& other) const {
        return x0 == other.x0 && y0 == other.y0 && x1 == other.x1 && y1 == other.y1;
    }
};

using WidgetMap = std::map<std::string, Rect>;

const char* mapPath() {
    // Looked up on the first call only, so later changes to the variable have no effect; an empty
    // value counts as unset.
    static const char* const kPath = std::getenv("EDITOR_WIDGET_MAP");
    return kPath != nullptr && kPath[0] != '\0' ? kPath : nullptr;
}

WidgetMap& buildingMap() {
    static WidgetMap map;
    return map;
}

// Whole pixels also keep movements that round to the same pixel from causing a rewrite.
int pixel(float coordinate) { return static_cast<int>(std::lround(coordinate)); }

std::string mapText(const WidgetMap& map, unsigned long frame) {
    std::string text = "frame " + std::to_string(frame) + "\n";
    for (const auto& [key, rect] : map) {
        text += key + "\t" + std::to_string(rect.x0) + "\t" + std::to_string(rect.y0) + "\t" + std::to_string(rect.x1) +
                "\t" + std::to_string(rect.y1) + "\n";
    }
    return text;
}

// A reader never sees half a map: the text goes to a file beside the map and is renamed
// over it.
void writeMap(const char* path, const std::string& text) {
    const std::string temporary = std::string(path) + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) return;
    }
    // The stream was closed at the end of the block above, which flushes its buffer before the
    // rename.
    std::rename(temporary.c_str(), path);
}

} // namespace

bool widgetProbesEnabled() { return mapPath() != nullptr; }

void probeRect(const std::string& key, float x0, float y0, float x1, float y1) {
    if (!widgetProbesEnabled()) return;
    // A key probed twice in one frame keeps the later rectangle.
    buildingMap()[key] = Rect{pixel(x0), pixel(y0), pixel(x1), pixel(y1)};
}

void probeItem(const std::string& key) {
    if (!widgetProbesEnabled()) return;
    // Reads the item submitted last, so the probe must directly follow its widget.
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    probeRect(key, min.x, min.y, max.x, max.y);
}

void probeItemParts(const std::string& key, std::initializer_list<const char*> parts, float fields_width) {
    if (!widgetProbesEnabled() || parts.size() == 0) return;
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    // As Dear ImGui 1.86 splits a width among several fields (PushMultiItemsWidths).
    const float spacing = ImGui::GetStyle().ItemInnerSpacing.x;
    const float count = static_cast<float>(parts.size());
    // For three parts in 202 pixels with a spacing of 4, this is floor(194 / 3) = 64: the fields
    // span 0 to 64, 68 to 132 and 136 to 202, the last one taking the remainder.
    const float one = std::max(1.0f, std::floor((fields_width - spacing * (count - 1.0f)) / count));
    float x = min.x;
    std::size_t index = 0;
    for (const char* part : parts) {
        const bool last = ++index == parts.size();
        const float right = last ? min.x + fields_width : x + one;
        probeRect(key + "/" + part, x, min.y, right, max.y);
        x += one + spacing;
    }
}

void probeWindow(const std::string& key) {
    if (!widgetProbesEnabled()) return;
    const ImVec2 position = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    probeRect(key, position.x, position.y, position.x + size.x, position.y + size.y);
}

void publishWidgetMap(unsigned long frame) {
    const char* path = mapPath();
    if (path == nullptr) return;
    static WidgetMap written;
    static bool any_written = false;
    WidgetMap& built = buildingMap();
    // The flag gets the first map written even when it is empty. The frame number is not compared,
    // so the file keeps the number of the frame that last changed the map.
    if (!any_written || built != written) {
        writeMap(path, mapText(built, frame));
        written = built;
        any_written = true;
    }
    built.clear();
}
