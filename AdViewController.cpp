/*
 * Hosts the banner ad. Once the interface is loaded, the controller pins itself for the rest of
 * the process, hides its view and asks the ad client for a banner, with itself as delegate. A
 * received ad reveals the view, adds the banner to it and restarts a repeating timer whose ticks
 * ask for a fresh ad. A failure drops the banner, so later ticks do nothing.
 */
#include "AdViewController.h"

#include "kit/core/EventLog.h"
#include "kit/core/Log.h"

namespace torvane {

namespace {

// Seconds between the refresh requests of the repeating timer set up in didReceiveAd.
constexpr double kRefreshIntervalSeconds = 20.0;

// Objects that keep themselves alive until the process ends.
void keepAliveForTheWholeRun(std::shared_ptr<const void> object) {
    // Allocated once and never freed, so every object pushed here stays referenced until the
    // process exits.
    static auto* kept = new std::vector<std::shared_ptr<const void>>;
    kept->push_back(std::move(object));
}

}  // namespace

std::shared_ptr<AdViewController> AdViewController::create() {
    return std::shared_ptr<AdViewController>(new AdViewController);
}

AdViewController::~AdViewController() {
    // refreshTimer_ is weak, so this only reaches a timer that still exists.
    if (auto timer = refreshTimer_.lock()) {
        timer->invalidate();
    }
}

void AdViewController::awakeFromNib() {
    auto self = std::static_pointer_cast<AdViewController>(shared_from_this());
    // The pin keeps this controller alive even after every other owner lets go.
    keepAliveForTheWholeRun(self);
    view()->setHidden(true);
    velmoAd_ = velmo::VelmoView::requestAdWithDelegate(std::shared_ptr<velmo::VelmoDelegate>(self));
}

void AdViewController::refreshAd(kit::Timer&) {
    if (velmoAd_) {
        velmoAd_->requestFreshAd();
    }
}

std::optional<std::string> AdViewController::publisherId() {
    return "a1b2c3d4e5f6071";
}

std::optional<std::optional<kit::Color>> AdViewController::adBackgroundColor() {
    return kit::Color{0, 0, 0, 1.0};
}

std::optional<std::optional<kit::Color>> AdViewController::primaryTextColor() {
    return kit::Color{1.0, 1.0, 1.0, 1.0};
}

std::optional<std::optional<kit::Color>> AdViewController::secondaryTextColor() {
    return kit::Color{1.0, 1.0, 1.0, 1.0};
}

void AdViewController::didReceiveAd(velmo::VelmoView&) {
    kit::log("Velmo: Did receive ad");
    kit::EventLog::record(kit::EventType::AdReceived);
    auto hostView = view();
    hostView->setHidden(false);
    if (velmoAd_) {
        velmoAd_->setFrame(
            hostView->convertRectFromView(hostView->frame(), hostView->superview().get()));
        hostView->addSubview(velmoAd_);
    }
    // Stops the previous timer first, so a second received ad does not leave two repeating timers
    // running.
    if (auto timer = refreshTimer_.lock()) {
        timer->invalidate();
    }
    refreshTimer_ = kit::Timer::scheduled(
        kRefreshIntervalSeconds, kit::TimerMode::Repeating,
        kit::bindWeak(std::static_pointer_cast<AdViewController>(shared_from_this()),
                      &AdViewController::refreshAd));
}

void AdViewController::didFailToReceiveAd(velmo::VelmoView&) {
    kit::log("Velmo: Did fail to receive ad");
    // With the banner gone, refreshAd and any later didReceiveAd skip their banner steps.
    velmoAd_ = nullptr;
}

void AdViewController::didFailToReceiveAdWithError(velmo::VelmoView&,
                                                   const velmo::VelmoAdError& error) {
    kit::EventLog::record(kit::EventType::AdFailed, [&] {
        return kit::Event::Fields{
            {"kind", kit::Value(std::string(velmo::nameOfAdErrorKind(error.kind)))},
            {"code", kit::Value(double(error.code))},
            {"description", kit::Value(error.description)}};
    });
}

}  // namespace torvane
