/*
 * Implements the three landing page kinds and the click table. Each kind's open function makes its
 * page through the kind, so the page carries the kind's class name. It then sets the page up from
 * the request and starts showing it, returning the page for the caller to keep. routeForClick
 * tests the redirect URL for a store link first, then looks the click type up in the table, and
 * falls back to the platform.
 */
#include "adclient/landing/VelmoLandingPages.h"

#include "adclient/core/VelmoAd.h"
#include "adclient/landing/VelmoBrowserController.h"
#include "adclient/landing/VelmoCanvasController.h"
#include "adclient/landing/VelmoSearchViewController.h"
#include "adclient/net/VelmoAdNetwork.h"
#include "adclient/net/VelmoITunesURLCleaner.h"

namespace velmo {

namespace {

namespace ClickType = VelmoAdNetwork::ClickType;

// Unlike the canvas, the browser opens whatever the request's URL holds: the optional URL is
// passed on as it is.
std::shared_ptr<VelmoModalViewController> openBrowser(const VelmoLandingPageKind& kind,
                                                      const VelmoLandingRequest& request) {
    auto page = kind.make<VelmoBrowserController>();
    page->setVelmoDelegate(request.hostDelegate);
    page->presentBrowserFromView(request.adView, request.url);
    return page;
}

// A canvas without a URL would have nothing to show: no page opens.
std::shared_ptr<VelmoModalViewController> openCanvas(const VelmoLandingPageKind& kind,
                                                     const VelmoLandingRequest& request) {
    if (!request.url) {
        return nullptr;
    }
    auto page = kind.make<VelmoCanvasController>();
    // The ad's user string goes along, or an empty string when the ad has none.
    page->presentCanvasFromView(request.adView, *request.url,
                                request.ad->userString().value_or(""));
    return page;
}

// The search field takes the banner's place: its height, the ad's picture and colour.
std::shared_ptr<VelmoModalViewController> openSearch(const VelmoLandingPageKind& kind,
                                                     const VelmoLandingRequest& request) {
    auto page = kind.make<VelmoSearchViewController>();
    // The bar is as tall as the banner it replaces, so the field sits where the ad was.
    page->setSearchBarHeight(request.adView->bounds().height());
    page->setTileImage(request.ad->userImage());
    page->setTintColor(request.ad->backgroundColor());
    page->setPlaceholderText(request.placeholderText);
    page->setWebpageURL(request.url);
    page->presentFromView(request.adView, request.ad);
    return page;
}

// One row of the click table: a click type and the route it yields.
struct ClickTypeRoute {
    std::string_view clickType;
    VelmoClickRoute route;
};

// What each click type leads to.
constexpr ClickTypeRoute kClickTypeRoutes[] = {
    {ClickType::kApp, {VelmoClickOutcome::StoreLinkResolver}},
    {ClickType::kITunes, {VelmoClickOutcome::StoreLinkResolver}},
    {ClickType::kURL, {VelmoClickOutcome::LandingPage, &VelmoLandingPages::kBrowser}},
    {ClickType::kCanvas, {VelmoClickOutcome::LandingPage, &VelmoLandingPages::kCanvas}},
    {ClickType::kCall, {VelmoClickOutcome::Call}},
    {ClickType::kContact, {VelmoClickOutcome::Contact}},
};

}  // namespace

namespace VelmoLandingPages {

// Each class name is a string literal, so the string_view a kind and its pages keep stays valid
// for the whole program.
const VelmoLandingPageKind kBrowser{"VelmoBrowserController", openBrowser};
const VelmoLandingPageKind kCanvas{"VelmoCanvasController", openCanvas};
const VelmoLandingPageKind kSearch{"VelmoSearchViewController", openSearch};

VelmoClickRoute routeForClick(const std::optional<std::string>& clickType,
                              const std::optional<std::string>& url) {
    // This test comes before the table, so the URL decides first. For example, a "url" click whose
    // redirect is an iTunes link goes to the resolver, not the browser.
    if (url && VelmoITunesURLCleaner::isITunesURL(*url)) {
        return {VelmoClickOutcome::StoreLinkResolver};
    }
    for (const auto& row : kClickTypeRoutes) {
        // An absent click type compares unequal to every row, as does an unknown one, so both fall
        // through to the platform. The first matching row wins.
        if (clickType == row.clickType) {
            return row.route;
        }
    }
    // The platform route names no page; the caller hands the URL over itself.
    return {VelmoClickOutcome::Platform};
}

}  // namespace VelmoLandingPages

}  // namespace velmo
