#pragma once

#include <chrono>
#include <string>

#include "formats/obj_parser.h"
#include "formats/png_decoder.h"

// The lines a finished load says, the same whether it ran on the loader thread or in the
// frame that asked for it.

// "Loaded <name>: <what> in <N> ms", N counted from started.
std::string loadedLine(const std::string& name, const std::string& what, std::chrono::steady_clock::time_point started);

// "<N> vertices, <M> triangles".
std::string meshSummary(const ObjGeometry& geometry);

// "<W>x<H> pixels".
std::string imageSummary(const DecodedImage& image);

// "Could not load the <what> <path>: <reason>", the status row leading with the file's
// bare name and the reason.
void reportLoadFailure(const std::string& what, const std::string& path, const std::string& reason);

// A mesh that loads with faces dropped says so, once, naming the file by path.
void reportSkippedFaces(const std::string& path, const ObjGeometry& geometry);

// "1 object", "2 objects": count and the noun, which takes an "s" unless count is 1, or
// the plural given.
std::string plural(std::size_t count, const char* noun, const char* nouns = nullptr);
