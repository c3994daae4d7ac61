#include "app/redraw_policy.h"

#include <algorithm>
#include <cmath>

namespace {

// Dear ImGui's text cursor: shown for the first 0.8 s of every 1.2 s of its blink clock,
// which it keeps and compares in floats, as here.
constexpr float kCursorShownSeconds = 0.8f;
constexpr float kCursorBlinkSeconds = 1.2f;

// Hover times at which Dear ImGui changes what it shows without further input: a window's
// edge turns into a resize handle (with its mouse cursor) once hovered for 0.04 s.
constexpr double kHoverDelays[] = {0.04};

// A GUI timer is read after its frame and runs on the GUI's own float clock: the frame
// meant to see it expire starts this much later, so that it has.
constexpr double kTimerSlack = 0.002;

constexpr double kNever = std::numeric_limits<double>::infinity();

double nextGuiChange(const GuiActivity& gui) {
    double soonest = kNever;
    if (gui.textInput) soonest = std::min(soonest, secondsToCursorBlink(gui.cursorBlinkTimer));
    const double hover = secondsToHoverDelay(gui.hoveredSeconds);
    if (hover >= 0.0) soonest = std::min(soonest, hover);
    if (gui.settingsSaveSeconds >= 0.0f) soonest = std::min(soonest, static_cast<double>(gui.settingsSaveSeconds));
    return soonest;
}

} // namespace

double secondsToCursorBlink(float blink_timer) {
    if (blink_timer < 0.0f) return static_cast<double>(kCursorShownSeconds - blink_timer);
    const float phase = std::fmod(blink_timer, kCursorBlinkSeconds);
    return static_cast<double>(phase <= kCursorShownSeconds ? kCursorShownSeconds - phase
                                                            : kCursorBlinkSeconds - phase);
}

double secondsToHoverDelay(float hovered_seconds) {
    if (hovered_seconds < 0.0f) return -1.0;
    for (const double delay : kHoverDelays) {
        if (hovered_seconds < delay) return delay - hovered_seconds;
    }
    return -1.0;
}

void RedrawPolicy::wakeAt(double deadline) {
    if (std::find(wakeTimes_.begin(), wakeTimes_.end(), deadline) == wakeTimes_.end()) wakeTimes_.push_back(deadline);
}

void RedrawPolicy::changed() { framesLeft_ = std::max(framesLeft_, kSettleFrames); }

void RedrawPolicy::fireDueTimers(double now) {
    const auto due = [now](double deadline) { return deadline <= now; };
    if (std::any_of(wakeTimes_.begin(), wakeTimes_.end(), due) || guiChangeTime_ <= now)
        framesLeft_ = std::max(framesLeft_, 1);
    wakeTimes_.erase(std::remove_if(wakeTimes_.begin(), wakeTimes_.end(), due), wakeTimes_.end());
    if (guiChangeTime_ <= now) guiChangeTime_ = kNever;
}

RedrawPolicy::Plan RedrawPolicy::plan(double now) {
    fireDueTimers(now);
    Plan plan;
    plan.draw = frameDue();
    // The last of the frames left, with nothing moving: after it the loop waits. (A frame
    // drawn only because the one before did not show the idle state is such a frame too.)
    plan.showsIdle = plan.draw && framesLeft_ <= 1 && !continuous_;
    showsIdle_ = plan.showsIdle;
    if (!plan.draw) {
        waited_ = true;
    } else if (waited_) {
        frameStarts_.clear();
        waited_ = false;
    }
    return plan;
}

void RedrawPolicy::frameDrawn(double started, double ended, const GuiActivity& gui, bool load_running) {
    frameStarts_.push_back(started);
    if (frameStarts_.size() > kRateFrames + 1) frameStarts_.pop_front();
    if (framesLeft_ > 0) --framesLeft_;
    lastShowedIdle_ = showsIdle_;
    // A load that starts shows its progress row, one that ends its object or its message.
    if (load_running != loadRunning_) changed();
    loadRunning_ = load_running;
    continuous_ = gui.animating || gui.inputHeld || load_running;
    const double change = nextGuiChange(gui);
    guiChangeTime_ = change == kNever ? kNever : ended + change + kTimerSlack;
}

double RedrawPolicy::earliestTimer() const {
    double soonest = guiChangeTime_;
    for (const double deadline : wakeTimes_) soonest = std::min(soonest, deadline);
    return soonest;
}

double RedrawPolicy::waitSeconds(double now) const {
    if (frameDue()) return 0.0;
    const double soonest = earliestTimer();
    if (soonest == kNever) return kNever;
    return std::max(0.0, soonest - now);
}

double RedrawPolicy::frameSeconds() const {
    if (frameStarts_.size() < 2) return 0.0;
    return (frameStarts_.back() - frameStarts_.front()) / static_cast<double>(frameStarts_.size() - 1);
}
