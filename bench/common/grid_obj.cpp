#include "grid_obj.h"

#include <cmath>
#include <cstdio>

bool writeGridObj(const std::string& path, int n) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return false;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            std::fprintf(file, "v %.5f %.5f %.5f\n", x / double(n), y / double(n), 0.1 * std::sin(x * 0.3 + y * 0.2));
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) std::fprintf(file, "vt %.5f %.5f\n", x / double(n), y / double(n));
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            std::fprintf(file, "vn %.2f %.2f 1\n", 0.3 * std::cos(x * 0.3 + y * 0.2), 0.2 * std::cos(x * 0.3));
    const int seam_vt = (n + 1) * (n + 1) + 1;
    std::fprintf(file, "vt 1 1\n");
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const int a = y * (n + 1) + x + 1, b = a + 1, c = b + n + 1, d = a + n + 1;
            const int ta = x == n / 2 ? seam_vt : a;
            std::fprintf(file, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, ta, a, b, b, b, c, c, c);
            std::fprintf(file, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, ta, a, c, c, c, d, d, d);
        }
    }
    return std::fclose(file) == 0;
}
