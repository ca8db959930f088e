#include "kit/ui/controls/WebView.h"

#include <utility>

#include "kit/core/RunLoop.h"
#include "kit/ui/controls/WebViewHistory.h"

namespace kit {

namespace {

// The web view used when no host installed a factory: it keeps a back/forward history of the
// URLs it was asked to load and shows nothing.
class InertWebView final : public WebView {
  public:
    static std::shared_ptr<WebView> create(Rect frame) {
        return std::shared_ptr<WebView>(new InertWebView(frame));
    }

    void loadRequest(const std::string& url) override { history_.visit(url); }
    void loadHTMLString(const std::string&, const std::string& baseURL) override {
        history_.visit(baseURL);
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

    WebViewHistory history_;
};

WebView::Factory& installedFactory() {
    static auto* factory = new WebView::Factory;
    return *factory;
}

}  // namespace

void WebView::loadRequestWithCachePolicy(const std::string& url, WebViewCachePolicy policy,
                                         double timeoutInterval) {
    requestCachePolicy_ = policy;
    requestTimeoutInterval_ = timeoutInterval;
    loadRequest(url);
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    return script == "document.title" ? title() : std::string();
}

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
    if (auto& factory = installedFactory()) {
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
