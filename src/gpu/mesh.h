#pragma once

#include <string>

#include <glad/gl.h>

#include "gpu/obj_parser.h"

// GPU form of a triangulated OBJ file: a vertex array with separate, tightly packed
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

// Uploads parsed geometry. Geometry without triangles gives a mesh with a real vertex
// array and indexCount 0, safe to store and draw. Each array is freed once the GL holds
// its copy, so the load never keeps two whole copies of the mesh. Needs a current GL
// context; leaves no vertex array bound.
Mesh uploadMesh(ObjGeometry geometry);

// uploadMesh(parseObjFile(path)): the whole OBJ file as one mesh.
Mesh loadObjMesh(const std::string& path);
