#pragma once

// The desktop host's web view: one engine web view (`WebKitWebView`) per kit web view, in the
// shared engine context. Navigation decisions go to the delegate's
// `webViewShouldStartLoadWithRequest` with the user's gesture that started them: the view counts
// the presses, keys and touches that reach the page, and the scripts the application runs in it
// (the engine treats those as gestures too). The engine does not say which frame a navigation
// comes from; a gesture made inside a subframe is reported by a script in an isolated world, and
// the navigations it starts are marked as not from the main frame (a subframe's navigation that
// no gesture started is refused by the gate for that alone). Load start, finish and failure reach
// the delegate once each; failures are mapped to the URL loading codes where they have one. A
// request's time-out stops the load and reports a time-out; a request that ignores cached data
// is sent with "Cache-Control: no-cache" and "Pragma: no-cache". The end of the page's process
// is reported. Script calls are asynchronous and take their arguments as values. The kit view
// owns the engine widget; the desktop window only places it at the view's frame. Main thread
// only.

#include <webkit/webkit.h>

#include <cstdint>
#include <memory>
#include <string>

#include "kit/core/RunLoop.h"

#include "hosts/desktop/GObjectPtr.h"
#include "kit/ui/controls/WebView.h"

namespace desktop {

class DesktopWebView final : public kit::WebView {
  public:
    static std::shared_ptr<DesktopWebView> create(kit::Rect frame);
    ~DesktopWebView() override;

    void reload() override;
    void stopLoading() override;
    void goBack() override;
    void goForward() override;
    bool canGoBack() const override;
    bool canGoForward() const override;
    bool isLoading() const override;
    std::string currentURL() const override;
    std::string title() const override;
    void evaluateJavaScript(const std::string& script, ScriptCompletion completion) override;
    void callFunction(const std::string& body, const kit::Value& arguments,
                      ScriptCompletion completion) override;

    // The engine's widget, placed over the window's drawing by the desktop window.
    GtkWidget* widget() const { return GTK_WIDGET(engineView_.get()); }

    // An engine load failure in the URL loading domain (time-out, unknown host, cannot connect,
    // cancelled); other failures keep the engine's domain and code.
    static kit::WebViewError errorFromEngine(const GError& error);
    static kit::WebViewNavigationType navigationTypeFromEngine(WebKitNavigationType type);
    // The reason of an ended page process, as the delegate hears it.
    static std::string terminationReasonFromEngine(WebKitWebProcessTerminationReason reason);

  private:
    explicit DesktopWebView(kit::Rect frame);
    void loadURL(const kit::WebViewRequest& request) override;
    void loadHTML(const std::string& html, const std::string& baseURL) override;
    void connectSignals();
    void watchUserGestures();
    bool decidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    kit::WebViewNavigation navigationFromEngine(WebKitNavigationAction* action,
                                                const std::string& url) const;
    void loadChanged(WebKitLoadEvent event);
    void finishLoad(uint64_t generation, const kit::Value& documentTitle);
    bool loadFailed(const GError& error, const std::string& failingURL);
    void startTimeout(double seconds);
    void cancelTimeout();
    void loadDidTimeOut();

    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error,
                                 gpointer self);
    static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                       gpointer self);
    static gboolean onInputEvent(GtkEventControllerLegacy*, GdkEvent* event, gpointer self);
    static void onSubframeInput(WebKitUserContentManager*, JSCValue*, gpointer self);

    GObjectPtr<WebKitWebView> engineView_;
    // A link the delegate allowed to open a new window; it loads here without a second question.
    std::string approvedNewWindowURL_;
    // The delegate refused the last navigation, so the engine's "interrupted" failure is ours.
    bool refusedNavigation_ = false;
    bool failedCurrentLoad_ = false;
    // Counts load starts, so a late title answer never lands on a newer page.
    uint64_t loadGeneration_ = 0;
    // The user's gestures in the page so far, and the last one made inside a subframe.
    uint64_t userGestures_ = 0;
    uint64_t subframeGesture_ = 0;
    // The running request's time-out, and whether it has stopped the load.
    std::shared_ptr<kit::Timer> timeout_;
    bool timedOut_ = false;
    // The page's title as the page reported it when its load finished.
    std::string pageTitle_;
};

}  // namespace desktop
