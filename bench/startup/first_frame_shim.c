/* Preloaded into a program under test: when the program hands its first frame to the
 * window system, the shim notes the time (CLOCK_MONOTONIC, nanoseconds as a 64-bit
 * integer) on the descriptor named by EDITOR_BENCH_FIRST_FRAME_FD and ends the process
 * at once, so neither program gets to its shutdown and nothing is written to disk.
 * It lets the real editor be timed without a line of benchmark code in it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef struct GLFWwindow GLFWwindow;

void glfwSwapBuffers(GLFWwindow* window) {
    void (*real_swap)(GLFWwindow*) = (void (*)(GLFWwindow*))dlsym(RTLD_NEXT, "glfwSwapBuffers");
    if (real_swap != NULL) real_swap(window);
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t nanoseconds = (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
    const char* fd_text = getenv("EDITOR_BENCH_FIRST_FRAME_FD");
    if (fd_text != NULL && write(atoi(fd_text), &nanoseconds, sizeof nanoseconds) != sizeof nanoseconds) _exit(3);
    _exit(0);
}
