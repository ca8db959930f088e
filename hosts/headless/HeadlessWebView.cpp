#include "hosts/headless/HeadlessWebView.h"

#include "hosts/headless/HeadlessHost.h"

namespace headless {

std::shared_ptr<HeadlessWebView> HeadlessWebView::create(kit::Rect frame) {
    return std::shared_ptr<HeadlessWebView>(new HeadlessWebView(frame));
}

void HeadlessWebView::record(const std::string& url) {
    requested_.push_back(url);
    HeadlessHost::recordWebViewLoad(*this, url);
}

void HeadlessWebView::loadRequest(const std::string& url) {
    record(url);
    history_.resize(position_);
    history_.push_back(url);
    position_ = history_.size();
}

void HeadlessWebView::loadHTMLString(const std::string&, const std::string& baseURL) {
    loadRequest(baseURL);
}

void HeadlessWebView::reload() {
    if (position_ > 0) {
        record(history_[position_ - 1]);
    }
}

void HeadlessWebView::goBack() {
    if (canGoBack()) {
        --position_;
        record(history_[position_ - 1]);
    }
}

void HeadlessWebView::goForward() {
    if (canGoForward()) {
        ++position_;
        record(history_[position_ - 1]);
    }
}

std::string HeadlessWebView::currentURL() const {
    return position_ > 0 ? history_[position_ - 1] : std::string();
}

std::string HeadlessWebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    scripts_.push_back(script);
    return {};
}

}  // namespace headless
