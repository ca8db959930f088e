/*
 * Lays out and draws an alert's title, message and buttons in a fixed-width box, and passes the
 * clicked button's index to a weakly held delegate. textHeight measures the wrapped title and
 * message. buttonRect and frameOnScreen both build on that height, so the box's size and the
 * buttons' positions follow the text. Button titles, the cancel index and the pressed index come
 * from ModalPanel.
 */
#include "kit/ui/controls/AlertView.h"

#include <cmath>

#include "kit/graphics/Font.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/controls/PanelDrawing.h"

namespace kit {

namespace {

// 260 is the 284-point box width less 12 points of padding on each side.
constexpr double kTextWidth = 260;

Font titleFont() {
    return Font::boldSystemFontOfSize(18);
}
Font messageFont() {
    return Font::systemFontOfSize(16);
}
// Text from elsewhere is measured and drawn within this height.
constexpr double kMaxTextHeight = 300;

}  // namespace

std::shared_ptr<AlertView> AlertView::create(std::string title, std::string message,
                                             std::weak_ptr<AlertViewDelegate> delegate,
                                             std::optional<std::string> cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles) {
    auto alert = std::shared_ptr<AlertView>(new AlertView);
    alert->initWithTitle(std::move(title), std::move(message), std::move(delegate),
                         std::move(cancelButtonTitle), std::move(otherButtonTitles));
    return alert;
}

void AlertView::initWithTitle(std::string title, std::string message,
                              std::weak_ptr<AlertViewDelegate> delegate,
                              std::optional<std::string> cancelButtonTitle,
                              std::vector<std::string> otherButtonTitles) {
    setTitle(std::move(title));
    message_ = std::move(message);
    delegate_ = std::move(delegate);
    setOpaque(false);
    if (cancelButtonTitle) {
        // Adding the cancel button first makes it index 0 whenever it is present.
        setCancelButtonIndex(addButtonWithTitle(std::move(*cancelButtonTitle)));
    }
    for (auto& other : otherButtonTitles) {
        addButtonWithTitle(std::move(other));
    }
}

void AlertView::setMessage(std::string message) {
    message_ = std::move(message);
    setNeedsDisplay();
}

double AlertView::textHeight() const {
    double height = 0;
    if (!title().empty()) {
        // Each text block is measured wrapped at 260 points and capped at 300 points high.
        height += sizeWithFont(title(), titleFont(), {kTextWidth, kMaxTextHeight}).height;
    }
    if (!message_.empty()) {
        // The 8-point gap is added only when both a title and a message are present.
        height += (height > 0 ? 8 : 0) +
                  sizeWithFont(message_, messageFont(), {kTextWidth, kMaxTextHeight}).height;
    }
    // Rounding up keeps the button rows and the frame height on whole points.
    return std::ceil(height);
}

Rect AlertView::buttonRect(int index) const {
    int count = numberOfButtons();
    if (index < 0 || index >= count) {
        return {};
    }
    // With 40 points of text, the buttons start at 12 + 6 + 40 + 12 = 70.
    double top = kPadding + 6 + textHeight() + kPadding;
    double inner = kWidth - 2 * kPadding;
    if (count == 2) {
        // For two buttons, each is (260 − 8) / 2 = 126 wide; button 1 starts at x = 12 + 134 =
        // 146.
        double width = (inner - 8) / 2;
        return Rect::make(kPadding + double(index) * (width + 8), top, width, kButtonHeight);
    }
    // Otherwise the buttons are stacked 51 points apart, so button 2 sits at top + 102.
    return Rect::make(kPadding, top + double(index) * (kButtonHeight + 8), inner, kButtonHeight);
}

Rect AlertView::frameOnScreen(Rect screen) {
    // Two buttons share one row; any other count takes one row per button, and no buttons takes no
    // rows.
    int rows = numberOfButtons() == 2 ? 1 : numberOfButtons();
    // With 40 points of text and one row: 12 + 6 + 40 + 12 + 51 + 12 − 4 = 129.
    double height =
        kPadding + 6 + textHeight() + kPadding + double(rows) * (kButtonHeight + 8) + kPadding - 4;
    // The box is centred on the screen, with its origin rounded to whole points.
    return Rect::make(std::round(screen.midX() - kWidth / 2),
                      std::round(screen.midY() - height / 2), kWidth, std::ceil(height));
}

void AlertView::drawRect(GraphicsContext& context, Rect) {
    Rect b = bounds();
    drawAlertBox(context, b);
    double y = kPadding + 6;
    context.setFillColor(Color::white());
    if (!title().empty()) {
        Rect r = Rect::make(kPadding, y, kTextWidth, kMaxTextHeight);
        // The message starts below the drawn title plus the same 8-point gap that textHeight
        // counts.
        y += drawInRect(context, title(), r, titleFont(), LineBreakMode::WordWrap,
                        TextAlignment::Center)
                 .height +
             8;
    }
    if (!message_.empty()) {
        drawInRect(context, message_, Rect::make(kPadding, y, kTextWidth, kMaxTextHeight),
                   messageFont(), LineBreakMode::WordWrap, TextAlignment::Center);
    }
    for (int i = 0; i < numberOfButtons(); ++i) {
        drawAlertButton(context, buttonRect(i), buttonTitleAtIndex(i), i == cancelButtonIndex(),
                        i == pressedIndex());
    }
}

void AlertView::didClickButtonAtIndex(int index) {
    // When the delegate is gone, the click reaches no one.
    if (auto delegate = delegate_.lock()) {
        delegate->alertViewClickedButtonAtIndex(*this, index);
    }
}

}  // namespace kit
