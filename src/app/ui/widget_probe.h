#pragma once

#include <initializer_list>
#include <string>

// Where the GUI drew the widgets someone driving the editor from outside needs to press,
// such as the end-to-end tests, which would otherwise hard-code a layout that every new
// button moves. With EDITOR_WIDGET_MAP naming a file, the editor rewrites that file
// (through a temporary file and a rename) after each frame whose map differs from the
// last: a first line "frame <n>" with the frame's number (see publishFrameNumber), then
// one line per widget, "<key>\t<x0>\t<y0>\t<x1>\t<y1>", in window pixels. Without the
// variable, a probe costs the test of one flag.

// True when EDITOR_WIDGET_MAP is set; read once.
bool widgetProbesEnabled();

// Records the rectangle of the last ImGui item under key.
void probeItem(const std::string& key);
// Records the rectangle of the ImGui window being built under key.
void probeWindow(const std::string& key);
void probeRect(const std::string& key, float x0, float y0, float x1, float y1);

// Records the fields of the last item, a row of equal fields (as Dear ImGui lays out
// InputFloat3 or ColorEdit3) that together take fields_width from the item's left edge,
// under key/<part> for each part name in turn.
void probeItemParts(const std::string& key, std::initializer_list<const char*> parts, float fields_width);

// Ends the frame's map: writes it when it differs from the last one written, then starts
// the next frame's. Call once per frame shown, after the GUI was built.
void publishWidgetMap(unsigned long frame);
