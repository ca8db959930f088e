/*
 * Wraps a web view in a view that swaps it for a locally drawn offline page when a load fails or
 * the page's process ends. The URL to reload is kept in pendingReload_. retry takes that URL and
 * reloads it. retry is called by the Retry button, by didMoveToWindow when the tab comes on
 * screen, and at once after a process ends on a shown tab. While a reload is pending, a finished
 * load does not bring the web view back.
 */
#include "Classes/WebTabView.h"

#include <utility>

#include "Classes/OfflinePageText.h"
#include "kit/core/OnceCallback.h"
#include "kit/ui/controls/BarButtonItem.h"
#include "kit/ui/controls/Label.h"
#include "kit/ui/controls/Toolbar.h"

namespace torvane {

namespace {

constexpr double kMargin = 20;
constexpr double kTitleTop = 120;
constexpr double kTitleHeight = 30;
constexpr double kReasonHeight = 60;
constexpr double kBarHeight = 44;

// Labels of more than one line wrap at words, and one-line labels cut their tail. Their width
// follows the parent, so the text stays centred when the tab resizes.
std::shared_ptr<kit::Label> centredLabel(kit::Rect frame, const kit::Font& font, int lines) {
    auto label = kit::Label::create(frame);
    label->setFont(font);
    label->setTextAlignment(kit::TextAlignment::Center);
    label->setNumberOfLines(lines);
    label->setLineBreakMode(lines > 1 ? kit::LineBreakMode::WordWrap
                                      : kit::LineBreakMode::TailTruncation);
    label->setBackgroundColor(kit::Color::clear());
    label->setAutoresizingMask(kit::FlexibleWidth);
    return label;
}

}  // namespace

WebTabView::WebTabView(kit::Rect frame) : View(frame) {}

// Built behind a shared_ptr, because the tab is handed to setDelegate and showOfflinePage calls
// shared_from_this on it.
std::shared_ptr<WebTabView> WebTabView::create(kit::Rect frame,
                                               std::shared_ptr<kit::WebView> webView) {
    auto tab = std::shared_ptr<WebTabView>(new WebTabView(frame));
    tab->webView_ = std::move(webView);
    tab->webView_->setFrame(tab->bounds());
    tab->webView_->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
    tab->webView_->setDelegate(tab);
    tab->addSubview(tab->webView_);
    tab->buildOfflinePage();
    return tab;
}

void WebTabView::buildOfflinePage() {
    kit::Rect area = bounds();
    offlinePage_ = kit::View::create(area);
    offlinePage_->setBackgroundColor(kit::Color::colorWithWhite(0.93, 1));
    offlinePage_->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
    offlinePage_->setHidden(true);
    // Labels are inset by the margin on both sides, so they are 280 wide in a 320-wide tab. The
    // title sits at y 120, the reason at 150 and the toolbar at 210.
    double width = area.width() - 2 * kMargin;
    title_ = centredLabel(kit::Rect::make(kMargin, kTitleTop, width, kTitleHeight),
                          kit::Font::boldSystemFontOfSize(20), 1);
    reason_ = centredLabel(kit::Rect::make(kMargin, kTitleTop + kTitleHeight, width, kReasonHeight),
                           kit::Font::systemFontOfSize(15), 3);
    retryBar_ = kit::Toolbar::create(
        kit::Rect::make(0, kTitleTop + kTitleHeight + kReasonHeight, area.width(), kBarHeight));
    retryBar_->setAutoresizingMask(kit::FlexibleWidth);
    offlinePage_->addSubview(title_);
    offlinePage_->addSubview(reason_);
    offlinePage_->addSubview(retryBar_);
    addSubview(offlinePage_);
}

void WebTabView::showOfflinePage(std::optional<long> code) {
    // Texts are chosen again on each failure from the languages current at that moment.
    OfflinePageText text = OfflinePageText::forFailure(code, OfflinePageText::preferredLanguages());
    title_->setText(text.title);
    reason_->setText(text.reason);
    auto space = [] {
        return kit::BarButtonItem::createWithSystemItem(kit::BarButtonSystemItem::FlexibleSpace,
                                                        {});
    };
    // Flexible spaces on both sides centre the Retry button, whose action is bound to this tab
    // with bindWeak.
    retryBar_->setItems({space(),
                         kit::BarButtonItem::createWithTitle(
                             text.retry, kit::BarButtonItemStyle::Bordered,
                             kit::bindWeak(std::static_pointer_cast<WebTabView>(shared_from_this()),
                                           &WebTabView::retry)),
                         space()});
    webView_->setHidden(true);
    offlinePage_->setHidden(false);
}

void WebTabView::showPage() {
    offlinePage_->setHidden(true);
    webView_->setHidden(false);
}

void WebTabView::retry() {
    // Takes the pending URL and clears it in one step, so a second Retry does nothing until
    // another failure sets it again.
    auto url = std::exchange(pendingReload_, std::nullopt);
    if (!url) {
        return;
    }
    showPage();
    webView_->loadRequest(*url);
}

void WebTabView::webViewDidFinishLoad(kit::WebView&) {
    // A load that finishes while a reload is still pending leaves the offline page up. Only loads
    // after retry has cleared the URL bring the web view back.
    if (!pendingReload_) {
        showPage();
    }
}

void WebTabView::webViewDidFailLoadWithError(kit::WebView&, const kit::WebViewError& error) {
    // Cancelled loads leave both the shown view and the pending URL as they are.
    if (error.code == kit::WebView::kCancelledErrorCode) {
        return;
    }
    // An error without a failing URL falls back to the web view's current URL.
    pendingReload_ = error.failingURL.empty() ? webView_->currentURL() : error.failingURL;
    showOfflinePage(error.code);
}

// A tab on screen loads its page again at once; another waits until it is shown.
void WebTabView::webViewWebProcessDidTerminate(kit::WebView&, const std::string&) {
    pendingReload_ = webView_->currentURL();
    showOfflinePage(std::nullopt);
    if (isShown()) {
        retry();
    }
}

void WebTabView::didMoveToWindow() {
    // A tab taken out of a window has no window, so only being put on screen reloads. With nothing
    // pending, retry returns at once.
    if (isShown()) {
        retry();
    }
}

}  // namespace torvane
