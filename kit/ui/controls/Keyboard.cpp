#include "kit/ui/controls/Keyboard.h"

#include <array>
#include <string_view>

#include "kit/core/NotificationCenter.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace kit {

namespace {

constexpr std::array<std::string_view, 3> kLetterRows = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
constexpr double kKeyWidth = 32;
constexpr double kRowHeight = 54;
constexpr double kKeyInsetX = 3;
constexpr double kKeyInsetTop = 12;
constexpr double kKeyInsetBottom = 0;
const Color kPanelTop = Color::colorWithRed(0.56, 0.59, 0.64, 1);
const Color kPanelBottom = Color::colorWithRed(0.37, 0.40, 0.45, 1);
const Color kKeyCap = Color::colorWithWhite(0.97, 1);
const Color kSpecialKeyCap = Color::colorWithRed(0.66, 0.69, 0.74, 1);

Rect frameOnScreen(bool up) {
    Rect screen = Screen::main().bounds();
    return Rect::make(0, up ? screen.maxY() - Keyboard::kHeight : screen.maxY(), Keyboard::kWidth,
                      Keyboard::kHeight);
}

void drawKey(GraphicsContext& context, Rect rect, const Color& cap, std::string_view label,
             double fontSize) {
    context.setFillColor(Color::colorWithWhite(0.2, 0.6));
    context.fillRect(rect.offsetBy(0, 1));
    context.setFillColor(cap);
    context.fillRect(rect);
    Font font = Font::fontWithName("Helvetica", fontSize);
    Size size = sizeWithFont(label, font);
    context.setFillColor(Color::black());
    drawInRect(context, label,
               Rect::make(rect.midX() - size.width / 2, rect.midY() - size.height / 2, size.width,
                          size.height),
               font, LineBreakMode::Clip);
}

Rect keyRect(double x, int row, double width) {
    return Rect::make(x + kKeyInsetX, row * kRowHeight + kKeyInsetTop, width - 2 * kKeyInsetX,
                      kRowHeight - kKeyInsetTop - kKeyInsetBottom);
}

}  // namespace

Keyboard::Keyboard() : View(frameOnScreen(false)) {}

Keyboard& Keyboard::shared() {
    static auto* keyboard = new std::shared_ptr<Keyboard>(new Keyboard);
    return **keyboard;
}

void Keyboard::post(const char* name) {
    Notification notification{name, {}};
    notification.userInfo[kBoundsUserInfoKey] = bounds();
    NotificationCenter::defaultCenter().postNotification(notification);
}

void Keyboard::show() {
    if (state_ == State::Shown || state_ == State::Showing) {
        return;
    }
    if (!window_) {
        window_ = Window::create(Screen::main().bounds());
        window_->setWindowLevel(WindowLevel::Keyboard);
        window_->setOpaque(false);
        window_->setUserInteractionEnabled(false);
        window_->addSubview(shared_from_this());
    }
    if (state_ == State::Hidden) {
        setFrame(frameOnScreen(false));
    }
    window_->makeVisible();
    post(kWillShowNotification);
    slide(State::Showing, State::Shown, kDidShowNotification);
}

void Keyboard::hide() {
    if (state_ == State::Hidden || state_ == State::Hiding) {
        return;
    }
    post(kWillHideNotification);
    slide(State::Hiding, State::Hidden, kDidHideNotification);
}

void Keyboard::resetForTesting() {
    ++slideGeneration_;
    state_ = State::Hidden;
    setFrame(frameOnScreen(false));
    if (window_) {
        window_->setHidden(true);
    }
}

void Keyboard::slide(State during, State after, const char* notificationAfter) {
    state_ = during;
    unsigned generation = ++slideGeneration_;
    View::beginAnimations("KeyboardSlide", nullptr);
    View::setAnimationDuration(kSlideDuration);
    View::setAnimationBeginsFromCurrentState(true);
    View::setAnimationCurve(ViewAnimationCurve::EaseInOut);
    // Safe because the keyboard is never destroyed.
    View::setAnimationDidStop([this, generation, after, notificationAfter](const std::string&, bool,
                                                                           std::shared_ptr<void>) {
        if (generation != slideGeneration_) {
            return;
        }
        state_ = after;
        if (after == State::Hidden) {
            window_->setHidden(true);
        }
        post(notificationAfter);
    });
    setFrame(frameOnScreen(during == State::Showing));
    View::commitAnimations();
}

void Keyboard::drawRect(GraphicsContext& context, Rect) {
    Rect b = bounds();
    Gradient panel{{kPanelTop, kPanelBottom}, {0, 1}};
    context.saveGState();
    context.clipToRect(b);
    context.drawLinearGradient(panel, {b.midX(), b.minY()}, {b.midX(), b.maxY()}, 0);
    context.restoreGState();
    for (size_t row = 0; row < kLetterRows.size(); ++row) {
        std::string_view letters = kLetterRows[row];
        double left = (b.width() - letters.size() * kKeyWidth) / 2;
        for (size_t i = 0; i < letters.size(); ++i) {
            drawKey(context, keyRect(left + i * kKeyWidth, int(row), kKeyWidth), kKeyCap,
                    letters.substr(i, 1), 20);
        }
    }
    drawKey(context, keyRect(0, 3, 80), kSpecialKeyCap, "123", 15);
    drawKey(context, keyRect(80, 3, 160), kKeyCap, "space", 15);
    drawKey(context, keyRect(240, 3, 80), kSpecialKeyCap, "Search", 15);
}

}  // namespace kit
