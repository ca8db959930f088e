/*
 * Recognizes store links, rewrites them onto the canonical store host, and follows links that may
 * redirect by fetching them and noting each hop. create wraps the resolver in a shared_ptr before
 * start, because the connection delegate, the deadline timer and the next-turn failure reach it
 * through weak_from_this. Whichever of them calls report first wins. report runs cancel, which
 * sets done_ and drops the connection, the timer and the callback, so later calls do nothing.
 */
#include "adclient/net/VelmoITunesURLCleaner.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "kit/core/RunLoop.h"
#include "kit/net/URL.h"
#include "kit/ui/Application.h"

namespace velmo {

namespace {

constexpr std::array<std::string_view, 4> kStoreHosts = {
    "itunes.apple.com", "phobos.apple.com", "ax.itunes.apple.com", "ax.phobos.apple.com"};
constexpr std::string_view kAffiliateRedirectHost = "click.linksynergy.com";
constexpr std::string_view kStoreScheme = "itms";

// The parts of a URL of any scheme ("itms:" included, which the fetching parser refuses).
struct LinkParts {
    std::string scheme;
    std::string host;  // lower case, without user and port
    std::string path;
    std::string query;
};

LinkParts splitLink(std::string_view text) {
    LinkParts parts;
    size_t colon = text.find(':');
    bool validScheme =
        colon != std::string_view::npos && colon > 0 &&
        std::isalpha(static_cast<unsigned char>(text[0])) &&
        std::all_of(text.begin(), text.begin() + long(colon), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
        });
    if (!validScheme) {
        return parts;
    }
    parts.scheme = std::string(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);
    rest = rest.substr(0, rest.find('#'));
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        size_t end = rest.find_first_of("/?");
        std::string_view authority = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        // The user part ends at the last '@'. A port after ':' is cut unless the host is a
        // bracketed literal, which is kept whole.
        if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
            authority.remove_prefix(at + 1);
        }
        if (!authority.starts_with('[')) {
            authority = authority.substr(0, authority.find(':'));
        }
        for (char c : authority) {
            parts.host += char(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    size_t question = rest.find('?');
    parts.path = std::string(rest.substr(0, question));
    if (question != std::string_view::npos) {
        parts.query = std::string(rest.substr(question + 1));
    }
    return parts;
}

bool isStoreHost(std::string_view host) {
    return std::find(kStoreHosts.begin(), kStoreHosts.end(), host) != kStoreHosts.end();
}

}  // namespace

bool VelmoITunesURLCleaner::isITunesURL(std::string_view url) {
    LinkParts parts = splitLink(url);
    return parts.scheme == kStoreScheme || isStoreHost(parts.host) ||
           parts.host == kAffiliateRedirectHost;
}

bool VelmoITunesURLCleaner::iTunesURLMightHaveRedirects(std::string_view url) {
    return !isStoreHost(splitLink(url).host);
}

std::string VelmoITunesURLCleaner::cleanITunesURLWithURL(std::string_view url) {
    LinkParts parts = splitLink(url);
    std::string clean = "http://" + std::string(kCanonicalStoreHost);
    clean += parts.path.empty() ? "/" : parts.path;
    if (!parts.query.empty()) {
        clean += "?" + parts.query;
    }
    return clean;
}

std::shared_ptr<VelmoITunesURLCleaner> VelmoITunesURLCleaner::create(
    std::string url, DidGenerateURL cleanerDidGenerateURL) {
    auto cleaner = std::shared_ptr<VelmoITunesURLCleaner>(
        new VelmoITunesURLCleaner(std::move(url), std::move(cleanerDidGenerateURL)));
    cleaner->start();
    return cleaner;
}

VelmoITunesURLCleaner::~VelmoITunesURLCleaner() {
    cancel();
}

void VelmoITunesURLCleaner::start() {
    if (!iTunesURLMightHaveRedirects(userProvidedURL_)) {
        // A link on a store host needs no following; nothing is reported.
        done_ = true;
        kit::Application::shared().openURL(cleanITunesURLWithURL(userProvidedURL_));
        return;
    }
    // A link the fetching parser refuses, such as one with the "itms" scheme, leaves connection_
    // empty and takes the failure path.
    auto url = kit::URL::URLWithString(userProvidedURL_);
    if (url) {
        currentURL_ = userProvidedURL_;
        connection_ = kit::URLConnection::create(kit::URLRequest(*url), weak_from_this());
    }
    if (!connection_) {
        failOnNextTurn();
        return;
    }
    // The deadline covers the whole chain of redirects, not each hop; if it fires first, the link
    // as given is reported.
    deadline_ = kit::RunLoop::main().callAfter(
        kDeadlineSeconds, kit::bindWeak(weak_from_this(), &VelmoITunesURLCleaner::reportAsGiven));
}

// Reported on the next turn, so the creator holds the resolver before it hears from it.
void VelmoITunesURLCleaner::failOnNextTurn() {
    kit::RunLoop::main().post(
        kit::bindWeak(weak_from_this(), &VelmoITunesURLCleaner::reportAsGiven));
}

void VelmoITunesURLCleaner::cancel() {
    done_ = true;
    cleanerDidGenerateURL_ = nullptr;
    if (auto connection = std::exchange(connection_, nullptr)) {
        connection->cancel();
    }
    if (auto deadline = std::exchange(deadline_, nullptr)) {
        deadline->invalidate();
    }
}

void VelmoITunesURLCleaner::connectionWillRedirect(kit::URLConnection&, int,
                                                   const std::string& url) {
    // The hop being left is the one remembered: the last URL that answered with a redirect.
    redirectFreeITunesURL_ = std::exchange(currentURL_, url);
    // hops_ counts redirects, so the ninth one ends the resolution with the link as given.
    if (++hops_ > kMaximumHops) {
        reportAsGiven();
    }
}

void VelmoITunesURLCleaner::connectionDidFailWithError(kit::URLConnection&, const kit::Error&) {
    reportAsGiven();
}

void VelmoITunesURLCleaner::connectionDidFinishLoading(kit::URLConnection&) {
    report(cleanITunesURLWithURL(redirectFreeITunesURL_.value_or(userProvidedURL_)));
}

void VelmoITunesURLCleaner::report(const std::string& url) {
    if (done_) {
        return;
    }
    // The callback may drop the creator's last reference; this one keeps the resolver, and a url
    // referring to userProvidedURL_, alive until the callback returns. The callback is moved out
    // first because cancel clears it.
    auto protect = shared_from_this();
    DidGenerateURL done = std::move(cleanerDidGenerateURL_);
    cancel();
    std::move(done).run(*this, url);
}

}  // namespace velmo
