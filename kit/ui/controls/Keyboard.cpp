/*
 * Lays out, draws and runs the on-screen keyboard, a singleton view in its own window. It slides
 * between a frame just below the screen and one flush with the screen's bottom edge. Each slide
 * posts its will-notification at once and its did-notification when the animation stops, and a
 * generation counter makes an overtaken slide's completion do nothing. Drawing, hit testing and
 * typing all rebuild the key layout from the row strings through keys(), so they use the same
 * layout. A key types through TextInput only when the touch ends on the key it began on.
 */
#include "kit/ui/controls/Keyboard.h"

#include <array>
#include <string_view>

#include "kit/core/NotificationCenter.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextInput.h"
#include "kit/ui/Window.h"

namespace kit {

namespace {

// The character rows of each layer. Letters are shown as capitals and typed in lower case
// unless shift is on.
constexpr std::array<std::string_view, 3> kLetterRows = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
constexpr std::array<std::string_view, 3> kDigitRows = {"1234567890", "-/:;()$&@", ".,?!'"};
// Four rows of kRowHeight fill kHeight exactly (4 × 54 = 216), and ten keys of kKeyWidth fill the
// top row of the 320-wide keyboard.
constexpr double kKeyWidth = 32;
constexpr double kRowHeight = 54;
constexpr double kKeyInsetX = 3;
constexpr double kKeyInsetTop = 12;
constexpr double kKeyInsetBottom = 0;
// The shift and delete keys at the ends of the third row, and the bottom row's three keys.
constexpr double kSideKeyWidth = 44;
constexpr double kBottomSideKeyWidth = 80;
const Color kPanelTop = Color::colorWithRed(0.56, 0.59, 0.64, 1);
const Color kPanelBottom = Color::colorWithRed(0.37, 0.40, 0.45, 1);
const Color kKeyCap = Color::colorWithWhite(0.97, 1);
const Color kSpecialKeyCap = Color::colorWithRed(0.66, 0.69, 0.74, 1);

// Up puts the top edge kHeight above the screen's bottom edge; down puts it at that edge, just off
// screen. For a screen whose maxY is 480 that is y 264 or y 480.
Rect frameOnScreen(bool up) {
    Rect screen = Screen::main().bounds();
    return Rect::make(0, up ? screen.maxY() - Keyboard::kHeight : screen.maxY(), Keyboard::kWidth,
                      Keyboard::kHeight);
}

void drawKey(GraphicsContext& context, Rect rect, const Color& cap, std::string_view label,
             double fontSize) {
    // A translucent dark copy one point lower shows as an edge under the cap drawn over it.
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

// A capital letter's key label in lower case.
std::string lowercaseLetter(std::string label) {
    // Moves the first character from the capitals to the lower-case letters. press calls this only
    // for letter keys when neither shift nor the digit layer is on.
    label[0] = static_cast<char>(label[0] - 'A' + 'a');
    return label;
}

// An upward arrow.
void drawShiftArrow(GraphicsContext& context, Point c) {
    context.beginPath();
    context.moveToPoint(c.x, c.y - 9);
    context.addLineToPoint(c.x + 9, c.y + 1);
    context.addLineToPoint(c.x + 4, c.y + 1);
    context.addLineToPoint(c.x + 4, c.y + 8);
    context.addLineToPoint(c.x - 4, c.y + 8);
    context.addLineToPoint(c.x - 4, c.y + 1);
    context.addLineToPoint(c.x - 9, c.y + 1);
    context.closePath();
    context.setFillColor(Color::colorWithWhite(0.15, 1));
    context.fillPath();
}

// A left-pointing tag with a cross in it.
void drawDeleteSign(GraphicsContext& context, Point c) {
    context.beginPath();
    context.moveToPoint(c.x - 11, c.y);
    context.addLineToPoint(c.x - 4, c.y - 7);
    context.addLineToPoint(c.x + 10, c.y - 7);
    context.addLineToPoint(c.x + 10, c.y + 7);
    context.addLineToPoint(c.x - 4, c.y + 7);
    context.closePath();
    context.setFillColor(Color::colorWithWhite(0.15, 1));
    context.fillPath();
    context.beginPath();
    context.moveToPoint(c.x - 1, c.y - 3);
    context.addLineToPoint(c.x + 5, c.y + 3);
    context.moveToPoint(c.x + 5, c.y - 3);
    context.addLineToPoint(c.x - 1, c.y + 3);
    context.setStrokeColor(kKeyCap);
    context.setLineWidth(1.5);
    context.strokePath();
}

Rect keyRect(double x, int row, double width) {
    // Example: row 3 at x 0 and width 80 gives a cap at (3, 3 × 54 + 12 = 174), 74 wide and 42
    // high.
    return Rect::make(x + kKeyInsetX, row * kRowHeight + kKeyInsetTop, width - 2 * kKeyInsetX,
                      kRowHeight - kKeyInsetTop - kKeyInsetBottom);
}

}  // namespace

Keyboard::Keyboard() : View(frameOnScreen(false)) {}

Keyboard& Keyboard::shared() {
    // The shared_ptr is leaked, so the keyboard is never destroyed and shared_from_this has an
    // owner when show adds the keyboard to its window.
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
    // The window is made once, covering the screen and not opaque, and keeps the keyboard as its
    // subview from then on.
    if (!window_) {
        window_ = Window::create(Screen::main().bounds());
        window_->setWindowLevel(WindowLevel::Keyboard);
        window_->setOpaque(false);
        window_->addSubview(shared_from_this());
    }
    // From Hidden the slide starts below the screen. From Hiding it starts wherever the downward
    // slide has reached, because the animation begins from the current state.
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
    // The new generation makes the completion of any slide in flight return early, so it neither
    // changes the state nor posts.
    ++slideGeneration_;
    state_ = State::Hidden;
    setFrame(frameOnScreen(false));
    if (window_) {
        window_->setHidden(true);
    }
}

void Keyboard::slide(State during, State after, const char* notificationAfter) {
    state_ = during;
    // Example: hide takes generation 5, then show takes 6. Hide's completion sees 5 ≠ 6 and
    // returns, leaving Showing to finish.
    unsigned generation = ++slideGeneration_;
    View::beginAnimations("KeyboardSlide");
    View::setAnimationDuration(kSlideDuration);
    View::setAnimationBeginsFromCurrentState(true);
    View::setAnimationCurve(ViewAnimationCurve::EaseInOut);
    // Safe because the keyboard is never destroyed.
    View::setAnimationDidStop(
        [this, generation, after, notificationAfter](const std::string&, bool) {
            if (generation != slideGeneration_) {
                return;
            }
            state_ = after;
            if (after == State::Hidden) {
                window_->setHidden(true);
            }
            post(notificationAfter);
        });
    // Setting the frame between begin and commit is what animates it: Showing targets the up
    // frame, Hiding the down one.
    setFrame(frameOnScreen(during == State::Showing));
    View::commitAnimations();
}

std::vector<Keyboard::Key> Keyboard::keys() const {
    double width = bounds().width();
    std::vector<Key> keys;
    const auto& rows = digits_ ? kDigitRows : kLetterRows;
    for (size_t row = 0; row < rows.size(); ++row) {
        std::string_view characters = rows[row];
        // Rows are centred. On a 320 width the nine-key row starts at (320 − 288) / 2 = 16, and
        // the seven-key row at 48.
        double left = (width - characters.size() * kKeyWidth) / 2;
        for (size_t i = 0; i < characters.size(); ++i) {
            keys.push_back({keyRect(left + i * kKeyWidth, int(row), kKeyWidth), KeyRole::Character,
                            std::string(characters.substr(i, 1))});
        }
    }
    // The digit layer has no shift key, so its third row has only delete at the right end.
    if (!digits_) {
        keys.push_back({keyRect(0, 2, kSideKeyWidth), KeyRole::Shift, ""});
    }
    keys.push_back({keyRect(width - kSideKeyWidth, 2, kSideKeyWidth), KeyRole::Delete, ""});
    keys.push_back({keyRect(0, 3, kBottomSideKeyWidth), KeyRole::Layer, digits_ ? "ABC" : "123"});
    keys.push_back({keyRect(kBottomSideKeyWidth, 3, width - 2 * kBottomSideKeyWidth),
                    KeyRole::Space, "space"});
    keys.push_back(
        {keyRect(width - kBottomSideKeyWidth, 3, kBottomSideKeyWidth), KeyRole::Return, "Search"});
    return keys;
}

const Keyboard::Key* Keyboard::keyAt(const std::vector<Key>& keys, Point point) const {
    for (const auto& key : keys) {
        // Each cap is grown by the gaps around it, so the hit areas meet. The 26-wide caps, 32
        // apart, touch at their edges, and row 0's area runs from y 6 to 60, where row 1's begins.
        // The first match wins.
        if (key.rect.insetBy(-kKeyInsetX, -kKeyInsetTop / 2).contains(point)) {
            return &key;
        }
    }
    return nullptr;
}

void Keyboard::touchesBegan(const std::vector<Touch>& touches) {
    auto all = keys();
    const Key* key = keyAt(all, touches.front().locationInView(*this));
    // Only the key's rect is kept, since the Key objects are rebuilt on every call to keys.
    pressedKey_ = key ? std::optional<Rect>(key->rect) : std::nullopt;
}

void Keyboard::touchesEnded(const std::vector<Touch>& touches) {
    auto all = keys();
    const Key* key = keyAt(all, touches.front().locationInView(*this));
    // A touch that began off a key, or that ends on another key, types nothing; the press is
    // cleared either way.
    bool sameKey = key && pressedKey_ && key->rect == *pressedKey_;
    pressedKey_.reset();
    if (sameKey) {
        press(*key);
    }
}

void Keyboard::press(const Key& key) {
    switch (key.role) {
        case KeyRole::Character:
            // Letters come out as capitals only with shift on. Digit-layer labels are typed as
            // they are, and typing any character turns shift off.
            TextInput::insertText(shifted_ || digits_ ? key.label : lowercaseLetter(key.label));
            shifted_ = false;
            break;
        case KeyRole::Shift:
            shifted_ = !shifted_;
            break;
        case KeyRole::Delete:
            TextInput::deleteBackward();
            break;
        case KeyRole::Layer:
            digits_ = !digits_;
            shifted_ = false;
            break;
        case KeyRole::Space:
            TextInput::insertText(" ");
            break;
        case KeyRole::Return:
            TextInput::insertText("\n");
            break;
    }
    // Redraws after any key, so the shift cap colour and the layer on show follow the new state.
    setNeedsDisplay();
}

void Keyboard::drawRect(GraphicsContext& context, Rect) {
    Rect b = bounds();
    Gradient panel{{kPanelTop, kPanelBottom}, {0, 1}};
    // The clip is saved and restored so that it ends with the gradient, which runs from the
    // panel's top to its bottom.
    context.saveGState();
    context.clipToRect(b);
    context.drawLinearGradient(panel, {b.midX(), b.minY()}, {b.midX(), b.maxY()}, 0);
    context.restoreGState();
    for (const auto& key : keys()) {
        switch (key.role) {
            case KeyRole::Character:
                drawKey(context, key.rect, kKeyCap, key.label, 20);
                break;
            case KeyRole::Shift:
                drawKey(context, key.rect, shifted_ ? kKeyCap : kSpecialKeyCap, "", 15);
                drawShiftArrow(context, {key.rect.midX(), key.rect.midY()});
                break;
            case KeyRole::Delete:
                drawKey(context, key.rect, kSpecialKeyCap, "", 15);
                drawDeleteSign(context, {key.rect.midX(), key.rect.midY()});
                break;
            case KeyRole::Layer:
            case KeyRole::Return:
                drawKey(context, key.rect, kSpecialKeyCap, key.label, 15);
                break;
            case KeyRole::Space:
                drawKey(context, key.rect, kKeyCap, key.label, 15);
                break;
        }
    }
}

}  // namespace kit
