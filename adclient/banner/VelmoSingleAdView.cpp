#include "adclient/banner/VelmoSingleAdView.h"

#include "adclient/core/VelmoAd.h"

VelmoSingleAdView::VelmoSingleAdView(kit::Rect frame) : kit::View(frame) {}

std::shared_ptr<VelmoSingleAdView> VelmoSingleAdView::create(kit::Rect frame) {
    return std::shared_ptr<VelmoSingleAdView>(new VelmoSingleAdView(frame));
}

void VelmoSingleAdView::animateForClick() { animatingForClick_ = true; }

void VelmoSingleAdView::restoreAdAfterClickAnimation() { animatingForClick_ = false; }
