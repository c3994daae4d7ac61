#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/redraw_policy.h"

namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();
// The loop of these tests draws a frame every 5 ms, each taking no time.
constexpr double kFrameStep = 0.005;
// More frames than any settling takes: a run that reaches it never waits.
constexpr int kEndless = 50;

// The frames a run of the loop drew before it waited, what each showed, and the wait.
struct LoopRun {
    std::vector<bool> showedIdle;
    double wait = 0.0;
    int frames() const { return static_cast<int>(showedIdle.size()); }
};

// Runs the loop as the editor does, the GUI and the loads reporting the same after every
// frame, until the policy waits or kEndless frames were drawn.
LoopRun runUntilWaiting(RedrawPolicy& policy, double& now, const GuiActivity& gui = {}, bool load_running = false) {
    LoopRun run;
    while (run.frames() < kEndless) {
        const RedrawPolicy::Plan plan = policy.plan(now);
        if (!plan.draw) break;
        run.showedIdle.push_back(plan.showsIdle);
        policy.frameDrawn(now, now, gui, load_running);
        now += kFrameStep;
    }
    run.wait = policy.waitSeconds(now);
    return run;
}

// A policy past the frames of start-up, waiting, and the loop's clock.
struct Settled {
    Settled() { runUntilWaiting(policy, now); }
    RedrawPolicy policy;
    double now = 100.0;
};

// What the GUI reports after each frame, with one thing set.
GuiActivity guiWith(const std::function<void(GuiActivity&)>& set) {
    GuiActivity gui;
    set(gui);
    return gui;
}

GuiActivity typing(float blink_timer) {
    return guiWith([blink_timer](GuiActivity& gui) {
        gui.textInput = true;
        gui.cursorBlinkTimer = blink_timer;
    });
}

GuiActivity hovering(float seconds) {
    return guiWith([seconds](GuiActivity& gui) { gui.hoveredSeconds = seconds; });
}

GuiActivity savingSettingsIn(float seconds) {
    return guiWith([seconds](GuiActivity& gui) { gui.settingsSaveSeconds = seconds; });
}

GuiActivity animating() {
    return guiWith([](GuiActivity& gui) { gui.animating = true; });
}

GuiActivity holding() {
    return guiWith([](GuiActivity& gui) { gui.inputHeld = true; });
}

TEST(RedrawPolicy, StartUpDrawsTheSettlingFramesAndTheLastShowsIdle) {
    RedrawPolicy policy;
    double now = 0.0;
    const LoopRun run = runUntilWaiting(policy, now);
    EXPECT_EQ((std::vector<bool>{false, false, false, true}), run.showedIdle);
    EXPECT_EQ(kNever, run.wait) << "nothing to do until an event";
    EXPECT_TRUE(policy.idle());
}

// What a settled editor draws after one thing happens, with what the GUI and the loads
// then report after every frame, and how long it waits afterwards.
struct Case {
    const char* what;
    std::function<void(RedrawPolicy&, double now)> happen;
    GuiActivity gui;
    bool loadRunning;
    int frames;
    double wait;
};

const std::function<void(RedrawPolicy&, double)> kNothing = [](RedrawPolicy&, double) {};
const std::function<void(RedrawPolicy&, double)> kEvent = [](RedrawPolicy& policy, double) { policy.eventArrived(); };

TEST(RedrawPolicy, WhatEachChangeDrawsAndHowLongTheLoopThenWaits) {
    const Case cases[] = {
        {"nothing happens", kNothing, {}, false, 0, kNever},
        {"an event", kEvent, {}, false, RedrawPolicy::kSettleFrames, kNever},
        {"two events at once",
         [](RedrawPolicy& policy, double) {
             policy.eventArrived();
             policy.eventArrived();
         },
         {},
         false,
         RedrawPolicy::kSettleFrames,
         kNever},
        {"code asks for a redraw",
         [](RedrawPolicy& policy, double) { policy.requestRedraw(); },
         {},
         false,
         RedrawPolicy::kSettleFrames,
         kNever},
        {"a timer two seconds ahead",
         [](RedrawPolicy& policy, double now) { policy.wakeAt(now + 2.0); },
         {},
         false,
         0,
         2.0},
        {"a timer due now", [](RedrawPolicy& policy, double now) { policy.wakeAt(now); }, {}, false, 1, kNever},
        {"a timer already past",
         [](RedrawPolicy& policy, double now) { policy.wakeAt(now - 5.0); },
         {},
         false,
         1,
         kNever},
        // The waits are from the last frame, drawn a frame step before the loop asks.
        {"typing, the cursor on for 0.5 s more", kEvent, typing(0.3f), false, RedrawPolicy::kSettleFrames,
         0.5 - kFrameStep},
        {"typing, the cursor off for 0.1 s more", kEvent, typing(1.1f), false, RedrawPolicy::kSettleFrames,
         0.1 - kFrameStep},
        {"a widget hovered for 0.01 s, short of the 0.04 s delay", kEvent, hovering(0.01f), false,
         RedrawPolicy::kSettleFrames, 0.03 - kFrameStep},
        {"a widget hovered past every delay", kEvent, hovering(2.0f), false, RedrawPolicy::kSettleFrames, kNever},
        {"settings to write in 5 s", kEvent, savingSettingsIn(5.0f), false, RedrawPolicy::kSettleFrames,
         5.0 - kFrameStep},
        {"an animation", kEvent, animating(), false, kEndless, 0.0},
        {"a key held", kEvent, holding(), false, kEndless, 0.0},
        {"a load running", kEvent, {}, true, kEndless, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settled settled;
        c.happen(settled.policy, settled.now);
        const LoopRun run = runUntilWaiting(settled.policy, settled.now, c.gui, c.loadRunning);
        EXPECT_EQ(c.frames, run.frames());
        if (c.wait == kNever) {
            EXPECT_EQ(kNever, run.wait);
        } else {
            EXPECT_NEAR(c.wait, run.wait, 0.003);
        }
        if (run.frames() > 0 && run.frames() < kEndless) {
            EXPECT_TRUE(run.showedIdle.back()) << "the last frame before the wait shows idle";
            for (int i = 0; i + 1 < run.frames(); ++i) EXPECT_FALSE(run.showedIdle[i]) << "frame " << i;
        }
    }
}

// An event taken in by the frame being drawn (its event poll comes after the plan) still
// gets its settling frames, even on what was meant to be the last.
TEST(RedrawPolicy, AnEventDuringTheLastFrameKeepsTheLoopDrawing) {
    Settled settled;
    RedrawPolicy& policy = settled.policy;
    policy.eventArrived();
    for (int i = 0; i + 1 < RedrawPolicy::kSettleFrames; ++i) {
        ASSERT_TRUE(policy.plan(settled.now).draw);
        policy.frameDrawn(settled.now, settled.now, {}, false);
    }
    const RedrawPolicy::Plan last = policy.plan(settled.now);
    ASSERT_TRUE(last.showsIdle);
    policy.eventArrived();
    policy.frameDrawn(settled.now, settled.now, {}, false);
    EXPECT_FALSE(policy.idle());
    const LoopRun run = runUntilWaiting(policy, settled.now);
    EXPECT_EQ(RedrawPolicy::kSettleFrames - 1, run.frames());
    EXPECT_TRUE(run.showedIdle.back());
}

// When something that kept the frames coming stops by itself, the frame that finds it
// stopped was planned as one of a run and shows a frame rate: one more is drawn, showing
// idle, before the wait.
TEST(RedrawPolicy, AFadeThatEndsGetsOneMoreFrameShowingIdle) {
    Settled settled;
    settled.policy.eventArrived();
    const LoopRun fading = runUntilWaiting(settled.policy, settled.now, animating());
    ASSERT_EQ(kEndless, fading.frames());
    EXPECT_FALSE(fading.showedIdle.back());
    const LoopRun after = runUntilWaiting(settled.policy, settled.now);
    EXPECT_EQ((std::vector<bool>{false, true}), after.showedIdle) << "the frame that finds the fade over, then idle";
    EXPECT_EQ(kNever, after.wait);
}

// A load that ends adds its object after the frame's scene was drawn: the settling frames
// after that frame show the object and the load's message.
TEST(RedrawPolicy, ALoadThatEndsIsFollowedByTheSettlingFrames) {
    Settled settled;
    settled.policy.requestRedraw();
    ASSERT_EQ(kEndless, runUntilWaiting(settled.policy, settled.now, {}, true).frames());
    const LoopRun after = runUntilWaiting(settled.policy, settled.now, {}, false);
    EXPECT_EQ(1 + RedrawPolicy::kSettleFrames, after.frames()) << "the frame that ends the load, then the settling";
    EXPECT_TRUE(after.showedIdle.back());
}

TEST(RedrawPolicy, TimersFireInTurnEachWithOneFrame) {
    Settled settled;
    RedrawPolicy& policy = settled.policy;
    const double start = settled.now;
    policy.wakeAt(start + 2.0);
    policy.wakeAt(start + 1.0);
    EXPECT_DOUBLE_EQ(1.0, policy.waitSeconds(start));
    EXPECT_FALSE(policy.plan(start + 0.999).draw) << "not before its time";
    double now = start + 1.0;
    EXPECT_EQ(1, runUntilWaiting(policy, now).frames());
    EXPECT_NEAR(start + 2.0 - now, policy.waitSeconds(now), 1e-9) << "the second is still pending";
    now = start + 2.5;
    EXPECT_EQ(1, runUntilWaiting(policy, now).frames());
    EXPECT_EQ(kNever, policy.waitSeconds(now));
}

// The cursor blinks on the next frame after its timer: the frame it asks for comes once the
// GUI's own clock has passed the change, not a moment before.
TEST(RedrawPolicy, TheBlinkFrameComesJustAfterTheCursorChanges) {
    Settled settled;
    RedrawPolicy& policy = settled.policy;
    policy.eventArrived();
    const double ended = settled.now + 0.010;
    for (int i = 0; i < RedrawPolicy::kSettleFrames; ++i) {
        ASSERT_TRUE(policy.plan(settled.now).draw);
        policy.frameDrawn(settled.now, ended, typing(0.6f), false); // hidden in 0.2 s
    }
    EXPECT_FALSE(policy.plan(ended + 0.2).draw) << "at the change itself the GUI's clock may not have passed it";
    EXPECT_TRUE(policy.plan(ended + 0.203).draw);
}

TEST(RedrawPolicy, TheFrameRateCountsOnlyFramesDrawnOneAfterAnother) {
    RedrawPolicy policy;
    double now = 0.0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(policy.plan(now).draw);
        EXPECT_DOUBLE_EQ(i < 2 ? 0.0 : 0.010, policy.frameSeconds()) << "frame " << i;
        policy.frameDrawn(now, now, holding(), false);
        now += 0.010;
    }
    // The loop waits ten seconds; the frames after the wait are timed on their own.
    runUntilWaiting(policy, now);
    now += 10.0;
    policy.eventArrived();
    ASSERT_TRUE(policy.plan(now).draw);
    EXPECT_EQ(0.0, policy.frameSeconds()) << "nothing measured yet after the wait";
    for (int i = 0; i < 2; ++i) {
        policy.frameDrawn(now, now, {}, false);
        now += 0.004;
        ASSERT_TRUE(policy.plan(now).draw);
    }
    EXPECT_NEAR(0.004, policy.frameSeconds(), 1e-9) << "the frames after the wait, without it";
}

TEST(RedrawPolicy, CursorBlinkAndHoverDelays) {
    struct Blink {
        float timer;
        double toChange;
    };
    // Shown while the clock is negative and for the first 0.8 s of every 1.2 s.
    for (const Blink& blink : {Blink{-0.3f, 1.1}, Blink{0.0f, 0.8}, Blink{0.5f, 0.3}, Blink{0.8f, 0.0},
                               Blink{0.9f, 0.3}, Blink{1.3f, 0.7}, Blink{2.5f, 0.7}}) {
        EXPECT_NEAR(blink.toChange, secondsToCursorBlink(blink.timer), 1e-6) << "blink clock " << blink.timer;
    }
    struct Hover {
        float seconds;
        double toDelay;
    };
    for (const Hover& hover : {Hover{-1.0f, -1.0}, Hover{0.0f, 0.04}, Hover{0.03f, 0.01}, Hover{0.05f, -1.0}}) {
        EXPECT_NEAR(hover.toDelay, secondsToHoverDelay(hover.seconds), 1e-6) << "hovered " << hover.seconds;
    }
}

} // namespace
