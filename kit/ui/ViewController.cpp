/*
 * Loads a controller's view on first request and keeps the view's weak back-reference in step with
 * whichever view the controller holds. A memory warning drops a view that has no superview, so the
 * next `view()` call loads it again.
 */
#include "kit/ui/ViewController.h"

#include "kit/ui/Screen.h"
#include "kit/ui/View.h"

namespace kit {

std::shared_ptr<ViewController> ViewController::create() {
    return std::shared_ptr<ViewController>(new ViewController);
}

ViewController::~ViewController() = default;

std::shared_ptr<View> ViewController::view() {
    if (!view_) {
        auto protect = shared_from_this();
        loadView();
        if (!view_) {
            setView(View::create(Screen::main().applicationFrame()));
        }
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    // The old view's back-reference is cleared only while it still points here, so a view since
    // handed to another controller keeps that link.
    if (view_ && view_->viewController_.lock().get() == this) {
        view_->viewController_.reset();
    }
    view_ = std::move(view);
    if (view_) {
        view_->viewController_ = weak_from_this();
    }
}

void ViewController::loadView() {
    setView(View::create(Screen::main().applicationFrame()));
}

void ViewController::didReceiveMemoryWarning() {
    if (view_ && !view_->superview()) {
        setView(nullptr);
        viewDidUnload();
    }
}

void ViewController::setTitle(std::string title) {
    title_ = std::move(title);
}

std::shared_ptr<Responder> ViewController::nextResponder() const {
    return view_ ? view_->superview() : nullptr;
}

}  // namespace kit
