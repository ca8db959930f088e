#pragma once

// The canvas landing page: the canvas (a 320 × 295 web view running the advertiser's canvas
// page) centred over a dark background that grows out of the tapped banner and darkens further
// once the page is shown. The page closes itself through the canvas's "closecanvas" command, or
// when the canvas page cannot be shown.
//
// Owned by the ad controller (and by itself while on screen, see VelmoModalViewController); owns
// its canvas. Main thread only.

#include <memory>
#include <string>

#include "adclient/landing/VelmoModalViewController.h"

namespace velmo {

class VelmoCanvasWebView;

class VelmoCanvasController : public VelmoModalViewController {
  public:
    static constexpr double kCanvasWidth = 320;
    static constexpr double kCanvasHeight = 295;
    static constexpr double kDarkenDuration = 0.5;
    // The platform's value of the portrait orientation.
    static constexpr int kPortraitOrientation = 1;

    static std::shared_ptr<VelmoCanvasController> create();

    void presentCanvasFromView(const std::shared_ptr<kit::View>& adView, const std::string& url,
                               const std::string& title);
    void loadViewWithBounds(kit::Rect bounds) override;
    // The canvas takes its page's commands from when the page has appeared until it disappears.
    void landingPageDidAppear() override;
    void landingPageDidDisappear() override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) const {
        return orientation == kPortraitOrientation;
    }

    // The canvas frame for an application frame: centred, the frame's origin not added.
    static kit::Rect canvasFrameForApplicationFrame(kit::Rect applicationFrame);

    const std::shared_ptr<VelmoCanvasWebView>& canvas() const { return canvas_; }

  private:
    VelmoCanvasController() = default;

    std::shared_ptr<VelmoCanvasWebView> canvas_;
};

}  // namespace velmo
