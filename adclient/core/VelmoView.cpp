/*
 * Public entry points of the ad view. It builds a view wired to its controller, holds the
 * process-wide privacy and server-address settings, and defines the internal view class, whose
 * fresh-request, pause and resume calls forward to that controller. The privacy choice lives in a
 * function-local static that is created with a default value on first use.
 */
#include "adclient/core/VelmoView.h"

#include "adclient/core/VelmoViewInternal.h"
#include "adclient/net/VelmoAdNetwork.h"
#include "adclient/net/VelmoURLDownload.h"

namespace velmo {

namespace {

// A new ad view is 320 x 48 and keeps its size when the host resizes.
constexpr kit::Rect kAdViewFrame{{0, 0}, {320, 48}};

VelmoPrivacy& chosenPrivacy() {
    static VelmoPrivacy privacy;
    return privacy;
}

}  // namespace

std::shared_ptr<VelmoView> VelmoView::requestAdWithDelegate(std::weak_ptr<VelmoDelegate> delegate) {
    // The view and controller are linked both ways and given the delegate before visibility
    // watching and the first request start, because both of those reach the view and delegate
    // through these links.
    auto view = VelmoViewInternal::create();
    auto controller = VelmoController::create();
    controller->setView(view);
    controller->setDelegate(std::move(delegate));
    view->setController(controller);
    controller->startWatchingVisibility();
    controller->startFirstAdRequest();
    return view;
}

void VelmoView::setPrivacy(VelmoPrivacy privacy) {
    // Downloads send the device identifier in a header of their own.
    VelmoURLDownload::setSendsDeviceIdentifier(!privacy.withholdsPersonalData());
    chosenPrivacy() = std::move(privacy);
}

const VelmoPrivacy& VelmoView::privacy() {
    return chosenPrivacy();
}

void VelmoView::setAdServerEndpoint(std::string_view url) {
    VelmoAdNetwork::setAdServerEndpoint(url);
}

void VelmoView::setStaticContentBase(std::string_view url) {
    VelmoAdNetwork::setStaticContentBase(url);
}

bool VelmoView::closeLandingPage() {
    return VelmoController::closeLandingPageOnScreen();
}

std::string_view nameOfAdErrorKind(VelmoAdErrorKind kind) {
    switch (kind) {
        case VelmoAdErrorKind::NoAd:
            return "no-ad";
        case VelmoAdErrorKind::Network:
            return "network";
        case VelmoAdErrorKind::HTTPStatus:
            return "http-status";
        case VelmoAdErrorKind::MalformedAnswer:
            return "malformed-answer";
        case VelmoAdErrorKind::Creative:
            return "creative";
    }
    // Reached only for a value outside the listed kinds.
    return "unknown";
}

std::string VelmoView::version() {
    return std::string(VelmoAdNetwork::kClientDate);
}

VelmoViewInternal::VelmoViewInternal() : VelmoView(kAdViewFrame) {
    setBackgroundColor(kit::Color::clear());
    // Only the two flexible-size bits are cleared; any other autoresizing bits stay as the base
    // view set them.
    setAutoresizingMask(autoresizingMask() & ~unsigned(kit::FlexibleWidth | kit::FlexibleHeight));
}

std::shared_ptr<VelmoViewInternal> VelmoViewInternal::create() {
    return std::shared_ptr<VelmoViewInternal>(new VelmoViewInternal);
}

void VelmoViewInternal::requestFreshAd() {
    // controller_ is set by requestAdWithDelegate before the view is returned, and each of these
    // three forwarding calls relies on it.
    controller_->requestFreshAd();
}

void VelmoViewInternal::pause() {
    controller_->pause();
}

void VelmoViewInternal::resume() {
    controller_->resume();
}

}  // namespace velmo
