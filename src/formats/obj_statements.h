#pragma once

// What the lines of OBJ text say, as the OBJ reader's parts hand it on: the line scanner
// (obj_line_scanner.h) reports each statement to a sink, which is the mesh builder
// (obj_mesh_builder.h) or the records of a batch read ahead on another thread
// (obj_batch_records.h). Part of the OBJ reader (obj_parser.h).
//
// A sink has these members, called in the order of the lines:
//   addPosition(float x, float y, float z)            a `v` line
//   addTexcoord(float u, float v)                     a `vt` line
//   addNormal(float x, float y, float z)              a `vn` line
//   addFace(const ObjCorner* corners, int count)      an `f` line of at least one corner
//   useMaterial(std::string_view name)                a `usemtl` line
//   addMaterialLibraryLine(const std::vector<std::string>& names)
//                                                     an `mtllib` line, its names in turn

namespace obj_reader {

// One corner of a face as written: 1-based indices, negative ones counting back from the
// newest element, 0 for none (or for a number past the int range).
struct ObjCorner {
    int position;
    int texcoord;
    int normal;
};

} // namespace obj_reader
