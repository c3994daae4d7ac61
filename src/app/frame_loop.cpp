#include "app/frame_loop.h"

#include <cmath>
#include <cstdint>

#include <GLFW/glfw3.h>

#include "app/editor.h"
#include "app/frame.h"
#include "app/frame_counter.h"
#include "app/messages.h"
#include "app/ui/gui_activity.h"
#include "app/ui/widget_probe.h"

namespace {

// Waits as the policy says, once the events so far are taken in. Before the editor calls
// itself idle it reads the input mark: if no event waits behind it, every input sent before
// the mark has been handled and drawn. Events still waiting (input, or the notices of the
// editor's own property changes) send the loop round once more first.
void waitForChange(GLFWwindow* window, Editor& editor) {
    glfwPollEvents();
    noticeOutsideChanges(editor);
    const double now = glfwGetTime();
    if (editor.redraw.plan(now).draw) return;
    const InputMark mark = readInputMark(window);
    if (mark.eventsWaiting) return;
    publishIdle(window, mark.value);
    const double seconds = editor.redraw.waitSeconds(now);
    if (std::isinf(seconds)) {
        glfwWaitEvents();
    } else if (seconds > 0.0) {
        glfwWaitEventsTimeout(seconds);
    }
}

} // namespace

void noticeOutsideChanges(Editor& editor) {
    // Messages come from anywhere on the GUI thread, inside a frame or between frames.
    static std::uint64_t messagesSeen = 0;
    const std::uint64_t messages = postedMessages().revision();
    if (messages == messagesSeen) return;
    messagesSeen = messages;
    editor.redraw.requestRedraw();
}

void runLoopPass(GLFWwindow* window, ShaderProgram& prog, Editor& editor) {
    noticeOutsideChanges(editor);
    const double started = glfwGetTime();
    if (!editor.redraw.plan(started).draw) {
        waitForChange(window, editor);
        return;
    }
    const bool drawn = runFrame(window, prog, editor);
    publishDrawing(window);
    const unsigned long frame = publishFrameNumber(window);
    if (drawn) publishWidgetMap(frame);
    publishLoadingState(window, editor.loads.inProgress());
    noticeOutsideChanges(editor);
    editor.redraw.frameDrawn(started, glfwGetTime(), currentGuiActivity(), editor.loads.inProgress());
}
