// Processor time of the editor while its window is minimised, in percent of one core,
// next to the same reading while it is shown. With no window manager on the virtual X
// server, this program plays its part: it marks the window iconic through WM_STATE and
// unmaps it, as a window manager does when the user minimises a window.
//
//   idle_cpu_bench EDITOR [seconds (5)]    run from build/bin, where ../resource is

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "bench_support.h"

namespace {

const char kWindowName[] = "Simple example";

// The editor's top-level window, looked for among the root's children.
Window findWindow(Display* display) {
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name != nullptr) {
            if (std::strcmp(name, kWindowName) == 0) found = children[i];
            XFree(name);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

Window waitForWindow(Display* display, pid_t editor) {
    for (int tries = 0; tries < 300; ++tries) {
        if (waitpid(editor, nullptr, WNOHANG) != 0) return 0;
        if (const Window window = findWindow(display)) return window;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

// User plus system time of a process in seconds, from /proc/<pid>/stat.
double processorSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name may hold spaces; the fields that follow start after its ')'.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) user = std::stoull(field);
        if (index == 15) {
            system = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double percentOfOneCore(pid_t pid, double seconds) {
    const double before = processorSeconds(pid);
    const BenchClock::time_point start = BenchClock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double elapsed = millisecondsSince(start) / 1000.0;
    return (processorSeconds(pid) - before) / elapsed * 100.0;
}

void setWindowState(Display* display, Window window, long state) {
    const Atom wm_state = XInternAtom(display, "WM_STATE", False);
    const long value[2] = {state, 0};
    XChangeProperty(display, window, wm_state, wm_state, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value), 2);
    if (state == IconicState)
        XUnmapWindow(display, window);
    else
        XMapWindow(display, window);
    XFlush(display);
}

void askToClose(Display* display, Window window) {
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

// Waits up to ten seconds for the editor to end, then ends it; true when it ended alone.
bool reap(pid_t editor) {
    for (int tries = 0; tries < 100; ++tries) {
        if (waitpid(editor, nullptr, WNOHANG) == editor) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(editor, SIGKILL);
    waitpid(editor, nullptr, 0);
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s EDITOR [seconds]\n", argv[0]);
        return 2;
    }
    const double seconds = argc > 2 ? std::atof(argv[2]) : 5.0;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const pid_t editor = fork();
    if (editor == 0) {
        execl(argv[1], argv[1], static_cast<char*>(nullptr));
        _exit(127);
    }
    const Window window = waitForWindow(display, editor);
    if (window == 0) {
        std::fprintf(stderr, "the editor showed no window\n");
        reap(editor);
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2)); // past start-up's own work

    const double shown = percentOfOneCore(editor, seconds);
    setWindowState(display, window, IconicState);
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the last frames drain
    const double minimised = percentOfOneCore(editor, seconds);
    setWindowState(display, window, NormalState);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double restored = percentOfOneCore(editor, 1.0);

    askToClose(display, window);
    const bool closed = reap(editor);
    XCloseDisplay(display);
    if (!closed) {
        std::fprintf(stderr, "the editor did not close when asked\n");
        return 1;
    }
    char detail[256];
    std::snprintf(detail, sizeof(detail), "minimised %.2f%% over %.0f s; shown %.1f%%, restored %.1f%%", minimised,
                  seconds, shown, restored);
    printGoal("CPU while minimised, % of one core", minimised, "<=", 2.0, detail);
    return 0;
}
