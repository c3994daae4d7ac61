// Processor time of the editor while its window is shown and unchanged, and while it is
// minimised, in percent of one core. Shown, it must wait for events instead of drawing
// the same picture again; as the yardstick of the same run, the same editor while it
// draws frame after frame (its middle button held over the scene). With no window
// manager on the virtual X server, this program plays its part: it marks the window
// iconic through WM_STATE and unmaps it, as a window manager does when the user
// minimises a window.
//
//   idle_cpu_bench EDITOR [seconds (10)]    run from build/bin, where ../resource is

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
#include <vector>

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

// The editor's X property "_EDITOR_IDLE": 1 while it waits with nothing to draw.
bool editorIdle(Display* display, Window window) {
    const Atom property = XInternAtom(display, "_EDITOR_IDLE", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long bytes_after = 0;
    unsigned char* data = nullptr;
    bool idle = false;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &bytes_after,
                           &data) == Success &&
        count == 1)
        idle = *reinterpret_cast<const long*>(data) == 1;
    if (data != nullptr) XFree(data);
    return idle;
}

bool waitUntilIdle(Display* display, Window window) {
    for (int tries = 0; tries < 200; ++tries) {
        if (editorIdle(display, window)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Presses or releases the middle button over the scene, as the X server would tell the
// window of a real press: the editor draws frame after frame while a button is held.
void middleButton(Display* display, Window window, bool down) {
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xbutton.type = down ? ButtonPress : ButtonRelease;
    event.xbutton.display = display;
    event.xbutton.window = window;
    event.xbutton.root = DefaultRootWindow(display);
    event.xbutton.x = 750;
    event.xbutton.y = 600;
    event.xbutton.same_screen = True;
    event.xbutton.button = Button2;
    event.xbutton.state = down ? 0 : Button2Mask;
    XSendEvent(display, window, True, down ? ButtonPressMask : ButtonReleaseMask, &event);
    XFlush(display);
}

// The share of one core over seconds, sampled second by second for the spread.
std::vector<double> percentEachSecond(pid_t pid, double seconds) {
    std::vector<double> samples;
    for (double done = 0.0; done < seconds; done += 1.0) samples.push_back(percentOfOneCore(pid, 1.0));
    return samples;
}

double mean(const std::vector<double>& values) {
    double sum = 0.0;
    for (const double value : values) sum += value;
    return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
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
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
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
    if (!waitUntilIdle(display, window)) std::fprintf(stderr, "the editor did not go idle\n");

    const std::vector<double> shown = percentEachSecond(editor, seconds);
    middleButton(display, window, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::vector<double> drawing = percentEachSecond(editor, 3.0);
    middleButton(display, window, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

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
    std::snprintf(detail, sizeof(detail),
                  "mean over %.0f s; each second median %.2f%% (%s%%); drawing with a button held %.0f%% (%s%%)",
                  seconds, median(shown), rangeOf(shown, 2).c_str(), median(drawing), rangeOf(drawing, 0).c_str());
    printGoal("CPU while shown and idle, % of one core", mean(shown), "<=", 1.0, detail);
    std::snprintf(detail, sizeof(detail), "minimised %.2f%% over %.0f s; restored %.1f%%", minimised, seconds,
                  restored);
    printGoal("CPU while minimised, % of one core", minimised, "<=", 2.0, detail);
    return 0;
}
