#pragma once

// The headless host's web view: it records every request it is asked to load (in its own list and
// its URL in its host's load log, which it does not own) and keeps a back/forward history; it
// fetches nothing and runs no scripts: it records them and completes each with a null result on a
// later turn. Tests make its page act: navigate (from a frame, with or without a user's gesture),
// finish or fail a load, or lose its process. Made through `kit::WebView::create` while a headless
// host is installed. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "kit/ui/controls/WebView.h"
#include "kit/ui/controls/WebViewHistory.h"

namespace headless {

// One load a web view was asked for.
struct WebViewLoad {
    std::weak_ptr<kit::WebView> webView;
    std::string url;
};
using WebViewLoadLog = std::vector<WebViewLoad>;

class HeadlessWebView final : public kit::WebView {
  public:
    // A recorded `callFunction`.
    struct FunctionCall {
        std::string body;
        kit::Value arguments;
    };

    static std::shared_ptr<HeadlessWebView> create(kit::Rect frame,
                                                   std::weak_ptr<WebViewLoadLog> loadLog = {});

    void reload() override;
    void stopLoading() override {}
    void goBack() override;
    void goForward() override;
    bool canGoBack() const override { return history_.canGoBack(); }
    bool canGoForward() const override { return history_.canGoForward(); }
    bool isLoading() const override { return false; }
    std::string currentURL() const override { return history_.current(); }
    std::string title() const override { return {}; }
    void evaluateJavaScript(const std::string& script, ScriptCompletion completion) override;
    void callFunction(const std::string& body, const kit::Value& arguments,
                      ScriptCompletion completion) override;

    // Every URL this view was asked to load, in order (reloads included).
    const std::vector<std::string>& requestedURLs() const { return requested_; }
    // Every request made through `loadRequest`, with its cache policy and time-out.
    const std::vector<kit::WebViewRequest>& requests() const { return requests_; }
    const std::vector<std::string>& evaluatedScripts() const { return scripts_; }
    const std::vector<FunctionCall>& functionCalls() const { return functionCalls_; }

    // The page navigates: the delegate is asked, and an allowed navigation of the main frame
    // loads. Returns whether the delegate allowed it.
    bool simulateNavigation(const kit::WebViewNavigation& navigation);
    void simulateLoadFinished();
    void simulateLoadFailure(long code);
    // The page's process ends for `reason`; the page is gone until the next load.
    void simulateWebProcessTermination(const std::string& reason = "crashed");

  private:
    HeadlessWebView(kit::Rect frame, std::weak_ptr<WebViewLoadLog> loadLog)
        : WebView(frame), loadLog_(std::move(loadLog)) {}
    void loadURL(const kit::WebViewRequest& request) override;
    void loadHTML(const std::string& html, const std::string& baseURL) override;
    void record(const std::string& url);
    void visit(const std::string& url);

    std::weak_ptr<WebViewLoadLog> loadLog_;
    std::vector<std::string> requested_;
    std::vector<kit::WebViewRequest> requests_;
    kit::WebViewHistory history_;
    std::vector<std::string> scripts_;
    std::vector<FunctionCall> functionCalls_;
};

}  // namespace headless
