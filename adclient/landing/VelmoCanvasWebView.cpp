#include "adclient/landing/VelmoCanvasWebView.h"

#include <algorithm>
#include <array>

#include "adclient/net/VelmoAdNetwork.h"
#include "kit/core/EventLog.h"
#include "kit/core/Log.h"
#include "kit/net/URL.h"
#include "kit/ui/Application.h"
#include "kit/ui/controls/ActivityIndicator.h"

namespace velmo {

namespace {

// Schemes an ad's canvas may hand to the platform: web pages, calls, mail and the store.
constexpr std::array<std::string_view, 7> kLaunchableSchemes = {
    "http", "https", "tel", "mailto", "itms", "itmss", "itms-apps"};

// The page's callback: the URL and title arrive as values of the parameters `url` and `title`.
constexpr std::string_view kCallbackBody = "cb(url, title);";
constexpr std::string_view kProbeScript = "typeof(velmo)";
constexpr std::string_view kUndefined = "undefined";

// A bridge URL's command (its host) and query: "velmo://command?query#fragment".
struct BridgeURL {
    std::string command;
    std::string query;
};

BridgeURL parseBridgeURL(std::string_view url) {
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

// Decodes one UTF-8 character at `text[i]`, advancing `i`; ill-formed bytes give U+FFFD.
char32_t decodeCharacter(std::string_view text, size_t& i) {
    auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    unsigned char lead = byte(i);
    size_t length = lead < 0x80             ? 1
                    : (lead & 0xE0) == 0xC0 ? 2
                    : (lead & 0xF0) == 0xE0 ? 3
                    : (lead & 0xF8) == 0xF0 ? 4
                                            : 0;
    char32_t code = length == 1   ? lead
                    : length == 2 ? lead & 0x1F
                    : length == 3 ? lead & 0x0F
                                  : lead & 0x07;
    bool wellFormed = length != 0 && i + length <= text.size();
    for (size_t k = 1; wellFormed && k < length; ++k) {
        wellFormed = (byte(i + k) & 0xC0) == 0x80;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr std::array<char32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
    wellFormed = wellFormed && code >= kSmallest[length] && code <= 0x10FFFF &&
                 !(code >= 0xD800 && code <= 0xDFFF);
    i += wellFormed ? length : 1;
    return wellFormed ? code : U'\uFFFD';
}

void appendUnicodeEscape(std::string& out, char32_t unit) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += kHex[(unit >> shift) & 0xF];
    }
}

}  // namespace

VelmoCanvasWebView::VelmoCanvasWebView(kit::Rect frame) : View(frame) {}

VelmoCanvasWebView::~VelmoCanvasWebView() {
    if (webView_) {
        webView_->setDelegate({});
        webView_->stopLoading();
    }
}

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

void VelmoCanvasWebView::startLoadingCanvas() {
    webView_->loadRequestWithCachePolicy(
        VelmoAdNetwork::canvasPageURL(),
        kit::WebViewCachePolicy::ReloadIgnoringLocalAndRemoteCacheData, kCanvasPageTimeout);
    kit::Size size = frame().size;
    auto spinner = kit::ActivityIndicator::create(kit::ActivityIndicatorViewStyle::Gray);
    spinner->setFrame(kit::Rect::make((size.width - kSpinnerSide) * 0.5,
                                      (size.height - kSpinnerSide) * 0.5, kSpinnerSide,
                                      kSpinnerSide));
    spinner->setTag(kSpinnerTag);
    spinner->startAnimating();
    addSubview(spinner);
}

kit::Value VelmoCanvasWebView::dictionaryWithQueryString(std::string_view query) {
    std::vector<std::pair<std::string, kit::Value>> entries;
    while (true) {
        size_t ampersand = query.find('&');
        std::string_view piece = query.substr(0, ampersand);
        size_t equals = piece.find('=');
        if (equals != std::string_view::npos && equals != 0) {
            auto key = kit::removingPercentEscapes(piece.substr(0, equals));
            auto value = kit::removingPercentEscapes(piece.substr(equals + 1));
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

bool VelmoCanvasWebView::isLaunchableURL(std::string_view url) {
    std::string scheme = kit::schemeOfURLText(url);
    bool allowedScheme = std::find(kLaunchableSchemes.begin(), kLaunchableSchemes.end(), scheme) !=
                         kLaunchableSchemes.end();
    return allowedScheme && kit::isWellFormedURLText(url);
}

std::string VelmoCanvasWebView::scriptStringLiteral(std::string_view text) {
    std::string literal = "\"";
    for (size_t i = 0; i < text.size();) {
        char32_t c = decodeCharacter(text, i);
        if (c == U'"' || c == U'\\') {
            literal += '\\';
            literal += char(c);
        } else if (c == U'/' && literal.back() == '<') {
            literal += "\\/";
        } else if (c >= 0x20 && c < 0x7F) {
            literal += char(c);
        } else if (c <= 0xFFFF) {
            appendUnicodeEscape(literal, c);
        } else {
            char32_t offset = c - 0x10000;
            appendUnicodeEscape(literal, 0xD800 + (offset >> 10));
            appendUnicodeEscape(literal, 0xDC00 + (offset & 0x3FF));
        }
    }
    return literal + "\"";
}

std::string VelmoCanvasWebView::callbackScript(std::string_view url, std::string_view title) {
    return "cb(" + scriptStringLiteral(url) + ", " + scriptStringLiteral(title) + ")";
}

std::optional<bool> VelmoCanvasWebView::webViewShouldStartLoadWithRequest(
    kit::WebView&, const std::string& url, kit::WebViewNavigationType) {
    if (kit::schemeOfURLText(url) != VelmoAdNetwork::Canvas::kScheme) {
        return true;
    }
    BridgeURL bridge = parseBridgeURL(url);
    handleBridgeCommand(bridge.command, dictionaryWithQueryString(bridge.query));
    return false;
}

void VelmoCanvasWebView::handleBridgeCommand(const std::string& command,
                                             const kit::Value& parameters) {
    auto protect = shared_from_this();
    kit::EventLog::record(kit::EventType::Bridge, [&] {
        return kit::Event::Fields{{"command", command}, {"parameters", parameters}};
    });
    if (command == VelmoAdNetwork::Canvas::kLaunchCommand) {
        launch(parameters);
    } else if (command == VelmoAdNetwork::Canvas::kCloseCommand) {
        dismiss();
    }
}

void VelmoCanvasWebView::launch(const kit::Value& parameters) {
    const kit::Value* url = parameters.get(VelmoAdNetwork::Canvas::kURLParameter);
    if (!url || !url->isString()) {
        kit::log("Velmo: Canvas launch without a URL refused");
        return;
    }
    if (!isLaunchableURL(url->asString())) {
        kit::log("Velmo: Canvas launch refused for scheme \"" +
                 kit::schemeOfURLText(url->asString()) + "\"");
        return;
    }
    kit::Application::shared().openURL(std::string(url->asString()));
}

void VelmoCanvasWebView::webViewDidFinishLoad(kit::WebView&) {
    if (!initialLoad_ || probing_) {
        return;
    }
    if (auto spinner = viewWithTag(kSpinnerTag)) {
        spinner->removeFromSuperview();
    }
    probing_ = true;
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
    bool fromVelmo =
        !result.error && result.value.isString() && result.value.asString() != kUndefined;
    if (!fromVelmo) {
        dismiss();
        return;
    }
    initialLoad_ = false;
    auto arguments = kit::Value::dictionary({{"url", canvasUrl_}, {"title", canvasTitle_}});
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

void VelmoCanvasWebView::dismiss() {
    auto protect = shared_from_this();
    if (dismissSelector_) {
        dismissSelector_();
    }
}

}  // namespace velmo
