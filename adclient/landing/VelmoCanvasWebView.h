#pragma once

// The canvas: a 320 × 295 web view that always loads the fixed canvas page from the
// static-content server (bypassing caches, with a 600-second time-out) and, once that page has
// loaded and defines the `velmo` script object, hands it the click's canvas URL and title
// through the page's `cb` function. The page talks back through "velmo:" URLs: "launch" opens a
// link outside the application through the hand-off gate (an allowed scheme, once per user
// gesture), "closecanvas" closes the canvas, as Escape does, once however often it is asked.
// Commands count only from the canvas page's main frame while the canvas is on screen. A page
// that fails to load or lacks the script object closes the canvas; a page whose process ends
// shows an alert, and its answer closes the canvas.
//
// The URL and title reach `cb` as script values (`callFunction`), never pasted into script text.
// Every command taken is recorded in the event log ("bridge", with `command` and `parameters`).
// Owned by its canvas controller; owns its engine web view and spinner; the controller is not
// owned. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "adclient/landing/VelmoPlatformHandOff.h"
#include "kit/core/OnceCallback.h"
#include "kit/core/Value.h"
#include "kit/ui/View.h"
#include "kit/ui/controls/AlertView.h"
#include "kit/ui/controls/WebView.h"

namespace velmo {

class VelmoCanvasWebView : public kit::View,
                           public kit::WebViewDelegate,
                           public kit::AlertViewDelegate {
  public:
    static constexpr int kSpinnerTag = 1;
    static constexpr double kSpinnerSide = 20;
    static constexpr double kCanvasPageTimeout = 600.0;

    static std::shared_ptr<VelmoCanvasWebView> create(kit::Rect frame);
    ~VelmoCanvasWebView() override;

    // `dismissSelector` is called on `controller`, bound to it weakly, once, when the canvas
    // closes.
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
    // Whether the canvas is on screen, so that the page's commands count.
    void setOnScreen(bool onScreen) { onScreen_ = onScreen; }

    // Loads the canvas page and shows the spinner.
    void startLoadingCanvas();

    // The parameters of a URL query: pieces split at "&", each "key=value" with both sides
    // percent-decoded; pieces without "=", with "=" first or that do not decode as ASCII are
    // skipped; a later key replaces an earlier one.
    static kit::Value dictionaryWithQueryString(std::string_view query);

    // kit::WebViewDelegate
    std::optional<bool> webViewShouldStartLoadWithRequest(
        kit::WebView&, const kit::WebViewNavigation& navigation) override;
    void webViewDidFinishLoad(kit::WebView&) override;
    void webViewDidFailLoadWithError(kit::WebView&, const kit::WebViewError&) override;
    void webViewWebProcessDidTerminate(kit::WebView&, const std::string& reason) override;
    // kit::AlertViewDelegate: the answer to the ended page's alert.
    void alertViewClickedButtonAtIndex(kit::AlertView&, int buttonIndex) override;

    bool accessibilityPerformEscape() override;

  private:
    explicit VelmoCanvasWebView(kit::Rect frame);
    // Why a bridge command does not count, or nothing when it does.
    std::optional<std::string_view> refusalOfCommandFrom(const kit::WebViewNavigation& navigation);
    void handleBridgeCommand(const kit::WebViewNavigation& navigation);
    void launch(const kit::Value& parameters, const kit::WebViewNavigation& navigation);
    void probeDidAnswer(const kit::WebViewScriptResult& result);
    void dismiss();

    std::shared_ptr<kit::WebView> webView_;
    std::function<void()> dismissSelector_;
    std::string canvasUrl_;
    std::string canvasTitle_;
    bool initialLoad_ = true;
    bool probing_ = false;
    bool onScreen_ = false;
    bool dismissed_ = false;
    bool loggedRefusedCommand_ = false;
    VelmoPlatformHandOff handOff_;
};

}  // namespace velmo
