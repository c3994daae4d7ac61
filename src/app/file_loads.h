#pragma once

#include <string>

#include "app/load_job.h"
#include "formats/png_decoder.h"

// The readers of the editor's two kinds of load, run by a load job on the loader thread:
// everything up to, not including, the GL upload. Each sets the file's size as the
// job's total, reports the bytes read after every chunk and stops early once cancelled.
// On failure the result's reason is the words the user reads after "Could not load
// the mesh <path>: " (or "texture").

// The OBJ file at path as parseObjFile reads it, with the box around its positions.
LoadResult readMeshFile(const std::string& path, LoadProgress& progress);

// The PNG file at path as RGBA, or opaque RGB kept as it is, refused beyond limits
// (which hold the GL's largest texture side, asked for on the GUI thread).
LoadResult readTextureFile(const std::string& path, const PngLimits& limits, LoadProgress& progress);
