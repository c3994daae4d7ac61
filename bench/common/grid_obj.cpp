/*
 * Generates OBJ meshes as text, points first and faces after. OBJ numbers each kind of element
 * from 1 in file order, so both writers emit points row by row and work out face corners from row
 * and column alone. A change to a point loop's order or bounds needs the same change in the index
 * formulas.
 */
#include "grid_obj.h"

#include <cmath>
#include <cstdio>

bool writeGridObj(const std::string& path, int n, const GridObjForm& form) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return false;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            // Dividing by n keeps the gentle phase between 0 and 10 at any grid size.
            const double phase = form.gentle ? 20.0 * (x * 0.3 + y * 0.2) / n : x * 0.3 + y * 0.2;
            std::fprintf(file, "v %.5f %.5f %.5f\n", x / double(n), y / double(n), 0.1 * std::sin(phase));
        }
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) std::fprintf(file, "vt %.5f %.5f\n", x / double(n), y / double(n));
    if (form.normals) {
        for (int y = 0; y <= n; ++y)
            for (int x = 0; x <= n; ++x)
                std::fprintf(file, "vn %.2f %.2f 1\n", 0.3 * std::cos(x * 0.3 + y * 0.2), 0.2 * std::cos(x * 0.3));
    }
    // The number after the grid's own coordinates, 10 when n is 2, so its line must follow them
    // all.
    const int seam_vt = (n + 1) * (n + 1) + 1;
    std::fprintf(file, "vt 1 1\n");
    auto corner = [&](int v, int t) {
        if (form.normals)
            std::fprintf(file, " %d/%d/%d", v, t, v);
        else
            std::fprintf(file, " %d/%d", v, t);
    };
    for (int y = 0; y < n; ++y) {
        // Testing for zero first avoids a modulo by zero. With 2 rows per group and n = 5, part2
        // holds just the last row.
        if (form.rowsPerGroup > 0 && y % form.rowsPerGroup == 0)
            std::fprintf(file, "g part%d\n", y / form.rowsPerGroup);
        for (int x = 0; x < n; ++x) {
            // With n = 2, cell (1, 1) gets a = 5, b = 6, c = 9, d = 8, counterclockwise.
            const int a = y * (n + 1) + x + 1, b = a + 1, c = b + n + 1, d = a + n + 1;
            const int ta = x == n / 2 ? seam_vt : a;
            if (form.quads) {
                std::fputc('f', file);
                corner(a, ta), corner(b, b), corner(c, c), corner(d, d);
                std::fputc('\n', file);
                continue;
            }
            std::fputc('f', file);
            corner(a, ta), corner(b, b), corner(c, c);
            std::fputs("\nf", file);
            // Repeats ta so that both triangles agree along their shared diagonal.
            corner(a, ta), corner(c, c), corner(d, d);
            std::fputc('\n', file);
        }
    }
    // Closing flushes buffered text, so a write failing here also returns false.
    return std::fclose(file) == 0;
}

bool writeConcaveTilesObj(const std::string& path, int n) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return false;
    // Points at half-cell steps: point (i, j) is number j * (2n + 1) + i + 1.
    const int side = 2 * n + 1;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) std::fprintf(file, "v %.5f %.5f 0\n", i / (2.0 * n), j / (2.0 * n));
    auto point = [side](int i, int j) { return j * side + i + 1; };
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // The cell's lower left corner in half steps; i + 2 reaches at most 2n, the last
            // column.
            const int i = 2 * x, j = 2 * y;
            // The L: the cell less its upper right quarter, notched at the cell's middle.
            std::fprintf(file, "f %d %d %d %d %d %d\n", point(i, j), point(i + 2, j), point(i + 2, j + 1),
                         point(i + 1, j + 1), point(i + 1, j + 2), point(i, j + 2));
            std::fprintf(file, "f %d %d %d %d\n", point(i + 1, j + 1), point(i + 2, j + 1), point(i + 2, j + 2),
                         point(i + 1, j + 2));
        }
    }
    return std::fclose(file) == 0;
}
