/* Drops files on a window the way a file manager does, through the XDND protocol: enter,
 * position, drop, then hand over the files as a text/uri-list when the window asks for
 * them, and wait for it to say it has finished.
 * Usage: drop_files <window id> <absolute path>...; the display comes from DISPLAY. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

static Display* display;
static Window source;
static Window target;

static void sendXdnd(const char* type, long l1, long l2, long l3, long l4) {
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = XInternAtom(display, type, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)source;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
}

/* file:// URIs, one a line, with every byte outside the unreserved set percent-encoded. */
static char* uriList(int count, char** paths) {
    size_t size = 1;
    for (int i = 0; i < count; ++i) size += strlen("file://") + 3 * strlen(paths[i]) + 2;
    char* list = malloc(size);
    char* out = list;
    for (int i = 0; i < count; ++i) {
        out += sprintf(out, "file://");
        for (const unsigned char* c = (const unsigned char*)paths[i]; *c; ++c) {
            if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                strchr("/-._~", *c) != NULL)
                *out++ = (char)*c;
            else
                out += sprintf(out, "%%%02X", *c);
        }
        out += sprintf(out, "\r\n");
    }
    *out = '\0';
    return list;
}

static void answerSelectionRequest(const XSelectionRequestEvent* request, const char* list) {
    XEvent reply;
    memset(&reply, 0, sizeof reply);
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request->requestor;
    reply.xselection.selection = request->selection;
    reply.xselection.target = request->target;
    reply.xselection.time = request->time;
    reply.xselection.property = request->property;
    XChangeProperty(display, request->requestor, request->property, request->target, 8, PropModeReplace,
                    (const unsigned char*)list, (int)strlen(list));
    XSendEvent(display, request->requestor, False, NoEventMask, &reply);
    XFlush(display);
}

/* Waits up to ten seconds for the window to finish the drop; 0 when it did. */
static int waitForFinish(const char* list) {
    const Atom finished = XInternAtom(display, "XdndFinished", False);
    const int fd = ConnectionNumber(display);
    for (int waited = 0; waited < 100;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionRequest) answerSelectionRequest(&event.xselectionrequest, list);
            if (event.type == ClientMessage && event.xclient.message_type == finished) return 0;
        }
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(fd, &ready);
        struct timeval tenth = {0, 100000};
        if (select(fd + 1, &ready, NULL, NULL, &tenth) == 0) ++waited;
    }
    return 1;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s <window id> <absolute path>...\n", argv[0]);
        return 2;
    }
    display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "drop_files: cannot open the display\n");
        return 1;
    }
    target = (Window)strtoul(argv[1], NULL, 0);
    source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, XInternAtom(display, "XdndSelection", False), source, CurrentTime);
    char* list = uriList(argc - 2, argv + 2);

    const long version = 5;
    sendXdnd("XdndEnter", version << 24, (long)XInternAtom(display, "text/uri-list", False), None, None);
    /* Somewhere over the window, in root coordinates; the window sits at the origin. */
    sendXdnd("XdndPosition", 0, (600L << 16) | 400L, CurrentTime,
             (long)XInternAtom(display, "XdndActionCopy", False));
    sendXdnd("XdndDrop", 0, CurrentTime, 0, 0);
    const int status = waitForFinish(list);
    if (status != 0) fprintf(stderr, "drop_files: the window did not finish the drop\n");
    free(list);
    XDestroyWindow(display, source);
    XCloseDisplay(display);
    return status;
}
