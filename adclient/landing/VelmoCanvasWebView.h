#pragma once

// The canvas: a 320 × 295 web view that always loads the fixed canvas page from the
// static-content server and, once that page has loaded and defines the `velmo` script object,
// hands it the click's canvas URL and title through the page's `cb` function. The page talks
// back through "velmo:" URLs: "launch" opens a link outside the application (only schemes an ad
// may open), "closecanvas" closes the canvas, as Escape does. A page that fails to load or lacks
// the script object closes the canvas.
//
// The URL and title reach `cb` as script values (`callFunction`), never pasted into script text.
// Every bridge command is recorded in the event log ("bridge", with `command` and `parameters`).
// Owned by its canvas controller; owns its engine web view and spinner; the controller is not
// owned. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kit/core/OnceCallback.h"
#include "kit/core/Value.h"
#include "kit/ui/View.h"
#include "kit/ui/controls/WebView.h"

namespace velmo {

class VelmoCanvasWebView : public kit::View, public kit::WebViewDelegate {
  public:
    static constexpr int kSpinnerTag = 1;
    static constexpr double kSpinnerSide = 20;
    static constexpr double kCanvasPageTimeout = 600.0;

    static std::shared_ptr<VelmoCanvasWebView> create(kit::Rect frame);
    ~VelmoCanvasWebView() override;

    // `dismissSelector` is called on `controller`, bound to it weakly, each time the page asks to
    // close the canvas.
    template <typename Controller>
    void setController(const std::shared_ptr<Controller>& controller,
                       void (Controller::*dismissSelector)()) {
        dismissSelector_ = kit::bindWeak(controller, dismissSelector);
    }

    const std::string& canvasUrl() const { return canvasUrl_; }
    // Keeps `url` with "#sdk" appended (after any fragment it already has).
    void setCanvasUrl(std::string_view url);
    const std::string& canvasTitle() const { return canvasTitle_; }
    void setCanvasTitle(std::string title) { canvasTitle_ = std::move(title); }
    bool initialLoad() const { return initialLoad_; }
    const std::shared_ptr<kit::WebView>& webView() const { return webView_; }

    // Loads the canvas page and shows the spinner.
    void startLoadingCanvas();

    // The parameters of a URL query: pieces split at "&", each "key=value" with both sides
    // percent-decoded; pieces without "=", with "=" first or that do not decode as ASCII are
    // skipped; a later key replaces an earlier one.
    static kit::Value dictionaryWithQueryString(std::string_view query);
    // Whether "launch" may hand `url` to the platform: a well-formed URL of a scheme an ad may
    // open (http, https, tel, mailto and the store's schemes).
    static bool isLaunchableURL(std::string_view url);
    // The callback as script text, for a host that can only evaluate text: both arguments
    // written as JSON string literals that are also safe inside a script element and in older
    // engines (U+2028, U+2029 and "</" escaped; everything outside ASCII as \u escapes).
    static std::string callbackScript(std::string_view url, std::string_view title);
    static std::string scriptStringLiteral(std::string_view text);

    // kit::WebViewDelegate
    std::optional<bool> webViewShouldStartLoadWithRequest(kit::WebView&, const std::string& url,
                                                          kit::WebViewNavigationType) override;
    void webViewDidFinishLoad(kit::WebView&) override;
    void webViewDidFailLoadWithError(kit::WebView&, const kit::WebViewError&) override;

    bool accessibilityPerformEscape() override;

  private:
    explicit VelmoCanvasWebView(kit::Rect frame);
    void handleBridgeCommand(const std::string& command, const kit::Value& parameters);
    void launch(const kit::Value& parameters);
    void probeDidAnswer(const kit::WebViewScriptResult& result);
    void dismiss();

    std::shared_ptr<kit::WebView> webView_;
    std::function<void()> dismissSelector_;
    std::string canvasUrl_;
    std::string canvasTitle_;
    bool initialLoad_ = true;
    bool probing_ = false;
};

}  // namespace velmo
