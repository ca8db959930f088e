#pragma once

// A view that shows web pages. This is an interface: each host provides the implementation
// through a factory (the desktop host a real web engine, the headless host a recorder). The
// delegate is not owned. Main thread only.

#include <functional>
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
    using Factory = std::function<std::shared_ptr<WebView>(Rect frame)>;

    // Made by the installed factory; without one, a web view that only keeps its history.
    static std::shared_ptr<WebView> create(Rect frame);
    // Installs the factory (nullptr restores the default); returns the previous one.
    static Factory setFactory(Factory factory);

    virtual void loadRequest(const std::string& url) = 0;
    virtual void loadHTMLString(const std::string& html, const std::string& baseURL) = 0;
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

  private:
    std::weak_ptr<WebViewDelegate> delegate_;
    bool scalesPageToFit_ = false;
};

}  // namespace kit
