/*
 * Lays out and draws an action sheet from fixed constants: the title's wrapped height pushes every
 * button down, the cancel button gets one extra spacing above it, and the frame is sized from the
 * same sums and pinned to the screen's bottom edge. Clicks go to the weakly held delegate and are
 * dropped once it is gone.
 */
#include "kit/ui/controls/ActionSheet.h"

#include <cmath>

#include "kit/graphics/Font.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/controls/PanelDrawing.h"
#include "kit/ui/controls/Toolbar.h"

namespace kit {

namespace {

Font titleFont() {
    return Font::systemFontOfSize(14);
}
constexpr double kMaxTitleHeight = 120;

}  // namespace

std::shared_ptr<ActionSheet> ActionSheet::create(std::string title,
                                                 std::weak_ptr<ActionSheetDelegate> delegate,
                                                 std::optional<std::string> cancelButtonTitle,
                                                 std::vector<std::string> otherButtonTitles) {
    auto sheet = std::shared_ptr<ActionSheet>(new ActionSheet);
    sheet->setTitle(std::move(title));
    sheet->delegate_ = std::move(delegate);
    sheet->setOpaque(false);
    for (auto& other : otherButtonTitles) {
        sheet->addButtonWithTitle(std::move(other));
    }
    if (cancelButtonTitle) {
        // The cancel title is added after all the others, and the index addButtonWithTitle returns
        // for it becomes the cancel index.
        sheet->setCancelButtonIndex(sheet->addButtonWithTitle(std::move(*cancelButtonTitle)));
    }
    return sheet;
}

void ActionSheet::showFromToolbar(const Toolbar&) {
    show();
}

double ActionSheet::titleHeight() const {
    if (title().empty()) {
        return 0;
    }
    // The title is measured wrapped to the button width within kMaxTitleHeight, rounded up, plus
    // one spacing beneath.
    return std::ceil(sizeWithFont(title(), titleFont(), {kButtonWidth, kMaxTitleHeight}).height) +
           kSpacing;
}

Rect ActionSheet::buttonRect(int index) const {
    if (index < 0 || index >= numberOfButtons()) {
        return {};
    }
    // Without a title, button 1 starts at 2*8 + 1*(46+8) = 70; a cancel button at index 2 starts
    // at 16 + 108 + 8 = 132.
    double y = 2 * kSpacing + titleHeight() + double(index) * (kButtonHeight + kSpacing);
    if (index == cancelButtonIndex()) {
        y += kSpacing;
    }
    // The column is centred, so on a 320-wide sheet x is 20.
    return Rect::make((bounds().width() - kButtonWidth) / 2, y, kButtonWidth, kButtonHeight);
}

Rect ActionSheet::frameOnScreen(Rect screen) {
    // Must match buttonRect's sums; two buttons plus cancel, no title: 16 + 3*54 + 8 + 8 = 194,
    // leaving 16 below the cancel button's bottom at 178.
    double height = 2 * kSpacing + titleHeight() +
                    double(numberOfButtons()) * (kButtonHeight + kSpacing) + kSpacing +
                    (cancelButtonIndex() >= 0 ? kSpacing : 0);
    return Rect::make(screen.minX(), screen.maxY() - height, screen.width(), height);
}

void ActionSheet::drawRect(GraphicsContext& context, Rect) {
    Rect b = bounds();
    drawSheetBackground(context, b);
    if (!title().empty()) {
        context.setFillColor(Color::colorWithWhite(1, 0.85));
        drawInRect(
            context, title(),
            Rect::make((b.width() - kButtonWidth) / 2, 2 * kSpacing, kButtonWidth, kMaxTitleHeight),
            titleFont(), LineBreakMode::WordWrap, TextAlignment::Center);
    }
    for (int i = 0; i < numberOfButtons(); ++i) {
        drawSheetButton(context, buttonRect(i), buttonTitleAtIndex(i), i == cancelButtonIndex(),
                        i == pressedIndex());
    }
}

void ActionSheet::didClickButtonAtIndex(int index) {
    if (auto delegate = delegate_.lock()) {
        delegate->actionSheetClickedButtonAtIndex(*this, index);
    }
}

}  // namespace kit
