#pragma once

// A view that shows web pages. Each host provides the implementation through its
// `HostHooks::makeWebView` (the desktop host a real web engine, the headless host a recorder);
// every load it is asked for is recorded in the event log ("web-load") before the host's
// implementation starts it, every failed load ("web-failed", cancellations aside) and every end
// of the page's process ("web-crashed") as the host reports them. The delegate is not owned.
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kit/core/Value.h"
#include "kit/ui/View.h"

namespace kit {

class WebView;

enum class WebViewNavigationType {
    LinkClicked,
    FormSubmitted,
    BackForward,
    Reload,
    FormResubmitted,
    Other
};

// How a page request treats cached data (the URL loading system's values).
enum class WebViewCachePolicy {
    UseProtocolCachePolicy = 0,
    ReloadIgnoringLocalAndRemoteCacheData = 4
};

// What a page is asked for: the URL, how cached data is treated, and a time-out in seconds after
// which the host stops the load and reports a time-out failure (none: the engine's own).
struct WebViewRequest {
    std::string url;
    WebViewCachePolicy cachePolicy = WebViewCachePolicy::UseProtocolCachePolicy;
    std::optional<double> timeoutInterval = {};
};

// A navigation the page is about to make.
struct WebViewNavigation {
    std::string url;
    WebViewNavigationType type = WebViewNavigationType::Other;
    // Whether it loads the page itself rather than one of its frames.
    bool mainFrame = true;
    // The user's gesture that started it (each web view counts its page's gestures from 1), so
    // the navigations of one gesture can be told from those of two; nothing when no gesture did
    // (a script on its own, a timer, a redirect, a load the application asked for).
    std::optional<uint64_t> userGesture = {};
};

// Why a page failed to load (the URL loading system's domain and code).
struct WebViewError {
    std::string domain;
    long code = 0;
    std::string description;
    // The URL that failed, when the host knows it.
    std::string failingURL = {};
};

// What a script run in the page gave back: its value (null for undefined or for a value that has
// no JSON form), or why it failed.
struct WebViewScriptResult {
    Value value;
    std::optional<WebViewError> error;
};

class WebViewDelegate {
  public:
    virtual ~WebViewDelegate() = default;
    // nullopt: not implemented (the load goes ahead).
    virtual std::optional<bool> webViewShouldStartLoadWithRequest(WebView&,
                                                                  const WebViewNavigation&) {
        return std::nullopt;
    }
    virtual void webViewDidStartLoad(WebView&) {}
    virtual void webViewDidFinishLoad(WebView&) {}
    virtual void webViewDidFailLoadWithError(WebView&, const WebViewError&) {}
    // The process that ran the page has ended (`reason`: "crashed", "exceeded-memory-limit",
    // "terminated"); the view shows nothing until it loads again.
    virtual void webViewWebProcessDidTerminate(WebView&, const std::string& /*reason*/) {}
};

class WebView : public View {
  public:
    // Called once, on a later turn of the main run loop, never inside the call that started the
    // script; not called when the web view is gone by then.
    using ScriptCompletion = std::function<void(const WebViewScriptResult&)>;

    // The URL loading system's code of a cancelled load, which is no failure to show.
    static constexpr long kCancelledErrorCode = -999;

    // Made by the host's hook; without one, a web view that only keeps its history.
    static std::shared_ptr<WebView> create(Rect frame);

    // Loads `url` with the protocol's cache policy and the engine's time-out.
    void loadRequest(const std::string& url);
    void loadRequest(const WebViewRequest& request);
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    virtual void reload() = 0;
    virtual void stopLoading() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual bool isLoading() const = 0;
    // The current page's URL, empty before the first load.
    virtual std::string currentURL() const = 0;
    // The page's title, empty when it has none.
    virtual std::string title() const = 0;
    // Answers "document.title" from the page's title; every other script gives an empty text,
    // because pages run in another process and a synchronous answer would need a nested loop.
    // Use `evaluateJavaScript` or `callFunction`.
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
    // Runs `script` in the page; its completion value (a promise is awaited) is the result.
    virtual void evaluateJavaScript(const std::string& script, ScriptCompletion completion) = 0;
    // Runs `body` as the body of an async function whose parameters are the keys of `arguments`
    // (a dictionary) with their values; the values reach the page as values, never as script
    // text, so quotes, backslashes and "</script>" arrive unchanged. The returned value (or the
    // awaited promise's) is the result.
    virtual void callFunction(const std::string& body, const Value& arguments,
                              ScriptCompletion completion) = 0;

    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<WebViewDelegate>& delegate) { delegate_ = delegate; }
    bool scalesPageToFit() const { return scalesPageToFit_; }
    void setScalesPageToFit(bool value) { scalesPageToFit_ = value; }

  protected:
    explicit WebView(Rect frame) : View(frame) {}
    // Completes a script call with `result` on a later turn, while this view lives (by default a
    // null result, for web views that run no scripts).
    void completeLater(ScriptCompletion completion, WebViewScriptResult result = {});

    // The host's part of `loadRequest` and `loadHTMLString`.
    virtual void loadURL(const WebViewRequest& request) = 0;
    virtual void loadHTML(const std::string& html, const std::string& baseURL) = 0;

    // What a host reports. Whether the delegate lets `navigation` go ahead (yes without one).
    bool delegateAllowsNavigation(const WebViewNavigation& navigation);
    // Records a failed load and tells the delegate; false when there is no delegate to tell.
    bool reportLoadFailure(const WebViewError& error);
    // Logs and records the end of the page's process and tells the delegate.
    void reportWebProcessTermination(const std::string& reason);

  private:
    std::weak_ptr<WebViewDelegate> delegate_;
    bool scalesPageToFit_ = false;
};

}  // namespace kit
