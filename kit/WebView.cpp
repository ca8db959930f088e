/*
 * WebView::create builds views through a factory a host can install with setFactory. When none is
 * installed, or the installed one returns null, it falls back to an inert view that only tracks
 * its navigation history. The factory sits in a function-local static that is never freed, so it
 * outlives static destruction. setFactory returns the previous factory so a caller can restore it.
 */
#include "kit/WebView.h"

#include <utility>
#include <vector>

namespace kit {

namespace {

// The web view used when no host installed a factory: it keeps a back/forward history of the
// URLs it was asked to load and shows nothing.
class InertWebView final : public WebView {
  public:
    static std::shared_ptr<WebView> create(Rect frame) {
        return std::shared_ptr<WebView>(new InertWebView(frame));
    }

    void loadRequest(const std::string& url) override {
        // Loading drops every forward entry. With history [a,b,c] and position_ 2 (current b),
        // loading d gives [a,b,d] and position_ 3.
        history_.resize(position_);
        history_.push_back(url);
        position_ = history_.size();
    }
    void loadHTMLString(const std::string&, const std::string& baseURL) override {
        // The HTML is ignored; only the base URL becomes a history entry.
        loadRequest(baseURL);
    }
    void reload() override {}
    void stopLoading() override {}
    void goBack() override {
        if (canGoBack()) {
            --position_;
        }
    }
    void goForward() override {
        if (canGoForward()) {
            ++position_;
        }
    }
    // Needs more than one entry behind the cursor: position_ 1 is the first entry, and 0 means
    // nothing has loaded yet.
    bool canGoBack() const override { return position_ > 1; }
    bool canGoForward() const override { return position_ < history_.size(); }
    bool isLoading() const override { return false; }
    std::string currentURL() const override {
        return position_ > 0 ? history_[position_ - 1] : std::string();
    }
    std::string stringByEvaluatingJavaScriptFromString(const std::string&) override { return {}; }

  private:
    explicit InertWebView(Rect frame) : WebView(frame) {}

    std::vector<std::string> history_;
    size_t position_ = 0;  // one past the current entry
};

WebView::Factory& installedFactory() {
    static auto* factory = new WebView::Factory;
    return *factory;
}

}  // namespace

std::shared_ptr<WebView> WebView::create(Rect frame) {
    if (auto& factory = installedFactory()) {
        // A factory that returns null also falls through to the inert view.
        if (auto view = factory(frame)) {
            return view;
        }
    }
    return InertWebView::create(frame);
}

WebView::Factory WebView::setFactory(Factory factory) {
    return std::exchange(installedFactory(), std::move(factory));
}

}  // namespace kit
