#pragma once

// The OBJ reader's entry points. Its parts, each in a file of its own: where the text
// comes from and its byte-order mark (obj_text_source.h), the batches of lines and the
// parse on one thread or several (obj_threaded_parse.h), the line scanner
// (obj_line_scanner.h) and the statements it reports (obj_statements.h), the records of
// a batch read ahead (obj_batch_records.h), the mesh builder (obj_mesh_builder.h) and the
// material libraries (obj_material_library.h). The parse through tinyobjloader's parser
// that the tests hold the scanner to is obj_reference_parse.h.

#include <cstddef>
#include <istream>
#include <string>

#include "formats/obj_geometry.h"
#include "formats/obj_parse_options.h"

// Reads OBJ text to its end: the faces of every group and object (`g`, `o`) go into the
// one mesh, in file order. Each distinct (position, texcoord, normal) corner becomes one
// vertex, numbered in order of first use; after a change to or from a material that a
// library read before defines, reuse starts over, and it goes on across `g` and `o`
// (they name parts of one model; sharing their seams keeps the vertex count and the
// smoothing whole). The triangles of each `usemtl` material are put together, in the
// order of first use (see ObjGeometry::materialGroups). A triangle is kept as it is; a face with
// more corners that is convex becomes the fan (c0, c(k-1), ck), k = 2 .. n-1, and one
// that is not is triangulated into its own shape (see PolygonTriangulator; a
// self-intersecting one is fanned). A face with fewer than three corners or a missing,
// out-of-range or non-finite position is dropped and counted in faces; an out-of-range
// texcoord or normal index, or a non-finite value, counts as none. An index beyond the
// int range is out of range too. When some vertex has no normal, normals are computed
// for all (see computeCreasedNormals) and the file's own are not used. Material
// libraries named by `mtllib` are read relative to the working directory, and only when
// they are regular files of sane size. A UTF-8 byte-order mark is skipped; text that
// starts with a UTF-16 or UTF-32 one is refused. Text with a line longer than 2 MiB is
// refused (LineTooLong). Numbers are read exactly (see obj_line_scanner.h). Never
// throws: input that exhausts memory gives no geometry.
ObjGeometry parseObj(std::istream& in, const ObjParseOptions& options = {});

// parseObj reading chunk_bytes at a time. Where the chunks end must not change the result;
// tests and fuzzing compare the two.
ObjGeometry parseObjInChunks(std::istream& in, std::size_t chunk_bytes, const ObjParseOptions& options = {});

// parseObj on the file at path. Anything but a readable regular file gives no geometry.
ObjGeometry parseObjFile(const std::string& path, const ObjParseOptions& options = {});
