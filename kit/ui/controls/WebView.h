#pragma once

// A view that shows web pages. Each host provides the implementation through its
// `HostHooks::makeWebView` (the desktop host a real web engine, the headless host a recorder);
// every load it is asked for is recorded in the event log ("web-load") before the host's
// implementation starts it. The delegate is not owned. Main thread only.

#include <memory>
#include <optional>
#include <string>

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

// Why a page failed to load (the URL loading system's domain and code).
struct WebViewError {
    std::string domain;
    long code = 0;
    std::string description;
};

class WebViewDelegate {
  public:
    virtual ~WebViewDelegate() = default;
    // nullopt: not implemented (the load goes ahead).
    virtual std::optional<bool> webViewShouldStartLoadWithRequest(WebView&,
                                                                  const std::string& /*url*/,
                                                                  WebViewNavigationType) {
        return std::nullopt;
    }
    virtual void webViewDidStartLoad(WebView&) {}
    virtual void webViewDidFinishLoad(WebView&) {}
    virtual void webViewDidFailLoadWithError(WebView&, const WebViewError&) {}
};

class WebView : public View {
  public:
    // Made by the host's hook; without one, a web view that only keeps its history.
    static std::shared_ptr<WebView> create(Rect frame);

    void loadRequest(const std::string& url);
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
    // The script's result as text; empty when scripts cannot run.
    virtual std::string stringByEvaluatingJavaScriptFromString(const std::string& script) = 0;

    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<WebViewDelegate>& delegate) { delegate_ = delegate; }
    bool scalesPageToFit() const { return scalesPageToFit_; }
    void setScalesPageToFit(bool value) { scalesPageToFit_ = value; }

  protected:
    explicit WebView(Rect frame) : View(frame) {}

    // The host's part of `loadRequest` and `loadHTMLString`.
    virtual void loadURL(const std::string& url) = 0;
    virtual void loadHTML(const std::string& html, const std::string& baseURL) = 0;

  private:
    std::weak_ptr<WebViewDelegate> delegate_;
    bool scalesPageToFit_ = false;
};

}  // namespace kit
