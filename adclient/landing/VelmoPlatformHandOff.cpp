/*
 * Decides which links may leave the application for the platform, and opens them. A link passes
 * check when its scheme is listed and it is well formed, it came from a main frame, and a user
 * action newer than the last spent one started it. reserve spends that action, so each action
 * passes at most one link. handOff reserves and opens in one call. handOffReserved opens a link
 * reserved earlier, checking only its scheme again. Refusals are logged without repeats, and
 * belongsToAnotherApplication separately recognises map and video links by host and path.
 */
#include "adclient/landing/VelmoPlatformHandOff.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "kit/core/Log.h"
#include "kit/net/URL.h"
#include "kit/ui/Application.h"

namespace velmo {

namespace {

// Web pages, calls, mail and the store.
constexpr std::array<std::string_view, 7> kAllowedSchemes = {"http", "https", "tel",      "mailto",
                                                             "itms", "itmss", "itms-apps"};
// The map service's international and Chinese hosts, and the video site's.
constexpr std::array<std::string_view, 2> kMapHostPrefixes = {"maps.google.", "ditu.google."};
constexpr std::array<std::string_view, 2> kVideoHosts = {"youtube.com", "www.youtube.com"};
constexpr std::array<std::string_view, 2> kVideoPathPrefixes = {"/watch", "/v/"};

// An exact, case-sensitive match against a list entry.
bool contains(const auto& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

bool startsWithAny(std::string_view text, const auto& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view prefix) { return text.starts_with(prefix); });
}

// Characters go through unsigned char, so std::tolower never receives a negative value.
std::string lowercased(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

std::string_view reasonText(VelmoPlatformHandOff::Verdict verdict) {
    using Verdict = VelmoPlatformHandOff::Verdict;
    switch (verdict) {
        case Verdict::RefusedScheme:
            return "not a scheme that may leave the application";
        case Verdict::RefusedFrame:
            return "not from the page's main frame";
        case Verdict::RefusedNoUserAction:
            return "no user action started it";
        case Verdict::RefusedSpent:
            return "its user action has already handed a link over";
        case Verdict::Allowed:
            break;
    }
    return "allowed";
}

}  // namespace

bool VelmoPlatformHandOff::isAllowedURL(std::string_view url) {
    return contains(kAllowedSchemes, kit::schemeOfURLText(url)) && kit::isWellFormedURLText(url);
}

bool VelmoPlatformHandOff::belongsToAnotherApplication(std::string_view url) {
    auto parsed = kit::URL::URLWithString(url);
    // Text that does not parse as a URL is not claimed by another application.
    if (!parsed) {
        return false;
    }
    // Only the host is lowercased. A path such as "/Watch" does not match a video prefix.
    std::string host = lowercased(parsed->host());
    return startsWithAny(host, kMapHostPrefixes) ||
           (contains(kVideoHosts, host) && startsWithAny(parsed->path(), kVideoPathPrefixes));
}

bool VelmoPlatformHandOff::handOffUserTap(const std::string& url) {
    // A fresh object has no spent user action, so only the scheme, frame and action checks apply
    // to the tap.
    return VelmoPlatformHandOff().handOff(url, kUserTap);
}

VelmoPlatformHandOff::Verdict VelmoPlatformHandOff::check(std::string_view url,
                                                          const Origin& origin) const {
    if (!isAllowedURL(url)) {
        return Verdict::RefusedScheme;
    }
    if (!origin.mainFrame) {
        return Verdict::RefusedFrame;
    }
    if (!origin.userAction) {
        return Verdict::RefusedNoUserAction;
    }
    // Actions compare by order. If action 5 has been spent, another link from action 5 is refused,
    // while action 6 passes.
    if (spentUserAction_ && *origin.userAction <= *spentUserAction_) {
        return Verdict::RefusedSpent;
    }
    return Verdict::Allowed;
}

bool VelmoPlatformHandOff::handOff(const std::string& url, const Origin& origin) {
    if (!reserve(url, origin)) {
        return false;
    }
    kit::Application::shared().openURL(url);
    return true;
}

bool VelmoPlatformHandOff::reserve(std::string_view url, const Origin& origin) {
    Verdict verdict = check(url, origin);
    if (verdict != Verdict::Allowed) {
        logRefusal(url, verdict);
        return false;
    }
    // The action is spent at reservation, before anything opens. A later handOffReserved therefore
    // cannot be matched by a second link from the same action.
    spentUserAction_ = origin.userAction;
    return true;
}

bool VelmoPlatformHandOff::handOffReserved(const std::string& url) {
    if (!isAllowedURL(url)) {
        logRefusal(url, Verdict::RefusedScheme);
        return false;
    }
    kit::Application::shared().openURL(url);
    return true;
}

void VelmoPlatformHandOff::logRefusal(std::string_view url, Verdict verdict) {
    std::string scheme = kit::schemeOfURLText(url);
    // emplace reports whether the entry is new. A refusal already logged is not logged again.
    if (!loggedRefusals_.emplace(scheme, verdict).second) {
        return;
    }
    // A link without a scheme is named "(no scheme)" in the log line.
    kit::log("Velmo: Refused to hand a \"" + (scheme.empty() ? "(no scheme)" : scheme) +
             "\" link to the platform: " + std::string(reasonText(verdict)));
}

}  // namespace velmo
