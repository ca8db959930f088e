#pragma once

// The view of a web tab: its web view, and in its place, when the page cannot be shown, a page of
// ours (a title, the reason, a Retry button). A page that failed to load, or whose process ended,
// is loaded again the next time the tab is shown (at once if it is shown), or by Retry; the
// engine's own error page is never shown. It is the web view's delegate. Owns the web view and
// the offline page. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "kit/ui/View.h"
#include "kit/ui/controls/WebView.h"

namespace kit {
class Label;
class Toolbar;
}  // namespace kit

namespace torvane {

class WebTabView : public kit::View, public kit::WebViewDelegate {
  public:
    static std::shared_ptr<WebTabView> create(kit::Rect frame,
                                              std::shared_ptr<kit::WebView> webView);

    const std::shared_ptr<kit::WebView>& webView() const { return webView_; }
    // The offline page, shown instead of the web view while the page cannot be shown.
    const std::shared_ptr<kit::View>& offlinePage() const { return offlinePage_; }
    bool showsOfflinePage() const { return !offlinePage_->isHidden(); }
    const std::shared_ptr<kit::Label>& offlineTitle() const { return title_; }
    const std::shared_ptr<kit::Label>& offlineReason() const { return reason_; }
    const std::shared_ptr<kit::Toolbar>& retryBar() const { return retryBar_; }
    // Loads the page again (Retry's action).
    void retry();

    // kit::WebViewDelegate
    void webViewDidFinishLoad(kit::WebView&) override;
    void webViewDidFailLoadWithError(kit::WebView&, const kit::WebViewError& error) override;
    void webViewWebProcessDidTerminate(kit::WebView&, const std::string& reason) override;

    void didMoveToWindow() override;

  private:
    explicit WebTabView(kit::Rect frame);
    void buildOfflinePage();
    // Shows the offline page with the texts for `code` (none: the page's process ended).
    void showOfflinePage(std::optional<long> code);
    void showPage();
    bool isShown() const { return window() != nullptr; }

    std::shared_ptr<kit::WebView> webView_;
    std::shared_ptr<kit::View> offlinePage_;
    std::shared_ptr<kit::Label> title_;
    std::shared_ptr<kit::Label> reason_;
    std::shared_ptr<kit::Toolbar> retryBar_;
    // The page to load again, while it needs loading again.
    std::optional<std::string> pendingReload_;
};

}  // namespace torvane
