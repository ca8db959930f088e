/*
 * Fakes a web view for tests. Loads go through visit, which records the URL and pushes it onto the
 * history. Reload, back and forward only record the history's current URL. Scripts and function
 * calls are stored and completed through the base class, and the simulate methods drive delegate
 * callbacks and failure reports as a page would.
 */
#include "hosts/headless/HeadlessWebView.h"

namespace headless {

std::shared_ptr<HeadlessWebView> HeadlessWebView::create(kit::Rect frame,
                                                         std::weak_ptr<WebViewLoadLog> loadLog) {
    // Plain new is used because the constructor is private and make_shared cannot reach it.
    // Creating views only here also makes shared_from_this valid in record.
    return std::shared_ptr<HeadlessWebView>(new HeadlessWebView(frame, std::move(loadLog)));
}

void HeadlessWebView::record(const std::string& url) {
    requested_.push_back(url);
    if (auto log = loadLog_.lock()) {
        // The entry holds a weak pointer to the view, cast to the base type, so the log never
        // keeps a view alive. Once the host's log is gone, only requested_ grows.
        log->push_back({std::static_pointer_cast<kit::WebView>(shared_from_this()), url});
    }
}

void HeadlessWebView::visit(const std::string& url) {
    record(url);
    history_.visit(url);
}

void HeadlessWebView::loadURL(const kit::WebViewRequest& request) {
    requests_.push_back(request);
    visit(request.url);
}

// The HTML itself is dropped: only the base URL is recorded and entered in the history.
void HeadlessWebView::loadHTML(const std::string&, const std::string& baseURL) {
    visit(baseURL);
}

void HeadlessWebView::reload() {
    // With an empty history there is nothing to reload, so nothing is recorded.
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

bool HeadlessWebView::simulateNavigation(const kit::WebViewNavigation& navigation) {
    // This reference keeps the view alive while delegate code runs, even if the delegate lets go
    // of its last owner during the call.
    auto protect = shared_from_this();
    bool allowed = delegateAllowsNavigation(navigation);
    // Allowed navigations of other frames change neither the history nor the records.
    if (allowed && navigation.mainFrame) {
        visit(navigation.url);
    }
    return allowed;
}

void HeadlessWebView::simulateLoadFinished() {
    auto protect = shared_from_this();
    if (auto delegate = this->delegate()) {
        delegate->webViewDidFinishLoad(*this);
    }
}

void HeadlessWebView::simulateLoadFailure(long code) {
    auto protect = shared_from_this();
    // Every simulated failure has the same domain and message; only the code varies.
    reportLoadFailure({"URLErrorDomain", code, "simulated failure"});
}

void HeadlessWebView::simulateWebProcessTermination(const std::string& reason) {
    auto protect = shared_from_this();
    reportWebProcessTermination(reason);
}

}  // namespace headless
