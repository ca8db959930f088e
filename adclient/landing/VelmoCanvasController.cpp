/*
 * Shows a canvas landing page: a fixed-size web canvas centred in the application frame. The
 * canvas is loaded before the controller takes the screen and is then added to the controller's
 * view. It closes through relinquishScreen on this controller. When the page has appeared, the
 * canvas is marked on screen and the background darkens to full opacity; when the page disappears,
 * the canvas is marked off screen.
 */
#include "adclient/landing/VelmoCanvasController.h"

#include "adclient/landing/VelmoCanvasWebView.h"
#include "kit/ui/Screen.h"

namespace velmo {

std::shared_ptr<VelmoCanvasController> VelmoCanvasController::create() {
    return std::shared_ptr<VelmoCanvasController>(new VelmoCanvasController);
}

kit::Rect VelmoCanvasController::canvasFrameForApplicationFrame(kit::Rect applicationFrame) {
    // Centres the canvas: an application frame 40 wider than the canvas gives x 20, and a frame
    // smaller than the canvas gives a negative origin.
    return kit::Rect::make((applicationFrame.width() - kCanvasWidth) * 0.5,
                           (applicationFrame.height() - kCanvasHeight) * 0.5, kCanvasWidth,
                           kCanvasHeight);
}

void VelmoCanvasController::presentCanvasFromView(const std::shared_ptr<kit::View>& adView,
                                                  const std::string& url,
                                                  const std::string& title) {
    canvas_ = VelmoCanvasWebView::create(
        canvasFrameForApplicationFrame(kit::Screen::main().applicationFrame()));
    // The canvas gets its close action as relinquishScreen on this controller.
    canvas_->setController(std::static_pointer_cast<VelmoModalViewController>(shared_from_this()),
                           &VelmoModalViewController::relinquishScreen);
    canvas_->setCanvasUrl(url);
    canvas_->setCanvasTitle(title);
    // Loading starts before the screen is taken.
    canvas_->startLoadingCanvas();
    commandeerScreenFromAdView(adView, TransitionBackgroundExpand);
}

void VelmoCanvasController::loadViewWithBounds(kit::Rect) {
    // The bounds are ignored, since the canvas already has its centred frame.
    view()->addSubview(canvas_);
}

void VelmoCanvasController::landingPageDidAppear() {
    canvas_->setOnScreen(true);
    auto background = this->background();
    // Without a background, only the on-screen flag changes.
    if (!background) {
        return;
    }
    kit::View::beginAnimations("DarkenBackground");
    kit::View::setAnimationDuration(kDarkenDuration);
    // Keeps the background's colour, using black when it has none, and animates its alpha to 1
    // over kDarkenDuration.
    background->setBackgroundColor(
        background->backgroundColor().value_or(kit::Color::black()).withAlpha(1.0));
    kit::View::commitAnimations();
}

void VelmoCanvasController::landingPageDidDisappear() {
    canvas_->setOnScreen(false);
}

}  // namespace velmo
