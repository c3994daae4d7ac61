// Writes the editor's built-in assets: five primitive meshes as OBJ files and the default
// texture as a PNG.
//
// Every mesh is centred on the origin and fits the box from -1 to 1 (the sphere has radius
// 1). Each corner names a position, a texture coordinate and a normal; normals point
// outwards and front faces wind counter-clockwise. Where texture coordinates wrap around
// the vertices are duplicated along the seam. The editor uploads textures without a
// vertical flip, so v = 0 is the image's top row: v grows downwards here, which shows
// images upright.
//
// Usage: asset_generator <mesh directory> <texture directory>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <lodepng.h>

namespace {

constexpr float kPi = 3.14159265358979f;

struct Vertex {
    glm::vec3 position;
    glm::vec2 texcoord;
    glm::vec3 normal;
};

struct MeshData {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> triangles; // three vertex numbers each, counter-clockwise

    std::uint32_t add(const Vertex& vertex) {
        vertices.push_back(vertex);
        return static_cast<std::uint32_t>(vertices.size() - 1);
    }
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) { triangles.insert(triangles.end(), {a, b, c}); }
};

// A surface given by a function of (u, v) in [0, 1]^2, where the u direction crossed with
// the v direction points outwards. Sampled on a grid of (columns + 1) x (rows + 1) vertices
// so the seam at u = 1 gets its own copies.
struct Surface {
    std::function<Vertex(float u, float v)> at;
    int columns;
    int rows;
    bool pinchedAtStart; // every vertex of row 0 is one point (a pole)
    bool pinchedAtEnd;   // every vertex of the last row is one point
};

void addSurface(MeshData& mesh, const Surface& surface) {
    const std::uint32_t first = static_cast<std::uint32_t>(mesh.vertices.size());
    const int stride = surface.columns + 1;
    for (int row = 0; row <= surface.rows; ++row) {
        const bool pole = (row == 0 && surface.pinchedAtStart) || (row == surface.rows && surface.pinchedAtEnd);
        for (int column = 0; column <= surface.columns; ++column) {
            // At a pole each column's corner sits between its two neighbours in u.
            const float u = (static_cast<float>(column) + (pole ? 0.5f : 0.0f)) / static_cast<float>(surface.columns);
            mesh.add(surface.at(u, static_cast<float>(row) / static_cast<float>(surface.rows)));
        }
    }
    for (int row = 0; row < surface.rows; ++row) {
        for (int column = 0; column < surface.columns; ++column) {
            const std::uint32_t a = first + static_cast<std::uint32_t>(row * stride + column);
            const std::uint32_t b = a + 1;
            const std::uint32_t c = b + static_cast<std::uint32_t>(stride);
            const std::uint32_t d = a + static_cast<std::uint32_t>(stride);
            // Skip the triangle that would collapse onto a pole: a and b lie on the first
            // row, c and d on the next.
            if (!(row == 0 && surface.pinchedAtStart)) mesh.triangle(a, b, c);
            if (!(row == surface.rows - 1 && surface.pinchedAtEnd)) mesh.triangle(a, c, d);
        }
    }
}

// A flat disc at height y facing up (normal +y) or down, as a fan around its centre.
void addDisc(MeshData& mesh, float y, bool facing_up, int segments) {
    const float facing = facing_up ? 1.0f : -1.0f;
    const std::uint32_t centre = mesh.add({{0.0f, y, 0.0f}, {0.5f, 0.5f}, {0.0f, facing, 0.0f}});
    const std::uint32_t first = static_cast<std::uint32_t>(mesh.vertices.size());
    for (int i = 0; i <= segments; ++i) {
        const float angle = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
        const float x = std::sin(angle);
        const float z = std::cos(angle);
        // Seen from outside, +x is to the right on both discs.
        mesh.add({{x, y, z}, {0.5f + 0.5f * x, 0.5f + 0.5f * z * facing}, {0.0f, facing, 0.0f}});
    }
    for (int i = 0; i < segments; ++i) {
        const std::uint32_t a = first + static_cast<std::uint32_t>(i);
        if (facing_up)
            mesh.triangle(centre, a, a + 1);
        else
            mesh.triangle(centre, a + 1, a);
    }
}

// Angle round the y axis, measured from +z towards +x, so u grows to the right as seen
// from the camera on the +z axis.
glm::vec3 around(float u, float radius, float y) {
    const float angle = 2.0f * kPi * u;
    return {radius * std::sin(angle), y, radius * std::cos(angle)};
}

MeshData sphere() {
    MeshData mesh;
    addSurface(mesh, {[](float u, float v) {
                          const float latitude = kPi * (v - 0.5f); // from the south pole up
                          const glm::vec3 point = around(u, std::cos(latitude), std::sin(latitude));
                          return Vertex{point, {u, 1.0f - v}, point};
                      },
                      48, 24, true, true});
    return mesh;
}

MeshData cube() {
    struct Face {
        glm::vec3 normal, right, up; // right x up = normal
    };
    const Face faces[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    };
    MeshData mesh;
    for (const Face& face : faces) {
        const glm::vec2 corners[] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        const std::uint32_t first = static_cast<std::uint32_t>(mesh.vertices.size());
        for (const glm::vec2& corner : corners) {
            const glm::vec3 position = face.normal + corner.x * face.right + corner.y * face.up;
            mesh.add({position, {0.5f + 0.5f * corner.x, 0.5f - 0.5f * corner.y}, face.normal});
        }
        mesh.triangle(first, first + 1, first + 2);
        mesh.triangle(first, first + 2, first + 3);
    }
    return mesh;
}

MeshData cylinder() {
    MeshData mesh;
    addSurface(mesh, {[](float u, float v) {
                          return Vertex{around(u, 1.0f, 2.0f * v - 1.0f), {u, 1.0f - v}, around(u, 1.0f, 0.0f)};
                      },
                      48, 1, false, false});
    addDisc(mesh, 1.0f, true, 48);
    addDisc(mesh, -1.0f, false, 48);
    return mesh;
}

MeshData cone() {
    // Height 2 over radius 1: the side's normal leans up by one part in two.
    MeshData mesh;
    addSurface(mesh, {[](float u, float v) {
                          const glm::vec3 normal = glm::normalize(around(u, 2.0f, 1.0f));
                          return Vertex{around(u, 1.0f - v, 2.0f * v - 1.0f), {u, 1.0f - v}, normal};
                      },
                      48, 1, false, true});
    addDisc(mesh, -1.0f, false, 48);
    return mesh;
}

MeshData torus() {
    constexpr float kRingRadius = 0.75f;
    constexpr float kTubeRadius = 0.25f;
    MeshData mesh;
    addSurface(mesh, {[](float u, float v) {
                          const float tube_angle = 2.0f * kPi * v; // 0 on the outer equator, then up
                          const glm::vec3 normal = around(u, std::cos(tube_angle), std::sin(tube_angle));
                          const glm::vec3 centre = around(u, kRingRadius, 0.0f);
                          return Vertex{centre + kTubeRadius * normal, {u, 1.0f - v}, normal};
                      },
                      48, 24, false, false});
    return mesh;
}

// Rounds to the six decimals written, so tiny negative values do not print as -0.000000.
double tidy(float value) { return std::round(static_cast<double>(value) * 1e6) / 1e6 + 0.0; }

bool writeObj(const std::string& path, const std::string& name, const MeshData& mesh) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return false;
    std::fprintf(file, "# %s, written by the editor's asset generator\no %s\n", name.c_str(), name.c_str());
    for (const Vertex& vertex : mesh.vertices)
        std::fprintf(file, "v %.6f %.6f %.6f\n", tidy(vertex.position.x), tidy(vertex.position.y),
                     tidy(vertex.position.z));
    for (const Vertex& vertex : mesh.vertices)
        std::fprintf(file, "vt %.6f %.6f\n", tidy(vertex.texcoord.x), tidy(vertex.texcoord.y));
    for (const Vertex& vertex : mesh.vertices)
        std::fprintf(file, "vn %.6f %.6f %.6f\n", tidy(vertex.normal.x), tidy(vertex.normal.y), tidy(vertex.normal.z));
    for (std::size_t i = 0; i < mesh.triangles.size(); i += 3) {
        std::fprintf(file, "f");
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint32_t corner = mesh.triangles[i + k] + 1;
            std::fprintf(file, " %u/%u/%u", corner, corner, corner);
        }
        std::fprintf(file, "\n");
    }
    return std::fclose(file) == 0;
}

glm::vec3 mix(const glm::vec3& a, const glm::vec3& b, float t) { return a + (b - a) * glm::clamp(t, 0.0f, 1.0f); }

// A yellow disc with twelve tapering orange rays on a blue sky that lightens downwards.
glm::vec3 sunColour(float x, float y) {
    const glm::vec3 sky = mix({0.20f, 0.45f, 0.85f}, {0.55f, 0.75f, 0.95f}, 0.5f + 0.5f * y);
    const glm::vec3 ray = {0.98f, 0.55f, 0.08f};
    const glm::vec3 core = {1.0f, 0.95f, 0.55f};
    const glm::vec3 rim = {1.0f, 0.82f, 0.12f};
    const float radius = std::sqrt(x * x + y * y);
    const float angle = std::atan2(y, x);
    constexpr float kDisc = 0.42f;
    constexpr float kRayEnd = 0.95f;
    if (radius < kDisc) return mix(core, rim, radius / kDisc);
    const float along = (radius - kDisc) / (kRayEnd - kDisc);
    if (along < 1.0f && std::cos(12.0f * angle) > 0.2f + 0.8f * along) return ray;
    return sky;
}

bool writeSun(const std::string& path) {
    constexpr unsigned kSize = 256;
    std::vector<unsigned char> rgb;
    rgb.reserve(kSize * kSize * 3);
    for (unsigned row = 0; row < kSize; ++row) {
        for (unsigned column = 0; column < kSize; ++column) {
            const float x = (static_cast<float>(column) + 0.5f) / kSize * 2.0f - 1.0f;
            const float y = 1.0f - (static_cast<float>(row) + 0.5f) / kSize * 2.0f;
            const glm::vec3 colour = sunColour(x, y);
            for (int channel = 0; channel < 3; ++channel)
                rgb.push_back(static_cast<unsigned char>(std::lround(colour[channel] * 255.0f)));
        }
    }
    return lodepng_encode24_file(path.c_str(), rgb.data(), kSize, kSize) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <mesh directory> <texture directory>\n", argv[0]);
        return 2;
    }
    const std::string mesh_dir = argv[1];
    const std::string texture_dir = argv[2];
    struct Named {
        const char* name;
        MeshData mesh;
    };
    const Named meshes[] = {
        {"sphere", sphere()}, {"cube", cube()}, {"cylinder", cylinder()}, {"torus", torus()}, {"cone", cone()},
    };
    for (const Named& named : meshes) {
        const std::string path = mesh_dir + "/" + named.name + ".obj";
        if (!writeObj(path, named.name, named.mesh)) {
            std::fprintf(stderr, "Could not write %s\n", path.c_str());
            return 1;
        }
    }
    const std::string sun_path = texture_dir + "/sun.png";
    if (!writeSun(sun_path)) {
        std::fprintf(stderr, "Could not write %s\n", sun_path.c_str());
        return 1;
    }
    return 0;
}
