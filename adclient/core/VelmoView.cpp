#include "adclient/core/VelmoView.h"

#include "adclient/core/VelmoViewInternal.h"
#include "adclient/net/VelmoAdNetwork.h"

namespace velmo {

namespace {

// A new ad view is 320 x 48 and keeps its size when the host resizes.
constexpr kit::Rect kAdViewFrame{{0, 0}, {320, 48}};

}  // namespace

std::shared_ptr<VelmoView> VelmoView::requestAdWithDelegate(std::weak_ptr<VelmoDelegate> delegate) {
    auto view = VelmoViewInternal::create();
    auto controller = VelmoController::create();
    controller->setView(view);
    controller->setDelegate(std::move(delegate));
    view->setController(controller);
    controller->startFirstAdRequest();
    return view;
}

std::string VelmoView::version() {
    return std::string(VelmoAdNetwork::kClientDate);
}

VelmoViewInternal::VelmoViewInternal() : VelmoView(kAdViewFrame) {
    setBackgroundColor(kit::Color::clear());
    setAutoresizingMask(autoresizingMask() & ~unsigned(kit::FlexibleWidth | kit::FlexibleHeight));
}

std::shared_ptr<VelmoViewInternal> VelmoViewInternal::create() {
    return std::shared_ptr<VelmoViewInternal>(new VelmoViewInternal);
}

void VelmoViewInternal::requestFreshAd() {
    controller_->requestFreshAd();
}

}  // namespace velmo
