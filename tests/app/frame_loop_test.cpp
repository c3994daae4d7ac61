#include <gtest/gtest.h>

#include "app/editor.h"
#include "app/frame_loop.h"
#include "app/messages.h"
#include "scene/scene.h"

namespace {

// Draws the frames the policy asks for, as the loop would, until it waits.
void settle(RedrawPolicy& redraw) {
    for (int i = 0; i < 100 && redraw.plan(0.0).draw; ++i) redraw.frameDrawn(0.0, 0.0, {}, false);
    ASSERT_TRUE(redraw.idle());
}

// A message posted outside any event (a load's end, a timed write) must reach the screen:
// the pass that finds it asks for frames.
TEST(FrameLoop, AMessagePostedBetweenFramesWakesTheLoop) {
    Scene scene;
    Editor editor(scene);
    noticeOutsideChanges(editor); // whatever was posted before this test
    settle(editor.redraw);

    noticeOutsideChanges(editor);
    EXPECT_TRUE(editor.redraw.idle()) << "no new message, nothing to draw";

    testing::internal::CaptureStderr();
    postMessage(MessageKind::Info, "Saved the scene to scene.json");
    testing::internal::GetCapturedStderr();
    noticeOutsideChanges(editor);
    EXPECT_FALSE(editor.redraw.idle()) << "a posted message is drawn";

    settle(editor.redraw);
    postedMessages().clear();
    noticeOutsideChanges(editor);
    EXPECT_FALSE(editor.redraw.idle()) << "so is a cleared list";
}

} // namespace
