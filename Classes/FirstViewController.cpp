/*
 * Builds the first tab's view in code: a white 320 by 411 point view with a centred "Torvane"
 * label placed 20 points in and 150 down.
 */
#include "Classes/FirstViewController.h"

#include "kit/ui/controls/Label.h"

namespace torvane {

std::shared_ptr<FirstViewController> FirstViewController::create() {
    return std::shared_ptr<FirstViewController>(new FirstViewController);
}

void FirstViewController::loadView() {
    auto view = kit::View::create({{0, 0}, {320, 411}});
    view->setBackgroundColor(kit::Color::white());
    auto label = kit::Label::create({{20, 150}, {280, 40}});
    label->setText("Torvane");
    label->setTextAlignment(kit::TextAlignment::Center);
    view->addSubview(label);
    setView(view);
}

}  // namespace torvane
