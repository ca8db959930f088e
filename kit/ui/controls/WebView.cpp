/*
 * Holds the part of WebView that every host shares: creating the view through the host's hook,
 * recording loads, failures and process ends in the event log, asking the delegate, and delivering
 * script completions later. The public load calls record a WebLoad event first and then hand over
 * to the protected loadURL or loadHTML that the implementation overrides. Hosts call the report
 * helpers when their engine tells them something. The fallback InertWebView keeps only a
 * WebViewHistory and completes every script with a null result on a later turn.
 */
#include "kit/ui/controls/WebView.h"

#include <utility>

#include "kit/core/EventLog.h"
#include "kit/core/Log.h"
#include "kit/core/RunLoop.h"
#include "kit/ui/HostHooks.h"
#include "kit/ui/controls/WebViewHistory.h"

namespace kit {

namespace {

// The web view used when the host makes none: it keeps a back/forward history of the URLs it was
// asked to load and shows nothing.
class InertWebView final : public WebView {
  public:
    static std::shared_ptr<WebView> create(Rect frame) {
        return std::shared_ptr<WebView>(new InertWebView(frame));
    }

    void reload() override {}
    void stopLoading() override {}
    void goBack() override { history_.goBack(); }
    void goForward() override { history_.goForward(); }
    bool canGoBack() const override { return history_.canGoBack(); }
    bool canGoForward() const override { return history_.canGoForward(); }
    bool isLoading() const override { return false; }
    std::string currentURL() const override { return history_.current(); }
    std::string title() const override { return {}; }
    void evaluateJavaScript(const std::string&, ScriptCompletion completion) override {
        completeLater(std::move(completion));
    }
    void callFunction(const std::string&, const Value&, ScriptCompletion completion) override {
        completeLater(std::move(completion));
    }

  private:
    explicit InertWebView(Rect frame) : WebView(frame) {}

    // Every load, whether a URL or HTML, becomes a new history entry and drops the forward
    // entries; HTML goes in under its base URL.
    void loadURL(const WebViewRequest& request) override { history_.visit(request.url); }
    void loadHTML(const std::string&, const std::string& baseURL) override {
        history_.visit(baseURL);
    }

    WebViewHistory history_;
};

}  // namespace

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    return script == "document.title" ? title() : std::string();
}

// An empty completion is dropped at once. Any other is posted to the main run loop, so it never
// runs inside the caller, and the weak pointer skips it if the view has been destroyed by then.
void WebView::completeLater(ScriptCompletion completion, WebViewScriptResult result) {
    if (!completion) {
        return;
    }
    RunLoop::main().post([weakSelf = weak_from_this(), completion = std::move(completion),
                          result = std::move(result)] {
        if (weakSelf.lock()) {
            completion(result);
        }
    });
}

std::shared_ptr<WebView> WebView::create(Rect frame) {
    // The inert view is used both when the host has no hook and when its hook returns null.
    if (auto make = HostHooks::current().makeWebView) {
        if (auto view = make(frame)) {
            return view;
        }
    }
    return InertWebView::create(frame);
}

void WebView::loadRequest(const std::string& url) {
    loadRequest(WebViewRequest{.url = url});
}

void WebView::loadRequest(const WebViewRequest& request) {
    EventLog::record(EventType::WebLoad, [&] { return Event::Fields{{"url", request.url}}; });
    loadURL(request);
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    EventLog::record(EventType::WebLoad, [&] { return Event::Fields{{"url", baseURL}}; });
    loadHTML(html, baseURL);
}

bool WebView::delegateAllowsNavigation(const WebViewNavigation& navigation) {
    auto delegate = this->delegate();
    // A delegate that does not implement the method answers nullopt, and that counts as allowed.
    return !delegate ||
           delegate->webViewShouldStartLoadWithRequest(*this, navigation).value_or(true);
}

bool WebView::reportLoadFailure(const WebViewError& error) {
    // Cancelled loads are left out of the log, but the delegate is still told about them.
    if (error.code != kCancelledErrorCode) {
        EventLog::record(EventType::WebFailed, [&] {
            // When the host gave no failing URL, the page's current URL is used instead.
            std::string url = error.failingURL.empty() ? currentURL() : error.failingURL;
            return Event::Fields{{"url", url}, {"code", double(error.code)}};
        });
    }
    auto delegate = this->delegate();
    if (!delegate) {
        return false;
    }
    delegate->webViewDidFailLoadWithError(*this, error);
    return true;
}

void WebView::reportWebProcessTermination(const std::string& reason) {
    // The URL is read once, so the log line and the recorded event carry the same value.
    std::string url = currentURL();
    log("Web page process ended (" + reason + "): " + url);
    EventLog::record(EventType::WebCrashed, [&] {
        return Event::Fields{{"url", url}, {"reason", reason}};
    });
    if (auto delegate = this->delegate()) {
        delegate->webViewWebProcessDidTerminate(*this, reason);
    }
}

}  // namespace kit
