/*
 * Runs the canvas view: create() wires the engine web view to this object as delegate,
 * startLoadingCanvas() loads the fixed page behind a spinner, and the first finished load sends a
 * probe whose answer either hands the page its URL and title or closes the canvas. Bridge URLs are
 * cancelled and turned into commands, checked, logged and dispatched; every way of closing ends in
 * dismiss().
 */
#include "adclient/landing/VelmoCanvasWebView.h"

#include <algorithm>

#include "adclient/landing/VelmoModalViewController.h"
#include "adclient/net/VelmoAdNetwork.h"
#include "kit/core/EventLog.h"
#include "kit/core/Log.h"
#include "kit/net/URL.h"
#include "kit/ui/controls/ActivityIndicator.h"

namespace velmo {

namespace {

// The page's callback: the URL and title arrive as values of the parameters `url` and `title`.
constexpr std::string_view kCallbackBody = "cb(url, title);";
// typeof answers the text "undefined" for a name the page never defined, so any other text means
// the page defines it.
constexpr std::string_view kProbeScript = "typeof(velmo)";
constexpr std::string_view kUndefined = "undefined";

// A bridge URL's command (its host) and query: "velmo://command?query#fragment".
struct BridgeURL {
    std::string command;
    std::string query;
};

BridgeURL parseBridgeURL(std::string_view url) {
    // With no colon, npos + 1 wraps to 0 and the whole text is parsed.
    std::string_view rest = url.substr(url.find(':') + 1);
    if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
        rest = rest.substr(0, hash);
    }
    BridgeURL bridge;
    if (size_t question = rest.find('?'); question != std::string_view::npos) {
        bridge.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
    }
    bridge.command = std::string(rest.substr(0, rest.find('/')));
    return bridge;
}

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

VelmoCanvasWebView::VelmoCanvasWebView(kit::Rect frame) : View(frame) {}

VelmoCanvasWebView::~VelmoCanvasWebView() {
    if (webView_) {
        webView_->setDelegate({});
        webView_->stopLoading();
    }
}

// Built through a shared_ptr because the web view takes the canvas itself as delegate; the web
// view fills the canvas bounds and resizes with it.
std::shared_ptr<VelmoCanvasWebView> VelmoCanvasWebView::create(kit::Rect frame) {
    auto canvas = std::shared_ptr<VelmoCanvasWebView>(new VelmoCanvasWebView(frame));
    canvas->webView_ = kit::WebView::create(canvas->bounds());
    canvas->webView_->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
    canvas->webView_->setDelegate(canvas);
    canvas->addSubview(canvas->webView_);
    return canvas;
}

void VelmoCanvasWebView::setCanvasUrl(std::string_view url) {
    canvasUrl_ = std::string(url) + "#sdk";
}

// Always loads the fixed page, never canvasUrl_, which reaches the page later through cb. For a
// 320 × 295 frame and a side of 20 the spinner's origin is (150, 137.5).
void VelmoCanvasWebView::startLoadingCanvas() {
    webView_->loadRequest(
        {.url = VelmoAdNetwork::canvasPageURL(),
         .cachePolicy = kit::WebViewCachePolicy::ReloadIgnoringLocalAndRemoteCacheData,
         .timeoutInterval = kCanvasPageTimeout});
    kit::Size size = frame().size;
    auto spinner = kit::ActivityIndicator::create(kit::ActivityIndicatorViewStyle::Gray);
    spinner->setFrame(kit::Rect::make((size.width - kSpinnerSide) * 0.5,
                                      (size.height - kSpinnerSide) * 0.5, kSpinnerSide,
                                      kSpinnerSide));
    spinner->setTag(kSpinnerTag);
    spinner->startAnimating();
    addSubview(spinner);
}

// "a=1&=2&b&c=%41" yields a → "1" and c → "A", skipping "=2" (empty key) and "b" (no "="); an
// empty query or a trailing "&" gives an empty piece, which is skipped.
kit::Value VelmoCanvasWebView::dictionaryWithQueryString(std::string_view query) {
    std::vector<std::pair<std::string, kit::Value>> entries;
    while (true) {
        size_t ampersand = query.find('&');
        std::string_view piece = query.substr(0, ampersand);
        size_t equals = piece.find('=');
        if (equals != std::string_view::npos && equals != 0) {
            auto key = kit::removingPercentEscapes(piece.substr(0, equals));
            auto value = kit::removingPercentEscapes(piece.substr(equals + 1));
            // A side that fails to decode, or decodes to a byte of 0x80 or above, drops the whole
            // piece.
            if (key && value && isASCII(*key) && isASCII(*value)) {
                entries.emplace_back(std::move(*key), kit::Value(std::move(*value)));
            }
        }
        if (ampersand == std::string_view::npos) {
            break;
        }
        query.remove_prefix(ampersand + 1);
    }
    return kit::Value::dictionary(std::move(entries));
}

std::optional<bool> VelmoCanvasWebView::webViewShouldStartLoadWithRequest(
    kit::WebView&, const kit::WebViewNavigation& navigation) {
    // Ordinary navigations load; a bridge URL never loads and is only acted on.
    if (kit::schemeOfURLText(navigation.url) != VelmoAdNetwork::Canvas::kScheme) {
        return true;
    }
    handleBridgeCommand(navigation);
    return false;
}

std::optional<std::string_view> VelmoCanvasWebView::refusalOfCommandFrom(
    const kit::WebViewNavigation& navigation) {
    if (!navigation.mainFrame) {
        return "not from the canvas page's main frame";
    }
    if (!onScreen_ || dismissed_) {
        return "the canvas is not on screen";
    }
    return std::nullopt;
}

void VelmoCanvasWebView::handleBridgeCommand(const kit::WebViewNavigation& navigation) {
    // Held because dismiss() can lead the controller to release the canvas during this call.
    auto protect = shared_from_this();
    if (auto refusal = refusalOfCommandFrom(navigation)) {
        // Only the first refusal in the canvas's life is logged.
        if (!std::exchange(loggedRefusedCommand_, true)) {
            kit::log("Velmo: Canvas command refused: " + std::string(*refusal));
        }
        return;
    }
    BridgeURL bridge = parseBridgeURL(navigation.url);
    kit::Value parameters = dictionaryWithQueryString(bridge.query);
    // Recorded before dispatch, so commands other than launch and close are logged but otherwise
    // do nothing.
    kit::EventLog::record(kit::EventType::Bridge, [&] {
        return kit::Event::Fields{{"command", bridge.command}, {"parameters", parameters}};
    });
    if (bridge.command == VelmoAdNetwork::Canvas::kLaunchCommand) {
        launch(parameters, navigation);
    } else if (bridge.command == VelmoAdNetwork::Canvas::kCloseCommand) {
        dismiss();
    }
}

void VelmoCanvasWebView::launch(const kit::Value& parameters,
                                const kit::WebViewNavigation& navigation) {
    const kit::Value* url = parameters.get(VelmoAdNetwork::Canvas::kURLParameter);
    if (!url || !url->isString()) {
        kit::log("Velmo: Canvas launch without a URL refused");
        return;
    }
    handOff_.handOff(std::string(url->asString()), {navigation.mainFrame, navigation.userGesture});
}

// Only the first finish of the initial load, with no probe outstanding, is probed; the spinner
// goes at that point.
void VelmoCanvasWebView::webViewDidFinishLoad(kit::WebView&) {
    if (!initialLoad_ || probing_) {
        return;
    }
    if (auto spinner = viewWithTag(kSpinnerTag)) {
        spinner->removeFromSuperview();
    }
    probing_ = true;
    // Bound weakly, so an answer arriving after the canvas is gone is dropped.
    webView_->evaluateJavaScript(
        std::string(kProbeScript),
        kit::bindWeak(std::static_pointer_cast<VelmoCanvasWebView>(shared_from_this()),
                      &VelmoCanvasWebView::probeDidAnswer));
}

// A probe that failed or gave no text cannot show that the page defines the script object.
void VelmoCanvasWebView::probeDidAnswer(const kit::WebViewScriptResult& result) {
    probing_ = false;
    if (!initialLoad_) {
        return;
    }
    // An error, a non-text answer or "undefined" all count as a page without the script object.
    bool fromVelmo =
        !result.error && result.value.isString() && result.value.asString() != kUndefined;
    if (!fromVelmo) {
        dismiss();
        return;
    }
    // Cleared only here, which ends probing and makes later load failures leave the canvas open.
    initialLoad_ = false;
    auto arguments = kit::Value::dictionary({{"url", canvasUrl_}, {"title", canvasTitle_}});
    // The URL and title travel as the argument values url and title; the call's result is ignored.
    webView_->callFunction(std::string(kCallbackBody), arguments, nullptr);
}

void VelmoCanvasWebView::webViewDidFailLoadWithError(kit::WebView&, const kit::WebViewError&) {
    if (initialLoad_) {
        dismiss();
    }
}

bool VelmoCanvasWebView::accessibilityPerformEscape() {
    dismiss();
    return true;
}

void VelmoCanvasWebView::webViewWebProcessDidTerminate(kit::WebView&, const std::string&) {
    auto protect = shared_from_this();
    if (auto spinner = viewWithTag(kSpinnerTag)) {
        spinner->removeFromSuperview();
    }
    // The alert takes this canvas, so its answer closes the canvas through
    // alertViewClickedButtonAtIndex.
    VelmoModalViewController::showPageEndedAlert(
        std::static_pointer_cast<VelmoCanvasWebView>(protect));
}

void VelmoCanvasWebView::alertViewClickedButtonAtIndex(kit::AlertView&, int) {
    dismiss();
}

void VelmoCanvasWebView::dismiss() {
    // dismissed_ is never cleared, so a second close returns at once and every later command is
    // refused; the selector is taken out before it runs, so it runs at most once.
    if (std::exchange(dismissed_, true)) {
        return;
    }
    auto protect = shared_from_this();
    if (auto dismissSelector = std::exchange(dismissSelector_, nullptr)) {
        dismissSelector();
    }
}

}  // namespace velmo
