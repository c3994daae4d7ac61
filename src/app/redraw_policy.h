#pragma once

#include <cstddef>
#include <deque>
#include <limits>
#include <vector>

// What the GUI said about the frame it has just built, in plain terms: whatever changes
// the picture without an event from the window system.
struct GuiActivity {
    // A text field has the keyboard and its cursor blinks; cursorBlinkTimer is the field's
    // blink clock in seconds, negative for a moment after each key (the cursor stays on).
    bool textInput = false;
    float cursorBlinkTimer = 0.0f;
    // How long the widget under the mouse has been hovered, in seconds; negative when none is.
    float hoveredSeconds = -1.0f;
    // Something moves by itself every frame: a background fading behind a modal window, the
    // window switcher.
    bool animating = false;
    // A key or a mouse button is held: keys repeat and gestures go on frame by frame.
    bool inputHeld = false;
    // Seconds until the GUI writes its changed settings, which it does during a frame;
    // negative when nothing waits to be written.
    float settingsSaveSeconds = -1.0f;
};

// When the frame loop draws and how long it may wait in between. An unchanged window is
// not drawn again: after anything that may change the picture (input, a resize, an
// expose, a load starting or ending, code asking for it) a few frames are drawn, until the
// GUI has settled, and then the loop waits for the next event or for a timer that is due.
// Pure logic over the loop's clock (seconds, as glfwGetTime gives them); the loop feeds it
// what happened and asks it what to do.
class RedrawPolicy {
public:
    // Frames drawn after a change, counting the one that takes it in: Dear ImGui shows the
    // effect of a click on the frame after the release, and a popup or window that appears
    // is measured on one frame before it is shown on the next.
    static constexpr int kSettleFrames = 4;
    // The frames whose mean the frame rate line shows.
    static constexpr std::size_t kRateFrames = 60;

    // Something that may change what the window shows has happened: input of any kind, a
    // resize, an expose, the window coming back from being minimised.
    void eventArrived() { changed(); }
    // Code changed what is shown outside an event (a message posted, a write done): the
    // next frames are drawn as after an event.
    void requestRedraw() { changed(); }
    // Asks for a frame at deadline or soon after, on the loop's clock, for code that has
    // something to do then (it runs in that frame); any number may be pending, and asking
    // again for a time already pending (as code that asks every frame does) adds nothing.
    void wakeAt(double deadline);

    struct Plan {
        bool draw = false;
        // Whether the frame about to be drawn is, as far as is known now, the last before
        // the loop waits, and so must show the editor as idle.
        bool showsIdle = false;
    };
    // What the loop does at now: draw a frame, or wait (see waitSeconds).
    Plan plan(double now);

    // After the frame the last plan asked for, drawn from started to ended: what the GUI
    // and the loads now ask for. load_running is whether a file load is under way, whose
    // frames pace themselves while it reads.
    void frameDrawn(double started, double ended, const GuiActivity& gui, bool load_running);

    // How long the loop may wait for events at now: 0 while a frame is due, else until the
    // earliest timer, or infinity when only an event can bring work.
    double waitSeconds(double now) const;

    // True when nothing is left to draw before an event or a timer, and the last frame
    // drawn already shows the editor idle.
    bool idle() const { return !frameDue(); }
    // Whether the frame being drawn (the last plan's) shows the editor as idle.
    bool frameShowsIdle() const { return showsIdle_; }
    // Mean seconds from one frame's start to the next over the frames drawn one after
    // another since the loop last waited; 0 until there are two. A wait ends the run, so
    // the figure never counts the time spent waiting.
    double frameSeconds() const;

private:
    void changed();
    bool frameDue() const { return framesLeft_ > 0 || continuous_ || !lastShowedIdle_; }
    void fireDueTimers(double now);
    double earliestTimer() const;

    int framesLeft_ = kSettleFrames; // the first frames lay the GUI out
    // Frames follow one another while something moves or is held, or a load runs.
    bool continuous_ = false;
    bool loadRunning_ = false;
    bool lastShowedIdle_ = false;
    bool showsIdle_ = false;
    // Set when the loop waited since the last frame, which starts a new run of frame times.
    bool waited_ = false;
    // When the GUI changes by itself next (a cursor blink, a hover delay, a settings write).
    double guiChangeTime_ = std::numeric_limits<double>::infinity();
    std::vector<double> wakeTimes_;
    std::deque<double> frameStarts_;
};

// Seconds from a text cursor's blink clock to its next change between shown and hidden,
// in Dear ImGui's blink: shown while the clock is negative and for the first 0.8 s of
// every 1.2 s.
double secondsToCursorBlink(float blink_timer);

// Seconds from hovered_seconds to the next hover delay at which the GUI changes by itself,
// or a negative value when none is ahead.
double secondsToHoverDelay(float hovered_seconds);
