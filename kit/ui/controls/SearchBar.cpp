/*
 * Draws a tinted search bar with a rounded field, a magnifier and an optional Cancel button, and
 * places a text field inside the field area. The text field's frame comes from the bounds and the
 * Cancel setting, so it is recomputed on layout and whenever Cancel is toggled. The bar is the
 * field's delegate and passes text changes, return and escape on to its own weakly held delegate.
 * Taps outside Cancel focus the field, and Cancel is reached by touch, accessibility or escape,
 * all through pressCancel.
 */
#include "kit/ui/controls/SearchBar.h"

#include <algorithm>
#include <numbers>

#include "kit/graphics/Font.h"
#include "kit/graphics/GraphicsContext.h"

namespace kit {

namespace {

const Color kDefaultTint = Color::colorWithRed(0.427, 0.518, 0.635, 1);
const Color kFieldBorder = Color::colorWithWhite(0.55, 1);
const Color kMagnifier = Color::colorWithWhite(0.45, 1);
constexpr double kTextIndent = 26;

// `color` moved towards `target` by `amount` (0: unchanged, 1: `target`).
Color mix(const Color& color, const Color& target, double amount) {
    // Linear per channel: red 0.4 moved towards white by 0.4 gives 0.64. Alpha is always 1.
    auto blend = [&](double from, double to) { return from + (to - from) * amount; };
    return {blend(color.red, target.red), blend(color.green, target.green),
            blend(color.blue, target.blue), 1};
}

}  // namespace

// create finishes the setup, since the field's delegate must be the bar's own shared pointer.
SearchBar::SearchBar(Rect frame) : View(frame), textField_(TextField::create({})) {}

std::shared_ptr<SearchBar> SearchBar::create(Rect frame) {
    auto bar = std::shared_ptr<SearchBar>(new SearchBar(frame));
    bar->textField_->setFrame(bar->textFieldFrame());
    bar->addSubview(bar->textField_);
    bar->textField_->setDelegate(bar);
    return bar;
}

void SearchBar::setTintColor(std::optional<Color> color) {
    tintColor_ = color;
    setNeedsDisplay();
}

const std::string& SearchBar::placeholder() const {
    return textField_->placeholder();
}

void SearchBar::setPlaceholder(std::string placeholder) {
    textField_->setPlaceholder(std::move(placeholder));
}

void SearchBar::setText(std::string text) {
    textField_->setText(std::move(text));
}

void SearchBar::setShowsCancelButton(bool shows) {
    if (shows == showsCancelButton_) {
        return;
    }
    showsCancelButton_ = shows;
    textField_->setFrame(textFieldFrame());
    setNeedsDisplay();
}

void SearchBar::layoutSubviews() {
    textField_->setFrame(textFieldFrame());
}

void SearchBar::touchesEnded(const std::vector<Touch>& touches) {
    // An empty list or a release outside the Cancel rect focuses the field; otherwise Cancel is
    // pressed.
    if (touches.empty() || !cancelButtonRect().contains(touches.front().locationInView(*this))) {
        textField_->becomeFirstResponder();
        return;
    }
    pressCancel();
}

void SearchBar::pressCancel() {
    // The delegate may let go of the bar, so it is kept alive through the call.
    auto protect = shared_from_this();
    if (auto delegate = delegate_.lock()) {
        delegate->searchBarCancelButtonClicked(*this);
    }
}

AccessibilityContent SearchBar::accessibilityContent() {
    if (!showsCancelButton_) {
        return {{}, true};
    }
    auto self = std::static_pointer_cast<SearchBar>(shared_from_this());
    // Cancel is exposed as a button over the same rect touches use, acting through pressCancel.
    return {{AccessibilityElement::make(AccessibilityRole::Button, "Cancel", cancelButtonRect(),
                                        bindWeak(self, &SearchBar::pressCancel))},
            true};
}

bool SearchBar::accessibilityPerformEscape() {
    // Escape is consumed only when there is a Cancel to press.
    if (!showsCancelButton_) {
        return false;
    }
    pressCancel();
    return true;
}

void SearchBar::textFieldDidChange(TextField& field) {
    auto protect = shared_from_this();
    if (auto delegate = delegate_.lock()) {
        delegate->searchBarTextDidChange(*this, field.text());
    }
}

void SearchBar::textFieldShouldReturn(TextField&) {
    auto protect = shared_from_this();
    if (auto delegate = delegate_.lock()) {
        delegate->searchBarSearchButtonClicked(*this);
    }
}

void SearchBar::textFieldDidEscape(TextField&) {
    auto protect = shared_from_this();
    if (showsCancelButton_) {
        pressCancel();
    }
}

Color SearchBar::barColor() const {
    // A tint's alpha is forced to 1.
    return tintColor_ ? tintColor_->withAlpha(1) : kDefaultTint;
}

Rect SearchBar::fieldRect() const {
    Rect b = bounds();
    // At most kFieldHeight tall and centred vertically, inset kFieldInset on both sides, and
    // kCancelButtonWidth narrower when Cancel shows; the width never goes below 0.
    double height = std::min(kFieldHeight, b.height());
    double cancelWidth = showsCancelButton_ ? kCancelButtonWidth : 0;
    return Rect::make(b.x() + kFieldInset, b.y() + (b.height() - height) / 2,
                      std::max(0.0, b.width() - 2 * kFieldInset - cancelWidth), height);
}

Rect SearchBar::cancelButtonRect() const {
    if (!showsCancelButton_) {
        return {};
    }
    Rect field = fieldRect();
    // Starts kFieldInset past the field and ends at field max + inset + (width - inset), which is
    // the bounds' right edge minus kFieldInset.
    return Rect::make(field.maxX() + kFieldInset, field.y(), kCancelButtonWidth - kFieldInset,
                      field.height());
}

// The text sits right of the magnifier and clear of the field's rounded right end.
Rect SearchBar::textFieldFrame() const {
    Rect field = fieldRect();
    // For a field 28 high the radius is 14, so the text frame is 26 + 14 = 40 points narrower than
    // the field.
    double radius = field.height() / 2;
    return Rect::make(field.x() + kTextIndent, field.y(),
                      std::max(0.0, field.width() - kTextIndent - radius), field.height());
}

void SearchBar::drawRect(GraphicsContext& context, Rect) {
    drawBar(context);
    Rect field = fieldRect();
    if (!field.isEmpty()) {
        drawField(context, field);
    }
    if (showsCancelButton_) {
        drawCancelButton(context, cancelButtonRect());
    }
}

// A vertical shine in the bar colour, lighter at the top, with a dark line along the bottom.
void SearchBar::drawBar(GraphicsContext& context) const {
    Rect b = bounds();
    Color base = barColor();
    Gradient shine{{mix(base, Color::white(), 0.4), mix(base, Color::black(), 0.1)}, {0, 1}};
    context.saveGState();
    // The clip keeps the gradient inside the bounds.
    context.clipToRect(b);
    context.drawLinearGradient(shine, {b.midX(), b.minY()}, {b.midX(), b.maxY()}, 0);
    context.restoreGState();
    context.setFillColor(mix(base, Color::black(), 0.45));
    context.fillRect(Rect::make(b.x(), b.maxY() - 1, b.width(), 1));
}

void SearchBar::drawField(GraphicsContext& context, Rect field) const {
    double radius = field.height() / 2;
    context.beginPath();
    // Inset half a point with the radius reduced to match, so the 1-point border lies inside the
    // field. The path is built again after the fill for the stroke.
    context.addRoundedRect(field.insetBy(0.5, 0.5), radius - 0.5);
    context.setFillColor(Color::white());
    context.fillPath();
    context.beginPath();
    context.addRoundedRect(field.insetBy(0.5, 0.5), radius - 0.5);
    context.setStrokeColor(kFieldBorder);
    context.setLineWidth(1);
    context.strokePath();

    // The lens centre sits 14 points in, within the 26-point text indent.
    drawMagnifier(context, {field.x() + 14, field.midY() - 1});
}

void SearchBar::drawCancelButton(GraphicsContext& context, Rect button) const {
    context.beginPath();
    context.addRoundedRect(button.insetBy(0.5, 0.5), 5);
    context.setFillColor(mix(barColor(), Color::black(), 0.25));
    context.fillPath();
    Font font = Font::fontWithName("Helvetica-Bold", 12);
    Size size = sizeWithFont("Cancel", font);
    context.setFillColor(Color::white());
    drawInRect(context, "Cancel",
               Rect::make(button.midX() - size.width / 2, button.midY() - size.height / 2,
                          size.width, size.height),
               font, LineBreakMode::Clip);
}

void SearchBar::drawMagnifier(GraphicsContext& context, Point center) {
    constexpr double kLensRadius = 4.5;
    context.setStrokeColor(kMagnifier);
    context.setLineWidth(1.5);
    context.beginPath();
    context.addArc(center.x, center.y, kLensRadius, 0, 2 * std::numbers::pi, false);
    context.strokePath();
    // The handle starts on the lens edge at 45 degrees (r·√2/2 on each axis) and runs 4 points
    // further on each axis.
    double handleStart = kLensRadius * std::numbers::sqrt2 / 2;
    context.beginPath();
    context.moveToPoint(center.x + handleStart, center.y + handleStart);
    context.addLineToPoint(center.x + handleStart + 4, center.y + handleStart + 4);
    context.strokePath();
}

}  // namespace kit
