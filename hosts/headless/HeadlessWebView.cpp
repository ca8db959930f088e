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
    history_.visit(url);
}

void HeadlessWebView::loadHTMLString(const std::string&, const std::string& baseURL) {
    loadRequest(baseURL);
}

void HeadlessWebView::reload() {
    if (std::string url = history_.current(); !url.empty()) {
        record(url);
    }
}

void HeadlessWebView::goBack() {
    if (history_.goBack()) {
        record(history_.current());
    }
}

void HeadlessWebView::goForward() {
    if (history_.goForward()) {
        record(history_.current());
    }
}

void HeadlessWebView::evaluateJavaScript(const std::string& script, ScriptCompletion completion) {
    scripts_.push_back(script);
    completeLater(std::move(completion));
}

void HeadlessWebView::callFunction(const std::string& body, const kit::Value& arguments,
                                   ScriptCompletion completion) {
    functionCalls_.push_back({body, arguments});
    completeLater(std::move(completion));
}

}  // namespace headless
