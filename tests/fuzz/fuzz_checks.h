#pragma once

// What must hold for any input, whatever its bytes. The fuzzers and the corpus replay of
// the test suite call the same functions; each returns an empty string when all holds,
// else what broke.

#include <cstddef>
#include <cstdint>
#include <string>

#include "heap_watch.h"

// Prints what broke and aborts, which the fuzzer reports as a crash with the input
// saved; nothing when broken is empty.
void abortWhenBroken(const std::string& broken);

// OBJ text through the parse, de-duplication, shaping and normals: every index below
// the vertex count, parallel arrays, three indices per triangle, no vertex without a
// face, only finite values, the same result however the text is cut into chunks and on
// two threads as on one; as many triangles and the same faces as the plain parse
// (fans, no normals computed), computed normals of unit length; and every face of four
// or more corners through the triangulator alone: the fan, or when shaped, triangles
// inside the face that add up to its area.
std::string checkObjText(const std::uint8_t* data, std::size_t size);

// OBJ text through the editor's line scanner and through tinyobjloader's parser, the
// reference (obj_reference_parse.h): the same statements in the same order (positions,
// faces as written, materials, libraries), every number the same but where the old
// parser's reading differs from strtod's (there the scanner's is strtod's, to the bit),
// and the same mesh, materials included: the reference parse's own when no number
// differs, else the one the reference's statements make with the scanner's numbers.
std::string checkObjAgainstReference(const std::uint8_t* data, std::size_t size);

// PNG bytes through the header limits and the decode: a result within the limits or a
// refusal, and the heap never holding more than the image the header declares needs (a
// refused image nothing large at all). The heap is watched only in sanitizer builds. The
// same outcome when opaque RGB is kept as RGB, and the pixels LodePNG's plain decode
// makes whenever it decodes the bytes too.
std::string checkPngBytes(const std::uint8_t* data, std::size_t size);

// JPEG bytes through the marker walk, the header limits and the decode: a result within
// the limits or a refusal with its reason, the heap never holding more than the image
// the header declares needs (a refused image nothing large at all), the same outcome
// and colours when RGB is asked for, and the texture reader agreeing.
std::string checkJpegBytes(const std::uint8_t* data, std::size_t size);

// Material library text through the reader: materials of unique names, colours and
// opacities within 0..1, finite texture options, texture paths within the limit and
// resolved against the library's folder, the heap within a small multiple of the text,
// and the same materials when the line ends are CR LF.
std::string checkMtlText(const std::uint8_t* data, std::size_t size);

// glTF bytes (text or binary) through the reader: refused with a reason, or objects
// naming meshes whose arrays are parallel, finite and indexed within their vertices,
// parts running through the indices in order, colours within 0..1, transforms that draw
// their world matrices; the heap within a multiple of the bytes; the same triangles
// whether normals are computed or not.
std::string checkGltfBytes(const std::uint8_t* data, std::size_t size);

// Directory entry names and types through classification and the display sort, and
// names and moves through the dialog's path arithmetic (enter, up, compose): paths stay
// absolute and the path buttons agree with the path.
std::string checkDirectoryEntries(const std::uint8_t* data, std::size_t size);

// Scene file text through the reader: refused with a reason, or a scene within every
// limit that saves to text opening as the same scene and saving to the same bytes; the
// heap never holding more than a small multiple of the text.
std::string checkSceneText(const std::uint8_t* data, std::size_t size);
