/*
 * Builds the accessibility tree. `describe` walks a window's view hierarchy depth first, skipping
 * hidden or nearly transparent views together with their subviews. It takes each view's own
 * elements, moves their frames to screen points and stamps them with the view and a running part
 * number, then recurses into subviews if the view allows it. `sortInReadingOrder` then
 * stable-sorts every level. `onScreen` joins the per-window lists in the order
 * `Application::windows` gives, and `actionableInReadingOrder` flattens a tree and sorts it again.
 */
#include "kit/ui/Accessibility.h"

#include <algorithm>
#include <cmath>

#include "kit/ui/Application.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

namespace kit {

std::string_view accessibilityRoleName(AccessibilityRole role) {
    switch (role) {
        case AccessibilityRole::Button:
            return "button";
        case AccessibilityRole::TabList:
            return "tab-list";
        case AccessibilityRole::Tab:
            return "tab";
        case AccessibilityRole::AlertDialog:
            return "alert";
        case AccessibilityRole::Label:
            return "label";
        case AccessibilityRole::Entry:
            return "entry";
        case AccessibilityRole::List:
            return "list";
        case AccessibilityRole::ListItem:
            return "list-item";
    }
    // Reached only for a value outside the enumerators; it falls back to "label".
    return "label";
}

AccessibilityElement AccessibilityElement::make(AccessibilityRole role, std::string name,
                                                Rect frame, std::function<void()> action) {
    AccessibilityElement element;
    element.role = role;
    element.name = std::move(name);
    element.frame = frame;
    element.action = std::move(action);
    return element;
}

namespace {

bool isShown(const View& view) {
    // An alpha below 0.01 counts as invisible; `describe` then skips the view and its whole
    // subtree.
    return !view.isHidden() && view.alpha() >= 0.01;
}

// Moves `element` and its children from `view`'s bounds to screen points and names them.
void placeOnScreen(AccessibilityElement& element, const std::shared_ptr<View>& view,
                   Point windowOrigin, int& part) {
    // Converting to no view gives a window-relative frame, which the window's origin then shifts
    // to screen points: x 10 in a window whose origin x is 100 becomes 110.
    Rect inWindow = view->convertRectToView(element.frame, nullptr);
    element.frame = inWindow.offsetBy(windowOrigin.x, windowOrigin.y);
    element.view = view;
    // The counter is shared by reference, so numbering runs depth first across the view's
    // elements: a parent numbered 0 with two children gives them 1 and 2, and its next sibling
    // gets 3.
    element.part = part++;
    for (auto& child : element.children) {
        // Children's frames are in the same view's bounds, so they convert through the same view.
        placeOnScreen(child, view, windowOrigin, part);
    }
}

void describe(const std::shared_ptr<View>& view, Point windowOrigin,
              std::vector<AccessibilityElement>& elements) {
    if (!isShown(*view)) {
        return;
    }
    auto content = view->accessibilityContent();
    // Part numbers restart at 0 for each view, so a view and a part together identify an element.
    int part = 0;
    for (auto& element : content.elements) {
        placeOnScreen(element, view, windowOrigin, part);
        elements.push_back(std::move(element));
    }
    // A view's own elements come before those of its subviews; sorting may reorder them later.
    if (!content.includesSubviews) {
        return;
    }
    for (const auto& subview : view->subviews()) {
        describe(subview, windowOrigin, elements);
    }
}

// Top to bottom, then left to right.
bool readsBefore(const AccessibilityElement& a, const AccessibilityElement& b) {
    // Tops are rounded, so 9.6 and 10.4 count as one row and are ordered by x, while 10.4 and 10.6
    // round to 10 and 11 and count as two rows.
    double aTop = std::round(a.frame.y());
    double bTop = std::round(b.frame.y());
    return aTop != bTop ? aTop < bTop : a.frame.x() < b.frame.x();
}

void sortInReadingOrder(std::vector<AccessibilityElement>& elements) {
    // Stable, so elements with equal rounded tops and equal x keep the order `describe` gave them.
    std::stable_sort(elements.begin(), elements.end(), readsBefore);
    for (auto& element : elements) {
        sortInReadingOrder(element.children);
    }
}

void collectActionable(const std::vector<AccessibilityElement>& elements,
                       std::vector<AccessibilityElement>& actionable) {
    for (const auto& element : elements) {
        if (element.isActionable()) {
            // Copied with its children, which are also collected separately below.
            actionable.push_back(element);
        }
        // Recurses whether or not the parent is actionable, so the children of a disabled element
        // are still found.
        collectActionable(element.children, actionable);
    }
}

}  // namespace

std::vector<AccessibilityElement> AccessibilityTree::ofWindow(
    const std::shared_ptr<Window>& window) {
    std::vector<AccessibilityElement> elements;
    if (window) {
        // The window is the root view, and its frame origin turns window coordinates into screen
        // points.
        describe(window, window->frame().origin, elements);
    }
    sortInReadingOrder(elements);
    return elements;
}

std::vector<AccessibilityElement> AccessibilityTree::onScreen() {
    std::vector<AccessibilityElement> elements;
    for (const auto& window : Application::shared().windows()) {
        auto ofThisWindow = ofWindow(window);
        // Each window is sorted on its own, and the joined list is not sorted again, so windows
        // stay in the back-to-front order of `Application::windows`.
        std::move(ofThisWindow.begin(), ofThisWindow.end(), std::back_inserter(elements));
    }
    return elements;
}

std::vector<AccessibilityElement> AccessibilityTree::actionableInReadingOrder(
    const std::vector<AccessibilityElement>& elements) {
    std::vector<AccessibilityElement> actionable;
    collectActionable(elements, actionable);
    // Flattening puts children after their parents, so the whole list is sorted again into one
    // reading order.
    std::stable_sort(actionable.begin(), actionable.end(), readsBefore);
    return actionable;
}

}  // namespace kit
