/*
 * Prints a non-empty complaint to stderr and aborts; an empty one returns.
 */
#include <cstdio>
#include <cstdlib>

#include "fuzz_checks.h"

void abortWhenBroken(const std::string& broken) {
    if (broken.empty()) return;
    std::fprintf(stderr, "broken: %s\n", broken.c_str());
    std::abort();
}
