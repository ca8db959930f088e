/*
 * Connects a kit web view to one engine web view: loads, history and script calls are passed to
 * the engine, and the engine's signals come back through static trampolines into member methods
 * that ask the delegate or report to it. User gestures are counted from captured input events and
 * from the application's own scripts. A script injected into every subframe posts a message on
 * input, which records the current count as a subframe gesture so that navigationFromEngine can
 * tell main-frame navigations from subframe ones. Each load start bumps a generation counter, and
 * the finish is reported only after a `document.title` query returns. Script calls carry a
 * heap-allocated ScriptCall through the engine's async API, and it is freed when the answer is
 * delivered.
 */
#include "hosts/desktop/DesktopWebView.h"

#include <algorithm>
#include <utility>

#include "hosts/desktop/ScriptValues.h"
#include "hosts/desktop/WebEngine.h"
#include "json/CJSONSerializer.h"
#include "kit/core/Error.h"
#include "kit/net/URLConnection.h"

namespace desktop {

namespace {

// Engine getters may return null; this turns null into an empty string so no std::string is ever
// built from a null pointer.
std::string textOrEmpty(const char* text) {
    return text ? text : "";
}

// What a pending script call needs when its answer arrives.
struct ScriptCall {
    // Weak, so a pending call neither keeps the view alive nor calls back into one that has been
    // destroyed.
    std::weak_ptr<kit::View> webView;
    kit::WebView::ScriptCompletion completion;
};

// Takes ownership of both out-values of a finish call: the error is freed here and the value is
// unreferenced, whichever of them is set. When there is an error, the value is not converted even
// if it is non-null.
kit::WebViewScriptResult scriptResult(JSCValue* value, GError* error) {
    kit::WebViewScriptResult result;
    if (error) {
        result.error = kit::WebViewError{g_quark_to_string(error->domain), error->code,
                                         textOrEmpty(error->message)};
        g_error_free(error);
    } else {
        result.value = valueFromScript(value);
    }
    if (value) {
        g_object_unref(value);
    }
    return result;
}

// Owns and deletes the call on every path. The completion is dropped without being called when the
// view is gone; otherwise it is moved out before it runs, so it runs at most once.
void deliver(ScriptCall* call, const kit::WebViewScriptResult& result) {
    std::unique_ptr<ScriptCall> owned(call);
    auto webView = owned->webView.lock();
    if (!webView || !owned->completion) {
        return;
    }
    auto completion = std::exchange(owned->completion, nullptr);
    completion(result);
}

// Callback data is the ScriptCall allocated in evaluateJavaScript; deliver frees it.
void onScriptEvaluated(GObject* source, GAsyncResult* asyncResult, gpointer data) {
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), asyncResult, &error);
    deliver(static_cast<ScriptCall*>(data), scriptResult(value, error));
}

// The callFunction counterpart of onScriptEvaluated, with the same ownership of the ScriptCall.
void onFunctionCalled(GObject* source, GAsyncResult* asyncResult, gpointer data) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                            asyncResult, &error);
    deliver(static_cast<ScriptCall*>(data), scriptResult(value, error));
}

// The isolated world of the view's own scripts, which the page's scripts cannot reach.
constexpr const char* kScriptWorld = "torvane";
// Must match the handler name the injected script uses and the detail of the
// "script-message-received" signal connected in watchUserGestures.
constexpr const char* kSubframeInputHandler = "subframeInput";
// In every subframe: a press, key or touch there is reported before the page sees it, so the
// navigation it starts is known to come from a subframe.
constexpr const char* kSubframeInputScript = R"(
if (window.top !== window) {
    const handler = window.webkit.messageHandlers.subframeInput;
    const report = handler.postMessage.bind(handler);
    for (const type of ["mousedown", "keydown", "touchstart"]) {
        window.addEventListener(type, () => report(0), true);
    }
})";

// Returns nullopt when no URL code applies, so errorFromEngine keeps the engine's domain. Every
// resolver error counts as an unknown host, and both GIO cancellation and the engine's cancelled
// network error become Cancelled; for example, G_IO_ERROR_HOST_UNREACHABLE becomes
// CannotConnectToHost.
std::optional<kit::URLErrorCode> urlErrorCode(const GError& error) {
    if (error.domain == G_IO_ERROR) {
        switch (error.code) {
            case G_IO_ERROR_TIMED_OUT:
                return kit::URLErrorTimedOut;
            case G_IO_ERROR_HOST_NOT_FOUND:
                return kit::URLErrorCannotFindHost;
            case G_IO_ERROR_CONNECTION_REFUSED:
            case G_IO_ERROR_HOST_UNREACHABLE:
            case G_IO_ERROR_NETWORK_UNREACHABLE:
                return kit::URLErrorCannotConnectToHost;
            case G_IO_ERROR_CANCELLED:
                return kit::URLErrorCancelled;
            default:
                return std::nullopt;
        }
    }
    if (error.domain == G_RESOLVER_ERROR) {
        return kit::URLErrorCannotFindHost;
    }
    if (error.domain == WEBKIT_NETWORK_ERROR && error.code == WEBKIT_NETWORK_ERROR_CANCELLED) {
        return kit::URLErrorCancelled;
    }
    return std::nullopt;
}

}  // namespace

// Signals are connected only after the shared_ptr owns the view, because the handlers call
// shared_from_this and weak_from_this, which need an owner.
std::shared_ptr<DesktopWebView> DesktopWebView::create(kit::Rect frame) {
    auto view = std::shared_ptr<DesktopWebView>(new DesktopWebView(frame));
    view->connectSignals();
    return view;
}

DesktopWebView::DesktopWebView(kit::Rect frame)
    : WebView(frame), engineView_(GObjectPtr<WebKitWebView>::adopt(WebEngine::newWebView())) {}

// Order matters: the timer is cancelled so it cannot fire into a dying view, and every handler
// carrying `this` is disconnected before stop_loading, so no failure that the stop emits reaches
// this object. The parent is redrawn so the area the widget covered gets repainted.
DesktopWebView::~DesktopWebView() {
    cancelTimeout();
    g_signal_handlers_disconnect_by_data(engineView_.get(), this);
    g_signal_handlers_disconnect_by_data(
        webkit_web_view_get_user_content_manager(engineView_.get()), this);
    webkit_web_view_stop_loading(engineView_.get());
    if (GtkWidget* parent = gtk_widget_get_parent(widget())) {
        gtk_widget_unparent(widget());
        gtk_widget_queue_draw(parent);
    }
}

void DesktopWebView::connectSignals() {
    // Safe because the destructor disconnects every handler that carries `this`.
    g_signal_connect(engineView_.get(), "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(engineView_.get(), "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(engineView_.get(), "load-failed", G_CALLBACK(onLoadFailed), this);
    g_signal_connect(engineView_.get(), "web-process-terminated",
                     G_CALLBACK(onWebProcessTerminated), this);
    watchUserGestures();
}

void DesktopWebView::watchUserGestures() {
    // The capture phase sees presses, keys and touches before the engine widget handles them;
    // onInputEvent counts them.
    GtkEventController* input = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(input, GTK_PHASE_CAPTURE);
    // Safe because the controller belongs to the engine widget, which this view owns.
    g_signal_connect(input, "event", G_CALLBACK(onInputEvent), this);
    gtk_widget_add_controller(widget(), input);

    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(engineView_.get());
    // Registered in kScriptWorld, the same world the injected script runs in, so that script can
    // post to this handler.
    webkit_user_content_manager_register_script_message_handler(content, kSubframeInputHandler,
                                                                kScriptWorld);
    // Safe because the destructor disconnects every handler that carries `this`.
    g_signal_connect(content, "script-message-received::subframeInput", G_CALLBACK(onSubframeInput),
                     this);
    // Injected at document start into all frames; the script acts only where window.top differs
    // from window, and its listeners use capture. The script is unreferenced after adding because
    // the content manager holds it from then on.
    WebKitUserScript* script = webkit_user_script_new_for_world(
        kSubframeInputScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kScriptWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

void DesktopWebView::loadURL(const kit::WebViewRequest& request) {
    // Cancelled before the new load, so an earlier request's timer cannot stop this one.
    cancelTimeout();
    GObjectPtr<WebKitURIRequest> engineRequest =
        GObjectPtr<WebKitURIRequest>::adopt(webkit_uri_request_new(request.url.c_str()));
    // Only this cache policy adds the no-cache headers; other policies send the request unchanged.
    if (request.cachePolicy == kit::WebViewCachePolicy::ReloadIgnoringLocalAndRemoteCacheData) {
        if (SoupMessageHeaders* headers =
                webkit_uri_request_get_http_headers(engineRequest.get())) {
            soup_message_headers_replace(headers, "Cache-Control", "no-cache");
            soup_message_headers_replace(headers, "Pragma", "no-cache");
        }
    }
    webkit_web_view_load_request(engineView_.get(), engineRequest.get());
    // The timer starts only after the request has been issued, and only when the request gives an
    // interval.
    if (request.timeoutInterval) {
        startTimeout(*request.timeoutInterval);
    }
}

void DesktopWebView::startTimeout(double seconds) {
    // Cleared so a time-out from an earlier load cannot relabel this load's failure.
    timedOut_ = false;
    timeout_ = kit::Timer::scheduled(
        seconds, kit::TimerMode::OneShot, [weakSelf = weak_from_this()](kit::Timer&) {
            // The timer holds only a weak reference; if the view is gone before it fires, nothing
            // happens.
            if (auto self = std::static_pointer_cast<DesktopWebView>(weakSelf.lock())) {
                self->loadDidTimeOut();
            }
        });
}

void DesktopWebView::cancelTimeout() {
    if (auto timeout = std::exchange(timeout_, nullptr)) {
        timeout->invalidate();
    }
}

// The engine reports the stopped load as cancelled; `loadFailed` turns that into a time-out.
void DesktopWebView::loadDidTimeOut() {
    timeout_.reset();
    // Set before stopping, because the failure that the stop causes reads this flag in loadFailed
    // and clears it.
    timedOut_ = true;
    webkit_web_view_stop_loading(engineView_.get());
}

void DesktopWebView::loadHTML(const std::string& html, const std::string& baseURL) {
    // An empty base URL is passed to the engine as null.
    webkit_web_view_load_html(engineView_.get(), html.c_str(),
                              baseURL.empty() ? nullptr : baseURL.c_str());
}

void DesktopWebView::reload() {
    webkit_web_view_reload(engineView_.get());
}

void DesktopWebView::stopLoading() {
    webkit_web_view_stop_loading(engineView_.get());
}

void DesktopWebView::goBack() {
    webkit_web_view_go_back(engineView_.get());
}

void DesktopWebView::goForward() {
    webkit_web_view_go_forward(engineView_.get());
}

bool DesktopWebView::canGoBack() const {
    return webkit_web_view_can_go_back(engineView_.get());
}

bool DesktopWebView::canGoForward() const {
    return webkit_web_view_can_go_forward(engineView_.get());
}

bool DesktopWebView::isLoading() const {
    return webkit_web_view_is_loading(engineView_.get());
}

std::string DesktopWebView::currentURL() const {
    return textOrEmpty(webkit_web_view_get_uri(engineView_.get()));
}

std::string DesktopWebView::title() const {
    std::string engineTitle = textOrEmpty(webkit_web_view_get_title(engineView_.get()));
    // pageTitle_ is cleared at commit, so an old page's title is never returned for the new page.
    return engineTitle.empty() ? pageTitle_ : engineTitle;
}

void DesktopWebView::evaluateJavaScript(const std::string& script, ScriptCompletion completion) {
    // The engine runs the application's scripts as user gestures.
    ++userGestures_;
    // The call's pointer is the callback data. Counting the gesture before the engine runs the
    // script credits any navigation the script starts.
    auto* call = new ScriptCall{weak_from_this(), std::move(completion)};
    webkit_web_view_evaluate_javascript(engineView_.get(), script.data(), gssize(script.size()),
                                        nullptr, nullptr, nullptr, onScriptEvaluated, call);
}

void DesktopWebView::callFunction(const std::string& body, const kit::Value& arguments,
                                  ScriptCompletion completion) {
    // An empty result from functionBodyWithArguments and a serialization failure share one error
    // path below. Arguments that are not a dictionary are serialized as an empty dictionary.
    auto wrappedBody = functionBodyWithArguments(body, arguments);
    std::string json;
    try {
        velmo_json::CJSONSerializer::write(
            arguments.isDictionary() ? arguments : kit::Value::dictionary({}), json);
    } catch (const kit::GenericException&) {
        wrappedBody.reset();
    }
    if (!wrappedBody) {
        // The error is completed later, not synchronously, so the caller never gets its completion
        // before callFunction returns.
        completeLater(std::move(completion),
                      {{},
                       kit::WebViewError{g_quark_to_string(WEBKIT_JAVASCRIPT_ERROR),
                                         WEBKIT_JAVASCRIPT_ERROR_INVALID_PARAMETER,
                                         "arguments must be named like script identifiers"}});
        return;
    }
    // Counted only when the call is actually made, not on the error path.
    ++userGestures_;
    // GVariant strings must be valid UTF-8, so invalid bytes are replaced. The copy can be freed
    // right away because g_variant_new_string copies it.
    gchar* validJSON = g_utf8_make_valid(json.data(), gssize(json.size()));
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&builder, "{sv}", kArgumentsParameter, g_variant_new_string(validJSON));
    g_free(validJSON);
    auto* call = new ScriptCall{weak_from_this(), std::move(completion)};
    webkit_web_view_call_async_javascript_function(
        engineView_.get(), wrappedBody->data(), gssize(wrappedBody->size()),
        g_variant_builder_end(&builder), nullptr, nullptr, nullptr, onFunctionCalled, call);
}

kit::WebViewError DesktopWebView::errorFromEngine(const GError& error) {
    std::string description = textOrEmpty(error.message);
    if (auto code = urlErrorCode(error)) {
        return {kit::kURLErrorDomain, *code, description};
    }
    return {g_quark_to_string(error.domain), error.code, description};
}

kit::WebViewNavigationType DesktopWebView::navigationTypeFromEngine(WebKitNavigationType type) {
    switch (type) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
            return kit::WebViewNavigationType::LinkClicked;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
            return kit::WebViewNavigationType::FormSubmitted;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
            return kit::WebViewNavigationType::BackForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD:
            return kit::WebViewNavigationType::Reload;
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
            return kit::WebViewNavigationType::FormResubmitted;
        case WEBKIT_NAVIGATION_TYPE_OTHER:
            return kit::WebViewNavigationType::Other;
    }
    // Values outside the switch fall back to Other.
    return kit::WebViewNavigationType::Other;
}

std::string DesktopWebView::terminationReasonFromEngine(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            return "crashed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return "exceeded-memory-limit";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
            return "terminated";
    }
    // Any reason outside the switch is reported as "crashed".
    return "crashed";
}

kit::WebViewNavigation DesktopWebView::navigationFromEngine(WebKitNavigationAction* action,
                                                            const std::string& url) const {
    kit::WebViewNavigation navigation{
        .url = url,
        .type = navigationTypeFromEngine(webkit_navigation_action_get_navigation_type(action))};
    // Only gesture navigations set userGesture and mainFrame; others keep the defaults. The id is
    // at least 1, even before any counted gesture. Example: a click in an iframe raises the count
    // to 5, and the subframe report sets subframeGesture_ to 5, so mainFrame is false. A following
    // click in the main page gives 6, which differs from 5, so mainFrame is true.
    if (webkit_navigation_action_is_user_gesture(action)) {
        uint64_t gesture = std::max<uint64_t>(userGestures_, 1);
        navigation.userGesture = gesture;
        navigation.mainFrame = subframeGesture_ != gesture;
    }
    return navigation;
}

bool DesktopWebView::decidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    // Returning false leaves response decisions to the engine's default handling.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        return false;
    }
    // Held because the delegate may drop the last reference while it decides.
    auto protect = shared_from_this();
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    std::string url =
        textOrEmpty(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    // The view's own reload of an approved new-window link produces a normal navigation to that
    // URL. It is used without asking the delegate again, and the approval is spent.
    if (!newWindow && !approvedNewWindowURL_.empty() && url == approvedNewWindowURL_) {
        approvedNewWindowURL_.clear();
        webkit_policy_decision_use(decision);
        return true;
    }
    bool allowed = delegateAllowsNavigation(navigationFromEngine(action, url));
    // Remembered so that loadFailed can ignore the engine's "interrupted by policy change" failure
    // that the refusal causes.
    refusedNavigation_ = !allowed;
    if (allowed && !newWindow) {
        webkit_policy_decision_use(decision);
        return true;
    }
    webkit_policy_decision_ignore(decision);
    if (allowed) {
        // There are no second windows: an allowed link that asks for one opens here.
        approvedNewWindowURL_ = url;
        loadRequest(url);
    }
    return true;
}

void DesktopWebView::loadChanged(WebKitLoadEvent event) {
    auto protect = shared_from_this();
    // A load start resets the per-load flags and bumps the generation that the title callback
    // below captures.
    if (event == WEBKIT_LOAD_STARTED) {
        failedCurrentLoad_ = false;
        refusedNavigation_ = false;
        ++loadGeneration_;
        if (auto delegate = this->delegate()) {
            delegate->webViewDidStartLoad(*this);
        }
    } else if (event == WEBKIT_LOAD_COMMITTED) {
        pageTitle_.clear();
    } else if (event == WEBKIT_LOAD_FINISHED && !failedCurrentLoad_) {
        cancelTimeout();
        // The engine's title may arrive after the load ends; the delegate hears of the finished
        // load once the page's title is known, so `title()` answers from the new page.
        evaluateJavaScript(
            "document.title", [weakSelf = weak_from_this(), generation = loadGeneration_](
                                  const kit::WebViewScriptResult& result) {
                if (auto self = std::static_pointer_cast<DesktopWebView>(weakSelf.lock())) {
                    self->finishLoad(generation, result.value);
                }
            });
    }
}

void DesktopWebView::finishLoad(uint64_t generation, const kit::Value& documentTitle) {
    // Only the title update is guarded. The delegate hears the finish even for a stale generation
    // or a title that is not a string.
    if (generation == loadGeneration_ && documentTitle.isString()) {
        pageTitle_ = std::string(documentTitle.asString());
    }
    if (auto delegate = this->delegate()) {
        delegate->webViewDidFinishLoad(*this);
    }
}

bool DesktopWebView::loadFailed(const GError& error, const std::string& failingURL) {
    auto protect = shared_from_this();
    // Set so that the FINISHED event following this failure is not reported as a finished load.
    failedCurrentLoad_ = true;
    cancelTimeout();
    // A refusal made by this view's delegate is swallowed: returning true keeps the engine from
    // showing an error page, and the delegate is not told.
    if (refusedNavigation_ && error.domain == WEBKIT_POLICY_ERROR &&
        error.code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) {
        return true;
    }
    kit::WebViewError failure = errorFromEngine(error);
    // A time-out replaces whatever error the engine gave for the stopped load, such as a
    // cancellation.
    if (std::exchange(timedOut_, false)) {
        failure = {kit::kURLErrorDomain, kit::URLErrorTimedOut, "The request timed out."};
    }
    failure.failingURL = failingURL;
    // Without a delegate to handle the failure, the engine shows its error page.
    return reportLoadFailure(failure);
}

// `self` is the view passed at connection; its handlers are disconnected in the destructor.
gboolean DesktopWebView::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self) {
    return static_cast<DesktopWebView*>(self)->decidePolicy(decision, type);
}

void DesktopWebView::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    static_cast<DesktopWebView*>(self)->loadChanged(event);
}

gboolean DesktopWebView::onLoadFailed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error,
                                      gpointer self) {
    // The URI may be null, and then it is reported as empty.
    return static_cast<DesktopWebView*>(self)->loadFailed(*error, textOrEmpty(uri));
}

void DesktopWebView::onWebProcessTerminated(WebKitWebView*,
                                            WebKitWebProcessTerminationReason reason,
                                            gpointer self) {
    auto* view = static_cast<DesktopWebView*>(self);
    // Keeps the view alive while the delegate hears of the termination.
    auto protect = view->shared_from_this();
    view->cancelTimeout();
    view->reportWebProcessTermination(terminationReasonFromEngine(reason));
}

gboolean DesktopWebView::onInputEvent(GtkEventControllerLegacy*, GdkEvent* event, gpointer self) {
    GdkEventType type = gdk_event_get_event_type(event);
    // Propagates every event, so the engine still receives the input that was counted.
    if (type == GDK_BUTTON_PRESS || type == GDK_KEY_PRESS || type == GDK_TOUCH_BEGIN) {
        ++static_cast<DesktopWebView*>(self)->userGestures_;
    }
    return GDK_EVENT_PROPAGATE;
}

void DesktopWebView::onSubframeInput(WebKitUserContentManager*, JSCValue*, gpointer self) {
    auto* view = static_cast<DesktopWebView*>(self);
    // The message body is ignored; only the current gesture count is recorded as the subframe's.
    view->subframeGesture_ = view->userGestures_;
}

}  // namespace desktop
