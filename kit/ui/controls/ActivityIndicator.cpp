/*
 * Draws a twelve-spoke spinner whose brightest spoke moves one place on each tick of a repeating
 * run-loop timer. startAnimating shows the view and schedules that timer, bound weakly so the
 * timer does not keep the view alive. Each tick advances step_ and asks for a redraw, and drawRect
 * shades each spoke by how many steps it lies behind step_. stopAnimating and the destructor
 * invalidate the timer, and isAnimating reports whether a timer is held.
 */
#include "kit/ui/controls/ActivityIndicator.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "kit/core/RunLoop.h"
#include "kit/graphics/GraphicsContext.h"

namespace kit {

namespace {

constexpr int kSpokes = 12;
// Twelve steps of 1/12 s make one full turn of the brightness per second.
constexpr double kStepSeconds = 1.0 / kSpokes;

double sideFor(ActivityIndicatorViewStyle style) {
    // WhiteLarge gets a 37-point square; White and Gray get 20 points.
    return style == ActivityIndicatorViewStyle::WhiteLarge ? 37 : 20;
}

}  // namespace

ActivityIndicator::ActivityIndicator(ActivityIndicatorViewStyle style)
    : View(Rect::make(0, 0, sideFor(style), sideFor(style))), style_(style) {
    // The view starts hidden, see-through and ignoring touches until startAnimating shows it.
    setOpaque(false);
    setUserInteractionEnabled(false);
    setHidden(true);
}

std::shared_ptr<ActivityIndicator> ActivityIndicator::create(ActivityIndicatorViewStyle style) {
    return std::shared_ptr<ActivityIndicator>(new ActivityIndicator(style));
}

ActivityIndicator::~ActivityIndicator() {
    if (timer_) {
        timer_->invalidate();
    }
}

void ActivityIndicator::startAnimating() {
    // Starting again while running keeps the existing timer and the current step.
    if (timer_) {
        return;
    }
    setHidden(false);
    // shared_from_this needs the view to already be held by a shared_ptr, which create ensures.
    timer_ =
        Timer::scheduled(kStepSeconds, TimerMode::Repeating,
                         bindWeak(std::static_pointer_cast<ActivityIndicator>(shared_from_this()),
                                  [](ActivityIndicator& self, Timer&) { self.advanceStep(); }));
}

void ActivityIndicator::stopAnimating() {
    // timer_ is cleared before invalidate runs, so isAnimating is already false by then.
    if (auto timer = std::exchange(timer_, nullptr)) {
        timer->invalidate();
    }
    if (hidesWhenStopped_) {
        setHidden(true);
    }
}

void ActivityIndicator::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    // Turning hiding on while animating leaves the view visible. Turning it off shows the view
    // even when stopped.
    setHidden(hides && !isAnimating());
}

void ActivityIndicator::advanceStep() {
    // The step wraps from 11 back to 0.
    step_ = (step_ + 1) % kSpokes;
    setNeedsDisplay();
}

void ActivityIndicator::drawRect(GraphicsContext& context, Rect) {
    Rect b = bounds();
    // For the 37-point style the radius is 18.5, which gives a 3.7-wide line and spokes running
    // from 9.25 to 16.65 out from the centre.
    double radius = std::min(b.width(), b.height()) / 2;
    double white = style_ == ActivityIndicatorViewStyle::Gray ? 0.5 : 1.0;
    context.saveGState();
    context.translateCTM(b.midX(), b.midY());
    context.setLineWidth(radius * 0.2);
    cairo_set_line_cap(context.cairo(), CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the current step is brightest; the ones behind it fade out.
        int age = (step_ - i + kSpokes) % kSpokes;
        // Spoke 0 sits at -π/2, and each following spoke lies 30° further round.
        double angle = 2 * std::numbers::pi * i / kSpokes - std::numbers::pi / 2;
        // Age 0 is drawn opaque; age 11 has alpha 1 − 0.77 = 0.23.
        context.setStrokeColor(Color::colorWithWhite(white, 1.0 - 0.07 * age));
        context.beginPath();
        context.moveToPoint(std::cos(angle) * radius * 0.5, std::sin(angle) * radius * 0.5);
        context.addLineToPoint(std::cos(angle) * radius * 0.9, std::sin(angle) * radius * 0.9);
        context.strokePath();
    }
    context.restoreGState();
}

}  // namespace kit
