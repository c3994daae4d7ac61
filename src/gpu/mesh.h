#pragma once

#include <string>

#include <glad/gl.h>

struct ObjGeometry;

// GPU form of one triangulated OBJ shape: a vertex array with separate, tightly packed
// buffers for positions (location 0), texture coordinates (1) and normals (2), and an
// index buffer of GL_UNSIGNED_INT triangles. A plain handle: copies share the GL objects,
// and nothing is deleted unless release() is called.
struct Mesh {
    GLuint vao;
    GLuint vbo[3];
    GLuint ebo;
    GLuint indexCount;
    bool texcoordsEnabled = false;
    bool normalsEnabled = false;

    void draw() const;
    void release();
    bool hasTexcoords() const { return texcoordsEnabled; }
    bool hasNormals() const { return normalsEnabled; }
};

// Builds a mesh from the first shape of an OBJ file. A file that yields no drawable
// geometry gives a mesh with a real vertex array and indexCount 0, safe to store and
// draw. Needs a current GL context; leaves no vertex array bound.
Mesh loadObjMesh(const std::string& path);

// The GL half of loadObjMesh: uploads geometry already parsed (on any thread) into a new
// mesh. GUI thread only, with its context current.
Mesh uploadObjMesh(const ObjGeometry& geometry);
