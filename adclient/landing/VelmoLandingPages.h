#pragma once

// Where a click leads, in one place: each kind of landing page (the class name its "present" and
// "dismiss" records carry, and how a page of the kind is made and opened), and the table from an
// ad's click type to the page it opens or the other outcome it has (the store-link resolver, a
// call, a contact card, the platform). The ad controller dispatches clicks through it and keeps
// the page it opened. Constant data; main thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "adclient/landing/VelmoModalViewController.h"

namespace velmo {

class VelmoAd;
class VelmoDelegate;

// What a landing page opens with.
struct VelmoLandingRequest {
    // The ad view the page takes the screen from.
    std::shared_ptr<kit::View> adView = {};
    // The host's delegate: the browser takes its bar style and tint from it.
    std::weak_ptr<VelmoDelegate> hostDelegate = {};
    // The tapped ad; none for a browser opened with a URL alone.
    std::shared_ptr<VelmoAd> ad = {};
    // The page to show: the click's redirect, or the search page's help page.
    std::optional<std::string> url = {};
    // The search page's field placeholder.
    std::optional<std::string> placeholderText = {};
};

// A kind of landing page: its class name for the event log and how one is opened.
class VelmoLandingPageKind {
  public:
    // Opens a page of `kind` for `request`; nothing when the request leaves it nothing to show.
    using Open = std::shared_ptr<VelmoModalViewController> (*)(const VelmoLandingPageKind& kind,
                                                               const VelmoLandingRequest& request);

    constexpr VelmoLandingPageKind(std::string_view className, Open open)
        : className_(className), open_(open) {}

    std::string_view className() const { return className_; }
    std::shared_ptr<VelmoModalViewController> open(const VelmoLandingRequest& request) const {
        return open_(*this, request);
    }
    // A new page made by `Page::create()`, carrying this kind's class name.
    template <typename Page>
    std::shared_ptr<Page> make() const {
        auto page = Page::create();
        page->setClassName(className_);
        return page;
    }

  private:
    std::string_view className_;
    Open open_;
};

// What a click leads to.
enum class VelmoClickOutcome { LandingPage, StoreLinkResolver, Call, Contact, Platform };

struct VelmoClickRoute {
    VelmoClickOutcome outcome;
    // The page a LandingPage outcome opens.
    const VelmoLandingPageKind* page = nullptr;
};

namespace VelmoLandingPages {

extern const VelmoLandingPageKind kBrowser;
extern const VelmoLandingPageKind kCanvas;
extern const VelmoLandingPageKind kSearch;

// Where a click of `clickType` whose response gives `url` leads. A store link goes to the
// resolver whatever the click type; an unknown click type, or none, hands the URL to the platform.
VelmoClickRoute routeForClick(const std::optional<std::string>& clickType,
                              const std::optional<std::string>& url);

}  // namespace VelmoLandingPages

}  // namespace velmo
